// What a call prints through the message handler, which writes to standard error.

#ifndef QV_TESTS_SUPPORT_WARNINGS_H
#define QV_TESTS_SUPPORT_WARNINGS_H

#include <functional>
#include <string>

namespace QvTest {

// Everything printed on standard error while the call runs.
std::string Warnings(const std::function<void()>& call);

}  // namespace QvTest

#endif
