// Helpers of the molecule format tests: captured warnings, temporary files and the atoms
// and bonds of a molecule in index order.

#ifndef QV_TESTS_CHEM_FORMATS_FORMAT_TEST_UTIL_H
#define QV_TESTS_CHEM_FORMATS_FORMAT_TEST_UTIL_H

#include <gtest/gtest.h>
#include <unistd.h>  // getpid: temporary names per test process

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "foundation/error_handler.h"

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

// A file in the test's temporary folder, removed when the object dies.
class TempFile {
 public:
  TempFile(const std::string& name, const std::string& bytes)
      : path_(std::filesystem::path(testing::TempDir()) /
              (std::to_string(::getpid()) + "-" + name)) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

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

}  // namespace QvFormatTest

#endif
