/*
 * Checks three containers that gather fingerprints of one spec into flat arrays: dense rows of
 * equal width with a bit count for each row, and counted or sparse rows stored as entries plus row
 * offsets. Rows enter through Append or FromFingerprints, and both ways must store the same
 * arrays. An append that fails must leave the batch as it was, which is tested with refused rows
 * and with allocations that fail on demand. For the latter, the file replaces the global operator
 * new and arms a countdown around the call under test.
 */
#include "fp/core/fingerprint_batch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/fp/core/throws.h"

// Allocation failure on demand: the n-th allocation after arming throws, so a test can fail
// each allocation an append makes in turn. Disarmed, this is plain malloc.
namespace {
// Zero means disarmed, and 1 means that the next allocation fails. Being thread-local, the
// countdown ignores allocations made by other threads.
thread_local int allocationsUntilFailure = 0;
}  // namespace

// This replaces the global operator for the whole test program, so the vectors and strings of the
// test code go through it too and the countdown must be armed only around the call under test.
void* operator new(std::size_t size) {
  // With a countdown of 2, the first allocation lowers it to 1 and succeeds, and the second lowers
  // it to 0 and throws. It then stays at 0, so one arming causes one failure.
  if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) throw std::bad_alloc();
  // malloc may return null for a size of 0, while operator new must return a valid pointer, so at
  // least one byte is requested.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// GCC sees new and delete inlined into one caller and cannot tell that both are ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
