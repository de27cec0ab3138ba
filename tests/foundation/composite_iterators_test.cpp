/*
 * Checks iterators layered over a vector or over another iterator: a const view, filters that take
 * a predicate, and mappings that turn each element into another object. Inner iterators made with
 * new are handed to the outer one, which deletes them. Most tests walk forward and back over the
 * fixture's five atoms, step past an end and return, and confirm that a copy keeps its own
 * position.
 */
#include "foundation/composite_iterators.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/model/object_predicates.h"
#include "chem/model/match_base.h"  // the match-side converters
#include "foundation/pointer_functions.h"

namespace {

using QvSystem::QvIterBase;
using QvSystem::QvUnaryPredicate;
using QvSystem::QvVectorPtrIter;

struct Atom {
  int id;
  bool deleted = false;
  bool IsDeleted() const { return deleted; }
};

struct Bond {
  Atom* begin;
  Atom* end;
};

// The atom across a bond from a given atom.
class NbrAtom : public QvSystem::QvUnaryFunction<Bond*, Atom*> {
 public:
  explicit NbrAtom(const Atom* from) : from_(from) {}
  Atom* operator()(Bond* const& bond) const override {
    // Seen from a, the bond a-b gives its end b, while the bond c-a gives its begin c. An atom on
    // neither side would also get begin, so from_ has to belong to the bond.
    return bond->begin == from_ ? bond->end : bond->begin;
  }
  NbrAtom* CreateCopy() const override { return new NbrAtom(*this); }

 private:
  const Atom* from_;
};

class IdIn : public QvUnaryPredicate<Atom> {
 public:
  // Copies share the calls pointer, so a filter that works on its own copy of the predicate still
  // counts into the test's variable.
  IdIn(std::vector<int> ids, int* calls = nullptr) : ids_(std::move(ids)), calls_(calls) {}
  bool operator()(const Atom& atom) const override {
    if (calls_) ++*calls_;
    for (int id : ids_)
      if (id == atom.id) return true;
    return false;
  }
  IdIn* CreateCopy() const override { return new IdIn(*this); }

