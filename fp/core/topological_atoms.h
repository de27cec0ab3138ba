// What the Atom Pair and Topological Torsions generators read of a molecule: a perceived view
// of it, the atom codes (explicit degree, pi electrons, element class) and the bond graph by
// atom index.

#ifndef QV_FP_CORE_TOPOLOGICAL_ATOMS_H
#define QV_FP_CORE_TOPOLOGICAL_ATOMS_H

#include <cstdint>
#include <optional>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "chem/model/mol_handles.h"  // the private perceived copy

namespace QvFP {

// The molecule the generators read, with aromatic flags and hybridization. A molecule whose
// aromaticity is already perceived is read as it is, its hybridization computed where it was
// not stored; any other is copied and the copy perceived. The caller's molecule never changes.
class PerceivedMolecule {
 public:
  explicit PerceivedMolecule(const QvChem::QvMolBase& mol);
  PerceivedMolecule(const PerceivedMolecule&) = delete;
  PerceivedMolecule& operator=(const PerceivedMolecule&) = delete;

  const QvChem::QvMolBase& Mol() const { return *mol_; }
  bool IsSp3(const QvChem::QvAtomBase& atom) const;

 private:
  std::optional<QvChem::QvGraphMol> copy_;
  const QvChem::QvMolBase* mol_;
  bool hybridization_stored_;
};

// B C N O F Si P S Cl As Se Br Sb Te I are classes 0 to 14; every other number is 15.
unsigned topological_element_class(unsigned atomic_num);

// Explicit degree mod 7, then the pi-electron count mod 3 at bit 3, then the element class at
// bit 5. The pi count is 1 for aromatic atoms, 0 for sp3 atoms, else explicit valence less
// explicit degree: a bond to an explicit hydrogen adds one to each, so the count agrees with
// the same molecule written with implicit hydrogens.
std::uint32_t topological_atom_code(const QvChem::QvAtomBase& atom, bool sp3);

// The graph by atom index. Slot i lists its neighbours at neighbours[first[i]] onwards,
// degree[i] of them, in the order the bonds were visited; a neighbour reached by several bonds
// is listed once and bonds from an atom to itself not at all, since neither can lie on a
// shortest or simple path.
struct TopologicalGraph {
  std::vector<const QvChem::QvAtomBase*> atoms;  // null where no atom has that index
  std::vector<std::uint32_t> present;            // indices of the atoms, ascending
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> degree;
  std::vector<std::uint32_t> neighbours;
};

// Throws std::runtime_error for an atom index beyond GetMaxAtomIdx and for a bond to an index
// that is beyond it or that no atom has. Bonds to hydrogen atoms are left out unless asked for.
TopologicalGraph build_topological_graph(const QvChem::QvMolBase& mol, bool bonds_to_hydrogen);

}  // namespace QvFP

#endif
