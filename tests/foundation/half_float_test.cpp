/*
 * Checks the conversions between float and 16-bit half patterns, first with chosen values and then
 * with sweeps over the half patterns and a sample of the float patterns. Results are compared as
 * raw bits, mostly against the compiler's _Float16. The expected rules differ from IEEE defaults
 * in two ways: ties round away from zero, and negative values that round to zero lose their sign.
 * The floating-point exception flags outlast a conversion, so tests that read or disturb them
 * clear them.
 */
#include "foundation/half_float.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using QvPlatform::QvHalfFloat;

// Copying the bytes keeps the exact pattern, NaN payloads included, and avoids reading an object
// through a pointer of the wrong type.
float FloatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint32_t BitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(HalfFloat, FloatToHalfRounding) {
  struct Case { float value; uint16_t bits; const char* why; };
  // A half has ten fraction bits, so values from 1 to 2 lie 2^-10 apart and 1 + 2^-11 is halfway
  // between 0x3C00 and 0x3C01. Between 1024 and 2048 the step is 1, so 2047.5 rounds up to 2048
  // and the carry moves into the exponent, giving 0x6800.
  const Case cases[] = {
      {1.0f, 0x3C00, "one"},
      {-2.0f, 0xC000, "sign kept for normal values"},
      {65504.0f, 0x7BFF, "largest finite"},
      {65519.0f, 0x7BFF, "just below the rounding point"},
      {1.0f + std::ldexp(1.0f, -11), 0x3C01, "tie rounds away from zero, not to even"},
      {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02, "tie rounding up to even anyway"},
      {-(1.0f + std::ldexp(1.0f, -11)), 0xBC01, "negative tie rounds away from zero"},
      {2047.0f + 0.5f, 0x6800, "carry out of the fraction bumps the exponent"},
      {std::ldexp(1.0f, -14), 0x0400, "smallest normal"},
      {std::ldexp(1.0f, -24), 0x0001, "smallest subnormal"},
      {std::ldexp(1.0f, -25), 0x0001, "half the smallest subnormal rounds up"},
      {std::ldexp(1.0f, -25) * 0.999f, 0x0000, "below half the smallest subnormal"},
      {-std::ldexp(1.0f, -24), 0x8001, "negative subnormal keeps its sign"},
      {3 * std::ldexp(1.0f, -25), 0x0002, "subnormal tie rounds away from zero"},
      {std::ldexp(1023.5f, -24), 0x0400, "subnormal carry gives the smallest normal"},
      {-0.0f, 0x0000, "negative zero loses its sign"},
      {-1e-30f, 0x0000, "tiny negative value loses its sign"},
      {FloatFromBits(0x00000001), 0x0000, "float subnormal"},
      {INFINITY, 0x7C00, "infinity"},
      {-INFINITY, 0xFC00, "negative infinity"},
      {FloatFromBits(0x7FC00000), 0x7E00, "quiet NaN keeps its top fraction bits"},
      {FloatFromBits(0x7F800001), 0x7C01, "NaN with empty top bits stays NaN"},
      {FloatFromBits(0xFF800001), 0xFC01, "negative NaN with empty top bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Comparing floats would not do here: negative zero equals zero, and a NaN equals nothing.
    EXPECT_EQ(QvHalfFloat(c.value).GetBits(), c.bits);
  }
}

TEST(HalfFloat, OverflowSetsFlagAndGivesInfinity) {
  // The flags are sticky; one left set by earlier work would spoil the first check.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(QvHalfFloat(65504.0f).GetBits(), 0x7BFF);
  EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));

  // The step below 65536 is 32, so 65520 is the midpoint between the largest finite half, 65504,
  // and 65536. As a tie it rounds up, out of range.
  EXPECT_EQ(QvHalfFloat(65520.0f).GetBits(), 0x7C00);
  EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));

  // Without clearing again, the flag raised by 65520 would make the negative case pass by itself.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(QvHalfFloat(-1e6f).GetBits(), 0xFC00);
  EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(HalfFloat, IntAndDoubleGoThroughFloat) {
  EXPECT_EQ(QvHalfFloat(2048).GetBits(), 0x6800);
  // Sign 0x8000, exponent 16 shifted to 0x4000 and fraction 0x200 for the half in 1.5 * 2.
  EXPECT_EQ(QvHalfFloat(-3).GetBits(), 0xC200);
  // 1 + 2^-11 - 2^-40 rounds down in direct double-to-half, but its float is the tie.
  const double nearTie = 1.0 + std::ldexp(1.0, -11) - std::ldexp(1.0, -40);
  EXPECT_EQ(QvHalfFloat(nearTie).GetBits(), 0x3C01);
  // Eleven significant bits hold each integer up to 2048 exactly, so no rounding is allowed.
  for (int value = -2048; value <= 2048; ++value)
    ASSERT_EQ(static_cast<float>(QvHalfFloat(value)), static_cast<float>(value)) << value;
}