 private:
  std::vector<int> ids_;
  int* calls_;
};

// The walk starts wherever the iterator stands, not at the first element, and leaves it past the
// end. Callers have to reposition it before using it again.
template <class T>
std::vector<int> Ids(QvIterBase<T>& it) {
  std::vector<int> ids;
  for (; it.IsValid(); it.Next()) ids.push_back(it->id);
  return ids;
}

class CompositeIteratorsTest : public testing::Test {
 protected:
  Atom a1{1}, a2{2}, a3{3}, a4{4}, a5{5};
  std::vector<Atom*> atoms{&a1, &a2, &a3, &a4, &a5};
};

TEST_F(CompositeIteratorsTest, ConstViewForwardsAndOwnsItsInner) {
  auto* view = new QvSystem::QvConstIter<Atom>(new QvVectorPtrIter<Atom>(atoms));
  EXPECT_EQ(view->Target(), &a1);
  view->Advance(3);
  EXPECT_EQ((*view)->id, 4);
  std::unique_ptr<QvIterBase<const Atom>> copy(view->CreateCopy());
  // A negative Retreat moves forward, here from a4 to a5. The copy made before the move stays on
  // a4.
  EXPECT_EQ(view->Retreat(-1).Get(), &a5);
  EXPECT_EQ(copy->Get(), &a4);
  EXPECT_EQ(copy->ToFirst().Forward(1).Get(), &a2);
  EXPECT_EQ(copy->ToLast().Backward(4).Get(), &a1);
  delete view;  // deletes its inner iterator too (the sanitizer build sees any leak)

  // Ownership of the copy and of the new view passes to the joined iterator, so release() is
  // needed: a unique_ptr still holding the copy would delete it a second time after joined is
  // deleted.
  QvIterBase<const Atom>* joined =
      copy.release()->Append(new QvSystem::QvConstIter<Atom>(new QvVectorPtrIter<Atom>(atoms)));
  joined->ToFirst();
  EXPECT_EQ(Ids(*joined), (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
  delete joined;
}

TEST_F(CompositeIteratorsTest, VectorFilterStopsOnNullEntries) {
  // A null entry is not skipped like a rejected element. The forward walk ends on it after a1, and
  // a2 is reached through ToLast, from where Prev lands on the gap and is not valid.
  std::vector<Atom*> withGap{&a1, nullptr, &a2};
  QvSystem::QvPredVectorPtrIter<QvSystem::QvIsTrue<Atom>> it(QvSystem::QvIsTrue<Atom>(), withGap);
  EXPECT_EQ(Ids(it), (std::vector<int>{1}));  // a walk ends on the null entry
  EXPECT_EQ(it.ToLast().Target(), &a2);
  EXPECT_FALSE(it.Prev().IsValid());
}

TEST_F(CompositeIteratorsTest, VectorFilterSkipsRejectedElements) {
  a3.deleted = true;
  a5.deleted = true;
  QvSystem::QvPredVectorPtrIter<QvChem::NotDeleted<Atom>> live(QvChem::NotDeleted<Atom>(), atoms);
  EXPECT_EQ(Ids(live), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(live.ToLast().Target(), &a4);
  EXPECT_EQ(live.Prev().Target(), &a2);
  EXPECT_EQ(live.Prev().Target(), &a1);
  EXPECT_FALSE(live.Prev().IsValid());
  // Stepping off the front is not final: Next comes back to the first accepted element.
  EXPECT_EQ(live.Next().Target(), &a1);
  // Steps count accepted elements, not vector slots: from a1, two steps pass a2 and reach a4, with
  // the deleted a3 skipped.
  EXPECT_EQ(live.Forward(2).Target(), &a4);
  EXPECT_EQ(live.Advance(-1).Target(), &a2);
  std::unique_ptr<QvIterBase<Atom>> copy(live.CreateCopy());
  EXPECT_EQ(copy->Next().Target(), &a4);
  EXPECT_EQ(live.Target(), &a2);

  // A general predicate, and one that accepts nothing: not valid from the start, nor a copy.
  int calls = 0;
  using Filter = QvSystem::QvPredVectorPtrIter<QvUnaryPredicate<Atom>>;
  Filter odd(IdIn({1, 3, 5}, &calls), atoms);
  EXPECT_EQ(Ids(odd), (std::vector<int>{1, 3, 5}));
  Filter nothing(IdIn({}), atoms);
  EXPECT_FALSE(nothing.IsValid());
  EXPECT_FALSE(std::unique_ptr<QvIterBase<Atom>>(nothing.CreateCopy())->IsValid());
  const std::vector<Atom*> empty;
  Filter overEmpty(IdIn({1}), empty);
  EXPECT_FALSE(overEmpty.IsValid());
  EXPECT_FALSE(overEmpty.ToFirst().IsValid());
  EXPECT_FALSE(overEmpty.ToLast().Next().IsValid());
}

TEST_F(CompositeIteratorsTest, VectorFilterRestsOnTheLastEntryWhenNothingFollows) {
  using Filter = QvSystem::QvPredVectorPtrIter<QvUnaryPredicate<Atom>>;
  Filter onlyLast(IdIn({5}), atoms);
  EXPECT_EQ(onlyLast.Target(), &a5);
  // With no match, the search must not leave the last entry, a5, looking like a valid result.
  Filter none(IdIn({9}), atoms);
  EXPECT_FALSE(none.IsValid());
  EXPECT_FALSE(none.Prev().IsValid());
}

TEST_F(CompositeIteratorsTest, IteratorFilterPassesAcceptedElements) {
  using Filter = QvSystem::QvPredIter<QvUnaryPredicate<Atom>>;
  Filter even(IdIn({2, 4}), new QvVectorPtrIter<Atom>(atoms));
  EXPECT_EQ(even.Target(), &a2);
  EXPECT_EQ(even.Forward(1).Target(), &a4);
  EXPECT_FALSE(even.Forward(1).IsValid());
  // The vector's last atom, a5, is rejected, so ToLast has to search backwards to a4. It also
  // recovers an iterator that had run off the end.
  EXPECT_EQ(even.ToLast().Target(), &a4);
  EXPECT_EQ(even.Backward(1).Target(), &a2);
  EXPECT_EQ(even.Forward(0).Target(), &a2);
  EXPECT_EQ(even.Advance(1).Target(), &a4);
  EXPECT_EQ(even.Retreat(1).Target(), &a2);
  std::unique_ptr<QvIterBase<Atom>> copy(even.CreateCopy());
  // The copy was made while even stood on a2, so the list starts there without a call to ToFirst.
  EXPECT_EQ(Ids(*copy), (std::vector<int>{2, 4}));
  EXPECT_EQ(even.Prev().IsValid(), false);

  Filter none(IdIn({2}), nullptr);  // a missing inner iterator is never valid
  EXPECT_FALSE(none.Next().ToFirst().Forward(3).IsValid());
}

TEST_F(CompositeIteratorsTest, IteratorFilterRetestsOnEveryIsValid) {
  int calls = 0;
  QvSystem::QvPredIter<QvUnaryPredicate<Atom>> it(IdIn({1}, &calls), new QvVectorPtrIter<Atom>(atoms));
  // Construction may itself call the predicate to find the first match, so the count is taken
  // afterwards. Each IsValid then adds exactly one call, which shows that the result is not
  // cached.
  const int afterConstruction = calls;
  it.IsValid();
  it.IsValid();
  EXPECT_EQ(calls, afterConstruction + 2);
}

TEST_F(CompositeIteratorsTest, MappingIteratorsYieldNeighbours) {
  Atom a{10}, b{11}, c{12};
  // Atom a begins one bond and ends the other, so both branches of NbrAtom are used.
  Bond ab{&a, &b}, ca{&c, &a};
  std::vector<Bond*> bonds{&ab, &ca};

  QvSystem::QvDerefPtrIter<NbrAtom> nbrs(NbrAtom(&a), new QvVectorPtrIter<Bond>(bonds));
  EXPECT_EQ(Ids(nbrs), (std::vector<int>{11, 12}));
  EXPECT_EQ(nbrs.ToLast().Target(), &c);
  EXPECT_EQ(nbrs.Advance(-1).Get(), &b);
  std::unique_ptr<QvIterBase<Atom>> copy(nbrs.CreateCopy());
  EXPECT_EQ(copy->Next().Target(), &c);
  EXPECT_EQ(nbrs.Target(), &b);

  QvSystem::QvDerefVectorPtrIter<NbrAtom> direct(NbrAtom(&a), bonds);
  EXPECT_EQ(Ids(direct), (std::vector<int>{11, 12}));
  EXPECT_EQ(direct.ToLast().Target(), &c);
  QvSystem::QvDerefVectorPtrIter<NbrAtom> overNothing(NbrAtom(&a), nullptr);
  EXPECT_FALSE(overNothing.IsValid());
  EXPECT_FALSE(overNothing.ToLast().IsValid());

  QvSystem::QvDerefPtrIter<NbrAtom> noInner(NbrAtom(&a), nullptr);
  EXPECT_FALSE(noInner.Next().IsValid());

  // Filtering over a mapping: the neighbours of a that pass a predicate.
  QvSystem::QvPredIter<QvUnaryPredicate<Atom>> picked(
      IdIn({12}), new QvSystem::QvDerefPtrIter<NbrAtom>(NbrAtom(&a), new QvVectorPtrIter<Bond>(bonds)));
  // The predicate sees the mapped atoms, not the bonds: b with id 11 is rejected and c with id 12
  // passes.
  EXPECT_EQ(Ids(picked), (std::vector<int>{12}));
}

TEST_F(CompositeIteratorsTest, MatchSidesThroughMapping) {
  // The first member of each pair is the pattern side and the second the target side, so the
  // targets are 4 and 5 and the patterns 1 and 2.
  std::vector<QvChem::QvMatchPair<Atom>> pairs{{&a1, &a4}, {&a2, &a5}};
  using PairIter = QvSystem::QvVectorIter<QvChem::QvMatchPair<Atom>>;
  QvSystem::QvDerefPtrIter<QvChem::MatchConvertT<Atom>> targets({}, new PairIter(pairs));
  EXPECT_EQ(Ids(targets), (std::vector<int>{4, 5}));
  QvSystem::QvDerefPtrIter<QvChem::MatchConvertP<Atom>> patterns({}, new PairIter(pairs));
  EXPECT_EQ(Ids(patterns), (std::vector<int>{1, 2}));
}

TEST_F(CompositeIteratorsTest, MappingIteratorsFitTheirPoolCells) {
  // The sizes assume 64-bit pointers. NbrAtom takes 16 bytes, a virtual table pointer and from_,
  // which leaves 16 of the 32 for the iterator itself. A new field in either class breaks these
  // checks.
  EXPECT_EQ(sizeof(QvSystem::QvDerefPtrIter<QvChem::MatchConvertT<Atom>>), 24u);
  EXPECT_EQ(sizeof(QvSystem::QvDerefPtrIter<NbrAtom>), 32u);
  EXPECT_LE(sizeof(QvSystem::QvDerefVectorPtrIter<NbrAtom>), 40u);
}

}  // namespace
