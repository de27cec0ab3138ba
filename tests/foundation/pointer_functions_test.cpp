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

TEST(ObjectPredicatesTest, PointerFunctionsMapPairsAndCasts) {
  Derived pattern, target;
  QvChem::QvMatchPair<Base> pair{&pattern, &target};
  QvChem::QvMatchPair<Base>* pairPointer = &pair;
  const QvChem::MatchConvertP<Base> patternSide;
  const QvChem::MatchConvertT<Base> targetSide;
  EXPECT_EQ(patternSide(pairPointer), &pattern);
  EXPECT_EQ(targetSide(pairPointer), &target);
  std::unique_ptr<QvSystem::QvUnaryFunction<QvChem::QvMatchPair<Base>*, Base*>> copy(
      targetSide.CreateCopy());
  EXPECT_EQ((*copy)(pairPointer), &target);

  Base* asBase = &target;
  const QvChem::Cast<Base*, Derived*> cast;
  EXPECT_EQ(cast(asBase)->tag, 7);
}

}  // namespace