// Memory from the operator new above comes from malloc, so the sized form has to release it with
// free as well.
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace QvFP {
namespace {

using QvFPTest::Throws;
using IA = std::invalid_argument;
using OOR = std::out_of_range;

// The parameters text lets a test build specs that differ although their size and value type
// agree.
FingerprintSpec Spec(std::uint64_t bits, FingerprintValueType type, const char* parameters = "") {
  FingerprintSpec spec;
  spec.size_bits = bits;
  spec.value_type = type;
  spec.source_type = "Morgan";
  spec.parameters = parameters;
  return spec;
}
FingerprintSpec Binary(std::uint64_t bits, const char* parameters = "") {
  return Spec(bits, FingerprintValueType::Binary, parameters);
}
FingerprintSpec Counted(std::uint64_t bits, const char* parameters = "") {
  return Spec(bits, FingerprintValueType::Counted, parameters);
}

TEST(FingerprintBatchTest, DenseRowsAreContiguousWithTheirCounts) {
  // 130 bits take three words, with two bits in use in the last one.
  const std::vector<QvFP> rows = {QvFP(Binary(130), {1, 3, 2}), QvFP(Binary(130), {0, 0, 0}),
                                  QvFP(Binary(130), {~0ull, 7, 3})};
  QvFPBatch batch = QvFPBatch::FromFingerprints(rows);
  ASSERT_EQ(batch.Size(), 3u);
  EXPECT_EQ(batch.WordsPerFingerprint(), 3u);
  EXPECT_EQ(batch.WordCount(), 9u);
  EXPECT_EQ(batch.Spec(), rows[0].Spec());
  EXPECT_EQ(batch.PopCounts(),
            (std::vector<std::uint32_t>{4, 0, 69}));  // 64 + 3 + 3 masked to 2 bits
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Row r starts at word r * 3 of one shared array, with no gaps between the rows.
    EXPECT_EQ(batch.RowWords(r), batch.WordData() + r * 3);
    EXPECT_EQ(std::vector<std::uint64_t>(batch.RowWords(r), batch.RowWords(r) + 3),
              rows[r].Words());
    EXPECT_EQ(batch.PopCount(r), rows[r].CountOnBits());
  }
  EXPECT_EQ(batch.PopCountDataAddress(),
            reinterpret_cast<std::uintptr_t>(batch.PopCounts().data()));
  EXPECT_TRUE(Throws<OOR>([&] { batch.RowWords(3); }, "Batch row index is out of range."));
  EXPECT_TRUE(Throws<OOR>([&] { batch.PopCount(3); }, "Batch row index is out of range."));

  // A batch with a spec but no rows has no storage yet, so its pointers are null and its address
  // is 0.
  QvFPBatch empty(Binary(64));
  EXPECT_EQ(empty.WordData(), nullptr);
  EXPECT_EQ(empty.PopCountData(), nullptr);
  EXPECT_EQ(empty.WordDataAddress(), 0u);
}

// The checks run in order, and a refused row leaves every array exactly as it was.
TEST(FingerprintBatchTest, DenseAppendRefusalsLeaveTheBatchUnchanged) {
  QvFPBatch batch(Binary(65, "radius=2"));
  batch.Append(QvFP(Binary(65, "radius=2"), {9, 1}));
  // Copies of both arrays are kept, so that a refusal which had already stored the words but not
  // the count, or the other way round, would show.
  const std::vector<std::uint64_t> words = batch.Words();
  const std::vector<std::uint32_t> counts = batch.PopCounts();
  struct Case {
    QvFP fingerprint;
    const char* message;
  };
  // The last case is also zero-width, yet the spec message is expected, so the specs are compared
  // before the width is.
  const Case cases[] = {
      {QvFP(Binary(65, "radius=3"), {1, 1}), "Fingerprint spec does not match batch spec."},
      {QvFP(Binary(64, "radius=2"), {1}), "Fingerprint spec does not match batch spec."},
      {QvFP(), "Fingerprint spec does not match batch spec."},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Throws<IA>([&] { batch.Append(c.fingerprint); }, c.message));
    EXPECT_EQ(batch.Size(), 1u);
    EXPECT_EQ(batch.Words(), words);
    EXPECT_EQ(batch.PopCounts(), counts);
  }

  // A moved-from fingerprint keeps its (empty-text) spec but has no words left.
  FingerprintSpec plain;
  plain.size_bits = 65;
  QvFPBatch plainBatch(plain);
  QvFP moved(plain);
  const QvFP taken = std::move(moved);
  EXPECT_TRUE(Throws<IA>([&] { plainBatch.Append(moved); },  // NOLINT(bugprone-use-after-move)
                         "Fingerprint word count does not match batch row width."));
  EXPECT_EQ(plainBatch.WordCount(), 0u);
  // The fingerprint that took over the words is accepted by the same batch, so the refusal before
  // it did no damage.
  plainBatch.Append(taken);
  EXPECT_EQ(plainBatch.WordCount(), 2u);

  // A zero-width batch has a spec that zero-width fingerprints match, yet takes no row.
  QvFPBatch zero(Binary(0));
  EXPECT_TRUE(Throws<IA>([&] { zero.Append(QvFP(Binary(0))); },
                         "Cannot append zero-width fingerprints to a batch."));
  EXPECT_EQ(zero.Size(), 0u);
  EXPECT_TRUE(Throws<IA>([] { QvFPBatch::FromFingerprints({QvFP()}); },
                         "Cannot append zero-width fingerprints to a batch."));
}

TEST(FingerprintBatchTest, ConstructorsCheckTheValueType) {
  // The value type is checked when the batch is constructed, before a row is offered.
  EXPECT_TRUE(Throws<IA>([] { QvFPBatch batch(Counted(8)); },
                         "QvFPBatch supports binary fingerprints only."));
  EXPECT_TRUE(Throws<IA>([] { QvFPCountBatch batch(Binary(8)); },
                         "QvFPCountBatch supports counted fingerprints only."));
  EXPECT_TRUE(Throws<IA>([] { QvFPSparseBatch batch(Counted(8)); },
                         "QvFPSparseBatch supports binary fingerprints only."));
  // The first fingerprint's spec builds the batch, so a default QvFPCount (Binary) fails.
  EXPECT_TRUE(Throws<IA>([] { QvFPCountBatch::FromFingerprints({QvFPCount()}); },
                         "QvFPCountBatch supports counted fingerprints only."));
}

