/*
 * Checks grids that own their values, fixed grids that point at an array held elsewhere, and multi
 * grids that keep several sets in one block and hand out views of them. Values go in through
 * SetValues and are read back through GetValues or a view from GetGrid, so both the numbers and
 * their addresses are compared. The main question is what survives a resize, a new set count, an
 * assignment, a Clear or a failed allocation. Refused calls are recognised by a false result,
 * usually together with the exact warning text.
 */
#include "grids/value_grids.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "tests/support/warnings.h"

namespace {

using QvSystem::QvFixedGrid;
using QvSystem::QvFixedMultiGrid;
using QvSystem::QvMultiGrid;
using QvSystem::QvScalarGrid;
using QvTest::Warnings;

std::vector<float> Values(const float* values, unsigned n) { return {values, values + n}; }

TEST(ValueGridsTest, SetValuesChecksCountThenPointerThenSet) {
  QvScalarGrid grid(2, 1, 1, 0, 0, 0, 1, "", nullptr);
  const float two[2] = {1, 2};
  // Both arguments are wrong here, and the size warning shows that the count is tested before the
  // pointer.
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(grid.SetValues(nullptr, 3)); }),
            "Warning: Attempting to set grid data with wrong size array\n");
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(grid.SetValues(nullptr, 2)); }),
            "Warning: Attempting to set grid data with zero pointer\n");
  EXPECT_TRUE(grid.SetValues(two, 2));
  EXPECT_EQ(Values(grid.GetValues(), 2), (std::vector<float>{1, 2}));

  QvMultiGrid<float> multi;
  multi.SetDimensions(2, 1, 1);
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(multi.SetValues(1, two, 2)); }),
            "Warning: Attempting to set grid data of non-existent grid\n");
  // Set 7 does not exist either, yet the count is what gets reported, so the set index is tested
  // last.
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(multi.SetValues(7, two, 1)); }),
            "Warning: Attempting to set grid data with wrong size array\n");

  QvFixedGrid<float> unbacked;  // no outside array to write to
  EXPECT_FALSE(Warnings([&] { unbacked.SetValues(two, 1); }).empty());
}

TEST(ValueGridsTest, OwningGridClearsOnNewCountsOnly) {
  const float values[4] = {1, 2, 3, 4};
  QvScalarGrid grid(4, 1, 1, 0, 0, 0, 1, "", values);
  // Setting the count the grid already has keeps its values, while going from 4 to 2 zeroes them
  // instead of keeping the leading 1 and 2.
  ASSERT_TRUE(grid.SetXDim(4));
  EXPECT_EQ(grid.GetValues()[3], 4.0f);
  ASSERT_TRUE(grid.SetXDim(2));
  EXPECT_EQ(Values(grid.GetValues(), 2), (std::vector<float>{0, 0}));
}

TEST(ValueGridsTest, ScalarAssignmentCopiesValuesTypeAndData) {
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  QvScalarGrid source(2, 2, 2, 1, 2, 3, 0.5f, "src", values);
  source.SetGridType(QvSystem::QvGridType::Electrostatic);
  source.AddData("note", 3);
  QvScalarGrid target;
  target = source;
  EXPECT_EQ(Values(target.GetValues(), 8), Values(values, 8));
  EXPECT_EQ(target.GetGridType(), QvSystem::QvGridType::Electrostatic);
  EXPECT_EQ(target.GetData<int>(QvSystem::QvGetTag("note")), 3);
  EXPECT_EQ(target.GetTitle(), "src");

  // For a scalar grid Clear goes back to a single point and drops the type and the generic data; a
  // multi grid's Clear, tested below, keeps its dimensions.
  target.Clear();
  EXPECT_EQ(target.GetSize(), 1u);
  EXPECT_EQ(target.GetGridType(), QvSystem::QvGridType::Generic);
  EXPECT_FALSE(target.HasData("note"));
  EXPECT_TRUE(target.IsSpacingSet());  // the default geometry came through the setters
}

