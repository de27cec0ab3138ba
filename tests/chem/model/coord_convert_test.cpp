/*
 * Runs the array conversions between double, float and half-float coordinates and checks the
 * results without tolerances. Narrowing rounds and turns values far out of range into infinities,
 * widening is exact, and same-type copies keep the value unchanged. The destination comes first,
 * and the last argument counts single numbers, not atoms.
 */
#include "chem/model/coord_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using QvPlatform::QvHalfFloat;

TEST(CoordConvertTest, ZeroCountLeavesDestinationUntouched) {
  const double doubles[1] = {1.5};
  const float floats[1] = {1.5f};
  const QvHalfFloat halves[1] = {QvHalfFloat(1.5f)};
  // The outputs start at 7 and the inputs are 1.5, so even one value written shows up.
  float floatOut[1] = {7.0f};
  double doubleOut[1] = {7.0};
  QvHalfFloat halfOut[1] = {QvHalfFloat(7.0f)};

  QvChem::QvDoubleToFloatCoords(floatOut, doubles, 0);
  QvChem::QvFloatToDoubleCoords(doubleOut, floats, 0);
  QvChem::QvCopyDoubleCoords(doubleOut, doubles, 0);
  QvChem::QvFloatToHalfCoords(halfOut, floats, 0);
  QvChem::QvDoubleToHalfCoords(halfOut, doubles, 0);
  QvChem::QvCopyHalfCoords(halfOut, halves, 0);

  EXPECT_EQ(floatOut[0], 7.0f);
  EXPECT_EQ(doubleOut[0], 7.0);
  EXPECT_EQ(static_cast<float>(halfOut[0]), 7.0f);
}

TEST(CoordConvertTest, DoubleToFloatRoundsAndOverflowsToInfinity) {
  const double source[] = {0.1, -2.5, 1e300, -1e300, 3.0};
  float out[5] = {};
  QvChem::QvDoubleToFloatCoords(out, source, 5);
  EXPECT_EQ(out[0], 0.1f);
  EXPECT_EQ(out[1], -2.5f);
  EXPECT_EQ(out[2], std::numeric_limits<float>::infinity());
  EXPECT_EQ(out[3], -std::numeric_limits<float>::infinity());
  EXPECT_EQ(out[4], 3.0f);
}

TEST(CoordConvertTest, FloatThroughDoubleRoundTrips) {
  // Each float is exactly representable as a double, so the way back must return the same value.
  // The negative zero needs signbit, as -0.0f == 0.0f is true.
  const std::vector<float> source = {0.1f, -1.0f / 3.0f, 1e-30f, 3.4e38f, -0.0f, 12345.678f};
  std::vector<double> wide(source.size());
  std::vector<float> back(source.size());
  const unsigned n = static_cast<unsigned>(source.size());
  QvChem::QvFloatToDoubleCoords(wide.data(), source.data(), n);
  QvChem::QvDoubleToFloatCoords(back.data(), wide.data(), n);
  for (unsigned i = 0; i < n; ++i) {
    EXPECT_EQ(wide[i], static_cast<double>(source[i]));
    EXPECT_EQ(std::signbit(back[i]), std::signbit(source[i]));
    EXPECT_EQ(back[i], source[i]);
  }
}

TEST(CoordConvertTest, CopiesAreExact) {
  // 1e-310 is far below the float range and subnormal as a double; a copy routed through float
  // would turn it into 0.
  const double doubles[] = {1.0 / 3.0, -7.25, 1e-310};
  double doubleOut[3] = {};
  QvChem::QvCopyDoubleCoords(doubleOut, doubles, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doubleOut[i], doubles[i]);

  const QvHalfFloat halves[] = {QvHalfFloat::FromBits(0x3c00), QvHalfFloat::FromBits(0x7e01),
                                QvHalfFloat::FromBits(0x8001)};
  QvHalfFloat halfOut[3];
  QvChem::QvCopyHalfCoords(halfOut, halves, 3);
  // Compared by bits, because 0x7e01 is a NaN in the IEEE half format and a NaN never equals
  // itself.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(halfOut[i].GetBits(), halves[i].GetBits());
}

TEST(CoordConvertTest, HalfFormsFollowTheHalfConstructors) {
  // Values inside, at the edge of and beyond the half range.
  const float floats[] = {1.0f, -0.333f, 65504.0f, 70000.0f, 1e-8f};
  const double doubles[] = {1.0, -0.333, 65504.0, 1e10, 1e-8};
  QvHalfFloat fromFloats[5];
  QvHalfFloat fromDoubles[5];
  QvChem::QvFloatToHalfCoords(fromFloats, floats, 5);
  QvChem::QvDoubleToHalfCoords(fromDoubles, doubles, 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The half constructors are the reference for rounding; the fixed values below tie the
    // reference itself down at 1, 65504 and infinity.
    EXPECT_EQ(fromFloats[i].GetBits(), QvHalfFloat(floats[i]).GetBits());
    EXPECT_EQ(fromDoubles[i].GetBits(), QvHalfFloat(doubles[i]).GetBits());
  }
  EXPECT_EQ(static_cast<float>(fromFloats[0]), 1.0f);
  EXPECT_EQ(static_cast<float>(fromFloats[2]), 65504.0f);
  EXPECT_TRUE(std::isinf(static_cast<float>(fromDoubles[3])));
}

}  // namespace
