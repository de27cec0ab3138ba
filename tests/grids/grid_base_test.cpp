/*
 * Pins down the geometry rules of the grid base: how counts, spacing and midpoint give the bounds,
 * and which calls are refused. Each axis reaches half of count times spacing to either side of its
 * midpoint, and most expected numbers follow from that. Separate flags record whether the spacing
 * and each midpoint coordinate were set explicitly, and several results depend on these flags
 * rather than on the values. The later tests cover what clearing keeps, how geometry is copied
 * into a scalar grid, and how type ids answer for base classes.
 */
#include "grids/grid_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "grids/value_grids.h"
#include "tests/support/warnings.h"

namespace {

using QvSystem::QvGridBase;
using QvTest::Warnings;

TEST(GridBaseTest, DefaultGridIsOnePointAtTheOrigin) {
  // The unset spacing acts as 0.5, so a single point reaches 1 * 0.5 / 2 = 0.25 to each side of 0.
  QvGridBase grid;
  EXPECT_EQ(grid.GetSize(), 1u);
  EXPECT_FLOAT_EQ(grid.GetXMax(), 0.25f);
  EXPECT_FLOAT_EQ(grid.GetZMin(), -0.25f);
  EXPECT_FALSE(grid.HasTitle());
  EXPECT_FALSE(grid.IsSpacingSet());
  float x = 7, y = 7, z = 7;
  // False tells that the midpoint was not set, yet the outputs are still written: the 7s become 0.
  EXPECT_FALSE(grid.GetMid(x, y, z));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(z, 0.0f);

  EXPECT_TRUE(grid.SetXMid(2.0f));
  EXPECT_FLOAT_EQ(grid.GetXMax(), 2.25f);
  EXPECT_FLOAT_EQ(grid.GetXMin(), 1.75f);
  EXPECT_TRUE(grid.IsXMidSet());
  EXPECT_FALSE(grid.IsYMidSet());
  // One coordinate set out of three is not enough for a true result.
  EXPECT_FALSE(grid.GetMid(x, y, z));
}

TEST(GridBaseTest, DimensionsSetBoundsSizeAndPointPositions) {
  QvGridBase grid;
  ASSERT_TRUE(grid.SetDimensions(2, 3, 4));
  EXPECT_EQ(grid.GetSize(), 24u);
  EXPECT_FLOAT_EQ(grid.GetXMax(), 0.5f);
  EXPECT_FLOAT_EQ(grid.GetYMin(), -0.75f);
  EXPECT_FLOAT_EQ(grid.GetZMax(), 1.0f);
  float x, y, z;
  // Points sit at cell centres, half a spacing inside the bounds: x starts at -0.5 + 0.25 = -0.25.
  EXPECT_TRUE(grid.GridIdxToSpatialCoord(0, 0, 0, x, y, z));
  EXPECT_FLOAT_EQ(x, -0.25f);
  EXPECT_FLOAT_EQ(y, -0.5f);
  EXPECT_FLOAT_EQ(z, -0.75f);
  // With two points in x, index 2 is one past the end, and the same formula gives -0.25 + 2 * 0.5
  // = 0.75.
  EXPECT_FALSE(grid.GridIdxToSpatialCoord(2, 0, 0, x, y, z));
  EXPECT_FLOAT_EQ(x, 0.75f);  // filled even when out of range
}

// Every refusal prints its message (or nothing) and leaves the grid as it was.
TEST(GridBaseTest, RefusalsAndTheirMessages) {
  struct Case {
    const char* name;
    bool (*call)(QvGridBase&);
    const char* printed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A plain function pointer takes only lambdas without captures; a static can be named inside one
  // without being captured.
  static float sNan;
  sNan = nan;
  // The size limit is tested at both multiplications: 65536 * 65536 is 2^32 and fails at once,
  // while 65536 * 32768 = 2147483648 still passes and fails only when doubled by z. Infinities are
  // refused with the same text as NaN.
  const Case cases[] = {
      {"zero count", [](QvGridBase& g) { return g.SetDimensions(0, 1, 1); }, ""},
      {"zero x count", [](QvGridBase& g) { return g.SetXDim(0); }, ""},
      {"product of x and y",
       [](QvGridBase& g) { return g.SetDimensions(65536, 65536, 1); },
       "Warning: Grid dimensions too large for memory size: 65536 x 65536\n"},
      {"product with z",
       [](QvGridBase& g) { return g.SetDimensions(65536, 32768, 2); },
       "Warning: Grid dimensions too large for memory size: 2147483648 x 2\n"},
      {"one axis too many",
       [](QvGridBase& g) { return g.SetZDim(4294967295u); },
       "Warning: Grid dimensions too large for memory size: 6 x 4294967295\n"},
      {"negative spacing", [](QvGridBase& g) { return g.SetSpacing(-1.0f); }, ""},
      {"zero spacing", [](QvGridBase& g) { return g.SetSpacing(0.0f); }, ""},
      {"NaN spacing", [](QvGridBase& g) { return g.SetSpacing(sNan); },
       "Warning: SetSpacing unable to handle NaN: nan\n"},
      {"infinite spacing",
       [](QvGridBase& g) { return g.SetSpacing(std::numeric_limits<float>::infinity()); },
       "Warning: SetSpacing unable to handle NaN: inf\n"},
      {"infinite z midpoint",
       [](QvGridBase& g) { return g.SetZMid(-std::numeric_limits<float>::infinity()); },
       "Warning: SetZMid unable to handle NaN: -inf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh grid for each case, so one refusal cannot hide damage done by another. Its upper x
    // bound is 1 + 2 * 0.5 / 2 = 1.5.
    QvGridBase grid(2, 3, 1, 1.0f, 2.0f, 3.0f, 0.5f, "t");
    // Starts as true so that only a call that really returned false can pass.
    bool result = true;
    EXPECT_EQ(Warnings([&] { result = c.call(grid); }), c.printed);
    EXPECT_FALSE(result);
    EXPECT_EQ(grid.GetSize(), 6u);
    EXPECT_EQ(grid.GetSpacing(), 0.5f);
    EXPECT_EQ(grid.GetZMid(), 3.0f);
    EXPECT_FLOAT_EQ(grid.GetXMax(), 1.5f);
  }
}

TEST(GridBaseTest, MidpointSetterSetsWhatItCanAndSpacingKeepsTheMidpoint) {
  QvGridBase grid;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The refused y does not stop z from being set, although the call as a whole returns false.
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(grid.SetMid(1.0f, nan, 3.0f)); }),
            "Warning: SetYMid unable to handle NaN: nan\n");
  EXPECT_EQ(grid.GetXMid(), 1.0f);
  EXPECT_EQ(grid.GetZMid(), 3.0f);
  EXPECT_TRUE(grid.IsZMidSet());
  EXPECT_FALSE(grid.IsYMidSet());