TEST(ValueGridsTest, ScalarGridFromAViewIsGeneric) {
  QvMultiGrid<float> multi;
  multi.SetDimensions(3, 1, 1);
  multi.SetNumValues(2);
  const float second[3] = {7, 8, 9};
  multi.SetValues(1, second, 3);
  const QvScalarGrid fromView(*multi.GetGrid(1));
  EXPECT_EQ(fromView.GetGridType(), QvSystem::QvGridType::Generic);
  EXPECT_EQ(Values(fromView.GetValues(), 3), Values(second, 3));
  // A view answers as a fixed grid and copies as one.
  EXPECT_EQ(multi.GetGrid(1)->GetTypeId(), QvSystem::QvGetTypeId<QvFixedGrid<float>>());
  std::unique_ptr<QvFixedGrid<float>> copy(multi.GetGrid(1)->CreateCopy());
  // Equal addresses mean that the copy is a second window on the multi grid's storage, not a
  // snapshot of its values.
  EXPECT_EQ(copy->GetValues(), multi.GetGrid(1)->GetValues());
}

TEST(ValueGridsTest, NumberOfSetsGrowsAndShrinksKeepingLeadingSets) {
  QvMultiGrid<int> multi;
  multi.SetDimensions(2, 1, 1);
  ASSERT_TRUE(multi.SetNumValues(2));
  const int sets[4] = {1, 2, 3, 4};
  multi.SetValues(0, sets, 2);
  multi.SetValues(1, sets + 2, 2);
  ASSERT_TRUE(multi.SetNumValues(3));
  EXPECT_EQ(std::vector<int>(multi.GetValues(), multi.GetValues() + 6),
            (std::vector<int>{1, 2, 3, 4, 0, 0}));
  // Sets lie back to back, so set 2 of a 2-point grid starts 2 * 2 = 4 values into the block.
  EXPECT_EQ(multi.GetGrid(2)->GetValues(), multi.GetValues() + 4);
  ASSERT_TRUE(multi.SetNumValues(1));
  EXPECT_EQ(std::vector<int>(multi.GetValues(), multi.GetValues() + 2),
            (std::vector<int>{1, 2}));
  EXPECT_FALSE(multi.SetNumValues(0));

  multi.SetNumValues(4);
  multi.Clear();
  EXPECT_EQ(multi.GetNumValues(), 1u);
  EXPECT_EQ(multi.GetSize(), 2u);
  EXPECT_EQ(multi.GetValues()[0], 0);
}

TEST(ValueGridsTest, OnlyTheFollowingMultiGridUpdatesItsViews) {
  QvMultiGrid<float> following;
  QvFixedMultiGrid<float> fixed;
  following.SetSpacing(2.0f);
  fixed.SetSpacing(2.0f);
  EXPECT_EQ(following.GetGrid(0)->GetSpacing(), 2.0f);
  // This view still has the default spacing although its grid moved to 2, so a view of a fixed
  // multi grid can't be relied on for current geometry.
  EXPECT_EQ(fixed.GetGrid(0)->GetSpacing(), 0.5f);
  following.SetMid(1, 2, 3);
  EXPECT_EQ(following.GetGrid(0)->GetZMid(), 3.0f);
}

// A size beyond 32 bits throws without losing the values, views or counts it had.
TEST(ValueGridsTest, FailedResizeKeepsTheGrid) {
  QvMultiGrid<float> multi;
  multi.SetDimensions(2, 1, 1);
  multi.SetNumValues(2);
  const float values[2] = {5, 6};
  multi.SetValues(1, values, 2);
  // 65536 * 32768 is 2^31 points, which still fits in 32 bits; the two sets double it to 2^32, one
  // more than a 32-bit unsigned can hold.
  EXPECT_THROW(multi.SetDimensions(65536, 32768, 1), std::bad_alloc);
  EXPECT_EQ(multi.GetSize(), 2u);
  EXPECT_EQ(multi.GetXDim(), 2u);
  // Reading through the view shows that it still points at live storage after the throw.
  EXPECT_EQ(multi.GetGrid(1)->GetValues()[1], 6.0f);
  EXPECT_EQ(multi.GetGrid(1)->GetSize(), 2u);
}

