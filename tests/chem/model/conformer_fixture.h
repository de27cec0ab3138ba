// Small multi-conformer molecules for the conformer, torsion and multi-conformer tests: a
// chain of carbons with coordinates, typed over the four coordinate storage types.

#ifndef QV_TESTS_CHEM_MODEL_CONFORMER_FIXTURE_H
#define QV_TESTS_CHEM_MODEL_CONFORMER_FIXTURE_H

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "chem/model/mc_molecule.h"
#include "foundation/iterator.h"

namespace QvFixture {

using CoordTypes =
    ::testing::Types<float, double, long double, QvPlatform::QvHalfFloat>;

template <class T>
std::vector<T*> Walk(QvSystem::QvIterBase<T>* iter) {
  std::unique_ptr<QvSystem::QvIterBase<T>> owned(iter);
  std::vector<T*> items;
  for (; owned->IsValid(); owned->Next()) items.push_back(owned->Target());
  return items;
}

inline std::vector<QvChem::QvAtomBase*> AtomsOf(const QvChem::QvMolBase& mol) {
  return Walk(mol.GetAtoms());
}

// Carbons 0-1-...-(n-1) bonded in a chain; atom i at (i, i % 2, 0) in the active conformer.
inline std::vector<QvChem::QvAtomBase*> AddChain(QvChem::QvMolBase& mol, unsigned n) {
  std::vector<QvChem::QvAtomBase*> atoms;
  for (unsigned i = 0; i < n; ++i) {
    atoms.push_back(mol.NewAtom(6u));
    if (i > 0) mol.NewBond(atoms[i - 1], atoms[i], 1);
  }
  for (unsigned i = 0; i < n; ++i) mol.SetCoords(atoms[i], double(i), double(i % 2), 0.0);
  return atoms;
}

inline double X(const QvChem::QvMolBase& mol, const QvChem::QvAtomBase* atom) {
  double x = 0, y = 0, z = 0;
  mol.GetCoords(atom, x, y, z);
  return x;
}

}  // namespace QvFixture

#endif
