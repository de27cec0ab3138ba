// The folder of a test's source file, where its reference scripts and fixtures live.
// __FILE__ is relative to the build folder when a compiler cache rewrites absolute paths;
// ctest runs every test in its source folder, so the working folder stands in then.

#pragma once

#include <filesystem>

namespace QvTest {

inline std::filesystem::path TestSourceFolder(const char* file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.is_absolute() && std::filesystem::exists(folder)) return folder;
  return std::filesystem::current_path();
}

}  // namespace QvTest
