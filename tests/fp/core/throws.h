// Checks that a call throws exactly the given exception type with exactly the given text.

#ifndef QV_TESTS_FP_CORE_THROWS_H
#define QV_TESTS_FP_CORE_THROWS_H

#include <gtest/gtest.h>

#include <string>

namespace QvFPTest {

template <class Exception, class Call>
testing::AssertionResult Throws(Call&& call, const std::string& message) {
  try {
    call();
  } catch (const Exception& e) {
    if (typeid(e) != typeid(Exception))
      return testing::AssertionFailure() << "threw a type derived from the expected one";
    if (e.what() != message) return testing::AssertionFailure() << "message \"" << e.what() << "\"";
    return testing::AssertionSuccess();
  } catch (const std::exception& e) {
    return testing::AssertionFailure() << "other exception: \"" << e.what() << "\"";
  }
  return testing::AssertionFailure() << "nothing thrown";
}

}  // namespace QvFPTest

#endif
