/*
 * Checks the parsers that split a fingerprint type string into version, size, distance range and
 * masks, and then the way back from a type to its string. The path-like kinds share one set of
 * rules and differ in their allowed keys; MACCS166 and Lingo carry only a version and are read
 * more loosely. A parser does not judge whether a version is current, since that is left to the
 * lookup. Each refusal must print exactly one warning, compared word for word.
 */
#include "classicfp/fp_type_strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "classic_test_util.h"
#include "classicfp/fp_type_lookup.h"
#include "classicfp/fp_types.h"

namespace {

using namespace QvTanager;
using QvClassicTest::Warned;
using QvClassicTest::Warnings;

class FPTypeStrings : public QvClassicTest::ClassicTest {};

// Selects the parser in the table below, whose rows would otherwise need function pointers.
enum class Kind { Path, Circular, Tree, UHPath, UHCircular, UHTree };

// The output values of one parser call, gathered so that a row can be compared in one step. A kind
// without a size leaves numBits at 0.
struct Parsed {
  std::uint16_t version = 0;
  unsigned numBits = 0, minimum = 0, maximum = 0, atomMask = 0, bondMask = 0;
  bool operator==(const Parsed&) const = default;
};

// Sends the text to the parser of its kind. All six are called through one pointer type, and for
// the unhashed kinds, which also have a form without the size, that type picks the overload with
// it.
bool Parse(Kind kind, const std::string& text, Parsed& p) {
  auto* parse = &QvParseFPPathTypeString;
  switch (kind) {
    // The pointer already holds the Path parser from its initialization.
    case Kind::Path: break;
    case Kind::Circular: parse = &QvParseFPCircularTypeString; break;
    case Kind::Tree: parse = &QvParseFPTreeTypeString; break;
    case Kind::UHPath: parse = &QvParseFPUnhashedPathTypeString; break;
    case Kind::UHCircular: parse = &QvParseFPUnhashedCircularTypeString; break;
    case Kind::UHTree: parse = &QvParseFPUnhashedTreeTypeString; break;
  }
  return parse(text, p.version, p.numBits, p.minimum, p.maximum, p.atomMask, p.bondMask);
}

TEST_F(FPTypeStrings, PathLikeParsersReadOrRefuseWithTheirWarning) {
  struct Case {
    Kind kind;
    const char* text;
    const char* warning;  // null: accepted
    Parsed values;        // when accepted
  };
  // The second row shows the merging: size=10 gives way to size==20, "3--4" reads as 3 to 4, and
  // version 1.2.3 becomes 0x1023. A bad item is reported before a missing one, so "ver=2.0" gives
  // the version warning although bonds and masks are absent too. One mask may be None but not
  // both. Circular takes "radius" where Path and Tree take "bonds". UHPath takes "numbits" instead
  // of "size" and may omit it, which reads as 0, yet 4294967295 is refused; UHTree does not know
  // the key.
  const Case cases[] = {
      {Kind::Path, "Path,ver=2.0.0,size=4096,bonds=0-5,atype=DefaultPathAtom,btype=DefaultPathBond",
       nullptr, {0x2000, 4096, 0, 5, 191, 3}},
      // Items in any order, a later key replaces an earlier one, runs of "=" and "-" merge.
      {Kind::Path, "size=10,btype=Order,Path,bonds=3--4,size==20,atype=Arom,ver=1.2.3", nullptr,
       {0x1023, 20, 3, 4, 2, 1}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,bonds=0-5,atype=None,btype=Order", nullptr,
       {0x2000, 1024, 0, 5, 0, 1}},
      {Kind::Path, "Path,ver=2.0.0,size=0,bonds=0-5,atype=None,btype=Order",
       "Size cannot be initialized for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,bonds=0-5,atype=None,btype=Order",
       "Size cannot be initialized for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,bonds=0-5,atype=None,btype=None",
       "The atom and bond type cannot be both None for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,bonds=5,atype=Arom,btype=Order",
       "Invalid fingerprint distance for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,bonds=x-5,atype=Arom,btype=Order",
       "Invalid fingerprint minimum distance for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,bonds=0-5x,atype=Arom,btype=Order",
       "Invalid fingerprint maximum distance for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,bonds=0-5,atype=Arom,btype=Order,",
       "Invalid string can not be tokenized for `Path` type!", {}},
      {Kind::Path, "Path,version=2.0.0", "'version' is not a valid fingerprint type primitive!", {}},
      {Kind::Path, "Pathway", "Invalid string can not be tokenized for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0,size=1024", "Invalid version for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=-1", "Invalid fingerprint size for `Path` type!", {}},
      {Kind::Path, "ver=2.0.0,size=1024,bonds=0-5,atype=Arom,btype=Order",
       "Missing fingerprint type!", {}},
      {Kind::Path, "Path,size=1024,bonds=0-5,atype=Arom,btype=Order",
       "Missing fingerprint version!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,atype=Arom,btype=Order",
       "Min or max distance cannot be initialized for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,bonds=0-5,btype=Order",
       "Atom type cannot be initialized for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,bonds=0-5,atype=Arom",
       "Bond type cannot be initialized for `Path` type!", {}},
      {Kind::Path, "Path,ver=2.0.0,size=1024,bonds=0-5,atype=arom,btype=Order",
       "arom is not a valid QvFPAtomType expression primitive!", {}},
      {Kind::Circular, "Circular,ver=2.0.0,size=4096,bonds=0-5,atype=Arom,btype=Order",
       "'bonds' is not a valid fingerprint type primitive!", {}},
      {Kind::Circular, "Circular,ver=2.0.0,size=4096,radius=0-2,atype=Arom,btype=Order", nullptr,
       {0x2000, 4096, 0, 2, 2, 1}},
      {Kind::Tree, "Tree,ver=2.0.0,size=4096,radius=0-2,atype=Arom,btype=Order",
       "'radius' is not a valid fingerprint type primitive!", {}},
      {Kind::UHPath, "UHPath,ver=2.0.0,numbits=4096,bonds=0-5,atype=Arom,btype=Order", nullptr,
       {0x2000, 4096, 0, 5, 2, 1}},
      {Kind::UHPath, "UHPath,ver=2.0.0,bonds=0-5,atype=Arom,btype=Order", nullptr,
       {0x2000, 0, 0, 5, 2, 1}},
      {Kind::UHPath, "UHPath,ver=2.0.0,numbits=4294967295,bonds=0-5,atype=Arom,btype=Order",
       "Size cannot be initialized for `UHPath` type!", {}},
      {Kind::UHPath, "UHPath,ver=2.0.0,size=4096,bonds=0-5,atype=Arom,btype=Order",
       "'size' is not a valid fingerprint type primitive!", {}},
      {Kind::UHTree, "UHTree,ver=2.0.0,numbits=4096,bonds=0-5,atype=Arom,btype=Order",
       "'numbits' is not a valid fingerprint type primitive!", {}},
      {Kind::UHCircular, "UHCircular,ver=2.0.0,radius=1-3,atype=None,btype=InRing", nullptr,
       {0x2000, 0, 1, 3, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Made anew for each row, so no value of an earlier row can satisfy a later one.
    Parsed parsed;
    bool ok = false;
    const std::string printed = Warnings([&] { ok = Parse(c.kind, c.text, parsed); });
    // A row without a warning is one that must be accepted, so success and silence are tested
    // together.
    EXPECT_EQ(ok, c.warning == nullptr);
    EXPECT_EQ(printed, c.warning ? Warned(c.warning) : "");
    // What a refusing parser leaves in the output values is not tested, so callers should not rely
    // on it.
    if (ok) {
      EXPECT_EQ(parsed, c.values);
    }
  }
}

TEST_F(FPTypeStrings, UnhashedParsersHaveAFormWithoutTheSize) {
  std::uint16_t version = 0;
  unsigned minimum = 0, maximum = 0, atomMask = 0, bondMask = 0;
  // The text may still carry numbits=64; this form accepts it but has no output for the value.
  EXPECT_TRUE(QvParseFPUnhashedPathTypeString("UHPath,ver=2.0.0,numbits=64,bonds=1-6,atype=Arom,btype=None",
                                              version, minimum, maximum, atomMask, bondMask));
  EXPECT_EQ(version, 0x2000);
  EXPECT_EQ(maximum, 6u);
  // The same variables serve all three calls, so each check must follow its own call before the
  // next one overwrites them. DefaultTreeAtom becomes 63 here.
  EXPECT_TRUE(QvParseFPUnhashedTreeTypeString("UHTree,ver=2.0.0,bonds=0-4,atype=DefaultTreeAtom,btype=Order",
                                              version, minimum, maximum, atomMask, bondMask));
  EXPECT_EQ(atomMask, 63u);
  EXPECT_TRUE(QvParseFPUnhashedCircularTypeString("UHCircular,ver=2.0.0,radius=0-2,atype=None,btype=Order",
                                                  version, minimum, maximum, atomMask, bondMask));
  EXPECT_EQ(bondMask, 1u);
}

TEST_F(FPTypeStrings, VersionOnlyParsers) {
  struct Case {
    bool maccs;  // else Lingo
    const char* text;
    const char* warning;
    std::uint16_t version;
  };
  // The name alone is accepted with version 0, but once another item follows, the version is
  // required: "MACCS166,foo=1" is refused, while the same item after "ver=2.2.0" is ignored. An
  // item without "=" is always refused. A trailing comma is accepted here, unlike in the path-like
  // parsers.
  const Case cases[] = {
      {true, "MACCS166", nullptr, 0},
      {true, "MACCS166,ver=2.2.0,foo=1", nullptr, 0x2020},
      {true, ",,ver=2.0.0,,MACCS166,", nullptr, 0x2000},  // runs of commas count as one
      {true, "MACCS166,foo", "Invalid `MACCS166` type string!", 0},
      {true, "MACCS166,ver=2.2", "Invalid version for `MACCS166` type!", 0},
      {true, "MACCS166,foo=1", "Version number cannot be initialized for `MACCS166` type!", 0},
      {true, "ver=2.2.0", "Invalid fingerprint type string!", 0},
      {false, "Lingo", nullptr, 0},
      {false, "Lingo,ver=2.0.0", nullptr, 0x2000},
      {false, "Lingo,ver", "Invalid `Lingo` type string!", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at 1 so that the version 0 of a bare name must have been written by the parser.
    std::uint16_t version = 1;
    bool ok = false;
    const std::string printed = Warnings([&] {
      ok = c.maccs ? QvParseFPMACCS166TypeString(c.text, version)
                   : QvParseFPLingoTypeString(c.text, version);
    });
    EXPECT_EQ(ok, c.warning == nullptr);
    EXPECT_EQ(printed, c.warning ? Warned(c.warning) : "");
    if (ok) {
      EXPECT_EQ(version, c.version);
    }
  }
}

// The type strings of the examples, and one of each kind: parsed into a type and written
// again, each gives back its own bytes.
TEST_F(FPTypeStrings, TypeStringsWriteBackByteIdentical) {
  // Only strings already in the written form can come back unchanged: flag names in table order,
  // and names instead of presets. DefaultPathAtom, for example, would return as its seven flag
  // names. The versions must be the current ones, or the lookup refuses the string. The Path row
  // with the mask of None covers the case where an empty mask is written as a word.
  const char* texts[] = {
      "Path,ver=2.0.0,size=4096,bonds=0-5,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb|EqHalo,"
      "btype=Order|Chiral",
      "Circular,ver=2.0.0,size=4096,radius=0-5,atype=AtmNum|Arom|Chiral|FCharge|HCount|EqHalo,"
      "btype=Order",
      "Tree,ver=2.0.0,size=4096,bonds=0-4,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb,btype=Order",
      "Path,ver=2.0.0,size=1024,bonds=0-5,atype=None,btype=Order",
      "Path,ver=2.0.0,size=2048,bonds=1-7,atype=InRing|EqArom|EqHBAcc|EqHBDon,btype=Chiral|InRing",
      "UHPath,ver=2.0.0,bonds=0-5,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb|EqHalo,"
      "btype=Order|Chiral",
      "UHCircular,ver=2.0.0,radius=0-5,atype=AtmNum|Arom|Chiral|FCharge|HCount|EqHalo,btype=Order",
      "UHTree,ver=2.0.0,bonds=0-4,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb,btype=Order",
      "MACCS166,ver=2.2.0",
      "Lingo,ver=2.0.0",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const QvFPTypeBase* type = nullptr;
    // Goes through the full lookup and not the parser alone, so the prefix, version and creation
    // steps are covered as well.
    EXPECT_EQ(Warnings([&] { type = QvGetFPType(text); }), "");
    // Must end the test on null, because the type is dereferenced next.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetFPTypeString(), text);
  }
}

}  // namespace
