// Atom order by residue: the atoms of one residue together, residues in residue order, and
// inside a residue the conventional PDB order of atom names (backbone first for amino acids,
// phosphate and sugar before the base for nucleotides, fixed lists for known cofactors).

#ifndef QV_CHEM_PERCEPTION_RESIDUE_ORDER_H
#define QV_CHEM_PERCEPTION_RESIDUE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Reorders the atoms by residue (a stable sort). With chainOrder the residues of each chain
// keep the order of their first atoms in the molecule, chains following each other by model
// and chain ID, and the molecule is compacted afterwards. Always true.
bool QvOrderAtomsByResidue(QvMolBase& mol, bool chainOrder);

// The order the sort uses: atoms with records first, residues by QvCompareResidues (a total
// order, safe for any sort), then ATOM before HETATM, heavy atoms before hydrogens, atom
// names in the residue's order, alternate locations.
bool QvAtomResidueLess(const QvAtomBase& a, const QvAtomBase& b);
// Positions in a range sorted by QvAtomResidueLess: the first position whose atom does not
// go before atom, and the first whose atom goes after it.
std::size_t QvAtomResidueLowerBound(const std::vector<QvAtomBase*>& sorted, const QvAtomBase& atom);
std::size_t QvAtomResidueUpperBound(const std::vector<QvAtomBase*>& sorted, const QvAtomBase& atom);

// Negative when atom name a goes before b inside a residue of that name, zero when the two
// are equivalent there, positive otherwise. Names are read up to four characters.
int QvCompareAtomNames(const char* residueName, const char* a, const char* b);

// The chain-order table: an ordinal for every residue key (model, chain, number, insert
// code), counted per chain in order of first appearance in the molecule.
class QvResidueOrdinals {
 public:
  void Build(const QvMolBase& mol);
  // Ordinal of the atom's residue in its chain, 0 when the residue is not in the table.
  uint32_t Ordinal(const QvAtomBase& atom) const;

 private:
  std::map<std::string, uint32_t> ordinals_;
  std::map<std::string, uint32_t> nextInChain_;
};

// The second sort of the chain-order option: by model and chain ID, then by the residue's
// ordinal in its chain. Atoms without a record go after all others.
bool QvChainOrderLess(const QvResidueOrdinals& table, const QvAtomBase& a, const QvAtomBase& b);

}  // namespace QvChem

#endif
