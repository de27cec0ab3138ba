/*
 * Checks grids whose axes may be skewed by a crystallographic unit cell, and the handle class that
 * wraps one. A cell and its interval counts are turned into a spacing and a 3 x 3 step matrix in
 * units of that spacing, and the matrix then places each element in space. The float and integer
 * value grids inside have to follow the spacing and dimensions of the outer grid. The handle tests
 * cover who owns the inner grid and on which of the two levels generic data ends up.
 */
#include "grids/vorn_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "grids/skew_grid.h"
#include "tests/support/warnings.h"

namespace {

using QvSystem::QvScalarGrid;
using QvSystem::QvSkewGrid;
using QvSystem::QvVornGrid;

TEST(VornGridTest, DefaultGridHasNoCell) {
  const QvVornGrid grid;
  float m[9];
  unsigned na, nb, nc;
  EXPECT_FALSE(grid.HasUnitCell());
  EXPECT_FALSE(grid.GetMatrix(m));
  EXPECT_FALSE(grid.GetIntervals(na, nb, nc));
  EXPECT_EQ(grid.GetNumFloatValues(), 1u);
  EXPECT_EQ(grid.GetSize(), 1u);
  // A value count of 1 does not mean that an array exists: the pointer stays null here, so callers
  // have to test HasFloatValues or the pointer.
  EXPECT_FALSE(grid.HasFloatValues());
  EXPECT_EQ(grid.GetFloatValues(), nullptr);
  EXPECT_FALSE(grid.IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvGridAbstractBase>()));
  EXPECT_TRUE(grid.IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvBase>()));
}

TEST(VornGridTest, UnitCellMatrices) {
  QvVornGrid cubic;
  ASSERT_TRUE(cubic.SetUnitCell(10, 10, 10, 90, 90, 90, 10, 10, 10));
  float m[9];
  ASSERT_TRUE(cubic.GetMatrix(m));
  EXPECT_EQ(cubic.GetSpacing(), 1.0f);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[4], 1.0f);
  EXPECT_EQ(m[8], 1.0f);
  EXPECT_NEAR(m[2], 0.0f, 1e-7);
  EXPECT_NE(m[2], 0.0f);  // cos 90 degrees in double is not 0
  QvSystem::QvVornGridHolder holder;
  holder.Grid() = cubic;
  // The grid counts as regular despite that tiny leftover in m[2], so the test for regularity
  // can't be an exact comparison with the identity.
  EXPECT_TRUE(holder.IsRegular());

  QvVornGrid hexagonal;
  // The steps 20/40, 30/60 and 40/80 all equal 0.5, which becomes the spacing. The second column
  // is the b step in those units: cos 120 = -0.5 along x and sin 120 = 0.866 along y.
  ASSERT_TRUE(hexagonal.SetUnitCell(20, 30, 40, 90, 90, 120, 40, 60, 80));
  hexagonal.GetMatrix(m);
  EXPECT_EQ(hexagonal.GetSpacing(), 0.5f);
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  EXPECT_FLOAT_EQ(m[1], -0.5f);
  EXPECT_NEAR(m[2], 0.0f, 1e-7);
  EXPECT_FLOAT_EQ(m[4], 0.8660254f);
  EXPECT_EQ(m[8], 1.0f);
  EXPECT_TRUE(hexagonal.GetFloatGrid().IsSpacingSet());
  EXPECT_EQ(hexagonal.GetIntGrid().GetSpacing(), 0.5f);
}

// Cells that give no finite step or matrix are refused and change nothing.
TEST(VornGridTest, ImpossibleCellsAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float a, b, c, alpha, beta, gamma;
    unsigned na, nb, nc;
  };
  // Besides bad edges and a zero interval count, two rows have impossible angles. With gamma = 0
  // the a and b axes coincide and sin gamma is 0. With 10, 90 and 170 degrees the axes can't meet,
  // since gamma may be at most alpha + beta = 100.
  const Case cases[] = {
      {0, 10, 10, 90, 90, 90, 10, 10, 10},    {-1, 10, 10, 90, 90, 90, 10, 10, 10},
      {nan, 10, 10, 90, 90, 90, 10, 10, 10},  {10, 10, 10, 90, 90, 90, 0, 10, 10},
      {10, 10, 10, 90, 90, 0, 10, 10, 10},    {10, 10, 10, 10, 90, 170, 10, 10, 10},
      {10, 10, 10, 90, nan, 90, 10, 10, 10},
  };
  for (const Case& c : cases) {
    QvVornGrid grid;
    EXPECT_FALSE(grid.SetUnitCell(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, c.na, c.nb, c.nc));
    EXPECT_FALSE(grid.HasUnitCell());
    EXPECT_EQ(grid.GetSpacing(), 0.5f);
  }
}

