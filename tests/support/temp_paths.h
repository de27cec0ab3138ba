// Scratch files of a test: in GoogleTest's temporary folder, named per process so that tests
// run in parallel by ctest never share one.

#ifndef QV_TESTS_SUPPORT_TEMP_PATHS_H
#define QV_TESTS_SUPPORT_TEMP_PATHS_H

#include <string>

namespace QvTest {

// "<temporary folder>qv_<pid>_<name>".
std::string TempPath(const std::string& name);

// Whole files as bytes.
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);

}  // namespace QvTest

#endif
