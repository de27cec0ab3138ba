/*
 * Checks the conversions between skewed and regular grids: bounding boxes, regularising,
 * resampling, point transforms and the step from an extent to a point count. Several tests share
 * one small cube whose values equal their own index, so an expected number tells which source
 * point was read. Refused input shows as a false return and, in some tests, also as warning text
 * captured through Warnings.
 */
#include "grids/grid_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/warnings.h"

namespace {

using QvSystem::QvVornGrid;
using QvTest::Warnings;

// 3 x 3 x 3 points at spacing 1 around the origin, values 0..26, with a rectangular cell.
QvVornGrid CubeWithCell() {
  // Point (i, j, k) holds i + 3j + 9k, so the centre (1, 1, 1) holds 13. A cell length of 3 over 3
  // intervals gives a step of 1.
  QvVornGrid grid;
  grid.SetDimensions(3, 3, 3);
  grid.SetMid(0, 0, 0);
  grid.SetUnitCell(3, 3, 3, 90, 90, 90, 3, 3, 3);
  std::vector<float> values(27);
  for (int i = 0; i < 27; ++i) values[i] = static_cast<float>(i);
  grid.GetFloatGrid().SetValues(0, values.data(), 27);
  return grid;
}

// Three points at step 1 span 3 - 1 = 2 units. The mid was set to 0, yet the box centre is 1,
// because a grid with a cell has its box moved by one spacing along each axis.
TEST(GridConversionTest, BoxOfARectangularCellIsShiftedBySpacing) {
  const QvVornGrid grid = CubeWithCell();
  float centre[3], extent[3];
  QvSystem::QvGetSkewGridBox(grid, centre, extent);
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(extent[a], 2.0f);
    EXPECT_FLOAT_EQ(centre[a], 1.0f);
  }
}

// The destination is centred at 1, so its points sit at 0, 1 and 2 on each axis while the source
// spans -1 to 1. A point at 1 falls on the border and counts as outside.
TEST(GridConversionTest, NonPeriodicRegularisationFillsOnlyStrictlyInsidePoints) {
  const QvVornGrid source = CubeWithCell();
  QvVornGrid dest;
  ASSERT_TRUE(QvSystem::QvRegularizeGrid(dest, source));
  ASSERT_EQ(dest.GetSize(), 27u);
  EXPECT_EQ(dest.GetSpacing(), 1.0f);
  EXPECT_FLOAT_EQ(dest.GetXMid(), 1.0f);
  const float* v = dest.GetFloatValues();
  // Only the destination point at the origin, (0, 0, 0), lies strictly inside the source.
  EXPECT_FLOAT_EQ(v[0], 13.0f);
  for (int n = 1; n < 27; ++n) EXPECT_EQ(v[n], 0.0f) << n;
}

// Destination points 0, 1 and 2 lie at source indices 1, 2 and 3, which wrap with period 2 to 1, 0
// and 1. For example v[19], destination (1, 0, 2), must hold 0 + 3 * 1 + 9 * 1 = 12.
TEST(GridConversionTest, PeriodicRegularisationWrapsWithPeriodNMinusOne) {
  QvVornGrid source = CubeWithCell();
  source.SetPeriodic(true);
  QvVornGrid dest;
  ASSERT_TRUE(QvSystem::QvRegularizeGrid(dest, source));
  const float* v = dest.GetFloatValues();
  const int sourceIndex[3] = {1, 0, 1};  // destination index 0, 1, 2 along each axis
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(v[i + 3 * j + 9 * k],
                        sourceIndex[i] + 3 * sourceIndex[j] + 9 * sourceIndex[k]);
}