TEST(VornGridTest, FromScalarGridGetsADefaultCell) {
  std::vector<float> values(60);
  for (unsigned i = 0; i < 60; ++i) values[i] = static_cast<float>(i);
  QvScalarGrid scalar(3, 4, 5, 0, 0, 0, 0.5f, "s", values.data());
  scalar.SetGridType(QvSystem::QvGridType::RegularMap);
  const QvVornGrid grid(scalar);
  float m[9], a, b, c, alpha, beta, gamma;
  ASSERT_TRUE(grid.GetMatrix(m));
  EXPECT_EQ(std::vector<float>(m, m + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  grid.GetUnitCell(a, b, c, alpha, beta, gamma);
  // An edge is the point count times the spacing, 3 * 0.5 = 1.5, not the 1.0 between the first and
  // last points; the interval counts equal the point counts to match.
  EXPECT_EQ(a, 1.5f);
  EXPECT_EQ(b, 2.0f);
  EXPECT_EQ(c, 2.5f);
  EXPECT_EQ(beta, 90.0f);
  unsigned na, nb, nc;
  EXPECT_TRUE(grid.GetIntervals(na, nb, nc));
  EXPECT_EQ(nc, 5u);
  EXPECT_EQ(std::vector<float>(grid.GetFloatValues(), grid.GetFloatValues() + 60), values);
  EXPECT_EQ(grid.GetGridType(), QvSystem::QvGridType::RegularMap);
  EXPECT_EQ(grid.GetTitle(), "s");
  EXPECT_EQ(grid.GetIntGrid().GetXDim(), 3u);
}

TEST(VornGridTest, ValueCountsGrowTheSetsNeverShrinkThem) {
  QvVornGrid grid;
  ASSERT_TRUE(grid.SetNumFloatValues(3));
  EXPECT_EQ(grid.GetFloatGrid().GetNumValues(), 3u);
  // Asking for fewer values lowers the reported count but leaves the three stored sets in place,
  // so the two counts may differ.
  ASSERT_TRUE(grid.SetNumFloatValues(2));
  EXPECT_EQ(grid.GetFloatGrid().GetNumValues(), 3u);
  EXPECT_EQ(grid.GetNumFloatValues(), 2u);
  ASSERT_TRUE(grid.SetNumFloatValues(0));
  EXPECT_EQ(grid.GetNumFloatValues(), 0u);
  // A count of 0 still selects a set the grid holds.
  EXPECT_EQ(grid.GetLastFloatValues(), grid.GetFloatGrid().GetValues());
}

TEST(VornGridTest, ElementCoordinatesFollowTheMatrix) {
  QvVornGrid grid;
  grid.SetDimensions(2, 2, 2);
  ASSERT_TRUE(grid.SetUnitCell(2, 2, 2, 90, 90, 60, 2, 2, 2));
  float x, y, z;
  EXPECT_TRUE(grid.ElementToSpatialCoord(1, x, y, z));  // (i, j, k) = (1, 0, 0)
  // The spacing is 1 and indices count from the centre, so this element is at (0.5, -0.5, -0.5) in
  // steps. With b = (0.5, 0.866) that gives x = 0.5 - 0.25 = 0.25 and y = -0.5 * 0.866 = -0.433.
  EXPECT_FLOAT_EQ(x, 0.25f);
  EXPECT_FLOAT_EQ(y, -0.4330127f);
  EXPECT_TRUE(grid.ElementToSpatialCoord(2, x, y, z));  // (0, 1, 0): b leans 60 degrees to a
  EXPECT_FLOAT_EQ(x, -0.25f);
  EXPECT_FLOAT_EQ(y, 0.4330127f);
  EXPECT_FLOAT_EQ(z, -0.5f);
  // Elements run from 0 to 7, so 8 is the first index to be refused.
  EXPECT_FALSE(grid.ElementToSpatialCoord(8, x, y, z));
}

TEST(SkewGridTest, HandleForwardsAndCopiesOwnTheirGrid) {
  QvSkewGrid grid;
  EXPECT_EQ(grid.GetSize(), 1u);
  EXPECT_EQ(grid.GetSpacing(), 0.5f);
  EXPECT_EQ(grid.GetValues(), nullptr);
  EXPECT_EQ(grid.GetGridType(), QvSystem::QvGridType::Generic);

  grid.SetDimensions(2, 1, 1);
  const float values[2] = {1, 2};
  ASSERT_TRUE(grid.SetValues(values, 2));
  // The copy gets an inner grid of its own: new values, a title and a unit cell set on it must not
  // show in the original.
  QvSkewGrid copy(grid);
  const float other[2] = {5, 6};
  copy.SetValues(other, 2);
  copy.SetTitle("copy");
  copy.SetUnitCell(4, 4, 4, 90, 90, 90, 2, 2, 2);
  EXPECT_EQ(grid.GetValues()[0], 1.0f);
  EXPECT_FALSE(grid.HasTitle());
  EXPECT_FALSE(grid.GetGridHandle().Grid().HasUnitCell());
  EXPECT_EQ(QvTest::Warnings([&] { EXPECT_FALSE(grid.SetValues(values, 1)); }),
            "Warning: Attempting to set grid data with wrong size array\n");
}

TEST(SkewGridTest, GenericDataOfScalarGridsGoesWhereTheRulesSay) {
  QvScalarGrid scalar(2, 1, 1, 0, 0, 0, 1, "", nullptr);
  scalar.AddData("from", 1);
  scalar.SetGridType(QvSystem::QvGridType::ET);

  // Construction puts the scalar's data on both the handle and its inner grid. Assignment, below,
  // puts it on the inner grid alone and leaves the handle's own entries as they were.
  const QvSkewGrid built(scalar);
  EXPECT_TRUE(built.HasData("from"));
  EXPECT_TRUE(built.GetGridHandle().Grid().HasData("from"));
  EXPECT_EQ(built.GetGridType(), QvSystem::QvGridType::ET);

  QvSkewGrid assigned;
  assigned.AddData("own", 2);
  assigned = scalar;
  EXPECT_TRUE(assigned.HasData("own"));
  EXPECT_FALSE(assigned.HasData("from"));
  EXPECT_TRUE(assigned.GetGridHandle().Grid().HasData("from"));
  EXPECT_EQ(assigned.GetGridHandle().Grid().GetIntGrid().GetXDim(), 2u);

  assigned.Clear();
  EXPECT_FALSE(assigned.HasData("own"));
  EXPECT_EQ(assigned.GetSize(), 1u);
}

}  // namespace
