/*
 * Checks the dense binary fingerprint, which holds a spec, a vector of 64-bit words and a cached
 * count of the bits that are on. Construction and edits by word or by bit must keep two rules: no
 * bit at or above size_bits is set, and the cached count equals the number of set bits in the
 * words. Equality depends on the first rule, since words are compared whole. Refused arguments are
 * checked by exception type and message.
 */
#include "fp/core/dense_fingerprint.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <stdexcept>
#include <vector>

#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

using QvFPTest::Throws;
constexpr std::uint64_t kAll = ~std::uint64_t{0};
const char kBitRange[] = "Fingerprint bit index is out of range.";
const char kWordRange[] = "Fingerprint word index is out of range.";

FingerprintSpec Binary(std::uint64_t bits) {
  FingerprintSpec spec;
  spec.size_bits = bits;
  return spec;
}

TEST(DenseFingerprintTest, WordCountRoundsUpWithoutOverflow) {
  // The largest size guards against rounding up with bits + 63, which would wrap to 62 and give 0
  // words instead of 2 to the power 58.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0}, {1, 1}, {63, 1}, {64, 1}, {65, 2}, {2048, 32}, {kAll, std::uint64_t{1} << 58}};
  for (const auto& [bits, words] : cases) EXPECT_EQ(DenseWordCount(bits), words) << bits;
}

TEST(DenseFingerprintTest, ZeroWidthHasNoWordsAndNoBits) {
  QvFP fp(Binary(0));
  EXPECT_EQ(fp.WordCount(), 0u);
  // Zero width gives a null pointer and address 0, and even index 0 is out of range.
  EXPECT_EQ(fp.WordData(), nullptr);
  EXPECT_EQ(fp.WordDataAddress(), 0u);
  EXPECT_TRUE(Throws<std::out_of_range>([&] { fp.TestBit(0); }, kBitRange));
  EXPECT_TRUE(Throws<std::out_of_range>([&] { fp.SetBit(0); }, kBitRange));
  EXPECT_TRUE(Throws<std::out_of_range>([&] { fp.Word(0); }, kWordRange));
  EXPECT_EQ(QvFP(), fp);
}

TEST(DenseFingerprintTest, WordConstructorMasksUnusedBitsBeforeCounting) {
  // 65 bits use all of the first word and one bit of the second, so the second word is cut to 1
  // and the count is 65, not 128.
  const QvFP fp(Binary(65), {kAll, kAll});
  EXPECT_EQ(fp.Word(0), kAll);
  EXPECT_EQ(fp.Word(1), 1u);
  EXPECT_EQ(fp.CountOnBits(), 65u);
  EXPECT_EQ(fp.WordDataAddress(), reinterpret_cast<std::uintptr_t>(fp.Words().data()));
  // A size that fills its last word exactly must lose nothing to the mask.
  EXPECT_EQ(QvFP(Binary(64), {kAll}).CountOnBits(), 64u);
}

TEST(DenseFingerprintTest, ConstructorChecksValueTypeThenLength) {
  FingerprintSpec counted = Binary(65);
  counted.value_type = FingerprintValueType::Counted;
  const char kBinaryOnly[] = "QvFP currently supports binary fingerprints only.";
  const char kLength[] = "Fingerprint word count does not match size_bits.";
  EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP fp(counted); }, kBinaryOnly));
  // One word is also the wrong length for 65 bits, so this message shows that the value type is
  // checked first.
  EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP fp(counted, {1}); }, kBinaryOnly));
  EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP fp(Binary(65), {1}); }, kLength));
  EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP fp(Binary(65), {1, 2, 3}); }, kLength));
  EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP fp(Binary(0), {0}); }, kLength));
}

TEST(DenseFingerprintTest, SetWordMasksTheFinalWordAndAdjustsTheCount) {
  QvFP fp(Binary(65));
  // The count must follow the masked value: the stored word is 1, so the count rises by 1 and not
  // by 64.
  fp.SetWord(1, kAll);
  EXPECT_EQ(fp.Word(1), 1u);
  EXPECT_EQ(fp.CountOnBits(), 1u);
  fp.SetWord(0, 0b111);
  EXPECT_EQ(fp.CountOnBits(), 4u);
  fp.SetWord(0, 0b111);  // same value: no change
  EXPECT_EQ(fp.CountOnBits(), 4u);
  fp.SetWord(0, 0b11111000);  // three bits replaced by five
  EXPECT_EQ(fp.CountOnBits(), 6u);
  EXPECT_TRUE(Throws<std::out_of_range>([&] { fp.SetWord(2, 1); }, kWordRange));
  EXPECT_EQ(fp.Word(0), 0b11111000u);  // refused changes leave the words alone
  EXPECT_EQ(fp.CountOnBits(), 6u);

  QvFP full(Binary(64));
  full.SetWord(0, kAll);
  EXPECT_EQ(full.Word(0), kAll);
  EXPECT_EQ(full.CountOnBits(), 64u);
}