// With the cell flag cleared, values come across unchanged instead of being resampled with a
// zeroed border.
TEST(GridConversionTest, RegularisingWithoutCellCopies) {
  QvVornGrid source = CubeWithCell();
  source.SetHasUnitCell(false);
  source.SetTitle("plain");
  QvVornGrid dest;
  ASSERT_TRUE(QvSystem::QvRegularizeGrid(dest, source));
  EXPECT_EQ(dest.GetTitle(), "plain");
  EXPECT_EQ(std::vector<float>(dest.GetFloatValues(), dest.GetFloatValues() + 27),
            std::vector<float>(source.GetFloatValues(), source.GetFloatValues() + 27));
}

// The count is extent / spacing + 1 with rounding, so 2.99999 gives 4 and is not cut to 3. The cap
// of 16777216 is 2^24, up to which a float holds each integer exactly. A refused call must leave n
// alone, hence the 7.
TEST(GridConversionTest, DimensionFromExtent) {
  unsigned n = 0;
  EXPECT_TRUE(QvSystem::QvMakeDimensionFromExtent(n, 3.0f, 1.0f));
  EXPECT_EQ(n, 4u);
  EXPECT_TRUE(QvSystem::QvMakeDimensionFromExtent(n, 2.99999f, 1.0f));
  EXPECT_EQ(n, 4u);
  n = 7;
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(QvSystem::QvMakeDimensionFromExtent(n, 2e7f, 1.0f)); }),
            "Warning: Unable to make dimension from extent because of (float)20000000.000000 is "
            "greater than the maximum allowed(unsigned int)16777216 when performing conversions "
            "between integers and floating point types\n");
  EXPECT_EQ(n, 7u);
  const std::string nan = Warnings([&] {
    EXPECT_FALSE(QvSystem::QvMakeDimensionFromExtent(n, std::numeric_limits<float>::quiet_NaN(),
                                                     1.0f));
  });
  // NaN is reported with the message for values below the minimum.
  EXPECT_NE(nan.find("is less than the minimum allowed(unsigned int)0 when"), std::string::npos);
}

TEST(GridConversionTest, RegularisationRefusesDegenerateInputs) {
  // A source with one point along an axis cannot be regularised.
  QvVornGrid flat;
  flat.SetDimensions(3, 3, 1);
  flat.SetUnitCell(3, 3, 1, 90, 90, 90, 3, 3, 1);
  QvVornGrid dest;
  EXPECT_FALSE(QvSystem::QvRegularizeGrid(dest, flat));

  // Signed overflow of the source counts is reported.
  QvVornGrid target;
  target.SetDimensions(2, 2, 2);
  const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float mid[3] = {0, 0, 0};
  const std::string printed = Warnings([&] {
    // 65536 * 65536 is 2^32, too large for 32 bits. The source pointer is null, so the refusal has
    // to come before any value is read.
    EXPECT_FALSE(QvSystem::QvRegularizeValues(target, false, nullptr, mid, 65536, 65536, 1,
                                              1.0f, m));
  });
  EXPECT_NE(printed.find("Grid dimensions too large for memory size: 65536 x 65536"),
            std::string::npos);
  EXPECT_NE(printed.find("Unable to regularize grid due to input grid signed integer overflow: "
                         "65536 x 65536 x 1"),
            std::string::npos);
}

// The six floats are two xyz points, changed in place and brought back. In the singular matrix the
// second row is twice the first, so no inverse exists.
TEST(GridConversionTest, InverseTransformUndoesTheMatrix) {
  const float m[9] = {1, -0.5f, 0.1f, 0, 0.8660254f, 0.2f, 0, 0, 0.9f};
  const float c[3] = {1, 2, 3};
  float p[6] = {0.3f, -1, 2, 5, 6, -7};
  const std::vector<float> original(p, p + 6);
  QvSystem::QvTransformPoints(p, 2, m, c);
  ASSERT_TRUE(QvSystem::QvInverseTransformPoints(p, 2, m, c));
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(p[i], original[i], 1e-5);
  const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  EXPECT_FALSE(QvSystem::QvInverseTransformPoints(p, 2, singular, c));
}

