#include "tests/support/temp_paths.h"

#include <gtest/gtest.h>  // testing::TempDir
#include <unistd.h>       // getpid

#include <fstream>
#include <iterator>

namespace QvTest {

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "qv_" + std::to_string(::getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace QvTest
