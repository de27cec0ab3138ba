/*
 * Checks colour construction, text conversion, packing and the named constants, comparing red,
 * green, blue and alpha one by one. Code expected to complain runs inside a lambda given to
 * Warnings, whose returned text is compared with the exact message. The fatal-errors switch is
 * shared by the tests: those that parse text turn it off first and on again at the end, since the
 * death test relies on errors ending the process.
 */
#include "foundation/colour.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/error_handler.h"
#include "tests/support/warnings.h"

using QvTest::Warnings;

namespace {

using QvSystem::QvColor;
using QvSystem::QvErrorHandler;

struct Rgba { unsigned red, green, blue, alpha; };

void ExpectColour(const QvColor& colour, Rgba expected) {
  EXPECT_EQ(colour.GetRed(), expected.red);
  EXPECT_EQ(colour.GetGreen(), expected.green);
  EXPECT_EQ(colour.GetBlue(), expected.blue);
  EXPECT_EQ(colour.GetAlpha(), expected.alpha);
}

// Errors are reported as warnings instead of ending the process while a test runs.
class ColourText : public testing::Test {
 protected:
  void SetUp() override { QvErrorHandler::SetErrorsFatal(false); }
  void TearDown() override { QvErrorHandler::SetErrorsFatal(true); }
};

const char kLimited[] =
    "Warning: QvColor() accepts color values between 0 and 255. Values have been limited to "
    "this range.\n";

TEST(Colour, ConstructionLimitsComponentsWithOneWarning) {
  struct Case { Rgba given; bool withAlpha; Rgba expected; const char* warning; };
  // Without alpha the fourth given number is not passed on, so 0 there still expects 255. Three
  // components too large, as in 300, 999, 256, must print the message once, not three times. The
  // cast of -1 gives the largest unsigned value, which is limited to 255 like other large numbers.
  const Case cases[] = {
      {{1, 2, 3, 0}, false, {1, 2, 3, 255}, ""},
      {{300, 0, 0, 0}, false, {255, 0, 0, 255}, kLimited},
      {{300, 999, 256, 0}, false, {255, 255, 255, 255}, kLimited},
      {{0, 0, 0, 256}, true, {0, 0, 0, 255}, kLimited},
      {{300, 0, 0, 256}, true, {255, 0, 0, 255}, kLimited},
      {{static_cast<unsigned>(-1), 0, 0, 7}, true, {255, 0, 0, 7}, kLimited},
      {{255, 255, 255, 255}, true, {255, 255, 255, 255}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.given.red << "," << c.given.green << ","
                                    << c.given.blue << "," << c.given.alpha);
    QvColor colour;
    const std::string printed = Warnings([&] {
      colour = c.withAlpha ? QvColor(c.given.red, c.given.green, c.given.blue, c.given.alpha)
                           : QvColor(c.given.red, c.given.green, c.given.blue);
    });
    EXPECT_EQ(printed, c.warning);
    ExpectColour(colour, c.expected);
  }
  ExpectColour(QvColor(), {255, 255, 255, 255});
}

TEST(Colour, TextAndPacking) {
  EXPECT_EQ(QvColor(255, 128, 0).GetText(), "#ff8000");
  EXPECT_EQ(QvColor(255, 128, 0).GetText(true), "#ff8000ff");
  EXPECT_EQ(QvColor(1, 2, 3, 4).GetText(), "#010203");
  EXPECT_EQ(QvColor(1, 2, 3, 4).GetText(true), "#01020304");
  // Red sits in the lowest byte and alpha in the highest: 1 + 2*256 + 3*65536 + 4*16777216 =
  // 67305985.
  EXPECT_EQ(QvColor(1, 2, 3, 4).GetPacked(), 67305985u);
  EXPECT_TRUE(QvColor(1, 2, 3, 4) != QvColor(1, 2, 3, 5));
  EXPECT_FALSE(QvColor(1, 2, 3) != QvColor(1, 2, 3, 255));
}

TEST_F(ColourText, ValidTextsSetAllComponents) {
  struct Case { const char* text; Rgba expected; };
  // In the last text the pairs are "-1", " f" and "+f". They parse as -1, 15 and 15, and -1 ends
  // up as 255 without the range warning.
  const Case cases[] = {
      {"#0a0B0c", {10, 11, 12, 255}},
      {"#0a0b0c80", {10, 11, 12, 128}},
      {"#FFFFFF00", {255, 255, 255, 0}},
      {"#-1 f+f", {255, 15, 15, 255}},  // pairs go through the integer parser
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The odd starting alpha of 9 shows that a six-digit text sets alpha to 255 rather than
    // keeping the old value.
    QvColor colour(9, 9, 9, 9);
    bool ok = false;
    EXPECT_EQ(Warnings([&] { ok = colour.SetText(c.text); }), "");
    EXPECT_TRUE(ok);
    ExpectColour(colour, c.expected);
  }
}

TEST_F(ColourText, InvalidTextsLeaveTheColourUnchanged) {
  const std::string invalid = "Warning: QvColor::SetText(const std::string &text) - Invalid "
                              "paramater '";
  struct Case { const char* text; std::string message; };
  // The text "0a0b0c0" has the same length as a valid "#0a0b0c", so the missing '#' is what
  // rejects it. The text with %s and %n must come back literally in the message, not be used as a
  // format.
  const Case cases[] = {
      {"", "Warning: QvColor::SetText(const std::string &text) - Empty paramater\n"},
      {"0a0b0c0", invalid + "0a0b0c0'\n"},
      {"#0a0b0c0", invalid + "#0a0b0c0'\n"},
      {"#0a0b0c0a0", invalid + "#0a0b0c0a0'\n"},
      {"#zz0000", invalid + "#zz0000'\n"},
      {"#zz000080", invalid + "#zz000080'\n"},
      {"#00000g", invalid + "#00000g'\n"},
      {"#%s%n00", invalid + "#%s%n00'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // "#00000g" goes wrong in its last pair, after two good ones, so nothing may be stored until
    // the whole text has parsed.
    QvColor colour(1, 2, 3, 4);
    bool ok = true;
    EXPECT_EQ(Warnings([&] { ok = colour.SetText(c.text); }), c.message);
    EXPECT_FALSE(ok);
    ExpectColour(colour, {1, 2, 3, 4});
  }
  // Starting from black proves the assignment took place: a colour constructed from bad text
  // equals the default, opaque white.
  QvColor fromText(0, 0, 0);
  (void)Warnings([&] { fromText = QvColor(std::string("#zz0000")); });
  ExpectColour(fromText, {255, 255, 255, 255});
}

TEST(ColourDeathTest, InvalidTextIsFatalByDefault) {
  // The expected message is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(QvColor(std::string("#12")), testing::ExitedWithCode(1),
              "Fatal: QvColor::SetText\\(const std::string &text\\) - Invalid paramater '#12'");
}

TEST(Colour, TextRoundTripsForEveryComponentValue) {
  QvErrorHandler::SetErrorsFatal(false);
  for (unsigned value = 0; value < 256; ++value) {
    // Red, green and alpha each run through 256 different values, because XOR with a constant maps
    // no two inputs to the same result. For value 0 the colour is 0, 255, 0, 90.
    const QvColor colour(value, 255 - value, value / 2, value ^ 0x5A);
    QvColor back;
    ASSERT_TRUE(back.SetText(colour.GetText(true))) << value;
    ASSERT_EQ(back, colour) << value;
  }
  QvErrorHandler::SetErrorsFatal(true);
}

TEST(Colour, PredefinedConstants) {
  namespace C = QvSystem::QvColors;
  ExpectColour(C::Black, {0, 0, 0, 255});
  ExpectColour(C::PaleBlue, {175, 214, 255, 255});
  ExpectColour(C::Raspberry, {160, 0, 66, 255});
  ExpectColour(C::SkyBlue, {58, 144, 255, 255});
  ExpectColour(C::Transparent, {255, 255, 255, 0});
  ExpectColour(C::Violet, {238, 130, 238, 255});
  ExpectColour(C::White, {255, 255, 255, 255});
  ExpectColour(C::PaleYellow, {246, 246, 117, 255});
}

}  // namespace
