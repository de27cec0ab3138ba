/*
 * Checks the filter predicates that choose members by deletion mark or by part number. Two small
 * local structs supply just the GetIdx and IsDeleted methods that the templates call, so no
 * molecule is needed.
 */
#include "chem/model/object_predicates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>


namespace {

struct Member {
  unsigned idx;
  bool deleted;
  unsigned GetIdx() const { return idx; }
  bool IsDeleted() const { return deleted; }
};

struct Conf {
  bool deleted;
  bool IsDeleted() const { return deleted; }
};

TEST(ObjectPredicatesTest, DeletedFiltersRejectMarkedMembers) {
  const Member live{0, false}, marked{1, true};
  const QvChem::NotDeleted<Member> notDeleted;
  const QvChem::QvNotDeleted<Member> groupForm;
  EXPECT_TRUE(notDeleted(live));
  EXPECT_FALSE(notDeleted(marked));
  EXPECT_FALSE(groupForm(marked));
  // CreateCopy returns a heap object owned by the caller, which must still reject marked members
  // when called through the base class.
  std::unique_ptr<QvSystem::QvUnaryPredicate<Member>> copy(notDeleted.CreateCopy());
  EXPECT_FALSE((*copy)(marked));

  const QvChem::NotDeletedConf<float, 3, Conf> confFilter;
  EXPECT_TRUE(confFilter(Conf{false}));
  EXPECT_FALSE(confFilter(Conf{true}));
}

TEST(ObjectPredicatesTest, PartPredicateSelectsOnePartAndChecksIndices) {
  // Entry i is the part of the member with index i, so asking for part 1 accepts indices 1 and 2.
  const uint32_t parts[] = {0, 1, 1, 0};
  auto* inPartOne = new QvChem::QvPartPredT<Member>(parts, 1, 4);
  std::unique_ptr<QvSystem::QvUnaryPredicate<Member>> copy(inPartOne->CreateCopy());
  delete inPartOne;  // the copy has its own array
  struct Case { unsigned idx; bool accepted; };
  const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, false},
                        {4, false},            // beyond the array: in no part
                        {4000000000u, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idx);
    EXPECT_EQ((*copy)(Member{c.idx, false}), c.accepted);
  }
  // With a null array no member is in a part, although index 0 is below the size 3 and part 0 is
  // asked for.
  const QvChem::QvPartPredT<Member> noParts(nullptr, 0, 3);
  EXPECT_FALSE(noParts(Member{0, false}));
}

}  // namespace
