/*
 * Drains the molecule's atom and bond iterators into vectors and builds the reverse map from atom
 * index to vector position. The vectors hold plain pointers and own nothing.
 */
#include "fp/descriptors/molecule_walk.h"

#include <memory>

namespace QvFP {

std::vector<QvChem::QvAtomBase*> molecule_atoms(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

std::vector<QvChem::QvBondBase*> molecule_bonds(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvBondBase*> bonds;
  bonds.reserve(mol.NumBonds());
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
  return bonds;
}

std::vector<unsigned> atom_positions(const QvChem::QvMolBase& mol,
                                     const std::vector<QvChem::QvAtomBase*>& atoms) {
  std::vector<unsigned> positions(mol.GetMaxAtomIdx(), kNoPosition);
  for (unsigned i = 0; i < atoms.size(); ++i) {
    const unsigned index = atoms[i]->GetIdx();
    // Grows the map when an index lies past its end: with size 3 and index 5 it becomes 6 long,
    // and slots 3 and 4 stay kNoPosition.
    if (index >= positions.size()) positions.resize(index + 1, kNoPosition);
    positions[index] = i;
  }
  return positions;
}

}  // namespace QvFP
