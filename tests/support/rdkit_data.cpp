#include "tests/support/rdkit_data.h"

namespace QvTest {

std::string RdkitDataAbsent(const std::string& path) {
  return path + " is absent (package rdkit-data)";
}

}  // namespace QvTest
