// The main of the test programs whose tests expect errors to be reported, not to end the
// process: fatal errors are off once for the whole run. Programs whose death tests rely on
// the fatal default keep GoogleTest's own main.

#include <gtest/gtest.h>

#include "foundation/error_handler.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  return RUN_ALL_TESTS();
}