TEST(DenseFingerprintTest, BitChangesCountOnlyRealFlips) {
  QvFP fp(Binary(130));
  fp.SetBit(129);
  fp.SetBit(129);
  fp.SetBit(0);
  EXPECT_EQ(fp.CountOnBits(), 2u);
  EXPECT_TRUE(fp.TestBit(129));
  // Bit 129 is bit 1 of word 2, hence the value 2.
  EXPECT_EQ(fp.Word(2), 2u);
  // Bit 5 was never set and bit 0 is cleared twice, so the three calls lower the count by just
  // one.
  fp.ClearBit(5);
  fp.ClearBit(0);
  fp.ClearBit(0);
  EXPECT_EQ(fp.CountOnBits(), 1u);
  EXPECT_TRUE(Throws<std::out_of_range>([&] { fp.SetBit(130); }, kBitRange));
  EXPECT_TRUE(Throws<std::out_of_range>([&] { fp.ClearBit(130); }, kBitRange));
  EXPECT_TRUE(Throws<std::out_of_range>([&] { fp.TestBit(130); }, kBitRange));
  EXPECT_EQ(fp.CountOnBits(), 1u);
}

// Random edits against a plain bool model: the cached count, the words and every bit agree
// after each step, whatever mix of bit and word writes came before.
TEST(DenseFingerprintTest, RandomEditsKeepTheCountExact) {
  std::mt19937_64 random(19);
  for (const std::uint64_t bits : {1u, 63u, 64u, 65u, 200u}) {
    SCOPED_TRACE(bits);
    QvFP fp(Binary(bits));
    std::vector<bool> model(bits);
    for (int step = 0; step < 2000; ++step) {
      const std::uint64_t index = random() % bits;
      switch (random() % 3) {
        case 0: fp.SetBit(index), model[index] = true; break;
        case 1: fp.ClearBit(index), model[index] = false; break;
        default: {
          const std::size_t word = index / 64;
          // Combining two random words leaves about a quarter of the bits on. Bits above the size
          // may be among them, which exercises the masking in SetWord.
          const std::uint64_t value = random() & random();
          fp.SetWord(word, value);
          // The model takes only the bits below the size. With 65 bits and word 1, the loop runs
          // for b = 64 alone.
          for (std::uint64_t b = word * 64; b < std::min<std::uint64_t>(bits, word * 64 + 64); ++b)
            model[b] = (value >> (b % 64)) & 1;
        }
      }
      std::uint64_t expected = 0, counted = 0;
      for (bool on : model) expected += on;
      for (std::uint64_t w : fp.Words()) counted += std::popcount(w);
      ASSERT_EQ(fp.CountOnBits(), expected);
      ASSERT_EQ(counted, expected);  // nothing set above the size
    }
    for (std::uint64_t b = 0; b < bits; ++b) ASSERT_EQ(fp.TestBit(b), model[b]) << b;
    // The words are already masked after each edit, so this call must change nothing, and a
    // fingerprint rebuilt from the same words must count the same.
    fp.MaskUnusedBits();
    EXPECT_EQ(QvFP(fp.Spec(), fp.Words()).CountOnBits(), fp.CountOnBits());
  }
}

TEST(DenseFingerprintTest, EqualityComparesSpecAndWords) {
  FingerprintSpec other = Binary(65);
  other.parameters = "radius=3";
  EXPECT_EQ(QvFP(Binary(65), {5, 1}), QvFP(Binary(65), {5, 1}));
  EXPECT_NE(QvFP(Binary(65), {5, 1}), QvFP(other, {5, 1}));
  EXPECT_NE(QvFP(Binary(65), {5, 1}), QvFP(Binary(65), {5, 0}));
  // The set bits are the same, but the sizes differ and so the specs do.
  EXPECT_NE(QvFP(Binary(64), {5}), QvFP(Binary(65), {5, 0}));
  // Masking makes words that differ only above the size equal.
  EXPECT_EQ(QvFP(Binary(65), {5, 3}), QvFP(Binary(65), {5, 1}));
}

TEST(DenseFingerprintTest, CopiesAreIndependentAndMovesTakeTheWords) {
  QvFP original(Binary(128), {1, 2});
  QvFP copy = original;
  copy.SetBit(100);
  EXPECT_FALSE(original.TestBit(100));
  EXPECT_EQ(original.CountOnBits(), 2u);
  // The address is taken before the move, to show that the word storage is handed over and not
  // copied.
  const std::uint64_t* words = original.WordData();
  QvFP moved = std::move(original);
  EXPECT_EQ(moved.WordData(), words);
  EXPECT_EQ(moved.CountOnBits(), 2u);
}

}  // namespace
}  // namespace QvFP
