/*
 * Checks the string helpers: formatting, number and bool conversion both ways, trimming,
 * splitting, joining and wildcard matching. Tables of cases pin down the edge rules, and where an
 * independent implementation exists (to_chars, strtoll, from_chars, fnmatch) random input is
 * compared with it, using fixed seeds so that a failure repeats. Many tests fill the output with
 * stale data first, because the helpers differ on failure: some clear or zero the output, others
 * leave it as it was. Joining and quoted splitting are also checked as inverses of each other.
 */
#include "foundation/string_utils.h"

#include <fnmatch.h>  // independent wildcard matcher for the cross-check
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "foundation/error_handler.h"

namespace {

using namespace QvSystem;
using Fields = std::vector<std::string>;

// Random text over a small alphabet, so that the interesting characters come up often.
std::string RandomText(std::mt19937& rng, const std::string& alphabet, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  // The alphabet must not be empty, since size() - 1 would wrap around. A character listed twice
  // is drawn twice as often.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length(rng), ' ');
  for (char& c : text) c = alphabet[pick(rng)];
  return text;
}

TEST(FormatString, FormatsShortAndLongTexts) {
  EXPECT_EQ(QvFormatString("%d-%s", 7, "x"), "7-x");
  // A null format yields empty text.
  EXPECT_EQ(QvFormatString(static_cast<const char*>(nullptr)), "");
  // Around the first buffer size and several doublings beyond it.
  for (std::size_t length : {8191u, 8192u, 8193u, 40000u}) {
    SCOPED_TRACE(length);
    const std::string longText(length, 'q');
    EXPECT_EQ(QvFormatString("<%s>", longText.c_str()), "<" + longText + ">");
  }
}

TEST(DoubleToString, LettersAndPrecision) {
  struct Case {
    double value;
    char letter;
    unsigned precision;
    const char* expected;
  };
  const Case cases[] = {
      {2.5, 'f', 3, "2.500"},
      {2.5, 'f', 0, "2.500000"},  // printf's default precision
      {1234.5, 'e', 2, "1.23e+03"},
      {1234.5, 'E', 0, "1.234500E+03"},
      {0.0001, 'g', 0, "0.0001"},
      {1e20, 'G', 3, "1E+20"},
      {-0.5, 'F', 1, "-0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string out;
    EXPECT_TRUE(QvDoubleToString(c.value, out, c.letter, c.precision));
    EXPECT_EQ(out, c.expected);
  }
  // A refused letter or length prefix leaves the output as it was, so the text must survive the
  // three failing calls. The lower-case "l" is accepted, the upper-case "L" is not.
  std::string out = "kept";
  EXPECT_FALSE(QvDoubleToString(2.5, out, 'd', 3));
  EXPECT_FALSE(QvDoubleToString(2.5, out, '\0', 3));
  EXPECT_FALSE(QvDoubleToString(2.5, out, 'f', 3, "L"));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(QvDoubleToString(2.5, out, 'f', 1, "l"));
  EXPECT_EQ(out, "2.5");
}

TEST(IntToString, MatchesToCharsInEveryBase) {
  std::mt19937 rng(11);
  std::vector<long long> values = {0, 1, -1, 35, 36, -255, INT_MAX, INT_MIN, INT_MIN + 1};
  // A 32-bit draw converted to int covers both signs.
  for (int i = 0; i < 200; ++i) values.push_back(static_cast<int>(rng()));
  for (unsigned base = 2; base <= 36; ++base) {
    for (long long value : values) {
      // Base 2 sets the size needed: up to 64 digits for a 64-bit value, plus a sign.
      char expected[80];
      auto result = std::to_chars(expected, expected + sizeof expected, value, base);
      std::string out;
      ASSERT_TRUE(QvIntToString(static_cast<int>(value), out, base));
      ASSERT_EQ(out, std::string(expected, result.ptr)) << value << " base " << base;
    }
  }
  std::string out;
  // The magnitude 2^31 has no positive int, so negating the value as an int would overflow; the
  // text must still be a sign followed by hex 80000000.
  QvIntToString(INT_MIN, out, 16);
  EXPECT_EQ(out, "-80000000");
}

TEST(UIntToString, MatchesToCharsInEveryBase) {
  std::mt19937_64 rng(12);
  std::vector<std::uint64_t> values = {0, 1, 35, 4294967295u, UINT64_MAX};
  // Shifting by 0 to 63 bits mixes short and long numbers; unshifted draws would nearly all have
  // close to the full number of digits.
  for (int i = 0; i < 200; ++i) values.push_back(rng() >> (rng() % 64));
  for (unsigned base = 2; base <= 36; ++base) {
    for (std::uint64_t value : values) {
      char expected[80];
      auto result = std::to_chars(expected, expected + sizeof expected, value, base);
      std::string out;
      ASSERT_TRUE(QvUIntToString(value, out, base));
      ASSERT_EQ(out, std::string(expected, result.ptr)) << value << " base " << base;
    }
  }
}

TEST(IntToString, BadBaseGivesEmptyText) {
  for (unsigned base : {0u, 1u, 37u}) {
    // Unlike the double conversion, a failed integer conversion clears the old text.
    std::string out = "old";
    EXPECT_FALSE(QvIntToString(5, out, base));
    EXPECT_EQ(out, "");
    out = "old";
    EXPECT_FALSE(QvUIntToString(5, out, base));
    EXPECT_EQ(out, "");
  }
}

TEST(StringToInt, AcceptanceRules) {
  struct Case {
    const char* text;
    unsigned base;
    bool ok;
    int value;
  };
  // A failure stores 0. The range follows the sign: hex 80000000 is 2^31, one more than INT_MAX,
  // but with a minus it is exactly INT_MIN. In base 36, "zZ" is 35 * 36 + 35 = 1295, as letter
  // case does not matter.
  const Case cases[] = {
      {" 42 ", 10, true, 42},
      {"\t-17\t", 10, true, -17},
      {"+8", 10, true, 8},
      {"-2147483648", 10, true, INT_MIN},
      {"2147483647", 10, true, INT_MAX},
      {"2147483648", 10, false, 0},
      {"-2147483649", 10, false, 0},
      {"99999999999999999999", 10, false, 0},
      {"+", 10, false, 0},
      {"-", 10, false, 0},
      {"", 10, false, 0},
      {"  ", 10, false, 0},
      {"- 5", 10, false, 0},
      {"+-5", 10, false, 0},
      {"1a", 16, true, 26},
      {"1A", 16, true, 26},
      {"-80000000", 16, true, INT_MIN},
      {"80000000", 16, false, 0},
      {"0x1a", 16, false, 0},  // no radix prefix
      {"12x", 10, false, 0},
      {"12 x", 10, false, 0},
      {"12\n", 10, false, 0},  // only blanks may follow
      {"\n12", 10, false, 0},
      {"102", 2, false, 0},
      {"101", 2, true, 5},
      {"zZ", 36, true, 35 * 36 + 35},
      {"5", 1, false, 0},
      {"5", 37, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' base " + std::to_string(c.base));
    // A start value that no row expects shows that the parser writes the result on failure too.
    int value = 123;
    EXPECT_EQ(QvStringToInt(c.text, value, c.base), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

TEST(StringToUInt, AcceptanceRules) {
  struct Case {
    const char* text;
    bool ok;
    unsigned value;
  };
  // A minus sign is refused even before zero, while a plus sign and surrounding blanks are
  // accepted.
  const Case cases[] = {
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"-1", false, 0},
      {"-0", false, 0},
      {" +7 ", true, 7},
      {"0", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned value = 123;
    EXPECT_EQ(QvStringToUInt(c.text, value), c.ok);
    EXPECT_EQ(value, c.value);
  }
  unsigned value = 0;
  EXPECT_TRUE(QvStringToUInt("ffffffff", value, 16));
  EXPECT_EQ(value, 4294967295u);
}

// What the C library's strtoll says, restricted to the parser's rules: only spaces and tabs
// around the number, no radix prefix (kept out of the corpus), range of the target type.
bool ReferenceParse(const std::string& text, unsigned base, bool isSigned, long long& value) {
  const std::size_t pos = text.find_first_not_of(" \t");
  if (pos == std::string::npos) return false;
  const char* start = text.c_str() + pos;
  // strtoll also skips other white space, and strtoull takes "-"; neither is allowed here.
  if (std::isspace(static_cast<unsigned char>(*start))) return false;
  if (!isSigned && *start == '-') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number look out of range.
  errno = 0;
  char* stop = nullptr;
  value = std::strtoll(start, &stop, static_cast<int>(base));
  // When no digits were read, strtoll leaves stop at start.
  if (stop == start || errno == ERANGE) return false;
  // The run of blanks must reach the end of the text; otherwise something else follows the number.
  if (std::strspn(stop, " \t") != std::strlen(stop)) return false;
  if (isSigned) return value >= INT_MIN && value <= INT_MAX;
  // long long is wider than unsigned, so values up to UINT_MAX arrive exact and the range can be
  // tested afterwards. The value may be set even when false is returned, so callers must look at
  // the result first.
  return value >= 0 && value <= static_cast<long long>(UINT_MAX);
}

TEST(StringToInt, AgreesWithStrtollOnACorpus) {
  std::mt19937 rng(5);
  struct Alphabet {
    unsigned base;
    const char* chars;
  };
  const Alphabet alphabets[] = {
      {10, " \t\n+-0123456789a9"},
      {16, " \t+-0123456789abcdefABCDEFg"},
      {2, " +-0112"},
      {36, " -+09azAZ!"},
  };
  int accepted = 0;
  for (const Alphabet& alphabet : alphabets) {
    for (int i = 0; i < 20000; ++i) {
      std::string text = RandomText(rng, alphabet.chars, 14);
      // Every fourth text is a minus sign before a number from -2^31 to 2^31 - 1. A draw of 2^31 +
      // 5 gives "-5"; a draw of 2^31 - 5 gives "--5", which must be refused.
      if (i % 4 == 0) text = "-" + std::to_string(static_cast<long long>(rng()) - (1ll << 31));
      SCOPED_TRACE("'" + text + "' base " + std::to_string(alphabet.base));
      long long expected = 0;
      const bool expectSigned = ReferenceParse(text, alphabet.base, true, expected);
      int value = 0;
      ASSERT_EQ(QvStringToInt(text, value, alphabet.base), expectSigned);
      // On failure expected may hold a partial or out-of-range number, so the comparison uses 0
      // instead.
      ASSERT_EQ(value, expectSigned ? expected : 0);
      accepted += expectSigned;

      const bool expectUnsigned = ReferenceParse(text, alphabet.base, false, expected);
      unsigned uvalue = 0;
      ASSERT_EQ(QvStringToUInt(text, uvalue, alphabet.base), expectUnsigned);
      ASSERT_EQ(uvalue, expectUnsigned ? static_cast<unsigned>(expected) : 0u);
    }
  }
  EXPECT_GT(accepted, 1000);  // the corpus must exercise the success path too
}

TEST(StringToDouble, TrailingTextRules) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // A newline directly after the number is refused, but one that comes after a blank is accepted.
  // Overflow is no failure: 1e400 gives infinity.
  const Case cases[] = {
      {"1.5", true, 1.5},
      {"1.5 ", true, 1.5},
      {"1.5\n", false, 0},
      {"1.5 \n", true, 1.5},
      {"1.5\t \n\n ", true, 1.5},
      {"1.5 x", false, 0},
      {"1.5x", false, 0},
      {"", false, 0},
      {" ", true, 0},  // strtod reads nothing and only a blank follows
      {"abc", false, 0},
      {"  -2e3", true, -2000},
      {"0x10", true, 16},
      {"1e400", true, HUGE_VAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 9;
    EXPECT_EQ(QvStringToDouble(c.text, value), c.ok);
    EXPECT_EQ(value, c.value);
    float single = 9;
    EXPECT_EQ(QvStringToFloat(c.text, single), c.ok);
    // The finite values in the table are exact in float and infinity stays infinity, so an exact
    // comparison is right here.
    EXPECT_EQ(single, static_cast<float>(c.value));
  }
  // The explicit length of 5 keeps the NUL and the blank behind it; built from the pointer alone,
  // the string would end at "1.5".
  double value = 9;
  EXPECT_FALSE(QvStringToDouble(std::string("1.5\0 ", 5), value));  // embedded NUL
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(QvStringToDouble("nan", value));
  // NaN compares unequal to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(value));
}

TEST(StringToDouble, AgreesWithFromCharsOnPrintedDoubles) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-300, 300);
  const char* formats[] = {"%.17g", "%.6f", "%.3e", "%g"};
  for (int i = 0; i < 20000; ++i) {
    // The magnitude stays below about 1e301, so no product overflows to infinity. With "%.6f" the
    // large ones print as some 300 digits, which tests long input as well.
    const double source = mantissa(rng) * std::pow(10.0, exponent(rng));
    const std::string text = QvFormatString(formats[i % 4], source);
    double expected = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_EQ(result.ec, std::errc()) << text;
    double value = 0;
    // The added blank sends each number through the trailing-text rule too.
    ASSERT_TRUE(QvStringToDouble(text + " ", value)) << text;
    ASSERT_EQ(value, expected) << text;
  }
}

TEST(StringToBool, Words) {
  struct Case {
    const char* text;
    bool ok;
    bool value;
  };
  const Case cases[] = {
      {"YES", true, true}, {"Yes", true, true},  {"yes", true, true},  {"No", true, false},
      {"TRUE", true, true}, {"false", true, false}, {"On", true, true}, {"Off", true, false},
      {"Y", true, true},    {"n", true, false},    {"T", true, true},   {"f", true, false},
      {"1", true, true},    {"0", true, false},    {"2", false, false}, {"", false, false},
      {" yes", false, false}, {"01", false, false}, {"nope", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from both values shows that a refused word leaves the output alone; with one start
    // value, a wrongly stored result could go unseen.
    for (bool start : {false, true}) {
      bool value = start;
      EXPECT_EQ(QvStringToBool(c.text, value), c.ok);
      EXPECT_EQ(value, c.ok ? c.value : start);
    }
  }
  EXPECT_EQ(QvBoolToString(true), "true");
  EXPECT_EQ(QvBoolToString(false), "false");
}

TEST(SmallTextHelpers, TrimTabsLowerQuotes) {
  EXPECT_EQ(QvTrimString(" \t a b \t"), "a b");
  EXPECT_EQ(QvTrimString(" \t "), "");
  EXPECT_EQ(QvTrimString("\na\n"), "\na\n");  // only spaces and tabs are blanks
  // Each tab becomes four spaces whatever its column: four after "a", eight after "b".
  EXPECT_EQ(QvExpandTabs("a\tb\t\t"), "a    b        ");
  // The byte 0xC9 lies outside ASCII and passes through unchanged.
  EXPECT_EQ(QvToLower("AbZ-\xC9q"), "abz-\xC9q");
  EXPECT_EQ(QvStripQuotes("'abc'", "'\""), "abc");
  EXPECT_EQ(QvStripQuotes("\"abc\"", "'\""), "abc");
  // The first and last character must be the same quote. A lone quote, two lines down, is both at
  // once and stays.
  EXPECT_EQ(QvStripQuotes("'abc\"", "'\""), "'abc\"");
  EXPECT_EQ(QvStripQuotes("''", "'"), "");
  EXPECT_EQ(QvStripQuotes("'", "'"), "'");
  EXPECT_EQ(QvStripQuotes("xabcx", "'"), "xabcx");
}

TEST(Tokenize, MergeAndKeepEmpty) {
  struct Case {
    const char* text;
    const char* delimiters;
    bool merge;
    Fields expected;
  };
  // Without merging, n delimiters give n + 1 fields, so empty text gives one empty field. Merging
  // drops the empty fields, so the same text gives none. With no delimiters the whole text is one
  // field.
  const Case cases[] = {
      {"a,,b", ",", false, {"a", "", "b"}},
      {"a,,b", ",", true, {"a", "b"}},
      {"", ",", false, {""}},
      {"", ",", true, {}},
      {",a,", ",", false, {"", "a", ""}},
      {",;,", ",;", true, {}},
      {" a;b c ", " ;", true, {"a", "b", "c"}},
      {"a,b", "", false, {"a,b"}},
      {"a,b", "", true, {"a,b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.merge ? " merged" : ""));
    Fields out(8, std::string(40, 's'));  // earlier fields must not survive
    EXPECT_TRUE(QvTokenize(out, c.text, c.delimiters, c.merge));
    EXPECT_EQ(out, c.expected);
    std::list<std::string> listOut = {"stale"};
    EXPECT_TRUE(QvTokenize(listOut, c.text, c.delimiters, c.merge));
    EXPECT_EQ(Fields(listOut.begin(), listOut.end()), c.expected);
  }
}

TEST(SplitQuoted, FieldsAndEmptyRuns) {
  struct Case {
    const char* text;
    const char* delimiters;
    const char* quotes;
    bool dropEmpty;
    Fields expected;
  };
  // Delimiters between quotes do not split, and the fields keep their quotes as written. A quoted
  // part may be followed by more text in the same field, as in 'ab'cd.
  const Case cases[] = {
      {"a,'b,c',d", ",", "'", false, {"a", "'b,c'", "d"}},
      {",,a", ",", "'", false, {"", "", "a"}},
      {",,a", ",", "'", true, {"a"}},
      {"a,,,b", ",", "'", false, {"a", "", "", "b"}},
      {"a,,", ",", "'", false, {"a", "", ""}},
      {"a,,", ",", "'", true, {"a"}},
      {",,", ",", "'", false, {"", "", ""}},
      {",,", ",", "'", true, {}},
      {"'x''y',z", ",", "'", false, {"'x''y'", "z"}},
      {"'ab'cd,e", ",", "'", false, {"'ab'cd", "e"}},
      {"'a,b", ",", "'", false, {"'a,b"}},  // never closed: runs to the end
      {"',a", ",", "'", false, {"',a"}},
      {"'", ",", "'", false, {"'"}},
      {"\"a b\" 'c d'", " ", "'\"", false, {"\"a b\"", "'c d'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fields out(8, std::string(40, 's'));  // earlier fields must not survive
    EXPECT_TRUE(QvSplitQuoted(out, c.text, c.delimiters, c.quotes, c.dropEmpty));
    EXPECT_EQ(out, c.expected);
  }
  Fields out(8, std::string(40, 's'));
  // Empty text succeeds with no fields even when there are no delimiters; text to split without
  // delimiters, two lines down, is an error.
  EXPECT_TRUE(QvSplitQuoted(out, "", "", "'", false));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(QvSplitQuoted(out, "a", "", "'", false));
}

TEST(TokenizeQuoted, CleansFields) {
  struct Case {
    const char* line;
    Fields expected;
  };
  // Quotes are removed only when they enclose the whole field, and then a doubled quote inside
  // becomes one: 'x''y' gives x'y. Fields such as 'ab'cd, a''b or the unclosed 'abc stay as they
  // are. The last comma of the first row adds an empty field.
  const Case cases[] = {
      {"'a,b',c,'x''y',", {"a,b", "c", "x'y", ""}},
      {"'abc", {"'abc"}},
      {"'ab'cd", {"'ab'cd"}},
      {"''", {""}},
      {"'''x'", {"'x"}},
      {"a''b", {"a''b"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Fields out;
    EXPECT_TRUE(QvTokenizeQuoted(out, c.line, ',', '\''));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(JoinFields, QuotesWhatNeedsIt) {
  // The first field needs quotes for its comma, the second because it starts with a quote. That
  // quote is doubled inside the new pair, which makes three in a row.
  const Fields fields = {"a,b", "'x"};
  const std::string line = QvJoinFields(fields.begin(), fields.end(), ',', '\'');
  EXPECT_EQ(line, "'a,b','''x'");
  Fields back;
  QvTokenizeQuoted(back, line, ',', '\'');
  EXPECT_EQ(back, fields);

  // A quote in the middle of a field needs no quoting, since the tokenizer does not treat it as an
  // opening one.
  const Fields plain = {"", "a'b", "c"};
  EXPECT_EQ(QvJoinFields(plain.begin(), plain.end(), ',', '\''), ",a'b,c");
  EXPECT_EQ(QvJoinFields(plain.begin(), plain.begin(), ',', '\''), "");
}

TEST(JoinFields, RoundTripsThroughTokenizeQuoted) {
  std::mt19937 rng(8);
  for (int i = 0; i < 5000; ++i) {
    Fields fields(1 + rng() % 5);
    // The alphabet holds the delimiter, the quote and a blank, so fields that need quoting come up
    // often.
    for (std::string& field : fields) field = RandomText(rng, "a,' ", 5);
    // A line of one empty field is the empty line, which holds no fields.
    if (fields.size() == 1 && fields[0].empty()) continue;
    const std::string line = QvJoinFields(fields.begin(), fields.end(), ',', '\'');
    Fields back;
    ASSERT_TRUE(QvTokenizeQuoted(back, line, ',', '\''));
    ASSERT_EQ(back, fields) << line;
  }
}

TEST(JoinStrings, SeparatorAndTrailing) {
  EXPECT_EQ(QvJoinStrings({"a", "b", "c"}, ", ", false), "a, b, c");
  EXPECT_EQ(QvJoinStrings({"a", "b"}, ";", true), "a;b;");
  // An empty list gives no trailing separator. It cannot be told from a list of one empty string
  // joined without one.
  EXPECT_EQ(QvJoinStrings({}, ";", true), "");
  EXPECT_EQ(QvJoinStrings({""}, ";", false), "");
}

TEST(SplitWhitespace, GapsLimitsAndStopOffset) {
  struct Case {
    const char* line;
    bool markGaps;
    std::size_t maxEntries;
    Fields expected;
    std::size_t stop;
  };
  const std::string sample = " a  b\t";
  // With gaps marked, blanks at either end and runs of two or more between fields add an empty
  // entry. A maximum of 0 means no limit. The stop offset is where reading ended: with a limit of
  // 1, " a  b\t" stops at 4, the start of "b", since the blanks after "a" are passed over.
  const Case cases[] = {
      {" a  b\t", true, 0, {"", "a", "", "b", ""}, 6},
      {" a  b\t", false, 0, {"a", "b"}, 6},
      {" a  b\t", false, 1, {"a"}, 4},
      {" a  b\t", true, 2, {"", "a", ""}, 4},  // the gap entry passes the limit
      {"a b", false, 0, {"a", "b"}, 3},
      {"a b", true, 0, {"a", "b"}, 3},  // a single blank is no gap
      {"\r\n", true, 0, {""}, 2},
      {"", true, 0, {}, 0},
      {"a\n\nb", false, 5, {"a", "b"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.line + "' max " + std::to_string(c.maxEntries));
    Fields out(8, std::string(40, 's'));  // earlier fields must not survive
    // 99 lies beyond the end of every line in the table, so a stop offset that was not written
    // shows.
    std::size_t stop = 99;
    EXPECT_TRUE(QvSplitWhitespace(out, c.line, c.markGaps, c.maxEntries, &stop));
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(stop, c.stop);
  }
  Fields out;
  EXPECT_TRUE(QvSplitWhitespace(out, "x y", false));
  EXPECT_EQ(out, (Fields{"x", "y"}));
}

TEST(StringMatch, Patterns) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  // Text before the first star must start the string and text after the last star must end it; a
  // middle part is searched for between them. In "abcbc" against a*b*bc, "a" and the final "bc"
  // are fixed, and the middle finds its "b" at index 1.
  const Case cases[] = {
      {"abc", "abc", true},  {"abc", "a*", true},    {"abc", "*c", true},
      {"abc", "a*b*c", true}, {"abc", "a*x*c", false}, {"abc", "*", true},
      {"", "*", true},        {"", "", true},         {"abc", "", false},
      {"abc", "abd", false},  {"abc", "**", true},    {"abc", "a**c", true},
      {"aba", "ab*ba", false},  // prefix and suffix would share the middle "b"
      {"abba", "ab*ba", true},
      {"ac", "a*b*c", false},   // the middle needs room of its own
      {"abcbc", "a*b*bc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
    EXPECT_EQ(QvStringMatch(c.text, c.pattern), c.match);
  }
}

TEST(StringMatch, MoreThanTwoStarsWarns) {
  QvScopedErrorLevel showWarnings(QvErrorLevel::Warning);
  // The count runs on across calls, so the test compares it with its value from before.
  const unsigned before = QvErrorHandler::GetMessageCount(QvErrorLevel::Warning);
  // As a wildcard this pattern would fit the text, but with three stars the answer is false and a
  // warning is counted.
  EXPECT_FALSE(QvStringMatch("abc", "a*b*c*"));
  EXPECT_FALSE(QvStringMatch("abc", "x*b*c*"));  // the prefix fails first: no warning
  EXPECT_EQ(QvErrorHandler::GetMessageCount(QvErrorLevel::Warning) - before, 1u);
}

TEST(StringMatch, AgreesWithFnmatch) {
  std::mt19937 rng(21);
  for (int i = 0; i < 30000; ++i) {
    const std::string text = RandomText(rng, "ab", 7);
    std::string pattern = RandomText(rng, "ab*", 6);
    // Patterns with more than two stars are skipped, because QvStringMatch refuses them where
    // fnmatch may match.
    if (std::count(pattern.begin(), pattern.end(), '*') > 2) continue;
    // fnmatch returns 0 for a match. It also gives "?", "[" and the backslash a special meaning,
    // so the alphabet must stay without them.
    const bool expected = fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
    ASSERT_EQ(QvStringMatch(text, pattern), expected) << text << " ~ " << pattern;
  }
}

}  // namespace
