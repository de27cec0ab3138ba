/*
 * Runs a call between the start and end of GoogleTest's stderr capture, which cannot nest.
 */
#include "tests/support/warnings.h"

#include <gtest/gtest.h>  // stderr capture

namespace QvTest {

std::string Warnings(const std::function<void()>& call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

}  // namespace QvTest
