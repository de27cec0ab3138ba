/*
 * The tests drive a resizable bit vector through sizing, single-bit writes, AND, bit search and
 * its hexadecimal text form. Two helpers translate between the vector and std::vector<bool>, which
 * acts as the plain model that results are compared with, and a third checks that storage past the
 * size stays zero. Error handling is process-wide state: the oversize test turns fatal errors off
 * and then on again, and the death test after it needs them on. The random walk combines all
 * operations, including a round trip through the text, after every step.
 */
#include "foundation/bit_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/error_handler.h"

namespace {

using QvSystem::QvBitVector;

std::vector<bool> Bits(const QvBitVector& vector) {
  std::vector<bool> bits(vector.GetSize());
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = vector.IsBitOn(i);
  return bits;
}

// Writing only the true bits is enough because a new vector is clear and SetSize adds clear bits.
// Shorter inputs work too, since SetSize cuts the initial 32 bits down.
QvBitVector FromBits(const std::vector<bool>& bits) {
  QvBitVector vector;
  EXPECT_TRUE(vector.SetSize(static_cast<unsigned>(bits.size())));
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) vector.SetBitOn(i);
  return vector;
}

// The storage past the size must stay clear: equality and counting read whole words.
void ExpectTailClear(const QvBitVector& vector) {
  const std::uint32_t* words = vector.GetWords();
  const std::uint64_t size = vector.GetSize();
  // With size 33 held in two words, bits 33 to 63 are checked. IsBitOn could not do this, as it
  // answers false past the size, so the words are read directly. The fatal assertion leaves only
  // this helper, not the calling test.
  for (std::uint64_t bit = size; bit < vector.GetWordCount() * 32; ++bit)
    ASSERT_FALSE((words[bit / 32] >> (bit % 32)) & 1u) << "bit " << bit << " of " << size;
}

std::string Hex(const QvBitVector& vector) {
  std::string text;
  QvSystem::QvBitVectorToHex(vector, text);
  return text;
}

TEST(BitVector, NewVectorHas32ClearBits) {
  QvBitVector vector;
  EXPECT_EQ(vector.GetSize(), 32u);
  EXPECT_EQ(vector.CountBits(), 0u);
  EXPECT_EQ(vector.FirstBit(), 0xFFFFFFFFu);
  EXPECT_FALSE(vector.AnyBitOn());
  // Size 32 means that 31 is the last valid index. Both the refused write and the read far outside
  // leave the vector as it was.
  EXPECT_FALSE(vector.SetBitOn(32));  // beyond the size: not written
  EXPECT_FALSE(vector.IsBitOn(1000));
}

TEST(BitVector, GrowAndShrinkKeepLowBits) {
  QvBitVector vector;
  for (unsigned bit = 0; bit < 32; ++bit) vector.SetBitOn(bit);
  ASSERT_TRUE(vector.SetSize(33));
  EXPECT_EQ(vector.CountBits(), 32u);
  EXPECT_FALSE(vector.IsBitOn(32));

  ASSERT_TRUE(vector.SetSize(40));
  // Bits 0 to 39 are now all set, so the cut to 33 keeps the low 32 and bit 32, which gives the
  // count of 33. Bits 33 to 39 must be wiped by the cut itself, or growing back to 40 would bring
  // them out again.
  for (unsigned bit = 32; bit < 40; ++bit) vector.SetBitOn(bit);
  ASSERT_TRUE(vector.SetSize(33));
  EXPECT_EQ(vector.CountBits(), 33u);
  ExpectTailClear(vector);
  ASSERT_TRUE(vector.SetSize(40));  // growing again shows the cleared bits stayed clear
  EXPECT_EQ(vector.CountBits(), 33u);

  // All remaining bits are set, so after each cut the count must equal the new size. The sizes
  // cover a half word, a whole byte, part of a byte and nothing at all.
  for (unsigned size : {16u, 8u, 3u, 0u}) {
    ASSERT_TRUE(vector.SetSize(size));
    EXPECT_EQ(vector.CountBits(), size);
    ExpectTailClear(vector);
  }
}

TEST(BitVector, OversizeIsReportedAndChangesNothing) {
  // With fatal errors on, the first refused SetSize would end the process before its return value
  // could be checked.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  // One size is above the initial 32 bits and one below; bit 3 exists in both, so a lost value
  // would show in the comparison.
  for (unsigned size : {40u, 5u}) {
    QvBitVector vector;
    ASSERT_TRUE(vector.SetSize(size));
    vector.SetBitOn(3);
    const QvBitVector before = vector;
    // 2147483648 is INT_MAX + 1, the smallest size that must be refused.
    EXPECT_FALSE(vector.SetSize(2147483648u));
    EXPECT_FALSE(vector.SetSize(0xFFFFFFFFu));
    EXPECT_EQ(vector, before);
  }
  // A constructor has no return value to report failure with, so the refusal shows as size 0
  // instead of the usual 32.
  QvBitVector tooLarge(std::uint64_t{1} << 40);
  EXPECT_EQ(tooLarge.GetSize(), 0u);
  QvSystem::QvErrorHandler::SetErrorsFatal(true);
}

