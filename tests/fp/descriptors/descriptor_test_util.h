// Helpers shared by the descriptor tests.

#ifndef QV_TESTS_FP_DESCRIPTORS_DESCRIPTOR_TEST_UTIL_H
#define QV_TESTS_FP_DESCRIPTORS_DESCRIPTOR_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace QvDescriptorTest {

// Runs the call and expects it to throw exactly Error with this message.
template <class Error, class Call>
void ExpectThrowMessage(Call&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception; expected: " << message;
  } catch (const Error& error) {
    EXPECT_EQ(typeid(error), typeid(Error)) << message;
    EXPECT_EQ(error.what(), message);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "wrong exception type: " << error.what() << "; expected: " << message;
  }
}

}  // namespace QvDescriptorTest

#endif
