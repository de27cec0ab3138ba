/*
 * Runs the iterators over vectors, deques and plain arrays through the same expectations about
 * stepping, ends, copying and ownership. A table of factories builds each positional iterator over
 * eight items, so one test body covers them all. Further tests deal with empty or null containers,
 * iterators that yield addresses of stored values, iterators that own their elements, object
 * sizes, and joining through Append.
 */
#include "foundation/container_iterators.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/empty_iterator.h"

namespace {

using QvSystem::QvIterBase;

struct Item {
  int value;
};

// The values an iterator yields from where it stands, walking forward.
template <class T>
std::vector<int> Rest(QvIterBase<T>& it) {
  std::vector<int> values;
  // Leaves the iterator past the end, so a caller has to reposition it before reading from it
  // again.
  for (; it.IsValid(); it.Next()) values.push_back(it->value);
  return values;
}

struct Items {
  Item a{1}, b{2}, c{3}, d{4}, e{5}, f{6}, g{7}, h{8};
  // The pointers refer to members of this same object, so a copied Items would still point into
  // the one it came from.
  std::vector<Item*> pointers{&a, &b, &c, &d, &e, &f, &g, &h};
};

// Every positional iterator over the same eight items, built by one factory each.
struct Factory {
  const char* name;
  std::unique_ptr<QvIterBase<Item>> (*make)(Items&);
};

// The deque is static because the iterators built on it outlive this call. Each call refills it
// with the addresses of the given items, so an iterator from an earlier call must be done with by
// then.
std::deque<Item*>& DequeOf(Items& items) {
  static std::deque<Item*> deque;
  deque.assign(items.pointers.begin(), items.pointers.end());
  return deque;
}

const Factory kFactories[] = {
    {"VectorPtr",
     [](Items& i) -> std::unique_ptr<QvIterBase<Item>> {
       return std::make_unique<QvSystem::QvVectorPtrIter<Item>>(i.pointers);
     }},
    {"VectorPtrCache",
     [](Items& i) -> std::unique_ptr<QvIterBase<Item>> {
       return std::make_unique<QvSystem::QvVectorPtrCacheIter<Item>>(i.pointers);
     }},
    {"PtrArray",
     [](Items& i) -> std::unique_ptr<QvIterBase<Item>> {
       return std::make_unique<QvSystem::QvPtrArrayIter<Item>>(i.pointers.data(), 8);
     }},
    {"DequePtr",
     [](Items& i) -> std::unique_ptr<QvIterBase<Item>> {
       return std::unique_ptr<QvIterBase<Item>>(QvSystem::QvNewDequePtrIter(DequeOf(i)));
     }},
    {"DequePtrCache",
     [](Items& i) -> std::unique_ptr<QvIterBase<Item>> {
       // With false the iterator does not own the deque, which is static and must not be deleted.
       return std::make_unique<QvSystem::QvDequePtrCacheIter<Item>>(&DequeOf(i), false);
     }},
};

TEST(ContainerIteratorsTest, PositionalProtocol) {
  for (const Factory& factory : kFactories) {
    // Puts the factory's name into a failure message, as the line number is the same for all of
    // them.
    SCOPED_TRACE(factory.name);
    // Declared before the iterator and so destroyed after it, which keeps the pointers valid for
    // the iterator's whole life.
    Items items;
    auto it = factory.make(items);
    ASSERT_TRUE(it->IsValid());
    EXPECT_EQ(it->Get(), &items.a);
    EXPECT_EQ(&*(*it), &items.a);

    // Before the first element it is not valid; the next Next() is back on the first.
    EXPECT_FALSE(it->Prev().IsValid());
    EXPECT_EQ(it->Next().Target(), &items.a);

    // The position goes 1, 6, 4, 6, 5, 1. A negative count turns Advance and Retreat around:
    // Advance(-2) goes from 6 back to 4, and Retreat(-2) from 4 on to 6.
    it->Forward(5);
    EXPECT_EQ(it->Target()->value, 6);
    it->Advance(-2);
    EXPECT_EQ(it->Target()->value, 4);
    it->Retreat(-2);
    EXPECT_EQ(it->Target()->value, 6);
    it->Backward(1);
    EXPECT_EQ(it->Target()->value, 5);
    it->Retreat(4);
    EXPECT_EQ(it->Target()->value, 1);

    EXPECT_EQ(it->ToLast().Target(), &items.h);
    // Running off the end is not final: ToFirst makes the iterator valid again.
    EXPECT_FALSE(it->Next().IsValid());
    EXPECT_EQ(it->ToFirst().Target(), &items.a);
    EXPECT_EQ(Rest(*it), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Copies are independent and keep the position.
    it->ToFirst().Forward(3);
    std::unique_ptr<QvIterBase<Item>> copy(it->CreateCopy());
    it->Next();
    EXPECT_EQ(copy->Target()->value, 4);
    EXPECT_EQ(it->Target()->value, 5);
  }
}

TEST(ContainerIteratorsTest, EmptyContainersAreNeverValid) {
  std::vector<Item*> none;
  std::deque<Item*> noDeque;
  std::vector<Item> noValues;
  std::vector<std::unique_ptr<QvIterBase<Item>>> its;
  its.emplace_back(new QvSystem::QvVectorPtrIter<Item>(none));
  its.emplace_back(new QvSystem::QvVectorPtrCacheIter<Item>(none));
  // The count claims five elements, but the null array has to win, or the iterator would read
  // through it.
  its.emplace_back(new QvSystem::QvPtrArrayIter<Item>(nullptr, 5));
  its.emplace_back(new QvSystem::QvDequePtrIter<Item>(noDeque));
  its.emplace_back(new QvSystem::QvDequePtrIter<Item>(nullptr));
  its.emplace_back(new QvSystem::QvDequePtrCacheIter<Item>(nullptr, false));
  its.emplace_back(new QvSystem::QvVectorIter<Item>(noValues));
  its.emplace_back(new QvSystem::QvVectorIter<Item>(nullptr));
  its.emplace_back(new QvSystem::QvVectorCacheIter<Item>(nullptr, false));
  for (auto& it : its) {
    EXPECT_FALSE(it->IsValid());
    EXPECT_FALSE(it->ToLast().IsValid());
    // Stepping forward and back again must not make a position in an empty container look valid.
    EXPECT_FALSE(it->ToFirst().Next().Prev().IsValid());
  }
}

TEST(ContainerIteratorsTest, ValueIteratorsYieldElementAddresses) {
  std::vector<Item> values{{10}, {20}, {30}};
  QvSystem::QvVectorIter<Item> borrowed(values);
  EXPECT_EQ(borrowed.Target(), &values[0]);
  EXPECT_EQ(Rest(borrowed), (std::vector<int>{10, 20, 30}));

  auto* borrowedCache = new QvSystem::QvVectorCacheIter<Item>(&values, false);
  borrowedCache->Next();
  // The copy owns a copy of the values; deleting it leaves the original vector alone.
  std::unique_ptr<QvIterBase<Item>> copy(borrowedCache->CreateCopy());
  EXPECT_EQ(copy->Target()->value, 20);
  EXPECT_NE(copy->Target(), &values[1]);
  copy.reset();
  EXPECT_EQ(borrowedCache->Target(), &values[1]);
  delete borrowedCache;
  EXPECT_EQ(values.size(), 3u);

  // The vector is a temporary, so the iterator has to keep the elements itself to yield 8
  // afterwards.
  QvSystem::QvVectorCacheIter<Item> owned(std::vector<Item>{{7}, {8}});
  EXPECT_EQ(owned.ToLast().Target()->value, 8);
}

// Counts its live instances through a shared int, which shows leaks and double deletes. CreateCopy
// adds 100 to the value so that a copied element can be told from its source.
struct Counted {
  explicit Counted(int v, int* live) : value(v), live(live) { ++*live; }
  ~Counted() { --*live; }
  Counted* CreateCopy() const { return new Counted(value + 100, live); }
  int value;
  int* live;
};

TEST(ContainerIteratorsTest, OwnedPointerIteratorCopiesElementsAndStartsAtFirst) {
  int live = 0;
  auto* it = new QvSystem::QvVectorOwnedPtrIter<Counted>(
      {new Counted(1, &live), nullptr, new Counted(3, &live), new Counted(4, &live)});
  // Moves the source to its fourth element, so that the copy's own start at the first one shows.
  it->Forward(3);
  QvIterBase<Counted>* copy = it->CreateCopy();
  // Three elements and their three copies; the null entry is not copied but stays null in its
  // place.
  EXPECT_EQ(live, 6);
  EXPECT_EQ(copy->Target()->value, 101);
  EXPECT_EQ(copy->Next().Target(), nullptr);
  EXPECT_EQ(it->Target()->value, 4);
  delete it;
  // Deleting the source frees its own three elements and leaves those of the copy alone.
  EXPECT_EQ(live, 3);
  EXPECT_EQ(copy->ToLast().Target()->value, 104);
  delete copy;
  EXPECT_EQ(live, 0);

  QvSystem::QvVectorOwnedPtrIter<Counted> none({});
  EXPECT_FALSE(none.ToLast().IsValid());
}

TEST(ContainerIteratorsTest, SmallIteratorsFitTheirPoolCells) {
  // The figures hold where pointers take 8 bytes: the empty iterator is then nothing but its
  // virtual table pointer. The sizes are compared exactly, so a new field that makes an iterator
  // grow fails here.
  EXPECT_EQ(sizeof(QvSystem::QvVectorPtrIter<Item>), 24u);
  EXPECT_EQ(sizeof(QvSystem::QvDequePtrIter<Item>), 24u);
  EXPECT_EQ(sizeof(QvSystem::QvPtrArrayIter<Item>), 32u);
  EXPECT_EQ(sizeof(QvSystem::QvDequePtrCacheIter<Item>), 32u);
  EXPECT_EQ(sizeof(QvSystem::QvVectorPtrCacheIter<Item>), 40u);
  EXPECT_EQ(sizeof(QvSystem::QvEmptyIter<Item>), 8u);
}

TEST(ContainerIteratorsTest, AppendJoinsTwoIterators) {
  Items items;
  std::vector<Item*> first{&items.a, &items.b};
  std::vector<Item*> second{&items.c};

  // Appending to an exhausted iterator stands on the appended one's first element.
  QvIterBase<Item>* spent = new QvSystem::QvVectorPtrIter<Item>(first);
  // Two steps pass both a and b, so the iterator is exhausted before the join.
  spent->Forward(2);
  std::unique_ptr<QvIterBase<Item>> joined(spent->Append(new QvSystem::QvVectorPtrIter<Item>(second)));
  EXPECT_EQ(joined->Target(), &items.c);

  // Appending an empty iterator leaves the result where it was.
  QvIterBase<Item>* standing = new QvSystem::QvVectorPtrIter<Item>(first);
  standing->Next();
  std::unique_ptr<QvIterBase<Item>> same(standing->Append(new QvSystem::QvEmptyIter<Item>));
  EXPECT_EQ(same->Target(), &items.b);
  // From b the next step finds just the empty part, so the sequence is over.
  EXPECT_FALSE(same->Next().IsValid());
}

}  // namespace
