// Shared helpers of the grid tests: the warnings a call prints.

#ifndef QV_TESTS_GRIDS_GRID_TEST_UTIL_H
#define QV_TESTS_GRIDS_GRID_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>

namespace QvGridTest {

// Everything `call` writes to stderr (the error handler's default output).
template <class F>
std::string Printed(F&& call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

}  // namespace QvGridTest

#endif