TEST(GridConversionTest, ResampleBetweenEqualGeometriesFillsEveryPoint) {
  QvVornGrid source = CubeWithCell();
  source.AddData("origin", 1);
  QvVornGrid dest;
  dest.SetDimensions(3, 3, 3);
  dest.SetMid(0, 0, 0);
  dest.SetSpacing(1.0f);
  ASSERT_TRUE(QvSystem::QvResampleGrid(dest, source));
  const float* v = dest.GetFloatValues();
  // The 0.99999 pull: the last point samples at index 1.99999, the first at 0.00001.
  EXPECT_NEAR(v[0], 0.00001f * 13.0f, 1e-4);
  // One step along all three axes adds 1 + 3 + 9 = 13, so a pull of 0.00001 shifts a corner value
  // by 0.00013. That exceeds the tolerance of 1e-4, so sampling exactly at the corner would fail.
  EXPECT_NEAR(v[26], 26.0f - 0.00001f * 13.0f, 1e-4);
  EXPECT_NEAR(v[13], 13.0f, 1e-6);
  EXPECT_TRUE(dest.HasData("origin"));
}

// A lack of overlap is not an error: the call returns true and the old values stay. A
// default-built source is refused.
TEST(GridConversionTest, ResampleOntoADisjointGridChangesNothing) {
  const QvVornGrid source = CubeWithCell();
  QvVornGrid dest;
  dest.SetDimensions(2, 2, 2);
  dest.SetMid(100, 0, 0);
  std::vector<float> before(8, 3.0f);
  dest.GetFloatGrid().SetValues(0, before.data(), 8);
  ASSERT_TRUE(QvSystem::QvResampleGrid(dest, source));
  EXPECT_EQ(std::vector<float>(dest.GetFloatValues(), dest.GetFloatValues() + 8), before);
  QvVornGrid empty;
  EXPECT_FALSE(QvSystem::QvResampleGrid(dest, empty));
}

// Non-finite or far-away positions are skipped or refused, never converted to indices.
TEST(GridConversionTest, WildPositionsNeverBecomeIndices) {
  const QvVornGrid source = CubeWithCell();
  const float inf = std::numeric_limits<float>::infinity();
  // Each point is wild in x alone. The output starts at 5, so a slot that still reads 5 belongs to
  // a skipped point.
  const float points[9] = {std::nanf(""), 0, 0, 3e38f, 0, 0, -inf, 0, 0};
  float out[3] = {5, 5, 5};
  QvSystem::QvInterpolatePoints(points, 3, out, QvSystem::QvMakeGridSampling(source));
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(out[2], 5.0f);

  // Half a step of 1e37 either side of 3e38 is still a finite float, so this is an ordinary miss
  // and succeeds.
  QvVornGrid far;
  far.SetDimensions(2, 2, 2);
  far.SetMid(3e38f, 0, 0);
  far.SetSpacing(1e37f);
  EXPECT_TRUE(QvSystem::QvResampleGrid(far, source));

  // A periodic source whose first row lands beyond what a float can wrap.
  QvVornGrid periodic = CubeWithCell();
  periodic.SetPeriodic(true);
  QvVornGrid dest;
  dest.SetDimensions(2, 2, 2);
  dest.SetMid(3e38f, 0, 0);
  const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float mid[3] = {0, 0, 0};
  // A periodic source has to wrap positions into range, and where that is impossible the whole
  // call fails instead of skipping points.
  EXPECT_FALSE(QvSystem::QvRegularizeValues(dest, true, periodic.GetFloatValues(), mid, 3, 3, 3,
                                            1.0f, m));
}

// The cut-off lies between 1e-21 and 1e-19, and NaN counts as near zero.
TEST(GridConversionTest, NearZero) {
  EXPECT_TRUE(QvSystem::QvIsNearZero(0.0f));
  EXPECT_TRUE(QvSystem::QvIsNearZero(1e-21f));
  EXPECT_TRUE(QvSystem::QvIsNearZero(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(QvSystem::QvIsNearZero(1e-19f));
}

}  // namespace
