/*
 * Pins down how the sparse fingerprint classes validate their input, expose their arrays and
 * compare. Most refusals are provoked with input that breaks several rules at once, so the
 * exception type and text reveal which check ran first. The Spec, Counted and Binary helpers
 * supply the metadata, and Throws compares both the exact type and the message. The remaining
 * tests read back accepted fingerprints, including empty ones and ones whose totals exceed 32
 * bits.
 */
#include "fp/core/sparse_fingerprint.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

using QvFPTest::Throws;

// Sets just the size and value type; the other fields keep their defaults, so specs built with
// equal arguments compare equal in the equality test.
FingerprintSpec Spec(std::uint64_t bits, FingerprintValueType type) {
  FingerprintSpec spec;
  spec.size_bits = bits;
  spec.value_type = type;
  return spec;
}
FingerprintSpec Counted(std::uint64_t bits) { return Spec(bits, FingerprintValueType::Counted); }
FingerprintSpec Binary(std::uint64_t bits) { return Spec(bits, FingerprintValueType::Binary); }

// Each refusal names the first fault of the earliest bad entry.
TEST(SparseFingerprintTest, CountedConstructorChecksInOrder) {
  const char kLength[] = "Count fingerprint indices and counts must have the same length.";
  const char kRange[] = "Count fingerprint index is out of range.";
  const char kPositive[] = "Count fingerprint sparse counts must be positive.";
  const char kOrder[] = "Count fingerprint indices must be strictly increasing.";
  // One constructor call and its outcome; outOfRange chooses between std::out_of_range and
  // std::invalid_argument and is not read when message is null.
  struct Case {
    std::uint64_t bits;
    std::vector<std::uint32_t> indices, counts;
    const char* message;  // null: accepted
    bool outOfRange;
  };
  const Case cases[] = {
      {8, {3, 3}, {1, 1}, kOrder, false},
      {8, {9, 2}, {1, 1}, kRange, true},  // entry 0 is out of range before order matters
      {8, {1, 2}, {0, 5}, kPositive, false},
      {8, {1}, {1, 2}, kLength, false},
      {8, {9}, {1, 2}, kLength, false},       // length before any entry
      {8, {2, 9}, {0, 1}, kPositive, false},  // entry 0's zero count comes first
      {8, {5, 1}, {1, 0}, kPositive, false},  // entry 1: count checked before order
      {8, {8}, {1}, kRange, true},            // index equal to the size
      {8, {7}, {1}, nullptr, false},
      {8, {0, 3, 7}, {4, 1, 2}, nullptr, false},
      {0, {}, {}, nullptr, false},
      {0, {0}, {1}, kRange, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.indices) + " / " + testing::PrintToString(c.counts));
    // The construction sits in a lambda so that the exception is raised inside Throws or
    // EXPECT_NO_THROW, not while the arguments are being prepared.
    const auto build = [&] { QvFPCount fp(Counted(c.bits), c.indices, c.counts); };
    if (c.message == nullptr)
      EXPECT_NO_THROW(build());
    else if (c.outOfRange)
      EXPECT_TRUE(Throws<std::out_of_range>(build, c.message));
    else
      EXPECT_TRUE(Throws<std::invalid_argument>(build, c.message));
  }
}

// The spec-only 64-bit form names QvFPCount; the form with arrays names its own class.
TEST(SparseFingerprintTest, ValueTypeIsCheckedFirstWithEachTypesMessage) {
  const char kCount[] = "QvFPCount requires counted fingerprint metadata.";
  const char kCount64[] = "QvFPCount64 requires counted fingerprint metadata.";
  const char kSparse[] = "QvFPSparse requires binary fingerprint metadata.";
  using IA = std::invalid_argument;
  EXPECT_TRUE(Throws<IA>([] { QvFPCount fp(Binary(8)); }, kCount));
  // The arrays also break the length, range and positive-count rules, so getting the metadata
  // message shows that the value type is tested before any of them.
  EXPECT_TRUE(Throws<IA>([] { QvFPCount fp(Binary(8), {9}, {0, 0}); }, kCount));
  EXPECT_TRUE(Throws<IA>([] { QvFPCount64 fp(Binary(8)); }, kCount));
  EXPECT_TRUE(Throws<IA>([] { QvFPCount64 fp(Binary(8), {9}, {0, 0}); }, kCount64));
  EXPECT_TRUE(Throws<IA>([] { QvFPSparse fp(Counted(8)); }, kSparse));
  // Index 9 is out of range for 8 bits and also repeated, yet the metadata message must win.
  EXPECT_TRUE(Throws<IA>([] { QvFPSparse fp(Counted(8), {9, 9}); }, kSparse));
}

