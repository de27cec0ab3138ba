/*
 * Checks the predicate combinators, the constant predicates and their copying. A small predicate
 * counts its calls through a shared pointer, which lets the tests see whether a second operand was
 * asked at all. Copies are made through CreateCopy and held by base pointer, and one test deletes
 * the original first to show that they stand alone.
 */
#include "foundation/predicate.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

using QvSystem::QvUnaryPredicate;

struct Item {
  int value;
};

// Accepts values above a threshold and counts its calls (shared by all its copies).
class Above : public QvUnaryPredicate<Item> {
 public:
  Above(int threshold, int* calls) : threshold_(threshold), calls_(calls) {}
  bool operator()(const Item& item) const override {
    ++*calls_;
    return item.value > threshold_;
  }
  // Returns a new object that the caller owns; the copy holds the same counter pointer, so the
  // counter must outlive both.
  Above* CreateCopy() const override { return new Above(*this); }

 private:
  int threshold_;
  int* calls_;
};

TEST(PredicateTest, CombinatorsShortCircuitLeftToRight) {
  struct Case { int value; bool andResult; int andSecondCalls; bool orResult; int orSecondCalls; };
  const Case cases[] = {
      {0, false, 0, false, 1},   // first rejects: And stops, Or asks the second
      {5, false, 1, true, 0},    // first accepts, second rejects
      {20, true, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    int firstCalls = 0, secondCalls = 0;
    const Above first(1, &firstCalls), second(10, &secondCalls);
    const Item item{c.value};
    EXPECT_EQ(QvSystem::QvAnd<Item>(first, second)(item), c.andResult);
    EXPECT_EQ(secondCalls, c.andSecondCalls);
    // The Or check needs its own count of second calls, whereas firstCalls runs on and reaches 2:
    // one call from And, one from Or.
    secondCalls = 0;
    EXPECT_EQ(QvSystem::QvOr<Item>(first, second)(item), c.orResult);
    EXPECT_EQ(secondCalls, c.orSecondCalls);
    EXPECT_EQ(firstCalls, 2);
  }
}

TEST(PredicateTest, NotOfNotAcceptsWhatItsOperandAccepts) {
  int calls = 0;
  const Above positive(0, &calls);
  const QvSystem::QvNot<Item> notPositive(positive);
  // The cast to the base reference selects the constructor that wraps an operand. Passing
  // notPositive as it is would pick the copy constructor and yield a single negation.
  const QvSystem::QvNot<Item> twice(static_cast<const QvUnaryPredicate<Item>&>(notPositive));
  for (int value : {-3, 0, 1, 9}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(twice(Item{value}), positive(Item{value}));
    EXPECT_NE(notPositive(Item{value}), positive(Item{value}));
  }
}

TEST(PredicateTest, CombinatorCopiesAreDeepAndIndependent) {
  int calls = 0;
  // Accepts values above 0 but not above 5, so 3 passes and 7 fails below. The operands are
  // temporaries, gone after this statement, so the combinator has to hold copies.
  auto* original = new QvSystem::QvAnd<Item>(Above(0, &calls), QvSystem::QvNot<Item>(Above(5, &calls)));
  std::unique_ptr<QvUnaryPredicate<Item>> copy(original->CreateCopy());
  const QvSystem::QvNot<Item> negated(Above(5, &calls));
  std::unique_ptr<QvUnaryPredicate<Item>> negatedCopy(negated.CreateCopy());
  // 5 is not above 5, so the negation accepts it.
  EXPECT_TRUE((*negatedCopy)(Item{5}));
  QvSystem::QvOr<Item> assigned{QvSystem::QvIsFalse<Item>(), QvSystem::QvIsFalse<Item>()};
  assigned = QvSystem::QvOr<Item>(*original, QvSystem::QvIsFalse<Item>());
  delete original;  // the copies own their own operands
  EXPECT_TRUE((*copy)(Item{3}));
  EXPECT_FALSE((*copy)(Item{7}));
  EXPECT_TRUE(assigned(Item{3}));
  EXPECT_FALSE(assigned(Item{-1}));
}

TEST(PredicateTest, ConstantPredicatesCopyAsThePlainClass) {
  const QvSystem::QvUnaryTrue<Item> yes;
  const QvSystem::QvUnaryFalse<Item> no;
  std::unique_ptr<QvUnaryPredicate<Item>> yesCopy(yes.CreateCopy());
  std::unique_ptr<QvUnaryPredicate<Item>> noCopy(no.CreateCopy());
  // typeid of a dereferenced polymorphic pointer gives the dynamic type, so this sees the class
  // CreateCopy really made.
  EXPECT_EQ(typeid(*yesCopy), typeid(QvSystem::QvIsTrue<Item>));
  EXPECT_EQ(typeid(*noCopy), typeid(QvSystem::QvIsFalse<Item>));
  EXPECT_TRUE((*yesCopy)(Item{0}));
  EXPECT_FALSE((*noCopy)(Item{0}));
  EXPECT_TRUE(yes(Item{1}));
  EXPECT_FALSE(no(Item{1}));
}

}  // namespace