// The compiler's own binary16 type is an independent IEEE implementation.
TEST(HalfFloat, HalfToFloatMatchesCompilerForAllPatterns) {
  // The counter is wider than the pattern: a 16-bit one would wrap from 0xFFFF to 0 and never end
  // the loop.
  for (uint32_t pattern = 0; pattern <= 0xFFFF; ++pattern) {
    const uint16_t bits = static_cast<uint16_t>(pattern);
    const uint32_t ours = QvHalfFloat::HalfBitsToFloat(bits);
    _Float16 reference;
    std::memcpy(&reference, &bits, sizeof bits);
    const uint32_t theirs = BitsOf(static_cast<float>(reference));
    // An exponent of all ones means infinity when the fraction is zero and NaN otherwise.
    const bool isNaN = (bits & 0x7C00) == 0x7C00 && (bits & 0x3FF) != 0;
    if (isNaN) {
      // Known difference: the processor quiets signalling NaNs on conversion; ours keeps
      // every fraction bit. Apart from the quiet bit the patterns agree.
      ASSERT_EQ(ours | 0x00400000u, theirs) << std::hex << pattern;
    } else {
      ASSERT_EQ(ours, theirs) << std::hex << pattern;
    }
    EXPECT_EQ(BitsOf(static_cast<float>(QvHalfFloat::FromBits(bits))), ours);
  }
}

TEST(HalfFloat, EveryPatternRoundTrips) {
  for (uint32_t pattern = 0; pattern <= 0xFFFF; ++pattern) {
    const uint16_t bits = static_cast<uint16_t>(pattern);
    const uint16_t expected = bits == 0x8000 ? 0x0000 : bits;  // negative zero is dropped
    // A float represents each half value exactly, so the way back has nothing to round and must
    // restore the bits, NaN patterns included.
    ASSERT_EQ(QvHalfFloat(static_cast<float>(QvHalfFloat::FromBits(bits))).GetBits(),
              expected)
        << std::hex << pattern;
  }
}

// Away from exact ties, ties-away rounding and the compiler's ties-to-even rounding agree.
TEST(HalfFloat, FloatToHalfMatchesCompilerOffTies) {
  // The odd step varies the low bits from one sample to the next and gives about a million
  // patterns. The 64-bit counter can pass the limit without wrapping.
  for (uint64_t pattern = 0; pattern <= 0xFFFFFFFFull; pattern += 4099) {
    const uint32_t floatBits = static_cast<uint32_t>(pattern);
    const float value = FloatFromBits(floatBits);
    if (std::isnan(value)) continue;  // NaN payloads are covered above
    const uint16_t ours = QvHalfFloat::FloatBitsToHalf(floatBits);
    const _Float16 reference = static_cast<_Float16>(value);
    uint16_t theirs;
    std::memcpy(&theirs, &reference, sizeof theirs);

    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude < std::ldexp(1.0, -25)) {
      ASSERT_EQ(ours, 0) << std::hex << floatBits;  // sign dropped, unlike IEEE
      continue;
    }
    if (ours == theirs) continue;
    // Only an exact tie may differ, and then ours is the neighbour farther from zero.
    const double away = std::fabs(static_cast<double>(QvHalfFloat::FromBits(ours)));
    const double even = std::fabs(static_cast<double>(QvHalfFloat::FromBits(theirs)));
    // Equal distances on both sides prove that the value is an exact tie; any other difference is
    // a rounding error.
    ASSERT_EQ(away - magnitude, magnitude - even) << std::hex << floatBits;
    ASSERT_GT(away, even) << std::hex << floatBits;
  }
  // The sweep converts values far beyond the half range, which raises the overflow flag.
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(HalfFloat, EveryTieRoundsAwayFromZero) {
  // Stops before 0x7BFF, so the upper neighbour is at most the largest finite half. Neighbouring
  // patterns are neighbouring values even where the exponent changes.
  for (uint16_t lower = 0; lower < 0x7BFF; ++lower) {
    const double below = static_cast<float>(QvHalfFloat::FromBits(lower));
    const double above = static_cast<float>(QvHalfFloat::FromBits(lower + 1));
    // The midpoint needs just one bit more than a half has, well within a float's 24.
    const float midway = static_cast<float>((below + above) / 2);  // exact in float
    ASSERT_EQ(QvHalfFloat(midway).GetBits(), lower + 1) << std::hex << lower;
    ASSERT_EQ(QvHalfFloat(-midway).GetBits(), 0x8000 | (lower + 1)) << std::hex << lower;
  }
}

}  // namespace