TEST(FingerprintBatchTest, EmptyInputGivesTheDefaultBatch) {
  EXPECT_EQ(QvFPCountBatch::FromFingerprints({}), QvFPCountBatch());
  // The default count batch holds a Binary spec, which the constructor taking a spec would refuse.
  // It exists only as the result for empty input.
  EXPECT_EQ(QvFPCountBatch().Spec().value_type, FingerprintValueType::Binary);
  // There is one offset more than there are rows, so an empty batch still holds the single offset
  // 0.
  EXPECT_EQ(QvFPCountBatch().RowOffsets(), std::vector<std::uint64_t>{0});
  EXPECT_EQ(QvFPSparseBatch::FromFingerprints({}), QvFPSparseBatch());
  const QvFPBatch dense = QvFPBatch::FromFingerprints({});
  EXPECT_EQ(dense.Size(), 0u);
  EXPECT_EQ(dense.Spec(), FingerprintSpec());
  EXPECT_EQ(dense.WordsPerFingerprint(), 0u);
}

TEST(FingerprintBatchTest, CountRowsAreCompressed) {
  const FingerprintSpec spec = Counted(16);
  const QvFPCountBatch batch = QvFPCountBatch::FromFingerprints(
      {QvFPCount(spec, {1, 9}, {2, 1}), QvFPCount(spec), QvFPCount(spec, {0, 4, 15}, {1, 7, 3})});
  // Row r covers the entries from offset r up to, but not including, offset r + 1. Row 2 therefore
  // owns entries 2 to 4, and the empty row 1 starts and ends at 2.
  EXPECT_EQ(batch.RowOffsets(), (std::vector<std::uint64_t>{0, 2, 2, 5}));
  EXPECT_EQ(batch.Size(), 3u);
  EXPECT_EQ(batch.EntryCount(), 5u);
  EXPECT_EQ(batch.Indices(), (std::vector<std::uint32_t>{1, 9, 0, 4, 15}));
  EXPECT_EQ(batch.Counts(), (std::vector<std::uint32_t>{2, 1, 1, 7, 3}));
  // An empty row gives null instead of a pointer to where the next row starts.
  EXPECT_EQ(batch.RowIndices(1), nullptr);
  EXPECT_EQ(batch.RowCounts(1), nullptr);
  EXPECT_EQ(batch.RowIndices(2), batch.IndexData() + 2);
  EXPECT_EQ(batch.RowCounts(2), batch.CountData() + 2);
  EXPECT_EQ(batch.RowEntryCount(2), 3u);
  // The index 3 is valid here although there are three rows, because the last offset marks the end
  // of the last row and equals the entry count.
  EXPECT_EQ(batch.RowOffset(3), 5u);
  EXPECT_TRUE(
      Throws<OOR>([&] { batch.RowOffset(4); }, "Count batch row offset index is out of range."));
  const char kRow[] = "Count batch row index is out of range.";
  EXPECT_TRUE(Throws<OOR>([&] { batch.RowEntryCount(3); }, kRow));
  EXPECT_TRUE(Throws<OOR>([&] { batch.RowIndices(3); }, kRow));
  EXPECT_TRUE(Throws<OOR>([&] { batch.RowCounts(3); }, kRow));
}

TEST(FingerprintBatchTest, SparseRowsAreCompressed) {
  QvFPSparseBatch batch(Binary(8));
  batch.Append(QvFPSparse(Binary(8)));
  batch.Append(QvFPSparse(Binary(8), {2, 3, 7}));
  // The empty first row repeats the offset 0.
  EXPECT_EQ(batch.RowOffsets(), (std::vector<std::uint64_t>{0, 0, 3}));
  EXPECT_EQ(batch.RowIndices(0), nullptr);
  EXPECT_EQ(*batch.RowIndices(1), 2u);
  EXPECT_EQ(batch.RowOffsetDataAddress(), reinterpret_cast<std::uintptr_t>(batch.RowOffsetData()));
  EXPECT_TRUE(
      Throws<OOR>([&] { batch.RowOffset(3); }, "Sparse batch row offset index is out of range."));
  EXPECT_TRUE(Throws<OOR>([&] { batch.RowIndices(2); }, "Sparse batch row index is out of range."));
}

