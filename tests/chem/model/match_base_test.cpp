/*
 * Checks that the two converters pull the pattern and the target pointer out of a match pair.
 */
#include "chem/model/match_base.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Member {
  int id = 0;
};

TEST(MatchBaseTest, SideConvertersPickPatternAndTarget) {
  Member pattern{1}, target{2};
  QvChem::QvMatchPair<Member> pair{&pattern, &target};
  QvChem::QvMatchPair<Member>* pairPointer = &pair;
  const QvChem::MatchConvertP<Member> patternSide;
  const QvChem::MatchConvertT<Member> targetSide;
  EXPECT_EQ(patternSide(pairPointer), &pattern);
  EXPECT_EQ(targetSide(pairPointer), &target);
  // Called through the base type, so the copy must itself remember which side it picks.
  std::unique_ptr<QvSystem::QvUnaryFunction<QvChem::QvMatchPair<Member>*, Member*>> copy(
      targetSide.CreateCopy());
  EXPECT_EQ((*copy)(pairPointer), &target);
}

}  // namespace