TEST(SparseFingerprintTest, Count64HoldsRawIdentifiers) {
  const std::uint64_t big = std::uint64_t{1} << 40;
  // The size is 2^64 - 1, so 2^64 - 2 is the largest index that fits; an index cut to 32 bits
  // would turn 2^40 into 0.
  const QvFPCount64 fp(Counted(~std::uint64_t{0}), {3, big, ~std::uint64_t{0} - 1}, {1, 2, 3});
  EXPECT_EQ(fp.Index(1), big);
  EXPECT_EQ(fp.TotalCount(), 6u);
  // An index equal to the size is already out of range, as in the 32-bit class.
  EXPECT_TRUE(Throws<std::out_of_range>([] { QvFPCount64 fp(Counted(big), {big}, {1}); },
                                        "Count fingerprint index is out of range."));
  EXPECT_TRUE(Throws<std::invalid_argument>(
      [&] {
        QvFPCount64 fp(Counted(~std::uint64_t{0}), {big, big}, {1, 1});
      },
      "Count fingerprint indices must be strictly increasing."));
}

TEST(SparseFingerprintTest, SparseConstructorChecksRangeThenOrderPerEntry) {
  const char kRange[] = "Sparse fingerprint index is out of range.";
  const char kOrder[] = "Sparse fingerprint indices must be strictly increasing.";
  // Entry 0 fails on range before entry 1 can fail on order.
  EXPECT_TRUE(Throws<std::out_of_range>([] { QvFPSparse fp(Binary(8), {9, 2}); }, kRange));
  EXPECT_TRUE(Throws<std::out_of_range>([] { QvFPSparse fp(Binary(8), {2, 8}); }, kRange));
  EXPECT_TRUE(Throws<std::invalid_argument>([] { QvFPSparse fp(Binary(8), {2, 2}); }, kOrder));
  // Entry 1 breaks the order before entry 2, which is out of range, is reached; a separate range
  // pass over the whole array would report the other message.
  EXPECT_TRUE(Throws<std::invalid_argument>([] { QvFPSparse fp(Binary(8), {3, 1, 9}); }, kOrder));
  // Size zero is valid as long as there are no indices.
  EXPECT_NO_THROW(QvFPSparse(Binary(0), {}));
}

TEST(SparseFingerprintTest, ReadAccess) {
  const QvFPSparse sparse(Binary(8), {0, 5, 7});
  EXPECT_EQ(sparse.CountOnBits(), 3u);
  EXPECT_EQ(sparse.Index(2), 7u);
  // Both accessors must give the same storage, so neither may return a copy.
  EXPECT_EQ(sparse.IndexData(), sparse.Indices().data());
  // Three entries make rows 0 to 2 valid; row 3 is the first one refused.
  EXPECT_TRUE(Throws<std::out_of_range>([&] { sparse.Index(3); },
                                        "Sparse fingerprint row is out of range."));

  const QvFPCount count(Counted(8), {1, 6}, {3, 9});
  EXPECT_EQ(count.NonzeroCount(), 2u);
  EXPECT_EQ(count.Index(1), 6u);
  EXPECT_EQ(count.Count(1), 9u);
  EXPECT_EQ(count.CountDataAddress(), reinterpret_cast<std::uintptr_t>(count.Counts().data()));
  const char kRow[] = "Count fingerprint row is out of range.";
  EXPECT_TRUE(Throws<std::out_of_range>([&] { count.Index(2); }, kRow));
  EXPECT_TRUE(Throws<std::out_of_range>([&] { count.Count(2); }, kRow));

  const QvFPCount empty(Counted(0), {}, {});
  // The standard lets data() of an empty vector be null or not, so the null pointer and the zero
  // address are pinned here explicitly.
  EXPECT_EQ(empty.IndexData(), nullptr);
  EXPECT_EQ(empty.CountData(), nullptr);
  EXPECT_EQ(empty.IndexDataAddress(), 0u);
  EXPECT_EQ(empty.TotalCount(), 0u);
}

TEST(SparseFingerprintTest, TotalCountDoesNotWrapAt32Bits) {
  // Each count is the largest 32-bit value; their sum, 2 * 4294967295 = 8589934590, needs a 64-bit
  // accumulator.
  const QvFPCount fp(Counted(8), {1, 2}, {4294967295u, 4294967295u});
  EXPECT_EQ(fp.TotalCount(), 8589934590u);
}

TEST(SparseFingerprintTest, Equality) {
  EXPECT_NE(QvFPCount(), QvFPCount(Counted(0)));  // the default spec is Binary
  EXPECT_EQ(QvFPCount(Counted(8), {1}, {2}), QvFPCount(Counted(8), {1}, {2}));
  EXPECT_NE(QvFPCount(Counted(8), {1}, {2}), QvFPCount(Counted(8), {1}, {3}));
  EXPECT_NE(QvFPCount(Counted(8), {1}, {2}), QvFPCount(Counted(8), {2}, {2}));
  // The arrays agree and the sizes 8 and 9 differ, so the spec takes part in equality.
  EXPECT_NE(QvFPCount64(Counted(8), {1}, {2}), QvFPCount64(Counted(9), {1}, {2}));
  EXPECT_EQ(QvFPSparse(Binary(8), {1, 4}), QvFPSparse(Binary(8), {1, 4}));
  EXPECT_NE(QvFPSparse(Binary(8), {1, 4}), QvFPSparse(Binary(8), {1}));
}

}  // namespace
}  // namespace QvFP