TEST(BitVectorDeathTest, OversizeEndsTheProcessWhenErrorsAreFatal) {
  // The block runs in a child process. Its exit(0) is reached only if SetSize returns, and then
  // the test fails because exit code 1 is expected.
  EXPECT_EXIT(
      {
        QvBitVector vector;
        vector.SetSize(2147483648u);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Max size for an QvBitVector is INT_MAX");
}

TEST(BitVector, AndAcrossSizes) {
  QvBitVector wide;
  wide.SetSize(64);
  for (unsigned bit = 0; bit < 64; ++bit) wide.SetBitOn(bit);
  QvBitVector narrow;
  narrow.SetSize(16);
  narrow.SetBitOn(1);
  narrow.SetBitOn(15);
  // Bits the narrow operand lacks count as zero, so bits 16 to 63 are cleared while the size stays
  // 64.
  wide &= narrow;
  EXPECT_EQ(wide.GetSize(), 64u);
  EXPECT_EQ(wide.CountBits(), 2u);
  EXPECT_TRUE(wide.IsBitOn(1) && wide.IsBitOn(15));

  // The shorter side grows to the other's size; new bits are clear.
  QvBitVector shortSide;
  shortSide.SetSize(10);
  shortSide.SetBitOn(9);
  QvBitVector longSide;
  longSide.SetSize(100);
  longSide.SetBitOn(9);
  longSide.SetBitOn(99);
  // Bit 99 is set only in the longer operand. The shorter one gains it as a clear bit, so just the
  // shared bit 9 survives.
  shortSide &= longSide;
  EXPECT_EQ(shortSide.GetSize(), 100u);
  EXPECT_EQ(shortSide.CountBits(), 1u);
  EXPECT_TRUE(shortSide.IsBitOn(9));
}

TEST(BitVector, BitSearch) {
  QvBitVector vector;
  vector.SetSize(200);
  // The chosen bits sit on both sides of the 32-bit word borders (31 and 32, 63 and 64) and at
  // both ends of the vector; 64 to 150 also makes the search cross a long run of clear bits.
  const unsigned set[] = {0, 31, 32, 63, 64, 150, 199};
  for (unsigned bit : set) vector.SetBitOn(bit);
  std::vector<unsigned> walked;
  for (unsigned bit = vector.FirstBit(); bit != QvBitVector::kNoBit; bit = vector.NextBit(bit))
    walked.push_back(bit);
  EXPECT_EQ(walked, std::vector<unsigned>(std::begin(set), std::end(set)));
  EXPECT_EQ(vector.NextBit(199), QvBitVector::kNoBit);
  EXPECT_EQ(vector.NextBit(5000), QvBitVector::kNoBit);
  // Adding one to this argument in 32 bits would wrap to 0, and bit 0 is set, so a wrapped search
  // would be caught.
  EXPECT_EQ(vector.NextBit(0xFFFFFFFFu), QvBitVector::kNoBit);
  // The starting position need not be a set bit: 151 is clear, and the search goes on to 199.
  EXPECT_EQ(vector.NextBit(151), 199u);
  EXPECT_EQ(vector.CountBits(), 7u);
}

// A model-based walk: random resizes, bit writes, copies and ANDs against std::vector<bool>.
TEST(BitVector, AgreesWithVectorOfBool) {
  // The fixed seed makes every run take the same steps, so a failure can be repeated.
  std::mt19937 rng(17);
  QvBitVector vector;
  std::vector<bool> model(32);
  for (int step = 0; step < 4000; ++step) {
    switch (rng() % 5) {
      case 0: {
        const unsigned size = rng() % 300;
        ASSERT_TRUE(vector.SetSize(size));
        model.resize(size);
        break;
      }
      case 1:
      case 2:
        // The vector may have been resized to 0, where the modulo below would divide by zero.
        if (!model.empty()) {
          const unsigned bit = rng() % model.size();
          vector.SetBitOn(bit);
          model[bit] = true;
        }
        break;
      case 3: {
        std::vector<bool> otherBits(rng() % 300);
        for (std::size_t i = 0; i < otherBits.size(); ++i) otherBits[i] = rng() % 2;
        const QvBitVector other = FromBits(otherBits);
        vector &= other;
        // The model must grow before the AND, as the vector does. With 10 model bits and 100 other
        // bits the result has 100; in the opposite case, positions past the other operand become
        // false.
        if (otherBits.size() > model.size()) model.resize(otherBits.size());
        for (std::size_t i = 0; i < model.size(); ++i)
          model[i] = model[i] && i < otherBits.size() && otherBits[i];
        break;
      }
      default: {
        QvBitVector copy(vector);
        ASSERT_EQ(copy, vector);
        vector = copy;
        break;
      }
    }
    ASSERT_EQ(Bits(vector), model);
    ASSERT_EQ(vector.CountBits(), static_cast<unsigned>(std::count(model.begin(), model.end(), true)));
    ExpectTailClear(vector);
    // The new vector starts with 32 bits, so equality also proves that the text carries the exact
    // size, not just the set bits.
    QvBitVector reread;
    ASSERT_TRUE(reread.FromHexString(Hex(vector)));
    ASSERT_EQ(reread, vector);
  }
}

TEST(BitVectorHex, WrittenText) {
  struct Case {
    std::vector<bool> bits;
    const char* text;
  };
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 1}, "12H"},
      {{}, "J"},
      {{1}, "1I"},
      {{0, 1, 1}, "6G"},
      {{1, 1, 1, 1, 0, 0, 0, 1}, "F8J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Hex(FromBits(c.bits)), c.text);
    QvBitVector back;
    EXPECT_TRUE(back.FromHexString(c.text));
    EXPECT_EQ(Bits(back), c.bits);
  }
  QvBitVector full;
  for (unsigned bit = 0; bit < 32; ++bit) full.SetBitOn(bit);
  EXPECT_EQ(Hex(full), "FFFFFFFFJ");
}

