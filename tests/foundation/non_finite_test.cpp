/*
 * Runs one templated set of checks for float and double: NaNs and infinities of either sign count
 * as non-finite, while zeros, the smallest denormal and the extreme finite values do not.
 */
#include "foundation/non_finite.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

template <class T>
void CheckWidth() {
  using Limits = std::numeric_limits<T>;
  EXPECT_TRUE(QvSystem::QvIsNonFinite(Limits::quiet_NaN()));
  EXPECT_TRUE(QvSystem::QvIsNonFinite(Limits::signaling_NaN()));
  EXPECT_TRUE(QvSystem::QvIsNonFinite(-Limits::quiet_NaN()));
  EXPECT_TRUE(QvSystem::QvIsNonFinite(Limits::infinity()));
  EXPECT_TRUE(QvSystem::QvIsNonFinite(-Limits::infinity()));
  EXPECT_FALSE(QvSystem::QvIsNonFinite(T(0)));
  EXPECT_FALSE(QvSystem::QvIsNonFinite(-T(0)));
  EXPECT_FALSE(QvSystem::QvIsNonFinite(Limits::denorm_min()));
  EXPECT_FALSE(QvSystem::QvIsNonFinite(Limits::max()));
  // lowest() is the most negative finite value; min() would be a small positive one.
  EXPECT_FALSE(QvSystem::QvIsNonFinite(Limits::lowest()));
}

TEST(NonFinite, Float) { CheckWidth<float>(); }
TEST(NonFinite, Double) { CheckWidth<double>(); }

}  // namespace