  // The bounds are recomputed around the kept midpoint: 1 + 1 * 2 / 2 = 2.
  ASSERT_TRUE(grid.SetSpacing(2.0f));
  EXPECT_EQ(grid.GetInvSpacing(), 0.5f);
  EXPECT_EQ(grid.GetXMid(), 1.0f);
  EXPECT_FLOAT_EQ(grid.GetXMax(), 2.0f);
}

TEST(GridBaseTest, ClearKeepsGeometryAndDropsTitleAndData) {
  QvGridBase grid(2, 2, 2, 1, 1, 1, 0.25f, "title");
  grid.AddData("k", 5);
  grid.Clear();
  EXPECT_FALSE(grid.HasTitle());
  EXPECT_FALSE(grid.HasData("k"));
  EXPECT_EQ(grid.GetSize(), 8u);
  EXPECT_EQ(grid.GetSpacing(), 0.25f);
  EXPECT_EQ(grid.GetXMid(), 1.0f);
}

TEST(GridBaseTest, CentreAndExtentFollowTheFlags) {
  QvGridBase grid;
  grid.SetDimensions(4, 2, 1);
  // The 9s are markers: an output whose flag is not set must come back untouched.
  float centre[3] = {9, 9, 9}, extent[3] = {9, 9, 9};
  QvSystem::QvGetGridCenterAndExtent(grid, centre, extent);
  EXPECT_EQ(centre[0], 9.0f);  // midpoint flags not set
  EXPECT_EQ(extent[0], 9.0f);  // spacing flag not set
  grid.SetSpacing(0.5f);
  grid.SetMid(1, 2, 3);
  QvSystem::QvGetGridCenterAndExtent(grid, centre, extent);
  EXPECT_EQ(centre[2], 3.0f);
  // The extent is the full width, count times spacing: 4 * 0.5 = 2 in x and 2 * 0.5 = 1 in y.
  EXPECT_EQ(extent[0], 2.0f);
  EXPECT_EQ(extent[1], 1.0f);
}

TEST(GridBaseTest, CopyGeometryGoesThroughTheSettersOnlyWhenItDiffers) {
  QvSystem::QvScalarGrid dest;
  const QvGridBase same;
  ASSERT_TRUE(QvSystem::QvCopyGridGeometry(dest, same));
  EXPECT_FALSE(dest.IsSpacingSet());  // nothing called

  // A marker value, to show below that the new size brought fresh, zeroed storage.
  dest.GetValues()[0] = 4.0f;
  // Midpoint 0 and spacing 0.5 equal the values the destination already has; only the x count
  // differs, yet the spacing and midpoint flags end up set too.
  const QvGridBase other(3, 1, 1, 0, 0, 0, 0.5f, "");
  ASSERT_TRUE(QvSystem::QvCopyGridGeometry(dest, other));
  EXPECT_TRUE(dest.IsSpacingSet());
  EXPECT_TRUE(dest.IsXMidSet());
  EXPECT_EQ(dest.GetSize(), 3u);
  EXPECT_EQ(dest.GetValues()[0], 0.0f);  // reallocated
}

// An id is the hash of the class name with its "class " prefix. IsTypeId accepts the base classes'
// ids but not that of a derived class.
TEST(GridBaseTest, TypeIdsChainToTheBases) {
  const QvGridBase grid;
  EXPECT_EQ(grid.GetTypeId(), QvSystem::QvHashTypeName("class QvSystem::QvGridBase"));
  EXPECT_TRUE(grid.IsTypeId(QvSystem::QvHashTypeName("class QvSystem::QvGridAbstractBase")));
  EXPECT_TRUE(grid.IsTypeId(QvSystem::QvHashTypeName("class QvSystem::QvBase")));
  EXPECT_FALSE(grid.IsTypeId(QvSystem::QvHashTypeName("class QvSystem::QvScalarGrid")));
}

}  // namespace
