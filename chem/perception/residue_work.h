// The per-call state that residue perception shares between its steps: one work entry per
// atom index (candidate roles, PDB atom name, residue number, name and chain) and a snapshot
// of the bond graph, so that the role, chain, template and hetero passes walk plain arrays.
// Internal to the residue files of this folder.

#ifndef QV_CHEM_PERCEPTION_RESIDUE_WORK_H
#define QV_CHEM_PERCEPTION_RESIDUE_WORK_H

#include <cstdint>
#include <string>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "chem/perception/bond_graph.h"

namespace QvChem {

struct QvResidueWorkEntry {
  uint32_t roles;         // candidate backbone roles of the current phase
  uint32_t atomNameCode;  // PDB atom-name code; 0 while the atom is no polymer or cap atom
  int32_t residueNumber;  // 0 = none
  uint32_t chain;         // 0 = no chain; n = the n-th chain traced (see QvResidueChainID)
  uint32_t atomicNum;
  uint32_t heavyDegree;   // non-hydrogen neighbours over bonds of non-zero order
  char residueName[4];    // three characters and a terminator
  char atomName[5];       // four characters and a terminator; empty until named
};

// One role requirement on a heavy neighbour: a set of roles one of which it must still have,
// or an element (met by that element or by atomic number 0); neither means "no neighbour",
// met only by atomic number 0.
struct QvRoleRequirement {
  uint32_t roles;
  uint32_t element;
};

struct QvRoleRow {
  uint32_t role;
  QvRoleRequirement requirements[4];
};

class QvResidueWork {
 public:
  explicit QvResidueWork(QvMolBase& molecule);
  QvResidueWork(const QvResidueWork&) = delete;
  QvResidueWork& operator=(const QvResidueWork&) = delete;

  QvMolBase& mol;
  std::vector<QvResidueWorkEntry> entries;  // by atom index
  QvBondGraph graph;                        // atoms by index and molecule order, neighbours
  std::vector<uint32_t> bondOrders;         // by graph entry: order of that bond

  uint32_t AtomCount() const { return graph.atomCount; }
  // Atom index of the k-th atom in molecule order.
  uint32_t AtomAt(uint32_t k) const { return graph.order[k]; }
  QvAtomBase* Atom(uint32_t idx) const { return graph.atoms[idx]; }
  const QvBondGraphEntry* NbrsBegin(uint32_t idx) const { return graph.entries + graph.first[idx]; }
  const QvBondGraphEntry* NbrsEnd(uint32_t idx) const { return graph.entries + graph.last[idx]; }
  uint32_t OrderOf(const QvBondGraphEntry* entry) const {
    return bondOrders[static_cast<std::size_t>(entry - graph.entries)];
  }
  bool IsHydrogen(uint32_t idx) const { return entries[idx].atomicNum == 1; }
  // Polymer residues have a chain; hetero residues a number but no chain.
  bool HasResidue(uint32_t idx) const {
    return entries[idx].chain != 0 || entries[idx].residueNumber != 0;
  }

  void SetResidueName(uint32_t idx, const char* name);
  // Names the atom by a PDB atom-name code (its canonical name).
  void SetAtomNameCode(uint32_t idx, unsigned code);
  void SetAtomName(uint32_t idx, const char* name);

  // Next chain to hand out; protein chains first, nucleic chains after them.
  uint32_t nextChain = 1;

 private:
  std::vector<QvAtomBase*> atomStore_;
  std::vector<uint32_t> orderStore_, firstStore_, lastStore_;
  std::vector<QvBondGraphEntry> entryStore_;
};

// Gives the atom and everything connected to it that has no residue yet the residue
// number, chain and name; the fill runs into hydrogens too and stops at atoms with a residue.
void QvFloodFillResidueName(QvResidueWork& work, uint32_t start, int32_t residueNumber,
                            uint32_t chain, const char* name);

// Side chains and bases: the residue name of the template matched from the root (an alpha
// carbon or a C1'), with its atoms named; null when nothing matched.
enum class QvResidueTemplateSet { SideChains, Bases };
const char* QvMatchResidueTemplate(QvResidueWork& work, uint32_t root, QvResidueTemplateSet set);
// Steps 5 and 10 of residue perception: side chains from every traced alpha carbon, bases
// from every C1', with the residue name written to the whole residue.
void QvAssignSideChainResidues(QvResidueWork& work);
void QvAssignBaseResidues(QvResidueWork& work);

// Hetero groups, ions and waters for everything the polymer passes left without a residue.
void QvAssignHeteroResidues(QvResidueWork& work);
// One residue record per atom from the work table, keeping the fields the preserve flags name.
void QvMakeResidueRecords(QvResidueWork& work, unsigned preserve);

// The chain ID of the n-th traced chain (n from 1): "A" to "Z", "a" to "z", "0" to "9", then
// two characters from the same 62, and so on, so that no two chains of a molecule share an ID.
std::string QvResidueChainID(uint32_t chain);

}  // namespace QvChem

#endif
