/*
 * Checks the batch comparison kernels CDist, PDist and Compare against plain pair comparisons,
 * which serve as the reference. Random dense rows with fixed seeds are converted to counted and
 * sparse form, so the three storages are tested on the same bits. The tests vary thread count and
 * chunk size, which must not change a value, then cover output order, empty input, caller-owned
 * buffers, refused arguments and batches of keys with counts. The last test lowers the address
 * space in a child process and checks that a failed thread start reaches the caller as an
 * exception.
 */
#include "fp/descriptors/fingerprint_kernels.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "descriptor_test_util.h"
#include "fingerprint_test_util.h"

namespace {

using QvDescriptorTest::ExpectThrowMessage;
using QvFP::BatchKernelOptions;
using QvFP::Metric;

QvFP::FingerprintSpec Spec(std::uint64_t bits, QvFP::FingerprintValueType type =
                                                   QvFP::FingerprintValueType::Binary) {
  return QvDescriptorTest::FingerprintSpecOf(bits, type);
}

// The fixed seed gives the same rows on each run. A bit is set only if it is set in three random
// words, a chance of 1 in 8, so a row of 2048 bits has about 256 set.
std::vector<QvFP::QvFP> RandomDense(std::size_t count, std::uint64_t bits, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<QvFP::QvFP> fingerprints;
  for (std::size_t i = 0; i < count; ++i) {
    QvFP::QvFP fingerprint(Spec(bits));
    for (std::size_t w = 0; w < fingerprint.WordCount(); ++w)
      fingerprint.SetWord(w, random() & random() & random());
    fingerprints.push_back(std::move(fingerprint));
  }
  return fingerprints;
}

// Counts run from 1 to 5 by bit position, for example bit 7 gets 1 + 7 % 5 = 3, so the counted
// rows are not just the binary rows again. Bits are visited upwards, so the indices come out
// increasing and without repeats.
std::vector<QvFP::QvFPCount> ToCounts(const std::vector<QvFP::QvFP>& dense) {
  std::vector<QvFP::QvFPCount> counts;
  for (const QvFP::QvFP& fingerprint : dense) {
    std::vector<std::uint32_t> indices, values;
    for (std::uint32_t bit = 0; bit < fingerprint.SizeBits(); ++bit)
      if (fingerprint.TestBit(bit)) {
        indices.push_back(bit);
        values.push_back(1 + bit % 5);
      }
    counts.emplace_back(Spec(fingerprint.SizeBits(), QvFP::FingerprintValueType::Counted),
                        std::move(indices), std::move(values));
  }
  return counts;
}

std::vector<QvFP::QvFPSparse> ToSparse(const std::vector<QvFP::QvFP>& dense) {
  std::vector<QvFP::QvFPSparse> sparse;
  for (const QvFP::QvFP& fingerprint : dense) {
    std::vector<std::uint32_t> indices;
    for (std::uint32_t bit = 0; bit < fingerprint.SizeBits(); ++bit)
      if (fingerprint.TestBit(bit)) indices.push_back(bit);
    sparse.emplace_back(Spec(fingerprint.SizeBits()), std::move(indices));
  }
  return sparse;
}

// Values must be identical, not just close. NaN needs its own branch, because EXPECT_EQ would fail
// for two NaNs.
void ExpectSameValues(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) {
    if (std::isnan(expected[k]))
      EXPECT_TRUE(std::isnan(actual[k])) << k;
    else
      EXPECT_EQ(actual[k], expected[k]) << k;
  }
}

// The batch kernels give, at every position, exactly the pair evaluation of its two rows, for
// every storage, in the row-major and condensed orders, whatever the chunking.
template <class Fingerprint, class Batch>
void CheckKernelsAgainstPairs(const std::vector<Fingerprint>& rows, const Metric& metric) {
  // Seven rows against all rows makes the cross matrix rectangular, so swapped dimensions would
  // show. The caller must pass at least 7 rows.
  const std::vector<Fingerprint> first(rows.begin(), rows.begin() + 7);
  const Batch a = Batch::FromFingerprints(first);
  const Batch b = Batch::FromFingerprints(rows);
  std::vector<double> cross, pairwise, compare;
  // The row of the first batch is the outer loop, which gives row-major order: with 40 rows,
  // cross[41] is row 1 of the first batch against row 1 of the second.
  for (const Fingerprint& x : first)
    for (const Fingerprint& y : rows) cross.push_back(QvFP::Compare(x, y, metric));
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = i + 1; j < rows.size(); ++j) pairwise.push_back(QvFP::Compare(rows[i], rows[j], metric));
  for (const Fingerprint& y : rows) compare.push_back(QvFP::Compare(rows[3], y, metric));
  // The options are thread count and chunk size. With 40 columns, chunks of 256 and 3 end inside a
  // row of the cross matrix, while 1000000 is more than its 280 values or the 780 pairs.
  for (const BatchKernelOptions options : {BatchKernelOptions{1, 256}, BatchKernelOptions{8, 3},
                                           BatchKernelOptions{0, 1000000}}) {
    ExpectSameValues(QvFP::CDist(a, b, metric, options), cross);
    ExpectSameValues(QvFP::PDist(b, metric, options), pairwise);
    ExpectSameValues(QvFP::Compare(rows[3], b, metric, options), compare);
  }
}