// Counted and sparse appends share their checks; each refusal keeps every array intact.
TEST(FingerprintBatchTest, CompressedAppendRefusalsLeaveTheBatchUnchanged) {
  QvFPCountBatch counts(Counted(8, "a=1"));
  counts.Append(QvFPCount(Counted(8, "a=1"), {1}, {1}));
  const QvFPCountBatch countsBefore = counts;
  EXPECT_TRUE(Throws<IA>([&] { counts.Append(QvFPCount(Counted(8, "a=2"), {1}, {1})); },
                         "Count fingerprint spec does not match batch spec."));
  EXPECT_EQ(counts, countsBefore);

  QvFPSparseBatch sparse(Binary(8, "a=1"));
  sparse.Append(QvFPSparse(Binary(8, "a=1"), {1}));
  const QvFPSparseBatch sparseBefore = sparse;
  // Parameters are compared as plain text, so a trailing semicolon alone makes the specs differ.
  EXPECT_TRUE(Throws<IA>([&] { sparse.Append(QvFPSparse(Binary(8, "a=1;"), {1})); },
                         "Sparse fingerprint spec does not match batch spec."));
  EXPECT_EQ(sparse, sparseBefore);

  QvFPCountBatch zeroCounts(Counted(0));
  // Both specs agree here, so the append gets past the spec check and is refused for its zero
  // width.
  EXPECT_TRUE(Throws<IA>([&] { zeroCounts.Append(QvFPCount(Counted(0))); },
                         "Cannot append zero-width count fingerprints to a batch."));
  QvFPSparseBatch zeroSparse(Binary(0));
  EXPECT_TRUE(Throws<IA>([&] { zeroSparse.Append(QvFPSparse(Binary(0))); },
                         "Cannot append zero-width sparse fingerprints to a batch."));
  EXPECT_EQ(zeroSparse.Size(), 0u);

  // A mismatch anywhere in the input ends the whole build.
  EXPECT_TRUE(Throws<IA>(
      [] {
        // The first row sets the spec at 8 bits, and the second, with 9, is refused. The exception
        // means that no partly filled batch is returned.
        QvFPSparseBatch::FromFingerprints(
            {QvFPSparse(Binary(8), {1}), QvFPSparse(Binary(9), {1}), QvFPSparse(Binary(8))});
      },
      "Sparse fingerprint spec does not match batch spec."));
}

