// Helpers shared by the SMILES reader tests: parsing into a graph molecule, the atoms and
// bonds in index order, and the warnings a call prints.

#ifndef QV_TESTS_CHEM_SMILES_SMILES_TEST_UTIL_H
#define QV_TESTS_CHEM_SMILES_SMILES_TEST_UTIL_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace QvSmilesTest {

inline std::vector<QvChem::QvAtomBase*> Atoms(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

inline std::vector<QvChem::QvBondBase*> Bonds(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvBondBase*> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
  return bonds;
}

inline std::vector<QvChem::QvAtomBase*> Neighbours(const QvChem::QvAtomBase& atom) {
  std::vector<QvChem::QvAtomBase*> nbrs;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) nbrs.push_back(it->Target());
  return nbrs;
}

// Everything printed on standard error while the call runs.
inline std::string Warnings(const std::function<void()>& call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

// A file beside the test sources. __FILE__ may be relative to the build folder (a compiler
// cache rewrites absolute paths), while ctest runs each test in its source folder.
inline std::filesystem::path TestFilePath(const char* name) {
  const std::filesystem::path beside = std::filesystem::path(__FILE__).parent_path() / name;
  if (std::filesystem::exists(beside)) return beside;
  return std::filesystem::current_path() / name;
}

inline QvChem::QvSmilesParserOptions Options(bool strict = false, bool noKekulize = false,
                                             bool quiet = false) {
  QvChem::QvSmilesParserOptions options;
  options.strict = strict;
  options.noKekulize = noKekulize;
  options.quiet = quiet;
  return options;
}

}  // namespace QvSmilesTest

#endif
