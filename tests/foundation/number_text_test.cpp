/*
 * Checks the conversions that return number text by value, the wording of the range messages, and
 * the range check that produces such messages. The integer text is compared with literals and with
 * std::to_chars. The range tests run tables of cases, so a new combination of types or a new edge
 * value needs just one more row.
 */
#include "foundation/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <string>

namespace {

using namespace QvSystem;

TEST(NumberText, ValueReturningForms) {
  EXPECT_EQ(QvUIntToString(4294967295u, 16), "ffffffff");
  EXPECT_EQ(QvUIntToString(std::uint64_t{18446744073709551615u}, 10), "18446744073709551615");
  EXPECT_EQ(QvUIntToString(std::uint64_t{0}, 2), "0");
  EXPECT_EQ(QvIntToString(-255, 16), "-ff");
  EXPECT_EQ(QvIntToString(INT_MIN, 10), "-2147483648");
  EXPECT_EQ(QvIntToString(static_cast<short>(-1), 10), "-1");
  // The magnitude 32768 does not fit in a short, yet the text is a sign and hex 8000, not a two's
  // complement pattern.
  EXPECT_EQ(QvIntToString(static_cast<short>(-32768), 16), "-8000");
  // Bases outside 2 to 36 give empty text instead of an error; 37 and 1 lie just past either end.
  EXPECT_EQ(QvIntToString(7, 37), "");
  EXPECT_EQ(QvUIntToString(7u, 1), "");
}

TEST(NumberText, SixtyFourBitFormMatchesToChars) {
  // Powers of 3 stay odd even when they wrap, so value != 0 cannot end this loop; the break below
  // does, after 3^40, the largest power that fits in 64 bits.
  for (std::uint64_t value = 1; value != 0; value *= 3) {
    for (unsigned base : {10u, 16u}) {
      char expected[32];
      auto result = std::to_chars(expected, expected + sizeof expected, value, base);
      // to_chars writes no terminator, so the expected text is built from the pointer range.
      ASSERT_EQ(QvUIntToString(value, base), std::string(expected, result.ptr));
    }
    if (value > UINT64_MAX / 3) break;
  }
}

TEST(NumberText, FloatToString) {
  EXPECT_EQ(QvFloatToString(0.1f, 'f', 6), "0.100000");
  EXPECT_EQ(QvFloatToString(0.1f, 'f', 10), "0.1000000015");  // the float's own value
  EXPECT_EQ(QvFloatToString(0.1f, 'd', 6), "");
}

TEST(RangeMessages, EveryInstance) {
  struct Case {
    std::string message;
    const char* expected;
  };
  // The template arguments name the value's type and then the target type, but the call takes the
  // bound first and the value second.
  const Case cases[] = {
      {QvGreaterThanMaxMessage<int, char>(127, 200),
       "(int)200 is greater than the maximum (char)127"},
      {QvLessThanMinMessage<int, char>(-128, -200), "(int)-200 is less than the minimum (char)-128"},
      {QvGreaterThanMaxMessage<int, signed char>(127, 300),
       "(int)300 is greater than the maximum (signed char)127"},
      {QvGreaterThanMaxMessage<unsigned int, signed char>(127, 300u),
       "(unsigned int)300 is greater than the maximum (signed char)127"},
      {QvGreaterThanMaxMessage<unsigned int, short>(32767, 70000u),
       "(unsigned int)70000 is greater than the maximum (short)32767"},
      {QvGreaterThanMaxMessage<std::uint64_t, short>(32767, std::uint64_t{70000}),
       "(unsigned __int64)70000 is greater than the maximum (short)32767"},
      {QvLessThanMinMessage<int, signed char>(-128, -300),
       "(int)-300 is less than the minimum (signed char)-128"},
      // The bound is shown after conversion to the target type.
      {QvLessThanMinMessage<int, char>(128, -200), "(int)-200 is less than the minimum (char)-128"},
      {QvGreaterThanMaxMessage<std::uint64_t, short>(32767, UINT64_MAX),
       "(unsigned __int64)18446744073709551615 is greater than the maximum (short)32767"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, c.expected);
}

TEST(CheckRange, Char) {
  struct Case {
    int value;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {127, true, "untouched"},
      {-128, true, "untouched"},
      {0, true, "untouched"},
      {128, false, "(int)128 is greater than the maximum (char)127"},
      {-129, false, "(int)-129 is less than the minimum (char)-128"},
      {INT_MAX, false, "(int)2147483647 is greater than the maximum (char)127"},
      {INT_MIN, false, "(int)-2147483648 is less than the minimum (char)-128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The preset text shows that a value in range leaves the message alone.
    std::string message = "untouched";
    EXPECT_EQ(QvCheckRange<char>(c.value, message), c.ok);
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