// Many single appends agree with one build from the whole vector (the growth path and the
// reserved path must store the same thing).
TEST(FingerprintBatchTest, AppendOneByOneMatchesFromFingerprints) {
  const FingerprintSpec counted = Counted(1000), binary = Binary(1000);
  std::vector<QvFPCount> countRows;
  std::vector<QvFPSparse> sparseRows;
  std::vector<QvFP> denseRows;
  QvFPCountBatch countBatch(counted);
  QvFPSparseBatch sparseBatch(binary);
  QvFPBatch denseBatch(binary);
  // Row r starts at r % 7 and steps by 1 + r % 50, so row lengths vary widely: row 0 sets all 1000
  // bits, while row 49 sets 0, 50 and so on up to 950, which is 20 bits.
  for (std::uint32_t r = 0; r < 300; ++r) {
    std::vector<std::uint32_t> indices, ones;
    for (std::uint32_t i = r % 7; i < 1000; i += 1 + r % 50)
      indices.push_back(i), ones.push_back(1 + r);
    countRows.emplace_back(counted, indices, ones);
    sparseRows.emplace_back(binary, indices);
    // The same positions go into all three kinds of fingerprint, so their row counts can be
    // compared with each other at the end.
    QvFP dense(binary);
    for (std::uint32_t i : indices) dense.SetBit(i);
    denseRows.push_back(dense);
    countBatch.Append(countRows.back());
    sparseBatch.Append(sparseRows.back());
    denseBatch.Append(dense);
  }
  EXPECT_EQ(countBatch, QvFPCountBatch::FromFingerprints(countRows));
  EXPECT_EQ(sparseBatch, QvFPSparseBatch::FromFingerprints(sparseRows));
  const QvFPBatch denseBuilt = QvFPBatch::FromFingerprints(denseRows);
  EXPECT_EQ(denseBatch.Words(), denseBuilt.Words());
  EXPECT_EQ(denseBatch.PopCounts(), denseBuilt.PopCounts());
  for (std::size_t r = 0; r < sparseRows.size(); ++r) {
    ASSERT_EQ(sparseBatch.RowEntryCount(r), sparseRows[r].CountOnBits());
    ASSERT_EQ(denseBatch.PopCount(r), sparseRows[r].CountOnBits());
  }
}

// A moved-from batch has no row offsets at all; reading it must not touch missing storage,
// and appending to it again gives a well-formed batch.
TEST(FingerprintBatchTest, MovedFromBatchesStaySafe) {
  QvFPCountBatch source(Counted(8));
  source.Append(QvFPCount(Counted(8), {3}, {2}));
  const QvFPCountBatch taken = std::move(source);
  EXPECT_EQ(taken.Size(), 1u);
  // Taking the number of offsets minus one would wrap around here, because the offsets are gone
  // altogether. Size has to treat that case as zero rows.
  EXPECT_EQ(source.Size(), 0u);  // NOLINT(bugprone-use-after-move): the state is specified
  EXPECT_TRUE(source.RowOffsets().empty());
  EXPECT_EQ(source.RowOffsetData(), nullptr);
  EXPECT_TRUE(
      Throws<OOR>([&] { source.RowOffset(0); }, "Count batch row offset index is out of range."));
  // Assigning a new batch brings back the leading offset 0, which the next append builds on.
  source = QvFPCountBatch(Counted(8));
  source.Append(QvFPCount(Counted(8), {1}, {1}));
  EXPECT_EQ(source.RowOffsets(), (std::vector<std::uint64_t>{0, 1}));

  QvFPSparseBatch sparse(Binary(8));
  QvFPSparseBatch sparseTaken = std::move(sparse);
  // The row borrows the spec of the moved-from batch, so the two match whatever texts the move
  // left behind. The append must first restore the leading 0 and then add the end of the empty
  // row, giving two zeros.
  sparse.Append(QvFPSparse(sparse.Spec(), {}));  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(sparse.RowOffsets(), (std::vector<std::uint64_t>{0, 0}));
  EXPECT_EQ(sparse.Size(), 1u);
}