TEST(FingerprintKernelsTest, EveryPositionIsItsPairEvaluation) {
  // 130 bits is not a multiple of 32 or 64, so the last word of a row is only partly used.
  const std::vector<QvFP::QvFP> dense = RandomDense(40, 130, 1);
  const Metric metrics[] = {Metric::Tanimoto(), Metric::Dice(), Metric::Euclidean(),
                            Metric::BrayCurtis(), Metric::Tversky(0.2, 0.2),
                            Metric::Minkowski(3.0)};
  for (const Metric& metric : metrics) {
    SCOPED_TRACE(static_cast<int>(metric.Name()));
    CheckKernelsAgainstPairs<QvFP::QvFP, QvFP::QvFPBatch>(dense, metric);
    CheckKernelsAgainstPairs<QvFP::QvFPCount, QvFP::QvFPCountBatch>(ToCounts(dense), metric);
    CheckKernelsAgainstPairs<QvFP::QvFPSparse, QvFP::QvFPSparseBatch>(ToSparse(dense), metric);
  }
}

TEST(FingerprintKernelsTest, ThreadCountsGiveIdenticalValues) {
  const std::vector<QvFP::QvFP> rows = RandomDense(10000, 2048, 2);
  const QvFP::QvFPBatch batch = QvFP::QvFPBatch::FromFingerprints(rows);
  const std::vector<double> one = QvFP::Compare(rows[17], batch, Metric::Tanimoto(), {1, 256});
  EXPECT_EQ(QvFP::Compare(rows[17], batch, Metric::Tanimoto(), {8, 256}), one);
  // A million threads asked for are clamped, not started.
  EXPECT_EQ(QvFP::Compare(rows[17], batch, Metric::Tanimoto(), {1000000, 1}), one);
  EXPECT_EQ(one[17], 1.0);
  // Chunks of whole rows are walked in blocks of second rows: the same values as row by row.
  const QvFP::QvFPBatch some = QvFP::QvFPBatch::FromFingerprints({rows.begin(), rows.begin() + 300});
  for (const Metric& metric : {Metric::Tanimoto(), Metric::Hamming()}) {
    // Rows of the result are 10000 wide: a chunk of 1000 covers a tenth of one, and 25000 covers
    // two whole rows and half of a third, so both ways of walking must agree.
    const std::vector<double> cross = QvFP::CDist(some, batch, metric, {2, 1000});
    EXPECT_EQ(QvFP::CDist(some, batch, metric, {3, 25000}), cross);
    const std::vector<double> pairwise = QvFP::PDist(some, metric, {1, 1});
    // 300 rows have 300 * 299 / 2 = 44850 pairs. The first row owns 299 of them, so the chunk
    // sizes cover exactly that row, then 1000 pairs that end inside a row, then the whole output.
    for (const std::size_t chunk : {299u, 1000u, 44850u})
      EXPECT_EQ(QvFP::PDist(some, metric, {4, chunk}), pairwise);
  }
}

