/*
 * Tests typed parameters from three sides: which values the legal and illegal rules let through,
 * how typed and text setters move values and texts, and how values and defaults survive the binary
 * form. Rules go in as text before a value is judged or set, since the setters consult them. Where
 * a rule cannot be read, the test captures the output with Warnings and searches it for the
 * message. Each test builds its own parameters, so no state passes between tests.
 */
#include "records/typed_parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/error_handler.h"
#include "parameter_test_kinds.h"
#include "record_test_util.h"
#include "tests/support/warnings.h"

namespace {

using QvParameterTest::DoubleParameter;
using QvParameterTest::Drain;
using QvParameterTest::IntParameter;
using QvParameterTest::LenientIntParameter;
using QvParameterTest::TextParameter;
using QvRecordTest::Hex;
using QvRecordTest::ToHex;
using QvSystem::QvParameterRange;
using QvTest::Warnings;
using Texts = std::vector<std::string>;
using Ints = std::vector<int>;

class TypedParameter : public testing::Test {};

TEST_F(TypedParameter, RuleOfValuesAndRanges) {
  struct Case {
    Texts legal;
    Texts illegal;
    std::vector<QvParameterRange> legalRanges;
    std::vector<QvParameterRange> illegalRanges;
    Ints accepted;
    Ints refused;
    const char* message;  // reported for every value judged, or ""
  };
  // With no legal entry, whatever is not illegal passes. Legal values and legal ranges are
  // alternatives: in the row with values 1, 2 and range 10 to 20, 2 passes by value and 15 by
  // range, while 5 matches neither. An illegal entry beats a legal one: 15 lies within 10 to 20
  // and is still refused.
  const Case cases[] = {
      {{}, {}, {}, {}, {-7, 0, 7}, {}, ""},
      {{}, {"3"}, {}, {}, {2, 4}, {3}, ""},
      {{}, {}, {}, {{"9", "4"}}, {3, 10}, {4, 6, 9}, ""},      // bounds in either order
      {{}, {}, {{"5", "-inf"}}, {}, {5, -9}, {6}, ""},
      {{}, {}, {{"-inf", "3"}}, {}, {3, -9}, {4}, ""},
      {{}, {}, {{"inf", "3"}}, {}, {3, 99}, {2}, ""},
      {{}, {}, {{"3", "inf"}}, {}, {3, 99}, {2}, ""},
      {{}, {}, {{"7", "2"}}, {}, {2, 5, 7}, {1, 8}, ""},
      {{"1", "2"}, {}, {{"10", "20"}}, {}, {2, 10, 15}, {5, 21}, ""},
      {{}, {"15"}, {{"10", "20"}}, {}, {10, 20}, {15, 9}, ""},
      {{}, {}, {{"inf", "-inf"}}, {}, {}, {-1, 0, 1},
       "Invalid legal range for parameter -n is (inf to -inf)"},
      {{}, {}, {{"low", "3"}}, {}, {}, {1, 3}, "Invalid legal range for parameter -n is (low to 3)"},
      // An invalid legal range ends the rule even when a later one would hold the value.
      {{}, {}, {{"x", "y"}, {"0", "9"}}, {}, {}, {5}, "Invalid legal range"},
  };
  for (const Case& c : cases) {
    // A fresh parameter for each row, because added rules accumulate and would carry over into the
    // next one.
    IntParameter p("-n");
    for (const auto& text : c.legal) ASSERT_TRUE(p.AddLegalValue(text));
    for (const auto& text : c.illegal) ASSERT_TRUE(p.AddIllegalValue(text));
    for (const auto& [low, high] : c.legalRanges) ASSERT_TRUE(p.AddLegalRange(low, high));
    for (const auto& [low, high] : c.illegalRanges) ASSERT_TRUE(p.AddIllegalRange(low, high));
    for (const bool expected : {true, false}) {
      for (const int value : expected ? c.accepted : c.refused) {
        SCOPED_TRACE(testing::Message() << c.message << " value " << value);
        // Starts as the wrong answer, so the check below fails unless IsLegal really assigned a
        // result.
        bool legal = !expected;
        const std::string printed = Warnings([&] { legal = p.IsLegal(value); });
        EXPECT_EQ(legal, expected);
        // The text overload has to reach the same verdict as the typed one.
        EXPECT_EQ(p.IsLegal(std::to_string(value)), expected);
        if (*c.message == '\0') {
          EXPECT_EQ(printed, "");
        } else {
          // A substring search, since the last row gives only the beginning of its message.
          EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        }
      }
    }
  }
  EXPECT_FALSE(IntParameter("-n").IsLegal("seven"));  // not a value at all
}

TEST_F(TypedParameter, OpenIllegalRangesAndRulesThatDoNotRead) {
  // Illegal bounds must read as values, so only floating-point ranges can be open.
  DoubleParameter d("-x");
  EXPECT_FALSE(IntParameter("-n").AddIllegalRange("5", "-inf"));
  ASSERT_TRUE(d.AddIllegalRange("5", "-inf"));  // 5 and below
  EXPECT_TRUE(d.IsLegal(5.5));
  EXPECT_FALSE(d.IsLegal(5.0));
  EXPECT_FALSE(d.IsLegal(-HUGE_VAL));
  // 6 lies outside the earlier illegal range, so judging goes on to this one, whose bounds cannot
  // form a range. The value is then refused even though 6 is listed as legal.
  ASSERT_TRUE(d.AddIllegalRange("inf", "-inf"));
  ASSERT_TRUE(d.AddLegalValue("6"));
  std::string printed = Warnings([&] { EXPECT_FALSE(d.IsLegal(6.0)); });
  EXPECT_NE(printed.find("Invalid illegal range for parameter -x is (inf to -inf)"),
            std::string::npos);

  // A rule text that does not read matches nothing; the others still decide.
  LenientIntParameter p("-n");
  ASSERT_TRUE(p.AddIllegalValue("many"));
  ASSERT_TRUE(p.AddLegalValue("few"));
  ASSERT_TRUE(p.AddLegalValue("4"));
  // One call reports both texts: "many" is passed over without refusing 4, "few" is passed over
  // without matching, and "4" then accepts it.
  printed = Warnings([&] { EXPECT_TRUE(p.IsLegal(4)); });
  EXPECT_NE(printed.find("Cannot interpret illegal value many, of parameter -n"), std::string::npos);
  EXPECT_NE(printed.find("Cannot interpret legal value few, of parameter -n"), std::string::npos);
  // The unreadable legal text does not open the rule: 4 is still the one legal value that reads,
  // so 5 is refused.
  Warnings([&] { EXPECT_FALSE(p.IsLegal(5)); });
}

TEST_F(TypedParameter, TypedSettersKeepTextAndValueTogether) {
  IntParameter p("-n");
  ASSERT_TRUE(p.AddLegalRange("1", "10"));
  EXPECT_TRUE(p.SetValue(5));
  EXPECT_FALSE(p.SetValue(11));  // illegal: nothing changes
  EXPECT_TRUE(p.AddValue(7));
  EXPECT_TRUE(p.SetDefault(3));
  EXPECT_EQ(Drain(p.GetValues()), (Ints{5, 7}));
  EXPECT_EQ(Drain(p.GetValueTexts()), (Texts{"5", "7"}));
  EXPECT_EQ(Drain(p.GetDefaultTexts()), (Texts{"3"}));
  int out = 0;
  // Indexes count from zero: with values 5 and 7, index 1 gives 7 and index 2 is past the end.
  EXPECT_TRUE(p.Get(1, out));
  EXPECT_EQ(out, 7);
  EXPECT_FALSE(p.GetValue(2, out));
  EXPECT_EQ(out, 7);  // unchanged when there is no value
  EXPECT_TRUE(p.IsSetTo("7"));
  EXPECT_FALSE(p.IsSetTo("3"));  // values present: defaults do not count

  // A value list is read whole or not at all.
  EXPECT_TRUE(p.SetValues(" 1, 2\t3\n"));
  EXPECT_EQ(Drain(p.GetValues()), (Ints{1, 2, 3}));
  EXPECT_FALSE(p.SetValues("4, four"));
  // 4 alone would be legal, but the list fails as a whole, and the checks below still find 1, 2,
  // 3.
  EXPECT_FALSE(p.SetValues("4, 40"));  // 40 is out of range
  // Separators without a value count as a failed read, not as a request to clear the list.
  EXPECT_FALSE(p.SetValues(" , "));
  EXPECT_EQ(Drain(p.GetValues()), (Ints{1, 2, 3}));
  EXPECT_EQ(Drain(p.GetValueTexts()), (Texts{"1", "2", "3"}));

  // Text forms change only the texts until Synchronize reads them.
  EXPECT_TRUE(p.AddValue(std::string("8")));
  EXPECT_EQ(Drain(p.GetValues()), (Ints{1, 2, 3}));
  EXPECT_TRUE(p.Synchronize());
  EXPECT_EQ(Drain(p.GetValues()), (Ints{1, 2, 3, 8}));
  EXPECT_TRUE(p.ClearValues());
  EXPECT_FALSE(p.HasValue(0));
  // With the values cleared, the default 3 set earlier is what remains to be returned.
  EXPECT_EQ(Drain(p.GetValuesOrDefaults()), (Ints{3}));
}

TEST_F(TypedParameter, BinaryFormOfWiderValues) {
  IntParameter p("-n");
  p.AddValue(1);
  p.AddValue(-2);
  p.AddDefault(300);
  std::vector<unsigned char> bytes(p.GetSerializedSize());
  // Values come first, then defaults, each block with one leading byte and a four-byte count. Two
  // values and one default make 2 * 5 + 3 * 4 = 22.
  ASSERT_EQ(bytes.size(), 22u);  // 10 + 4 bytes per element
  EXPECT_EQ(p.Serialize(bytes.data(), bytes.size() - 1), 0u);  // does not fit: nothing written
  ASSERT_EQ(p.Serialize(bytes.data(), bytes.size()), 22u);
  EXPECT_EQ(ToHex(std::string(bytes.begin(), bytes.end())),
            "01 02 00 00 00 01 00 00 00 FE FF FF FF 01 01 00 00 00 2C 01 00 00");

  // The same values with big-endian counts and elements.
  const std::string big = Hex("41 00000002 00000001 FFFFFFFE 41 00000001 0000012C");
  IntParameter q("-n");
  EXPECT_EQ(q.Deserialize(reinterpret_cast<const unsigned char*>(big.data()), big.size()), 22u);
  EXPECT_EQ(Drain(q.GetValues()), (Ints{1, -2}));
  EXPECT_EQ(Drain(q.GetDefaults()), (Ints{300}));

  DoubleParameter d("-x");
  d.AddValue(-0.5);
  d.AddValue(HUGE_VAL);
  std::vector<unsigned char> doubles(d.GetSerializedSize());
  // Two eight-byte doubles plus both block heads: 16 + 10 = 26. The empty default list still takes
  // its five bytes.
  ASSERT_EQ(d.Serialize(doubles.data(), doubles.size()), 26u);
  DoubleParameter e("-x");
  EXPECT_EQ(e.Deserialize(doubles.data(), doubles.size()), 26u);
  EXPECT_EQ(Drain(e.GetValues()), (std::vector<double>{-0.5, HUGE_VAL}));
  // No text was ever given to e, so these texts were made from the values read.
  EXPECT_EQ(Drain(e.GetValueTexts()), (Texts{"-0.5", "inf"}));
}

}  // namespace
