/*
 * Checks the fingerprint value itself: copying, validity, storage as generic data, its conversion
 * to and from bytes, and its restoration from archived forms. FromBytes takes either a binary
 * form, built here by BinaryForm, or a pair of strings with the type and the hexadecimal bits,
 * written directly with the archive writer. The tests restore such forms into fingerprints that
 * often already hold a value, which shows what is replaced and what is kept. Refused forms must
 * leave the old value whole, and damaged ones must never leave bits beyond the size.
 */
#include "classicfp/fingerprint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classic_test_util.h"
#include "classicfp/fp_type_lookup.h"
#include "foundation/base_data.h"
#include "foundation/byte_archive.h"
#include "foundation/container.h"

namespace {

using namespace QvTanager;
using QvClassicTest::Warned;
using QvClassicTest::Warnings;
using QvSystem::QvArchiveWriter;

class FingerPrint : public QvClassicTest::ClassicTest {};

// Walks from the first set bit to the kNoBit marker, so a fingerprint without set bits gives an
// empty list.
std::vector<unsigned> OnBits(const QvFingerPrint& fp) {
  std::vector<unsigned> bits;
  for (unsigned bit = fp.FirstBit(); bit != QvSystem::QvBitVector::kNoBit; bit = fp.NextBit(bit))
    bits.push_back(bit);
  return bits;
}

QvFingerPrint Make(std::uint64_t size, const std::vector<unsigned>& on, const QvFPTypeBase* type) {
  QvFingerPrint fp;
  // The size is narrowed to unsigned, so a value above 32 bits would lose its upper part. It must
  // be set before the bits.
  fp.SetSize(static_cast<unsigned>(size));
  for (unsigned bit : on) fp.SetBitOn(bit);
  fp.SetFPTypeBase(type);
  return fp;
}

// The highest byte comes first and the result is always eight bytes: 0x01000000BF030005 becomes 01
// 00 00 00 BF 03 00 05, the order a form's key block needs.
std::vector<std::uint8_t> BigEndian64(std::uint64_t value) {
  std::vector<std::uint8_t> bytes;
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  return bytes;
}

// The binary archived form: marker, code, version, key block, bit count, bit block.
std::vector<std::uint8_t> BinaryForm(std::int64_t code, std::int64_t version,
                                     const std::vector<std::uint8_t>& key, std::int64_t count,
                                     const std::vector<std::uint8_t>& bits) {
  // Nothing is checked against anything else here, so a test can pass a count that its bits do not
  // match or a key of the wrong length.
  QvArchiveWriter writer;
  writer.WriteRaw({0});
  writer.WriteInt64(code);
  writer.WriteInt64(version);
  writer.WriteBytes(key);
  writer.WriteInt64(count);
  writer.WriteBytes(bits);
  return writer.GetData();
}

TEST_F(FingerPrint, ValueCopiesAndValidity) {
  const QvFingerPrint empty;
  // A default fingerprint has 32 clear bits and no type, and it is the missing type that makes it
  // invalid.
  EXPECT_EQ(empty.GetSize(), 32u);
  EXPECT_FALSE(empty.AnyBitOn());
  EXPECT_FALSE(empty.IsValid());

  const QvFPTypeBase* path = QvGetFPType(102);
  const QvFingerPrint small = Make(40, {0, 39}, path);
  QvFingerPrint large = Make(2048, {5, 2047}, QvGetFPType(101));
  // The target is larger and has another type, so the assignment must shrink it and drop bit 2047
  // as well as copy.
  large = small;
  EXPECT_EQ(large.GetSize(), 40u);
  EXPECT_EQ(OnBits(large), (std::vector<unsigned>{0, 39}));
  EXPECT_EQ(large.GetFPTypeBase(), path);
  QvFingerPrint& alias = large;
  // Assignment to itself, through a reference, must not lose the bits.
  large = alias;
  EXPECT_EQ(OnBits(large), (std::vector<unsigned>{0, 39}));
  const QvFingerPrint copy(large);
  EXPECT_EQ(copy.GetFPTypeBase(), path);  // the same shared object
  EXPECT_TRUE(copy.IsValid());
  EXPECT_EQ(copy, large);
}

TEST_F(FingerPrint, GenericDataEntriesHoldCopies) {
  QvSystem::QvContainer object;
  const QvFingerPrint fp = Make(64, {3}, QvGetFPType(104));
  EXPECT_TRUE(object.AddData<QvFingerPrint>("fp", fp));
  EXPECT_TRUE(object.AddData<QvFingerPrint>("fp", Make(8, {1}, nullptr)));
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> it(object.GetDataIter(QvSystem::QvGetTag("fp")));
  std::vector<const QvSystem::QvBaseData*> entries;
  for (; it->IsValid(); it->Next()) entries.push_back(it->Target());
  ASSERT_EQ(entries.size(), 2u);  // the second did not replace the first
  EXPECT_EQ(entries[0]->GetTypeId(), QvSystem::QvGetTypeId<QvFingerPrint>());
  EXPECT_EQ(entries[0]->GetSize(), 1u);
  std::unique_ptr<QvSystem::QvBaseData> copied(entries[0]->CreateCopy());
  // The cast relies on the type id checked above. The reference points into the copy, so copied
  // has to stay alive while held is used.
  const auto& held = static_cast<QvSystem::QvBaseDataT<QvFingerPrint>&>(*copied).GetValue();
  EXPECT_EQ(held, fp);
  EXPECT_EQ(held.GetFPTypeBase(), fp.GetFPTypeBase());
  EXPECT_EQ(copied->GetTag(), QvSystem::QvGetTag("fp"));
}

TEST_F(FingerPrint, BitBytesMapByteKToBits8kUp) {
  QvFingerPrint fp = Make(20, {}, nullptr);
  const std::uint8_t bytes[] = {0x01, 0x80, 0xFF, 0xAA};
  fp.SetBitBytes(bytes, sizeof bytes);  // the last byte and the top of the third fall past 20 bits
  EXPECT_EQ(OnBits(fp), (std::vector<unsigned>{0, 15, 16, 17, 18, 19}));
  // 20 bits take three bytes. Of the 0xFF given for bits 16 to 23 only 16 to 19 are inside, so it
  // comes back as 0x0F.
  EXPECT_EQ(fp.GetBitBytes(), (std::vector<std::uint8_t>{0x01, 0x80, 0x0F}));
  EXPECT_EQ(fp.CountBits(), 6u);
}

TEST_F(FingerPrint, FromBytesRestoresTheBinaryForm) {
  const QvFPTypeBase* path = QvGetFPType(102);
  std::uint64_t key = 0;
  ASSERT_TRUE(QvGetFPTypeKey(path, key));
  QvFingerPrint source = Make(4096, {0, 7, 8, 4000, 4095}, path);
  std::vector<std::uint8_t> bits = source.GetBitBytes();
  ASSERT_EQ(bits.size(), 512u);

  QvFingerPrint fp;
  EXPECT_TRUE(fp.FromBytes(BinaryForm(102, 0x2000, BigEndian64(key), 4096, bits)));
  EXPECT_EQ(fp.GetFPTypeBase(), path);
  EXPECT_EQ(fp, source);

  // No version check: an old path key gives a type of its own version.
  EXPECT_TRUE(fp.FromBytes(BinaryForm(102, 0x1000, BigEndian64(key), 16, {0x03, 0x00})));
  ASSERT_NE(fp.GetFPTypeBase(), nullptr);
  EXPECT_EQ(fp.GetFPTypeBase()->GetFPTypeString(),
            "Path,ver=1.0.0,size=4096,bonds=0-5,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb|EqHalo,"
            "btype=Order|Chiral");
  EXPECT_EQ(OnBits(fp), (std::vector<unsigned>{0, 1}));

  // 24 bytes carry 192 bits, of which the last 26 are padding.
  EXPECT_TRUE(fp.FromBytes(BinaryForm(101, 0x2020, {}, 166, std::vector<std::uint8_t>(24, 0xFF))));
  EXPECT_EQ(fp.GetFPTypeBase(), QvGetFPType(101));
  EXPECT_EQ(fp.CountBits(), 166u);  // the padding past 166 bits stays clear

  // An empty bit block is accepted here because the count is 0 too.
  EXPECT_TRUE(fp.FromBytes(BinaryForm(103, 0x2000, {}, 0, {})));
  EXPECT_EQ(fp.GetSize(), 0u);
  EXPECT_EQ(fp.GetFPTypeBase(), QvGetFPType(103));

  // A code of no restorable kind keeps the type and still restores the bits.
  QvFingerPrint untyped;
  // 0x08 in the second byte is bit 8 + 3 = 11.
  EXPECT_TRUE(untyped.FromBytes(BinaryForm(9000, 0x2000, {}, 12, {0x00, 0x08})));
  EXPECT_EQ(untyped.GetFPTypeBase(), nullptr);
  EXPECT_EQ(OnBits(untyped), (std::vector<unsigned>{11}));
}

TEST_F(FingerPrint, FromBytesRestoresTheTextPair) {
  const QvFingerPrint source = Make(12, {1, 10}, QvGetFPType(105));
  std::string hex;
  QvSystem::QvBitVectorToHex(source, hex);
  QvArchiveWriter writer;
  writer.WriteString(source.GetFPTypeBase()->GetFPTypeString());
  writer.WriteString(hex);
  QvFingerPrint fp;
  EXPECT_TRUE(fp.FromBytes(writer.GetData()));
  EXPECT_EQ(fp, source);
  EXPECT_EQ(fp.GetFPTypeBase(), source.GetFPTypeBase());

  // A type string that is not accepted leaves the fingerprint untyped, after the lookup's say.
  QvArchiveWriter old;
  old.WriteString("MACCS166,ver=2.0.0");
  old.WriteString(hex);
  // fp still has its type from the restore above, so the null below shows that a refused type
  // string clears the type, while an unknown code in the binary form keeps it.
  std::string printed = Warnings([&] { EXPECT_TRUE(fp.FromBytes(old.GetData())); });
  EXPECT_EQ(printed, Warned("QvGetFPType() fingerprint type with old version number"));
  EXPECT_EQ(fp.GetFPTypeBase(), nullptr);
  EXPECT_EQ(OnBits(fp), (std::vector<unsigned>{1, 10}));
}

// Outside bytes that are broken or claim more than they hold change nothing.
TEST_F(FingerPrint, FromBytesRefusesMalformedForms) {
  const QvFPTypeBase* path = QvGetFPType(102);
  const std::vector<std::uint8_t> key = BigEndian64(0x01000000BF030005ull);
  std::vector<std::uint8_t> truncated = BinaryForm(102, 0x2000, key, 16, {0x01, 0x02});
  truncated.pop_back();
  std::vector<std::uint8_t> longBlock = BinaryForm(102, 0x2000, key, 16, {0x01, 0x02});
  // Only the length of the key block changes; the bytes after it stay, far fewer than 127.
  longBlock[5] = 0x7F;  // after marker, code and a three-byte version: the key block claims 127 bytes
  QvArchiveWriter badHex;
  badHex.WriteString("Lingo,ver=2.0.0");
  badHex.WriteString("G");  // drops a bit that no digit gives
  struct Case {
    const char* why;
    std::vector<std::uint8_t> bytes;
    std::string printed;
  };
  // Only the counts outside 0 to INT_MAX print a message; the other forms are refused silently.
  // 2147483647 is still within the limit and fails because one byte of bits cannot hold it.
  const Case cases[] = {
      {"no bytes", {}, ""},
      {"truncated bit block", truncated, ""},
      {"block longer than the bytes", longBlock, ""},
      {"key of seven bytes", BinaryForm(102, 0x2000, {1, 2, 3, 4, 5, 6, 7}, 8, {0x01}), ""},
      {"version beyond 16 bits", BinaryForm(101, 0x10000, {}, 8, {0x01}), ""},
      {"null marker for the code", {0x00, 0x80}, ""},
      // The size is refused before the vector grows, so a few bytes cannot claim 256 MiB.
      {"bits the form does not hold", BinaryForm(101, 0x2020, {}, 2147483647, {0xFF}), ""},
      {"a bit count without its bits", BinaryForm(101, 0x2020, {}, 64, {}), ""},
      {"count above the largest vector", BinaryForm(101, 0x2020, {}, 2147483648ll, {0xFF}),
       Warned("Max size for an QvBitVector is INT_MAX")},
      {"negative count", BinaryForm(101, 0x2020, {}, -1, {0xFF}),
       Warned("Max size for an QvBitVector is INT_MAX")},
      {"hexadecimal bits that do not read", badHex.GetData(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvFingerPrint fp = Make(10, {2}, path);
    const QvFingerPrint before = fp;
    // Starts as true, so that only a refusal by FromBytes passes the check below.
    bool ok = true;
    EXPECT_EQ(Warnings([&] { ok = fp.FromBytes(c.bytes); }), c.printed);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fp, before);
    EXPECT_EQ(fp.GetFPTypeBase(), path);
  }
}

// Every truncation and every single-byte change of valid forms reads only the given bytes and
// leaves a consistent fingerprint: accepted bits lie inside the size.
TEST_F(FingerPrint, DamagedFormsAreReadSafely) {
  QvArchiveWriter pair;
  pair.WriteString("Lingo,ver=2.0.0");
  pair.WriteString("0F00A1G");
  // The second form has 21 bytes, just enough for 166 bits (168 with padding), where other tests
  // give whole words. The third is the text pair.
  const std::vector<std::vector<std::uint8_t>> forms = {
      BinaryForm(102, 0x2000, BigEndian64(0x01000000BF030005ull), 40, {1, 2, 3, 4, 5}),
      BinaryForm(101, 0x2020, {}, 166, std::vector<std::uint8_t>(21, 0xA5)),
      pair.GetData(),
  };
  const std::uint8_t changes[] = {0x00, 0x01, 0x7F, 0x80, 0x88, 0xFF};
  Warnings([&] {
    for (const std::vector<std::uint8_t>& form : forms) {
      // Runs up to the full length, so the intact form is read as well.
      for (std::size_t length = 0; length <= form.size(); ++length) {
        QvFingerPrint fp;
        // The cut form gets a vector of its own, so the bytes dropped from it are not lying behind
        // its end.
        fp.FromBytes(std::vector<std::uint8_t>(form.begin(), form.begin() + length));
        EXPECT_LE(fp.CountBits(), fp.GetSize());
      }
      for (std::size_t at = 0; at < form.size(); ++at) {
        for (std::uint8_t change : changes) {
          std::vector<std::uint8_t> damaged = form;
          damaged[at] = change;
          QvFingerPrint fp;
          // The result is not checked, since a changed byte may still give an acceptable form; the
          // bound below must hold either way.
          fp.FromBytes(damaged);
          EXPECT_LE(fp.CountBits(), fp.GetSize());
        }
      }
    }
  });
}

}  // namespace