TEST(FingerprintKernelsTest, OutputShapesAndOrders) {
  const std::vector<QvFP::QvFP> rows = RandomDense(4, 64, 3);
  const QvFP::QvFPBatch four = QvFP::QvFPBatch::FromFingerprints(rows);
  const QvFP::QvFPBatch two = QvFP::QvFPBatch::FromFingerprints({rows[0], rows[1]});
  const QvFP::QvFPBatch three = QvFP::QvFPBatch::FromFingerprints({rows[1], rows[2], rows[3]});
  const Metric metric = Metric::Jaccard();
  // Element 4 of a 2 x 3 cross matrix is row 1 of a against row 1 of b.
  EXPECT_EQ(QvFP::CDist(two, three, metric)[4], QvFP::Compare(rows[1], rows[2], metric));
  const std::vector<double> pairwise = QvFP::PDist(four, metric);
  const std::pair<int, int> order[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  ASSERT_EQ(pairwise.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_EQ(pairwise[k], QvFP::Compare(rows[order[k].first], rows[order[k].second], metric));
  const QvFP::QvFPBatch empty(Spec(64)), other(Spec(128));
  EXPECT_TRUE(QvFP::PDist(QvFP::QvFPBatch::FromFingerprints({rows[0]}), metric).empty());
  EXPECT_TRUE(QvFP::PDist(empty, metric).empty());
  EXPECT_TRUE(QvFP::CDist(empty, other, metric).empty());  // no specification check
  EXPECT_NO_THROW(QvFP::CDistInto(empty, four, metric, nullptr, 0));
  EXPECT_TRUE(QvFP::Compare(QvFP::QvFP(Spec(128)), empty, metric).empty());
  // The address form writes exactly the buffer it is given.
  std::vector<double> buffer(6, -1.0);
  // The call gets elements 1 to 4 as its output; elements 0 and 5 keep -1.0 as guards, which
  // reveals a write just before or after the range.
  QvFP::CompareIntoAddress(rows[0], four, metric,
                           reinterpret_cast<std::uintptr_t>(buffer.data() + 1), 4);
  EXPECT_EQ(buffer[0], -1.0);
  EXPECT_EQ(buffer[5], -1.0);
  EXPECT_EQ(std::vector<double>(buffer.begin() + 1, buffer.end() - 1), QvFP::Compare(rows[0], four, metric));
  // An asymmetric metric may compare rows of a first in CDist.
  const Metric tversky = Metric::Tversky(0.2, 0.8);
  EXPECT_EQ(QvFP::CDist(two, three, tversky)[0], QvFP::Compare(rows[0], rows[1], tversky));
}

TEST(FingerprintKernelsTest, Refusals) {
  const std::vector<QvFP::QvFP> rows = RandomDense(3, 64, 4);
  const QvFP::QvFPBatch batch = QvFP::QvFPBatch::FromFingerprints(rows);
  const QvFP::QvFPBatch other = QvFP::QvFPBatch::FromFingerprints(RandomDense(2, 128, 5));
  const auto counts = QvFP::QvFPCountBatch::FromFingerprints(ToCounts(rows));
  const auto otherCounts = QvFP::QvFPCountBatch::FromFingerprints(ToCounts(RandomDense(1, 65, 6)));
  const auto sparse = QvFP::QvFPSparseBatch::FromFingerprints(ToSparse(rows));
  // Prefilled so that the last line can prove that refused calls wrote nothing. Three rows against
  // three need 9 cells, so the first case, passing 8, is one short.
  std::vector<double> out(9, -1.0);
  const Metric metric = Metric::Tanimoto();
  // Among the cases, 2^33 times 2^31 is 2^64, which no longer fits a 64-bit size, so the product
  // must be refused rather than wrap to 0. The Haversine case fails during the computation, on
  // rows of 3 bits, and the exception must arrive in the calling thread with its type and message
  // unchanged.
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { QvFP::CDistInto(batch, batch, metric, out.data(), 8); },
       "Output length does not match requested comparison shape."},
      {[&] { QvFP::CDistInto(batch, batch, metric, nullptr, 9); },
       "Output pointer cannot be null for non-empty comparison output."},
      {[&] { QvFP::CDist(batch, other, metric); }, "Batch fingerprint specifications must match."},
      {[&] { QvFP::CDist(counts, otherCounts, metric); },
       "Count batch fingerprint specifications must match."},
      {[&] { QvFP::Compare(other.Size() ? RandomDense(1, 128, 7)[0] : rows[0], batch, metric); },
       "Fingerprint specification must match batch specification."},
      {[&] { QvFP::Compare(ToCounts(RandomDense(1, 65, 8))[0], counts, metric); },
       "Count fingerprint specification must match batch specification."},
      {[&] { QvFP::Compare(ToSparse(RandomDense(1, 65, 8))[0], sparse, metric); },
       "Sparse fingerprint specification must match batch specification."},
      {[&] { QvFP::PDist(QvFP::QvFPBatch(Spec(64)), Metric::Tversky(0.2, 0.8)); },
       "Asymmetric metrics are not valid for pairwise distances."},
      {[&] { QvFP::cross_output_size(std::size_t{1} << 33, std::size_t{1} << 31); },
       "CDist output size is too large."},
      {[&] { QvFP::PDist(QvFP::QvFPBatch::FromFingerprints(RandomDense(3, 3, 9)), Metric::Haversine()); },
       "Haversine distance requires two-dimensional fingerprints."},  // from a worker
  };
  for (const auto& c : cases) ExpectThrowMessage<std::invalid_argument>(c.call, c.message);
  EXPECT_EQ(out, std::vector<double>(9, -1.0));  // refused before anything was written
}

