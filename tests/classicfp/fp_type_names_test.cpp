/*
 * Checks the conversion between atom or bond masks and their text, in both directions. A text is
 * either a preset name or flag names joined by "|", and its mask is the union of the named bits.
 * The way back writes the names in a fixed table order, so a text does not always return in the
 * form it was given. Atoms and bonds have separate name tables, and the same name can stand for
 * different bits in them.
 */
#include "classicfp/fp_type_names.h"

#include <gtest/gtest.h>

#include <string>

#include "classic_test_util.h"

namespace {

using namespace QvTanager;
using QvClassicTest::Warned;
using QvClassicTest::Warnings;

class FPTypeNames : public QvClassicTest::ClassicTest {};

TEST_F(FPTypeNames, TextsParseToMasks) {
  struct Case {
    bool atom;  // else bond
    const char* text;
    bool valid;
    unsigned mask;
    const char* warning;  // printed once by the validity test and once by the parse
  };
  // The masks add up from single flags: AtmNum is 1 and HCount is 4096, so together they give
  // 4097. Chiral is 4 for atoms but 2 for bonds. Names are matched exactly, so a change of case or
  // a trailing space makes them invalid, and the warning quotes the failing part only.
  const Case cases[] = {
      {true, "None", true, 0, nullptr},
      {false, "None", true, 0, nullptr},
      {true, "DefaultAtom", true, 191, nullptr},
      {true, "DefaultPathAtom", true, 191, nullptr},
      {true, "DefaultCircularAtom", true, 4239, nullptr},
      {true, "DefaultTreeAtom", true, 63, nullptr},
      {false, "DefaultBond", true, 3, nullptr},
      {false, "DefaultPathBond", true, 3, nullptr},
      {false, "DefaultCircularBond", true, 1, nullptr},
      {false, "DefaultTreeBond", true, 1, nullptr},
      {true, "AtmNum|Arom", true, 3, nullptr},
      {true, "Arom|AtmNum", true, 3, nullptr},
      {true, "|AtmNum||HCount|", true, 4097, nullptr},  // empty parts are skipped
      {true, "", true, 0, nullptr},
      {true, "Chiral", true, 4, nullptr},
      {false, "Chiral", true, 2, nullptr},
      {false, "Order|Chiral|InRing", true, 7, nullptr},
      {true, "atmnum", false, 0, "atmnum is not a valid QvFPAtomType expression primitive!"},
      // Presets are whole texts only.
      {true, "DefaultPathAtom|InRing", false, 0,
       "DefaultPathAtom is not a valid QvFPAtomType expression primitive!"},
      {false, "Order|Arom", false, 0, "Arom is not a valid QvFPBondType expression primitive!"},
      {true, "AtmNum ", false, 0, "AtmNum  is not a valid QvFPAtomType expression primitive!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool valid = false;
    // Starts at a value no row expects, so a refused text must really bring back 0.
    unsigned mask = 99;
    const std::string printed = Warnings([&] {
      valid = c.atom ? QvIsValidFPAtomType(c.text) : QvIsValidFPBondType(c.text);
      mask = c.atom ? QvFPAtomTypeFromString(c.text) : QvFPBondTypeFromString(c.text);
    });
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(printed, c.warning ? Warned(c.warning) + Warned(c.warning) : "");
  }
  // A preset lookup answers -1 for everything that is not a preset, even for a valid flag name.
  // The 0 of "None" is a real mask, so callers must test for -1 and not for zero.
  EXPECT_EQ(QvFPAtomTypePreset("DefaultCircularAtom"), 4239);
  EXPECT_EQ(QvFPAtomTypePreset("AtmNum"), -1);
  EXPECT_EQ(QvFPBondTypePreset("None"), 0);
}

TEST_F(FPTypeNames, MasksFormatInTableOrder) {
  struct Case {
    bool atom;
    unsigned mask;
    const char* text;
    const char* warning;
  };
  // Bond mask 12 is InRing (4) plus the unnamed bit 8, which is dropped. With 8 alone no name is
  // left, so the result is "invalid" with a warning, while mask 0 is a proper "None".
  const Case cases[] = {
      {true, 0, "None", nullptr},
      {false, 0, "None", nullptr},
      {true, 3, "AtmNum|Arom", nullptr},
      {true, 191, "AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb|EqHalo", nullptr},
      // HCount is the eighth entry: it comes before the smaller EqHalo value.
      {true, 4239, "AtmNum|Arom|Chiral|FCharge|HCount|EqHalo", nullptr},
      {true, 63, "AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb", nullptr},
      {true, 4096, "HCount", nullptr},
      {true, 2048 | 2, "Arom", nullptr},  // unnamed bits are dropped without a word
      {true, 2048, "invalid", "2048 is not a valid QvFPAtomType value!"},
      {false, 3, "Order|Chiral", nullptr},
      {false, 12, "InRing", nullptr},
      {false, 8, "invalid", "8 is not a valid QvFPBondType value!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text;
    const std::string printed = Warnings(
        [&] { text = c.atom ? QvFPAtomTypeToString(c.mask) : QvFPBondTypeToString(c.mask); });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(printed, c.warning ? Warned(c.warning) : "");
  }
}

}  // namespace
