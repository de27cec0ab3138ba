/*
 * Checks the values that describe a fingerprint type: the packed parameter key, the 16-bit
 * version, the type string and the shared type objects. Parameters are packed into a key, a lookup
 * turns version and key into a type object, and that object gives back its key or writes its
 * string. Objects are compared by address, because equal parameters must yield the same object.
 * Type strings are written inside a warning capture, so the text is checked along with what was
 * reported while it was produced.
 */
#include "classicfp/fp_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "classic_test_util.h"

namespace {

using namespace QvTanager;
using QvClassicTest::Warned;
using QvClassicTest::Warnings;

class FPTypes : public QvClassicTest::ClassicTest {};

TEST_F(FPTypes, KeysPackWithoutRangeChecks) {
  // The size starts at bit 44, the atom mask at bit 24, the bond mask at 16, the minimum at 8 and
  // the maximum at 0, so 191 (0xBF), 3 and 5 can be read straight from the hex digits.
  EXPECT_EQ(QvFPHashedKey(4096, 0, 5, 191, 3), 0x01000000BF030005ull);
  EXPECT_EQ(QvFPUnhashedKey(0, 5, 191, 3), 0x00000000BF030005ull);
  // A value wider than its field adds into the next one.
  EXPECT_EQ(QvFPHashedKey(0, 256, 0, 0, 0), QvFPHashedKey(0, 0, 0, 0, 1));
  // 300 is 256 + 44, so the maximum keeps 44 and carries 1 into the minimum.
  EXPECT_EQ(QvFPHashedKey(0, 0, 300, 0, 0), QvFPHashedKey(0, 1, 44, 0, 0));
  constexpr std::uint64_t key = QvFPHashedKey(1024, 2, 7, 4239, 5);
  EXPECT_EQ(QvFPKeyNumBits(key), 1024u);
  EXPECT_EQ(QvFPKeyMinimum(key), 2u);
  EXPECT_EQ(QvFPKeyMaximum(key), 7u);
  EXPECT_EQ(QvFPKeyAtomMask(key), 4239u);
  EXPECT_EQ(QvFPKeyBondMask(key), 5u);

  std::uint64_t read = 0;
  EXPECT_TRUE(QvGetFPTypeKey(QvGetFPTreeTypeByKey(0x2000, key), read));
  EXPECT_EQ(read, key);
  // A Lingo type is made from a version alone, so it has no key to give back; a null type is
  // answered with false as well.
  EXPECT_FALSE(QvGetFPTypeKey(QvGetFPLingoType(0x2000), read));
  EXPECT_FALSE(QvGetFPTypeKey(nullptr, read));
}

TEST_F(FPTypes, VersionTexts) {
  // A version packs as 4, 8 and 4 bits, so 0x2020 splits into 2, 0x02 and 0.
  EXPECT_EQ(QvFPVersionToString(0x2020), "2.2.0");
  EXPECT_EQ(QvFPVersionToString(0x2000), "2.0.0");
  // Formatting writes parts of all one bits, although the parser below accepts no more than 14,
  // 254 and 14.
  EXPECT_EQ(QvFPVersionToString(0xFFFF), "15.255.15");
  struct Case {
    const char* text;
    bool valid;
    std::uint16_t packed;
  };
  const Case cases[] = {
      {"2.2.0", true, 0x2020},
      {"14.254.14", true, 14 * 4096 + 254 * 16 + 14},
      {"0.0.0", true, 0},
      {"..2..0.0.", true, 0x2000},  // runs of dots count as one, ends are ignored
      {" +2.\t1.0 ", true, 0x2010},  // blanks, tabs and one "+" around the numbers
      {"2.0", false, 0},
      {"2.0.0.1", false, 0},
      {"15.0.0", false, 0},
      {"2.255.0", false, 0},
      {"2.0.15", false, 0},
      {"2.-1.0", false, 0},
      {"2.0x1.0", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QvIsValidFPVersion(c.text), c.valid);
    if (c.valid) {
      EXPECT_EQ(QvParseFPVersion(c.text), c.packed);
    }
  }
}

TEST_F(FPTypes, EveryKindWritesItsTypeString) {
  const std::uint64_t key = QvFPHashedKey(4096, 0, 5, 191, 3);
  const std::uint64_t bare = QvFPUnhashedKey(1, 4, 63, 1);
  struct Case {
    const QvFPTypeBase* type;
    int code;
    const char* text;
  };
  // Atom names do not follow bit order: 4239 is 15 + 128 + 4096, and HCount, the 4096 bit, is
  // written before EqHalo, the 128 bit. The Tree row shows that a minimum above the maximum is
  // written as given.
  const Case cases[] = {
      {QvGetFPMACCS166Type(0x2020), 101, "MACCS166,ver=2.2.0"},
      {QvGetFPLingoType(0x2000), 103, "Lingo,ver=2.0.0"},
      {QvGetFPPathTypeByKey(0x2000, key), 102,
       "Path,ver=2.0.0,size=4096,bonds=0-5,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb|EqHalo,"
       "btype=Order|Chiral"},
      {QvGetFPCircularType(0x2000, 2048, 0, 3, 4239, 1), 104,
       "Circular,ver=2.0.0,size=2048,radius=0-3,atype=AtmNum|Arom|Chiral|FCharge|HCount|EqHalo,"
       "btype=Order"},
      {QvGetFPTreeType(0x1234, 1024, 2, 1, 0, 4), 105,
       "Tree,ver=1.35.4,size=1024,bonds=2-1,atype=None,btype=InRing"},
      {QvGetFPUnhashedPathTypeByKey(0x2000, bare), 9000,
       "UHPath,ver=2.0.0,bonds=1-4,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb,btype=Order"},
      {QvGetFPUnhashedCircularType(0x2000, 0, 2, 2, 0), 9001,
       "UHCircular,ver=2.0.0,radius=0-2,atype=Arom,btype=None"},
      {QvGetFPUnhashedTreeType(0, 0, 4, 63, 1), 9002,
       "UHTree,ver=0.0.0,bonds=0-4,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb,btype=Order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.type->GetFPType(), c.code);
    std::string text;
    EXPECT_EQ(Warnings([&] { text = c.type->GetFPTypeString(); }), "");
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(FPTypes, ReservedKeyBitsAreReportedButStillFormatted) {
  struct Case {
    const QvFPTypeBase* type;
    const char* warning;
    const char* text;
  };
  // Bit 40 belongs to no parameter: it lies above the atom mask and below the size.
  const std::uint64_t bit40 = std::uint64_t{1} << 40;
  const std::uint64_t bit44 = std::uint64_t{1} << 44;  // a size, which unhashed kinds lack
  const Case cases[] = {
      {QvGetFPPathTypeByKey(0x2000, bit40 | 0x0105), "Unrecognised data in QvFPPathType!",
       "Path,ver=2.0.0,size=0,bonds=1-5,atype=None,btype=None"},
      {QvGetFPCircularTypeByKey(0x2000, std::uint64_t{1} << 63),
       "Unrecognised data in QvFPCircularType!",
       "Circular,ver=2.0.0,size=0,radius=0-0,atype=None,btype=None"},
      {QvGetFPTreeTypeByKey(0x2000, bit40), "Unrecognised data in QvFPTreeType!",
       "Tree,ver=2.0.0,size=0,bonds=0-0,atype=None,btype=None"},
      {QvGetFPUnhashedTreeTypeByKey(0x2000, bit44 | 5), "Unrecognised data!",
       "UHTree,ver=2.0.0,bonds=0-5,atype=None,btype=None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text;
    EXPECT_EQ(Warnings([&] { text = c.type->GetFPTypeString(); }), Warned(c.warning));
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(FPTypes, EqualParametersShareOneObject) {
  const QvFPPathType* path = QvGetFPPathType(0x2000, 4096, 0, 5, 191, 3);
  EXPECT_EQ(QvGetFPPathType(0x2000, 4096, 0, 5, 191, 3), path);
  // This is the packed form of the same five parameters, so both lookups must end at one object.
  EXPECT_EQ(QvGetFPPathTypeByKey(0x2000, 0x01000000BF030005ull), path);
  EXPECT_NE(QvGetFPPathType(0x1000, 4096, 0, 5, 191, 3), path);
  EXPECT_NE(QvGetFPPathType(0x2000, 2048, 0, 5, 191, 3), path);
  // The registries are per kind: the same key makes a tree of its own.
  EXPECT_NE(static_cast<const void*>(QvGetFPTreeTypeByKey(0x2000, 0x01000000BF030005ull)),
            static_cast<const void*>(path));
  EXPECT_EQ(QvGetFPMACCS166Type(0x2020), QvGetFPMACCS166Type(0x2020));
  EXPECT_NE(QvGetFPMACCS166Type(0x2020), QvGetFPMACCS166Type(0x2000));
  EXPECT_EQ(QvGetFPMACCS166Type(0x2000)->GetVersion(), 0x2000);
}

}  // namespace
