/*
 * Builds per-process scratch paths and ties files and folders to objects that delete them. Each
 * owner fixes its path at construction, so its destructor removes that path whoever wrote there.
 */
#include "tests/support/temp_paths.h"

#include <gtest/gtest.h>  // testing::TempDir
#include <unistd.h>       // getpid, getppid

#include <fstream>
#include <iterator>
#include <system_error>

namespace QvTest {

namespace {

std::string TempPathOf(pid_t process, const std::string& name) {
  return testing::TempDir() + "qv_" + std::to_string(process) + "_" + name;
}

}  // namespace

std::string TempPath(const std::string& name) { return TempPathOf(::getpid(), name); }

std::string ParentTempPath(const std::string& name) { return TempPathOf(::getppid(), name); }

TempFile::TempFile(const std::string& name) : path_(TempPath(name)) {}

TempFile::TempFile(const std::string& name, const std::string& bytes) : path_(TempPath(name)) {
  WriteFile(path_, bytes);
}

TempFile::~TempFile() {
  // With an error_code, a failed removal cannot throw from the destructor; a file never written is
  // no error.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

TempFolder::TempFolder(const std::string& name) : path_(TempPath(name)) {
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& data) {
  // The temporary stream closes when the statement ends, so the bytes are flushed before a peer
  // reads them.
  std::ofstream(path, std::ios::binary) << data;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace QvTest