TEST(ValueGridsTest, MultiGridAssignmentCopiesSetsAndTitlesNotData) {
  QvMultiGrid<float> source;
  source.SetDimensions(2, 2, 1);
  source.SetNumValues(2);
  source.SetTitle("multi");
  source.AddData("k", 1);
  const float values[4] = {1, 2, 3, 4};
  source.SetValues(1, values, 4);
  QvMultiGrid<float> target;
  target = source;
  EXPECT_EQ(target.GetNumValues(), 2u);
  EXPECT_EQ(target.GetTitle(), "multi");
  EXPECT_FALSE(target.HasData("k"));
  EXPECT_EQ(Values(target.GetGrid(1)->GetValues(), 4), Values(values, 4));
}

TEST(ValueGridsTest, GridsAsGenericData) {
  QvSystem::QvGridBase holder;
  const QvScalarGrid grid(2, 1, 1, 0, 0, 0, 1, "g", nullptr);
  holder.SetData("n", 4);
  // The name "n" already holds an int, and an entry keeps the type it was created with: a grid is
  // refused and the 4 stays. Replacing a value by another of the same type works, as "g" shows
  // below.
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(holder.SetData("n", grid)); }),
            "Warning: data type mismatch found when using generic data\n");
  EXPECT_EQ(holder.GetData<int>(QvSystem::QvGetTag("n")), 4);
  EXPECT_TRUE(holder.SetData("g", grid));
  const QvScalarGrid bigger(3, 1, 1, 0, 0, 0, 1, "h", nullptr);
  EXPECT_TRUE(holder.SetData("g", bigger));
  EXPECT_EQ(holder.GetData<QvScalarGrid>(QvSystem::QvGetTag("g")).GetSize(), 3u);
  EXPECT_TRUE(holder.SetData("gs", std::vector<QvScalarGrid>{grid, bigger}));
}

TEST(ValueGridsTest, TypeIdsHashTheClassTexts) {
  // The id is a hash of this exact text, including the "class " prefix and the namespace, so
  // renaming a class changes its id.
  EXPECT_EQ(QvSystem::QvGetTypeId<QvFixedGrid<float>>(),
            QvSystem::QvHashTypeName("class QvSystem::QvFixedGrid<float>"));
  const QvScalarGrid scalar;
  // IsTypeId also accepts the ids of base classes, which is why one scalar grid answers to three
  // different names here.
  EXPECT_TRUE(scalar.IsTypeId(QvSystem::QvHashTypeName("class QvSystem::QvGrid<float>")));
  EXPECT_TRUE(scalar.IsTypeId(QvSystem::QvHashTypeName("class QvSystem::QvFixedGrid<float>")));
  EXPECT_TRUE(scalar.IsTypeId(QvSystem::QvHashTypeName("class QvSystem::QvGridBase")));
  const QvMultiGrid<int> multi;
  EXPECT_TRUE(multi.IsTypeId(QvSystem::QvHashTypeName("class QvSystem::QvFixedMultiGrid<int>")));
  EXPECT_FALSE(multi.IsTypeId(QvSystem::QvHashTypeName("class QvSystem::QvFixedGrid<int>")));
  // The copy is held by a base pointer but still reports the multi grid's own id, so CreateCopy
  // keeps the dynamic type.
  std::unique_ptr<QvSystem::QvGridBase> copy(multi.CreateCopy());
  EXPECT_EQ(copy->GetTypeId(), QvSystem::QvHashTypeName("class QvSystem::QvMultiGrid<int>"));
}

}  // namespace