TEST(BitVectorHex, ReadingForms) {
  const std::vector<bool> low5 = {1, 1, 1, 1, 1, 0, 0, 0};
  struct Case {
    const char* text;
    bool ok;
    std::vector<bool> bits;
  };
  // The closing letter also selects the digit order. G to J mean lowest digit first, so f1J puts f
  // in bits 0-3; K to N mean highest digit first, so 1FN puts F there. K, L, M and N drop one,
  // two, three and no bits: 3L has four bits, loses two and leaves {1, 1}.
  const Case cases[] = {
      {"1F", true, low5},          // no letter: one number, last digit is bits 0-3
      {"1FN", true, low5},
      {" 1 F", true, low5},        // blanks are skipped and take no bit positions
      {"f1J", true, low5},
      {"f1j", true, {1, 0, 0, 0, 1, 1, 1, 1}},  // lower-case j is no letter, just skipped
      {"1K", true, {1, 0, 0}},
      {"3L", true, {1, 1}},
      {"1M", true, {1}},
      {"J", true, {}},
      {"N", true, {}},
      {"G", false, {}},
      {"zzI", false, {0, 0, 0, 0, 0, 0, 0, 0}},  // letter drops more bits than digits give
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QvBitVector vector;
    // Bit 7 is set beforehand so that old contents would show in the result; even the two failing
    // texts must not leave it on.
    vector.SetBitOn(7);
    EXPECT_EQ(vector.FromHexString(std::string(c.text)), c.ok);
    EXPECT_EQ(Bits(vector), c.bits);
    ExpectTailClear(vector);
  }
  QvBitVector kept;
  kept.SetBitOn(3);
  EXPECT_TRUE(QvSystem::QvHexToBitVector("", kept));
  EXPECT_TRUE(kept.IsBitOn(3));
  EXPECT_FALSE(QvSystem::QvHexToBitVector(static_cast<const char*>(nullptr), kept));
}

// Without a letter the text is one hexadecimal number: compare with strtoull.
TEST(BitVectorHex, UnletteredTextIsAHexNumber) {
  std::mt19937_64 rng(4);
  for (int i = 0; i < 2000; ++i) {
    // Shifting by 0 to 63 gives numbers of very different lengths, so short texts are tested as
    // often as long ones.
    const std::uint64_t value = rng() >> (rng() % 64);
    char text[32];
    std::snprintf(text, sizeof text, (i % 2) ? "%016llX" : "%llx",
                  static_cast<unsigned long long>(value));
    QvBitVector vector;
    ASSERT_TRUE(QvSystem::QvHexToBitVector(text, vector));
    // The size follows the digits written, not the value: 1 printed with sixteen digits gives 64
    // bits, but printed as a single digit gives 4.
    ASSERT_EQ(vector.GetSize(), 4 * std::strlen(text));
    const std::uint64_t parsed = std::strtoull(text, nullptr, 16);
    for (unsigned bit = 0; bit < vector.GetSize(); ++bit)
      ASSERT_EQ(vector.IsBitOn(bit), ((parsed >> bit) & 1u) != 0) << text << " bit " << bit;
  }
  // The binary I/O handler's default feature mask: bits 1-6 and 11-15.
  QvBitVector mask;
  // Reading from the right, E gives bits 1-3, 7 gives bits 4-6, 8 gives bit 11 and F gives bits
  // 12-15. The four leading zeros only bring the size to 32.
  ASSERT_TRUE(mask.FromHexString("0000F87E"));
  std::vector<bool> expected(32);
  for (unsigned bit : {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15}) expected[bit] = true;
  EXPECT_EQ(Bits(mask), expected);
}

}  // namespace
