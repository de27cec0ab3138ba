/*
 * Checks the iterator that wraps a container's const iterators behind a common base class. The
 * movement calls return the iterator, so they chain, and IsValid tells whether it stands on an
 * element. The tests step past both ends and back, copy it in mid-walk, and try empty and missing
 * containers.
 */
#include "foundation/stl_iterator.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using StringIter = QvSystem::QvSTLIter<QvSystem::ConstIterGuts<Strings>>;

TEST(StlIteratorTest, WalksThreeStrings) {
  const Strings words{"one", "two", "three"};
  StringIter it(words);
  ASSERT_TRUE(it.IsValid());
  EXPECT_EQ(*it, "one");
  EXPECT_FALSE(it.Next().Next().Next().IsValid());
  EXPECT_EQ(*it.ToLast(), "three");
  EXPECT_EQ(*it.Advance(-1), "two");
  EXPECT_EQ(it.Retreat(1)->size(), 3u);

  // Past either end only the counter moves: one step back re-enters on the edge element.
  it.ToLast().Forward(2);
  EXPECT_FALSE(it.IsValid());
  // From index 2, Forward(2) led to 4. This step back gives 3, still outside, and the next gives
  // 2, the last element.
  EXPECT_FALSE(it.Prev().IsValid());
  EXPECT_EQ(*it.Prev(), "three");
  it.ToFirst().Prev();
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(*it.Next(), "one");

  // The copy keeps its own position: it stays on "two" while the original moves on.
  std::unique_ptr<QvSystem::QvIterBase<const std::string>> copy(it.Next().CreateCopy());
  it.Next();
  EXPECT_EQ(**copy, "two");
  EXPECT_EQ(*it, "three");
}

TEST(StlIteratorTest, CoversOnlyTheElementsPresentWhenMade) {
  Strings words{"a"};
  StringIter it(words);
  words.reserve(8);
  // reserve may move the elements and invalidate iterators into the old storage, so the walk
  // restarts here. The push_back then fits the reserved capacity and moves nothing.
  it.ToFirst();
  words.push_back("b");
  EXPECT_EQ(*it.ToLast(), "a");
  EXPECT_FALSE(it.Next().IsValid());
}

TEST(StlIteratorTest, EmptyAndMissingContainers) {
  const Strings none;
  StringIter empty(none);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(empty.ToLast().IsValid());
  StringIter missing(static_cast<const Strings*>(nullptr));
  EXPECT_FALSE(missing.ToFirst().Next().IsValid());
}

TEST(StlIteratorTest, PairsAndBoolValues) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const Pairs pairs{{"k", "v"}, {"x", "y"}};
  QvSystem::QvSTLIter<QvSystem::ConstIterGuts<Pairs>> pairIt(pairs);
  EXPECT_EQ(pairIt.Next()->second, "y");

  // A deque<bool> stores real bool objects, unlike vector<bool>, so an element has an address to
  // compare below.
  const std::deque<bool> flags{true, false, true};
  QvSystem::QvSTLIter<QvSystem::ConstIterGuts<std::deque<bool>>> flagIt(flags);
  std::vector<bool> seen;
  for (; flagIt.IsValid(); flagIt.Next()) seen.push_back(*flagIt);
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(flagIt.ToLast().Target(), &flags[2]);
}

}  // namespace
