// Scratch files of a test: in GoogleTest's temporary folder, named per process so that tests
// run in parallel by ctest never share one, and removed by their owner however the test ends.

#ifndef QV_TESTS_SUPPORT_TEMP_PATHS_H
#define QV_TESTS_SUPPORT_TEMP_PATHS_H

#include <filesystem>
#include <string>

namespace QvTest {

// "<temporary folder>qv_<pid>_<name>".
std::string TempPath(const std::string& name);

// TempPath(name) as the process that started this one names it. A threadsafe death test's
// child runs the test body again under a pid of its own before it reaches its statement; a
// fixture the statement writes here is removed by the parent's TempFile(name), also when the
// child dies before it could remove anything.
std::string ParentTempPath(const std::string& name);

// The file at TempPath(name), removed when the object goes out of scope: also when an ASSERT
// returns early, the test skips, or a peer script failed halfway through writing it.
class TempFile {
 public:
  explicit TempFile(const std::string& name);  // the path only: the test or a peer writes it
  TempFile(const std::string& name, const std::string& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The folder at TempPath(name), made now and removed with everything in it when the object
// goes out of scope: for tests and peers that write many files or name their own.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whole files as bytes.
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);

}  // namespace QvTest

#endif
