/*
 * Checks what Append makes of two or more iterators: one sequence that can be walked both ways and
 * that passes over empty parts. The fixture's vectors hold pointers to its four items, so a test
 * can compare addresses through Target, or the int values that Forward and Backward gather over a
 * full walk. Once joined, the tests use and delete just the iterator that Append returned, since
 * it takes over the parts.
 */
#include "foundation/concat_iterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/container_iterators.h"
#include "foundation/empty_iterator.h"

namespace {

using QvSystem::QvIterBase;
using QvSystem::QvVectorPtrIter;

struct Item {
  int value;
};

std::vector<int> Forward(QvIterBase<Item>& it) {
  std::vector<int> values;
  for (it.ToFirst(); it.IsValid(); it.Next()) values.push_back(it->value);
  return values;
}

std::vector<int> Backward(QvIterBase<Item>& it) {
  std::vector<int> values;
  for (it.ToLast(); it.IsValid(); it.Prev()) values.push_back(it->value);
  return values;
}

class ConcatIteratorTest : public testing::Test {
 protected:
  Item a{1}, b{2}, c{3}, d{4};
  std::vector<Item*> ab{&a, &b}, justA{&a}, justB{&b}, cd{&c, &d}, none;
};

TEST_F(ConcatIteratorTest, EmptyThenTwo) {
  QvIterBase<Item>* empty = new QvSystem::QvEmptyIter<Item>;
  std::unique_ptr<QvIterBase<Item>> it(empty->Append(new QvVectorPtrIter<Item>(ab)));
  EXPECT_EQ(it->Target(), &a);
  // The first Next reaches b and the second runs off the end; the Prev below steps back onto b.
  EXPECT_FALSE(it->Next().Next().IsValid());
  EXPECT_EQ(it->Prev().Target(), &b);
}

TEST_F(ConcatIteratorTest, StepsAcrossPartsBothWays) {
  QvIterBase<Item>* first = new QvVectorPtrIter<Item>(justA);
  std::unique_ptr<QvIterBase<Item>> it(first->Append(new QvVectorPtrIter<Item>(justB)));
  EXPECT_EQ(it->ToLast().Target(), &b);
  EXPECT_EQ(it->Prev().Target(), &a);
  EXPECT_FALSE(it->Prev().IsValid());
  // Left on the first part, not valid; a Next re-enters it.
  EXPECT_EQ(it->Next().Target(), &a);
}

TEST_F(ConcatIteratorTest, PartsAreEnteredFromTheirEnds) {
  auto* advanced = new QvVectorPtrIter<Item>(cd);
  // The appended iterator already stands on d, yet the walk must still yield 3: crossing into a
  // part restarts it at its first element.
  advanced->Next();
  QvIterBase<Item>* first = new QvVectorPtrIter<Item>(ab);
  std::unique_ptr<QvIterBase<Item>> it(first->Append(advanced));
  std::vector<int> walked;
  for (; it->IsValid(); it->Next()) walked.push_back(it->Target()->value);
  EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ConcatIteratorTest, AppendOnAConcatenationExtendsItAndSkipsEmptyParts) {
  QvIterBase<Item>* first = new QvVectorPtrIter<Item>(none);
  QvIterBase<Item>* it = first->Append(new QvVectorPtrIter<Item>(none));
  EXPECT_FALSE(it->IsValid());
  // Nothing was valid so far, so the concatenation moves on to the first element that the new part
  // brings.
  QvIterBase<Item>* same = it->Append(new QvVectorPtrIter<Item>(justA));
  EXPECT_EQ(same, it);
  EXPECT_EQ(it->Target(), &a);
  it = it->Append(new QvSystem::QvEmptyIter<Item>);
  it = it->Append(new QvVectorPtrIter<Item>(cd));
  it = it->Append(nullptr);
  EXPECT_EQ(Forward(*it), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(Backward(*it), (std::vector<int>{4, 3, 1}));
  // Over 1, 3, 4 two steps from a land on d and one step back on c; the empty parts take no step.
  it->ToFirst().Advance(2);
  EXPECT_EQ(it->Get(), &d);
  EXPECT_EQ(it->Retreat(1).Get(), &c);

  std::unique_ptr<QvIterBase<Item>> copy(it->CreateCopy());
  it->Next();
  EXPECT_EQ(copy->Target(), &c);
  EXPECT_EQ(Forward(*copy), (std::vector<int>{1, 3, 4}));
  // The copy has parts of its own, so it must still walk after the source is gone.
  delete it;
  EXPECT_EQ(Backward(*copy), (std::vector<int>{4, 3, 1}));
}

TEST_F(ConcatIteratorTest, NothingValidAnywhere) {
  QvIterBase<Item>* first = new QvSystem::QvEmptyIter<Item>;
  std::unique_ptr<QvIterBase<Item>> it(first->Append(new QvVectorPtrIter<Item>(none)));
  EXPECT_FALSE(it->ToFirst().IsValid());
  EXPECT_FALSE(it->ToLast().IsValid());
  EXPECT_FALSE(it->Next().Prev().IsValid());
}

}  // namespace
