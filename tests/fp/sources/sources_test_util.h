// Helpers shared by the property-source tests: molecules from SMILES, the atoms of a
// molecule in order, and the messages a call prints.

#ifndef QV_TESTS_FP_SOURCES_SOURCES_TEST_UTIL_H
#define QV_TESTS_FP_SOURCES_SOURCES_TEST_UTIL_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"

namespace QvSourcesTest {

// Parsed with rings and model-2 aromaticity perceived, as QvSmilesToMol leaves it.
inline std::unique_ptr<QvChem::QvGraphMolecule> Smiles(const std::string& text) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  EXPECT_TRUE(QvChem::QvSmilesToMol(*mol, text)) << text;
  return mol;
}

inline std::vector<QvChem::QvAtomBase*> Atoms(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

// What the call writes to standard error (the error handler's stream).
template <class Call>
std::string Printed(Call&& call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

}  // namespace QvSourcesTest

#endif