TEST(FingerprintKernelsTest, KeyCountBatches) {
  const QvFP::DescriptorSpec spec{QvFP::DescriptorValueType::Integer, "test", "", "", ""};
  // The rows cover partial overlap, with key 1 counted 2 and 1 times in the first two, an empty
  // row, and a negative key. Keys in each row must be strictly increasing for the factory to
  // accept them.
  const std::vector<QvFP::DescriptorSet> rows = {
      QvFP::DescriptorSet::FromIntegerCounts(spec, {1, 2}, {2, 1}),
      QvFP::DescriptorSet::FromIntegerCounts(spec, {1, 3}, {1, 1}),
      QvFP::DescriptorSet::FromIntegerCounts(spec, {}, {}),
      QvFP::DescriptorSet::FromIntegerCounts(spec, {-5, 2, 3}, {1, 4, 1}),
  };
  const QvFP::DescriptorBatch batch = QvFP::DescriptorBatch::FromDescriptorSets(rows);
  for (const auto mode : {QvFP::DescriptorComparisonMode::CountOverlap,
                          QvFP::DescriptorComparisonMode::ExactCount,
                          QvFP::DescriptorComparisonMode::Presence}) {
    std::vector<double> cross, pairwise;
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t j = 0; j < rows.size(); ++j) {
        cross.push_back(QvFP::Compare(rows[i], rows[j], Metric::Tanimoto(), mode));
        if (j > i) pairwise.push_back(QvFP::Compare(rows[i], rows[j], Metric::Tanimoto(), mode));
      }
    ExpectSameValues(QvFP::CDist(batch, batch, Metric::Tanimoto(), mode, {3, 2}), cross);
    ExpectSameValues(QvFP::PDist(batch, Metric::Tanimoto(), mode, {3, 1}), pairwise);
    ExpectSameValues(QvFP::Compare(rows[0], batch, Metric::Tanimoto(), mode),
                     std::vector<double>(cross.begin(), cross.begin() + 4));
  }
  ExpectThrowMessage<std::invalid_argument>(
      [&] { QvFP::PDist(batch, Metric::StandardizedEuclidean({1})); },
      "Metric is not valid for descriptor comparison.");
  // Only the parameters differ, while key type and source agree, so the whole spec has to match,
  // not just the kind of key.
  QvFP::DescriptorSpec other = spec;
  other.parameters = "x";
  ExpectThrowMessage<std::invalid_argument>(
      [&] { QvFP::Compare(QvFP::DescriptorSet::FromIntegers(other, {1}), batch, Metric::Jaccard()); },
      "Descriptor specification must match batch specification.");
}

// Exits with 3 when PDist reports the failed thread start as a system error.
void PDistUnderTightAddressSpace(const QvFP::QvFPBatch& batch) {
  // The first number in statm is the total size of the process in pages. If it cannot be read,
  // pages is 0 and the limit below is the 40 MB alone.
  unsigned long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // 40 MB above the current size holds at most five stacks of 8 MB, far fewer than the 64 threads
  // asked for.
  const rlim_t limit = pages * 4096 + (rlim_t{40} << 20);  // room for a few 8 MB stacks
  const rlimit cap{limit, limit};
  // This lowers the limit, hard value included, for the whole process, so the function belongs in
  // a child process that ends afterwards.
  setrlimit(RLIMIT_AS, &cap);
  try {
    QvFP::PDist(batch, Metric::Tanimoto(), {64, 1});
  } catch (const std::system_error&) {
    std::_Exit(3);
  }
  // Code 0 means no thread start failed, and the test, which expects 3, then fails.
  std::_Exit(0);
}

// A worker that cannot be started leaves no joinable thread behind: the caller gets the
// system error instead of the process ending in std::terminate. Run in a child whose address
// space is too small for more thread stacks. The work (half a million pairs of 2,048 bits,
// milliseconds on any machine) pays for far more helpers than the room holds stacks: a
// small batch starts only the few helpers it pays for, and on a fast machine all of them fit.
TEST(FingerprintKernelsDeathTest, ThreadStartFailureReachesTheCaller) {
  // 1024 rows give 1024 * 1023 / 2 = 523776 pairs. The batch is built before the child measures
  // its size, so its memory counts towards the base and not the 40 MB of room.
  const std::vector<QvFP::QvFP> rows = RandomDense(1024, 2048, 10);
  const QvFP::QvFPBatch batch = QvFP::QvFPBatch::FromFingerprints(rows);
  EXPECT_EXIT(PDistUnderTightAddressSpace(batch), ::testing::ExitedWithCode(3), "");
}

}  // namespace
