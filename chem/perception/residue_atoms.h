// Residues as objects: they exist only as records on atoms, so these views collect the
// distinct residues of a molecule, the atoms of one residue (all of them, or those connected
// to a given atom through its residue), and count the items of an iterator.

#ifndef QV_CHEM_PERCEPTION_RESIDUE_ATOMS_H
#define QV_CHEM_PERCEPTION_RESIDUE_ATOMS_H

#include <cstdint>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "chem/model/residue.h"
#include "foundation/iterator.h"

namespace QvChem {

namespace QvResidueAtomFlag {
enum : unsigned {
  // Only the atoms connected to the starting atom within its residue.
  FloodFill = 0x2,
  // Residues are already perceived: the mutable forms then do not perceive them first.
  Perceived = 0x4,
};
}

// Copies of the distinct residue records of the molecule, in residue order; atoms without
// a record contribute nothing. Owned by the caller.
QvSystem::QvIterBase<QvResidue>* QvGetResidues(const QvMolBase& mol);

// The atoms whose record is the same residue, in molecule order, or with FloodFill those
// connected to the first of them. Without Perceived the mutable forms perceive residues
// first, keeping every existing field; the const forms warn and use the records as they are.
// Owned by the caller.
QvSystem::QvIterBase<QvAtomBase>* QvGetResidueAtomsImpl(QvMolBase& mol, const QvResidue& residue,
                                                        unsigned flags);
QvSystem::QvIterBase<const QvAtomBase>* QvGetResidueAtomsImpl(const QvMolBase& mol,
                                                              const QvResidue& residue,
                                                              unsigned flags);
// The same for the atom's own residue.
QvSystem::QvIterBase<QvAtomBase>* QvGetResidueAtomsImpl(QvAtomBase& atom, unsigned flags);
QvSystem::QvIterBase<const QvAtomBase>* QvGetResidueAtomsImpl(const QvAtomBase& atom,
                                                              unsigned flags);

// Fills out with the atoms of the atom's residue reachable from it without leaving the
// residue, in breadth-first layers from the atom; true when out is not empty.
bool QvFloodFillResidue(QvAtomBase& atom, std::vector<QvAtomBase*>& out);
bool QvFloodFillResidue(const QvAtomBase& atom, std::vector<const QvAtomBase*>& out);

}  // namespace QvChem

namespace QvSystem {

// The number of items of the iterator, which the function takes over and destroys; null
// counts as empty.
template <class T>
uint32_t QvCountIter(QvIterBase<T>* iter) {
  if (iter == nullptr) return 0;
  uint32_t count = 0;
  for (iter->ToFirst(); iter->IsValid(); iter->Next()) ++count;
  iter->ToFirst();
  delete iter;
  return count;
}

}  // namespace QvSystem

#endif