TEST(FingerprintBatchTest, EqualityOfCompressedBatches) {
  const auto build = [](std::vector<std::vector<std::uint32_t>> rows) {
    QvFPSparseBatch batch(Binary(8));
    for (auto& row : rows) batch.Append(QvFPSparse(Binary(8), row));
    return batch;
  };
  EXPECT_EQ(build({{1, 2}, {3}}), build({{1, 2}, {3}}));
  EXPECT_NE(build({{1, 2}, {3}}), build({{1}, {2, 3}}));  // same entries, other row split
  QvFPCountBatch a(Counted(8)), b(Counted(8));
  a.Append(QvFPCount(Counted(8), {1}, {1}));
  b.Append(QvFPCount(Counted(8), {1}, {2}));
  // The two batches have equal offsets and indices and differ only in the stored count.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace QvFP

namespace QvFP {
namespace {

// True when the failAt-th allocation of the call threw bad_alloc.
template <class Call>
bool FailsAllocation(int failAt, Call call) {
  // The countdown starts right before the call, so what the caller allocated earlier is not
  // counted.
  allocationsUntilFailure = failAt;
  bool failed = false;
  try {
    call();
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  // If the call made fewer than failAt allocations, the countdown is still above zero and would
  // break an unrelated allocation later on.
  allocationsUntilFailure = 0;
  return failed;
}

// A batch built from a vector has no spare room, so the next append must grow every array;
// failing any one of those allocations must leave the batch exactly as it was.
template <class Batch, class Fingerprint>
void CheckAppendSurvivesAllocationFailure(const std::vector<Fingerprint>& rows,
                                          const Fingerprint& extra, int allocations) {
  std::vector<Fingerprint> all = rows;
  all.push_back(extra);
  // The result of a successful append is built in one go from all rows, before any failure is
  // provoked.
  const Batch expected = Batch::FromFingerprints(all);
  for (int failAt = 1; failAt <= allocations; ++failAt) {
    SCOPED_TRACE(failAt);
    // Each round needs a new batch, because an append that had succeeded could leave spare room
    // and the next one would then allocate less.
    Batch batch = Batch::FromFingerprints(rows);
    const Batch before = batch;
    ASSERT_TRUE(FailsAllocation(failAt, [&] { batch.Append(extra); }));
    EXPECT_EQ(batch, before);
    // Repeating the append after the failure must give the full result, so arrays that had already
    // grown must not disturb the second try.
    batch.Append(extra);
    EXPECT_EQ(batch, expected);
  }
  Batch batch = Batch::FromFingerprints(rows);
  // With the failure set one past the expected number, the append must succeed. Together with the
  // loop, this pins the number of allocations exactly, so an array added to the batch later cannot
  // go untested.
  EXPECT_FALSE(FailsAllocation(allocations + 1, [&] { batch.Append(extra); }));
}

TEST(FingerprintBatchTest, AppendIsAllOrNothingWhenMemoryRunsOut) {
  const FingerprintSpec counted = Counted(64), binary = Binary(64);
  // The last argument is the number of arrays that must grow: offsets, indices and counts for a
  // counted batch, but only offsets and indices for a sparse one.
  CheckAppendSurvivesAllocationFailure<QvFPCountBatch>(
      {QvFPCount(counted, {1, 2}, {3, 4}), QvFPCount(counted, {5}, {6})},
      QvFPCount(counted, {7, 9}, {1, 1}), 3);
  CheckAppendSurvivesAllocationFailure<QvFPSparseBatch>(
      {QvFPSparse(binary, {1, 2}), QvFPSparse(binary, {5})}, QvFPSparse(binary, {7, 9}), 2);

  // The dense batch has no equality; compare its arrays.
  const std::vector<QvFP> rows = {QvFP(binary, {3}), QvFP(binary, {12})};
  const QvFP extra(binary, {7});
  // Two allocations are failed in turn, since a dense batch grows its words and its counts.
  for (int failAt = 1; failAt <= 2; ++failAt) {
    SCOPED_TRACE(failAt);
    QvFPBatch batch = QvFPBatch::FromFingerprints(rows);
    ASSERT_TRUE(FailsAllocation(failAt, [&] { batch.Append(extra); }));
    EXPECT_EQ(batch.Words(), (std::vector<std::uint64_t>{3, 12}));
    // The values 3 and 12 have two bits set each, and the appended 7 has three.
    EXPECT_EQ(batch.PopCounts(), (std::vector<std::uint32_t>{2, 2}));
    batch.Append(extra);
    EXPECT_EQ(batch.Words(), (std::vector<std::uint64_t>{3, 12, 7}));
    EXPECT_EQ(batch.PopCounts(), (std::vector<std::uint32_t>{2, 2, 3}));
  }
}

}  // namespace
}  // namespace QvFP
