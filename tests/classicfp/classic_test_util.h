// Shared by the classic fingerprint tests: messages are captured from the error handler,
// whose errors must not end the test program.

#ifndef QV_TESTS_CLASSICFP_CLASSIC_TEST_UTIL_H
#define QV_TESTS_CLASSICFP_CLASSIC_TEST_UTIL_H

#include <gtest/gtest.h>

#include "../records/record_test_util.h"
#include "foundation/error_handler.h"
#include "tests/support/warnings.h"

namespace QvClassicTest {

using QvTest::Warnings;

class ClassicTest : public testing::Test {};

// What an error handler line looks like: errors print as warnings while they are not fatal.
inline std::string Warned(const std::string& text) { return "Warning: " + text + "\n"; }

}  // namespace QvClassicTest

#endif
