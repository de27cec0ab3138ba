// Helpers of the molecule format tests: captured warnings, temporary files, the atoms and
// bonds of a molecule in index order and the SD files the cross-checks read.

#ifndef QV_TESTS_CHEM_FORMATS_FORMAT_TEST_UTIL_H
#define QV_TESTS_CHEM_FORMATS_FORMAT_TEST_UTIL_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../smiles/smiles_test_util.h"  // atoms and bonds in index order
#include "chem/model/mol_base.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"

namespace QvFormatTest {

inline std::string Warnings(const std::function<void()>& call) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using QvTest::TempFile;  // a file in the test's temporary folder, removed when the object dies

// Every record of text in the given format: the titles read, the failures the stream
// counted and the warnings printed.
struct ReadAll {
  std::vector<std::string> titles;
  unsigned failures = 0;
  std::string warnings;
};

template <class Stream, class Molecule>
ReadAll ReadEveryRecord(const std::string& text, unsigned format) {
  ReadAll result;
  Stream in;
  in.SetFormat(format);
  if (!in.openstring(text)) return result;
  Molecule mol;
  result.warnings = Warnings([&] {
    while (QvReadMolecule(in, mol)) result.titles.push_back(mol.GetTitle());
  });
  result.failures = in.GetErrorCount();
  return result;
}

using QvSmilesTest::Atoms;
using QvSmilesTest::Bonds;

// The SD files of the Debian package rdkit-data that the cross-checks read.
inline const char* const kRdkitSdFiles[] = {
    "/usr/share/RDKit/Data/NCI/first_200.props.sdf",
    "/usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf",
    "/usr/share/RDKit/Projects/DbCLI/testData/pubchem.200.sdf",
    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf",
    "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf",
};

}  // namespace QvFormatTest

#endif
