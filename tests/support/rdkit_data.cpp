/*
 * Names absent data for skip messages and lists the complex folder's PDB files.
 */
#include "tests/support/rdkit_data.h"

#include <algorithm>
#include <filesystem>

namespace QvTest {

std::string RdkitDataAbsent(const std::string& path) {
  return path + " is absent (package rdkit-data)";
}

std::vector<std::string> ComplexPdbFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  // directory_iterator would throw on an absent folder.
  if (!fs::exists(kComplexFolder)) return files;
  for (const auto& entry : fs::directory_iterator(kComplexFolder))
    if (entry.path().extension() == ".pdb") files.push_back(entry.path().string());
  // Directory iteration order is unspecified, so sorting keeps runs repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace QvTest
