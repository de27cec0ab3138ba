// The word-at-a-time coordinate scanner against strtod and strtof: every number it takes is
// rounded as they round it, and what it declines is left for them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "chem/formats/xyz_numbers.h"

namespace {

using namespace QvChem;

// Scans text (padded as the readers pad) up to its end; the length taken, -1 when declined.
template <class T>
long Scan(const std::string& text, T& value) {
  std::string line = text;
  const char* last = QvPadLine(line);
  const char* end = QvScanPlainDecimal(line.data(), last, value);
  return end == nullptr ? -1 : end - line.data();
}

TEST(XYZNumbersTest, PlainDecimalsOrDeclined) {
  struct Case { const char* text; long taken; double value; };
  const Case cases[] = {
      {"5.42300", 7, 5.423},          {"-0.44120", 8, -0.4412},      {"+2.5", 4, 2.5},
      {"12", 2, 12.0},                {"1.", 2, 1.0},                {".5", 2, 0.5},
      {"-0.000", 6, -0.0},            {"1234567.1234567", 15, 1234567.1234567},
      {"7.25 8", 4, 7.25},            {"7.25x", 4, 7.25},            {"3.5.1", 3, 3.5},
      {"12345678.5", -1, 0},          {"0.12345678", -1, 0},         {"1.5e2", -1, 0},
      {"2E1", -1, 0},                 {".", -1, 0},                  {"-", -1, 0},
      {"", -1, 0},                    {" 1", -1, 0},                 {"inf", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 99;
    ASSERT_EQ(Scan(c.text, value), c.taken);
    if (c.taken < 0) continue;
    EXPECT_EQ(value, std::strtod(c.text, nullptr));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
  }
  // The end of the field stops the scan even where digits follow in the buffer.
  std::string line = "123456";
  const char* last = QvPadLine(line);
  double value = 0;
  EXPECT_EQ(QvScanPlainDecimal(line.data(), last - 3, value), last - 3);
  EXPECT_EQ(value, 123.0);
}

TEST(XYZNumbersTest, RoundsAsStrtodAndStrtof) {
  std::mt19937_64 random(42);
  char text[64];
  for (int i = 0; i < 200000; ++i) {
    const int whole = static_cast<int>(random() % 8), decimals = static_cast<int>(random() % 8);
    std::string digits = random() % 2 ? "-" : "";
    for (int k = 0; k < whole; ++k) digits += static_cast<char>('0' + random() % 10);
    digits += '.';
    for (int k = 0; k < decimals; ++k) digits += static_cast<char>('0' + random() % 10);
    if (whole + decimals == 0) continue;
    std::snprintf(text, sizeof text, "%s", digits.c_str());
    SCOPED_TRACE(text);
    double wide = 0;
    ASSERT_EQ(Scan(text, wide), static_cast<long>(digits.size()));
    ASSERT_EQ(wide, std::strtod(text, nullptr));
    float narrow = 0;
    if (Scan(text, narrow) >= 0) {
      ASSERT_EQ(narrow, std::strtof(text, nullptr));
    }
  }
  // Decimals that fall halfway between two floats once read as a double are declined.
  float narrow = 0;
  EXPECT_EQ(Scan("16777217", narrow), -1);    // eight digits
  EXPECT_EQ(Scan("8388608.5", narrow), -1);   // 2^23 + 1/2
  EXPECT_EQ(Scan("4194304.25", narrow), -1);  // 2^22 + 1/4
  EXPECT_EQ(Scan("0.5", narrow), 3);
  EXPECT_EQ(narrow, 0.5f);
}

TEST(XYZNumbersTest, SkipsSpacesAndTabs) {
  std::string line = std::string(21, ' ') + "\t  \t7";
  const char* last = QvPadLine(line);
  EXPECT_EQ(*QvSkipBlanks(line.data(), last), '7');
  EXPECT_EQ(*QvSkipBlanks(line.data(), last, false), '\t');
  std::string blank(13, ' ');
  last = QvPadLine(blank);
  EXPECT_EQ(QvSkipBlanks(blank.data(), last), last);
}

}  // namespace
