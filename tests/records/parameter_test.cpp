/*
 * Exercises the text-level side of a parameter: its name, its values and defaults as texts, the
 * patterns and ranges that decide what is legal, and copying. TextParameter takes any text without
 * a '!', which keeps number parsing out of these rules; IntParameter comes in where accepting a
 * range depends on reading integers. Stored lists come back as iterators that the caller must
 * free, so they pass through Drain, which takes ownership and returns a vector to compare.
 */
#include "records/parameter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parameter_test_kinds.h"

namespace {

using QvParameterTest::Drain;
using QvParameterTest::IntParameter;
using QvParameterTest::TextParameter;
using QvSystem::QvParameterRange;
using Texts = std::vector<std::string>;

TEST(Parameter, NameIsTheTextsOnlyWord) {
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"-flag", "-flag"},
      {" \t-flag\n ", "-flag"},  // separators around one word
      {"-in -out", ""},          // two words: no name
      {"", ""},
      {" \t\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextParameter(c.text).GetName(), c.name);
  }
}

TEST(Parameter, ValuesAndDefaultsAsTexts) {
  TextParameter p("-in");
  // With no default stored the answer is an empty text, the same as for an index past the end.
  EXPECT_EQ(p.GetDefault(0), "");
  EXPECT_TRUE(p.AddDefault("a.smi"));
  EXPECT_EQ(p.GetDefault(0), "a.smi");
  EXPECT_EQ(p.GetDefault(1), "");  // beyond the defaults

  EXPECT_TRUE(p.AddValue("x"));
  EXPECT_TRUE(p.AddValue("y"));
  EXPECT_EQ(Drain(p.GetValueTexts()), (Texts{"x", "y"}));
  EXPECT_TRUE(p.SetValue("z"));  // replaces both
  EXPECT_EQ(Drain(p.GetValueTexts()), (Texts{"z"}));

  // A text the type cannot read is not stored.
  EXPECT_FALSE(p.SetValue("bad!"));
  EXPECT_FALSE(p.AddDefault("bad!"));
  EXPECT_EQ(Drain(p.GetValueTexts()), (Texts{"z"}));
  EXPECT_EQ(Drain(p.GetDefaultTexts()), (Texts{"a.smi"}));

  // With values present only they count, even for a text equal to a default.
  EXPECT_TRUE(p.IsSetTo("z"));
  EXPECT_FALSE(p.IsSetTo("a.smi"));
  EXPECT_FALSE(p.IsSetTo("Z"));  // exact comparison
  // With the values gone the defaults decide again, so a.smi now counts as set, and
  // HasValueOrDefault holds until the defaults are cleared too.
  EXPECT_TRUE(p.ClearValues());
  EXPECT_TRUE(p.IsSetTo("a.smi"));
  EXPECT_TRUE(p.HasValueOrDefault(0));
  EXPECT_TRUE(p.ClearDefaults());
  EXPECT_FALSE(p.HasValueOrDefault(0));
  EXPECT_FALSE(p.SetValues("a b"));  // no list reading at the text level
}

// A text that fits an illegal pattern is refused; otherwise it passes if the legal list is empty
// or one of its patterns fits the whole text, case ignored. So In.SMI fits *.smi and passes, while
// tmp.smi fits *.smi as well but is stopped by tmp*.
TEST(Parameter, TextRuleFoldsCaseAndRefusalsWin) {
  struct Case {
    Texts legal;
    Texts illegal;
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {{}, {}, "anything", true},
      {{}, {"*x*"}, "aXb", false},  // the pattern is matched case-folded
      {{}, {"*x*"}, "abc", true},
      {{"Alpha", "beta"}, {}, "ALPHA", true},
      {{"Alpha", "beta"}, {}, "BeTa", true},
      {{"Alpha", "beta"}, {}, "gamma", false},
      {{"Alpha", "beta"}, {}, "alphabet", false},  // whole-text match
      {{"Alpha", "beta"}, {"beta"}, "beta", false},  // refused although legal too
      {{"Alpha", "beta"}, {"beta"}, "alpha", true},
      {{"*.smi", "*.sdf"}, {"tmp*"}, "In.SMI", true},
      {{"*.smi", "*.sdf"}, {"tmp*"}, "tmp.smi", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case needs a new parameter, since added patterns accumulate.
    TextParameter p("-x");
    for (const std::string& pattern : c.legal) ASSERT_TRUE(p.AddLegalValue(pattern));
    for (const std::string& pattern : c.illegal) ASSERT_TRUE(p.AddIllegalValue(pattern));
    EXPECT_EQ(p.IsLegal(c.text), c.expected);
  }
  TextParameter p("-x");
  ASSERT_TRUE(p.AddLegalValue("a"));
  ASSERT_TRUE(p.AddLegalRange("0", "9"));  // ranges play no part in the text rule
  // 5 lies inside the range but does not fit the only legal pattern, a.
  EXPECT_FALSE(p.IsLegal("5"));
  EXPECT_EQ(Drain(p.GetLegalValues()), (Texts{"a"}));
}

TEST(Parameter, LegalRangesAreStoredUncheckedIllegalRangesChecked) {
  IntParameter p("-n");
  EXPECT_TRUE(p.AddLegalRange("low", "high"));  // not integers, stored all the same
  EXPECT_FALSE(p.AddIllegalRange("low", "high"));
  // Both ends are checked: a readable 1 does not make up for an unreadable upper end.
  EXPECT_FALSE(p.AddIllegalRange("1", "high"));
  EXPECT_TRUE(p.AddIllegalRange("1", "3"));
  EXPECT_EQ(Drain(p.GetLegalRanges()), (std::vector<QvParameterRange>{{"low", "high"}}));
  EXPECT_EQ(Drain(p.GetIllegalRanges()), (std::vector<QvParameterRange>{{"1", "3"}}));
  EXPECT_FALSE(p.AddIllegalValue("two"));
  EXPECT_TRUE(p.AddIllegalValue("2"));
  EXPECT_EQ(Drain(p.GetIllegalValues()), (Texts{"2"}));
}

TEST(Parameter, CopiesAreIndependent) {
  TextParameter original("-in");
  original.SetBrief("Input file.");
  original.AddValue("a");
  original.AddLegalValue("*");
  std::unique_ptr<QvSystem::QvParameter> copy(original.CreateCopy());
  EXPECT_EQ(copy->GetName(), "-in");
  EXPECT_EQ(copy->GetBrief(), "Input file.");
  EXPECT_EQ(Drain(copy->GetLegalValues()), (Texts{"*"}));
  // Replaces the copy's value and then extends its pattern list; the original must still show one
  // value and one pattern.
  copy->SetValue("b");
  copy->AddLegalValue("c");
  EXPECT_EQ(Drain(original.GetValueTexts()), (Texts{"a"}));
  EXPECT_EQ(Drain(original.GetLegalValues()), (Texts{"*"}));
}

}  // namespace
