/*
 * Checks that Cast turns a base pointer into a derived pointer to the same object, both directly
 * and through a copy held by its function base class.
 */
#include "foundation/pointer_functions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {
  int tag = 7;
};

TEST(PointerFunctionsTest, CastKeepsTheObject) {
  Derived target;
  Base* asBase = &target;
  const QvChem::Cast<Base*, Derived*> cast;
  EXPECT_EQ(cast(asBase)->tag, 7);
  std::unique_ptr<QvSystem::QvUnaryFunction<Base*, Derived*>> copy(cast.CreateCopy());
  EXPECT_EQ((*copy)(asBase), &target);
}

}  // namespace
