/*
 * Checks metric comparison against values worked out by hand, for dense, sparse and counted
 * fingerprints and for descriptor sets. The helpers build fingerprints from lists of set
 * positions, and the same pairs are put through many metrics. Further tests cover empty and
 * zero-width input, the three ways of comparing descriptor counts, and the exact error messages.
 * The last test compares the popcount kernels with a plain bit count and with one another.
 */
#include "fp/descriptors/metric_evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_test_util.h"
#include "fingerprint_test_util.h"
#include "fp/descriptors/popcount_kernels.h"

namespace {

using QvDescriptorTest::ExpectThrowMessage;
using QvFP::DescriptorComparisonMode;
using QvFP::Metric;

QvFP::FingerprintSpec Spec(std::uint64_t bits, QvFP::FingerprintValueType type =
                                                   QvFP::FingerprintValueType::Binary) {
  return QvDescriptorTest::FingerprintSpecOf(bits, type);
}

QvFP::QvFP Dense(std::uint64_t bits, const std::vector<std::uint64_t>& on) {
  QvFP::QvFP fingerprint(Spec(bits));
  for (const std::uint64_t bit : on) fingerprint.SetBit(bit);
  return fingerprint;
}

QvFP::QvFPSparse Sparse(std::uint64_t bits, std::vector<std::uint32_t> on) {
  return QvFP::QvFPSparse(Spec(bits), std::move(on));
}

// NaN is unequal to everything, itself included, so an expected NaN needs its own check.
void ExpectSame(double actual, double expected) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << actual;
  else
    EXPECT_DOUBLE_EQ(actual, expected);
}

// a = {0, 1, 2}, b = {1, 2, 3} over 8 bits, as dense and as sparse fingerprints.
TEST(MetricEvaluationTest, BinaryExampleAgreesInBothStorages) {
  // Two positions are shared, one is only in a and one only in b, so 2 of the 8 differ. Tanimoto
  // is 2 / (3 + 3 - 2), Dice as a distance is 2 / 6, and Russell-Rao is (8 - 2) / 8. Kulsinski is
  // (2 - 2 + 8) / (2 + 8), and Rogers-Tanimoto is 2 * 2 / (8 + 2). Tversky with weights 1 and 0
  // counts only a's extra bit: 2 / (2 + 1).
  const struct {
    Metric metric;
    double expected;
  } cases[] = {
      {Metric::Tanimoto(), 0.5},
      {Metric::Jaccard(), 0.5},
      {Metric::Dice(), 2.0 / 6},
      {Metric::Hamming(), 2.0 / 8},
      {Metric::Euclidean(), std::sqrt(2.0)},
      {Metric::Manhattan(), 2.0},
      {Metric::Chebyshev(), 1.0},
      {Metric::BrayCurtis(), 2.0 / 6},
      {Metric::Canberra(), 2.0},
      {Metric::RussellRao(), 6.0 / 8},
      {Metric::Matching(), 2.0 / 8},
      {Metric::Kulsinski(), 8.0 / 10},
      {Metric::RogersTanimoto(), 4.0 / 10},
      {Metric::SokalMichener(), 4.0 / 10},
      {Metric::SokalSneath(), 2.0 / 3},
      {Metric::Tversky(1.0, 0.0), 2.0 / 3},
      {Metric::Minkowski(3.0), std::cbrt(2.0)},
      {Metric::Minkowski(1.5, {1, 1, 1, 4, 1, 1, 1, 1}), std::pow(5.0, 1 / 1.5)},
      {Metric::StandardizedEuclidean({1, 4, 1, 0.25, 1, 1, 1, 1}), std::sqrt(1.0 + 4.0)},
      // Only positions 0 and 3 differ (+1, -1): form 2 - 2 * 0.5.
      {Metric::Mahalanobis([] {
         std::vector<double> m(64, 0.0);
         // The matrix is stored flat with eight entries per row, so step 9 walks the diagonal.
         for (int i = 0; i < 8; ++i) m[i * 9] = 1.0;
         // Entries 3 and 24 are row 0, column 3 and row 3, column 0; both are set to keep the
         // matrix symmetric.
         m[3] = m[24] = 0.5;
         return m;
       }()),
       1.0},
  };
  // As only positions 0 and 3 differ, just their weights matter: Minkowski sums 1 + 4 = 5, and the
  // variances 1 and 0.25 give 1 / 1 + 1 / 0.25 = 5.
  const QvFP::QvFP a = Dense(8, {0, 1, 2}), b = Dense(8, {1, 2, 3});
  const QvFP::QvFPSparse sa = Sparse(8, {0, 1, 2}), sb = Sparse(8, {1, 2, 3});
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.metric.Name()));
    ExpectSame(QvFP::Compare(a, b, c.metric), c.expected);
    ExpectSame(QvFP::Compare(sa, sb, c.metric), c.expected);
  }
}

TEST(MetricEvaluationTest, EmptyAndZeroWidthFingerprints) {
  const QvFP::QvFP zero = Dense(8, {});
  // Set metrics define an empty union as 0. Russell-Rao and Kulsinski give 8 / 8 = 1 for all-zero
  // input, but at width 0 they become 0 / 0, as do Rogers-Tanimoto and Sokal-Michener, hence NaN.
  // Hamming and Matching still return 0 there.
  const struct {
    Metric metric;
    double allZero;    // two all-zero 8-bit fingerprints
    double zeroWidth;  // two fingerprints of size_bits 0
  } cases[] = {
      {Metric::Tanimoto(), 0.0, 0.0},   {Metric::Jaccard(), 0.0, 0.0},
      {Metric::Dice(), 0.0, 0.0},       {Metric::SokalSneath(), 0.0, 0.0},
      {Metric::BrayCurtis(), 0.0, 0.0}, {Metric::Hamming(), 0.0, 0.0},
      {Metric::RussellRao(), 1.0, NAN}, {Metric::Matching(), 0.0, 0.0},
      {Metric::Kulsinski(), 1.0, NAN},  {Metric::RogersTanimoto(), 0.0, NAN},
      {Metric::SokalMichener(), 0.0, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.metric.Name()));
    ExpectSame(QvFP::Compare(zero, zero, c.metric), c.allZero);
    ExpectSame(QvFP::Compare(Dense(0, {}), Dense(0, {}), c.metric), c.zeroWidth);
  }
}

TEST(MetricEvaluationTest, CountedFingerprintsUsePresenceForSets) {
  const auto spec = Spec(16, QvFP::FingerprintValueType::Counted);
  // Position 5 holds 3 in a and 1 in b. Tanimoto sees only that both are present, while the others
  // use the counts: a difference of 2, and 2 / (3 + 1) for Canberra and Bray-Curtis.
  const QvFP::QvFPCount a(spec, {5}, {3}), b(spec, {5}, {1});
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Tanimoto()), 1.0);
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Manhattan()), 2.0);
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Euclidean()), 2.0);
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Canberra()), 0.5);
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::BrayCurtis()), 0.5);
  // Nothing overlaps with a, so the differences are 2, 3 and 4 at positions 0, 5 and 7. Canberra
  // adds 1 for each position held by one side only, giving 3.
  const QvFP::QvFPCount c(spec, {0, 7}, {2, 4});
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, c, Metric::Chebyshev()), 4.0);
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, c, Metric::Hamming()), 3.0 / 16);
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, c, Metric::Minkowski(3.0)), std::cbrt(8.0 + 27 + 64));
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, c, Metric::Canberra()), 3.0);
}

TEST(MetricEvaluationTest, KeyCountRowsUnderTheThreeModes) {
  const QvFP::DescriptorSpec spec{QvFP::DescriptorValueType::Integer, "test", "", "", ""};
  // Row a holds key 1 twice and key 2 once; row b holds keys 1 and 3 once each.
  const auto a = QvFP::DescriptorSet::FromIntegerCounts(spec, {1, 2}, {2, 1});
  const auto b = QvFP::DescriptorSet::FromIntegerCounts(spec, {1, 3}, {1, 1});
  // By default counts matter: the smaller counts sum to 1 and the larger to 2 + 1 + 1 = 4.
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Tanimoto()), 1.0 / 4);
  // Presence drops the counts, leaving one shared key out of three.
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Tanimoto(), DescriptorComparisonMode::Presence), 1.0 / 3);
  // ExactCount treats a key with its count as one item; key 1 occurs twice in a and once in b, so
  // nothing matches.
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Tanimoto(), DescriptorComparisonMode::ExactCount), 0.0);
  // ExactCount makes four positions: (1,0) (0,1) (1,0) (0,1); weights need one per position.
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Minkowski(3.0, {1, 1, 1, 1}),
                                 DescriptorComparisonMode::ExactCount),
                   std::cbrt(4.0));
  // The differences are |2 - 1| for key 1 and 1 each for keys 2 and 3.
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Manhattan()), 3.0);
  EXPECT_DOUBLE_EQ(QvFP::Compare(a, b, Metric::Matching()), 3.0 / 4);  // n is the union mass
  const QvFP::DescriptorSpec strings{QvFP::DescriptorValueType::String, "test", "", "", ""};
  const auto s = QvFP::DescriptorSet::FromStrings(strings, {"ab", "a", "\xff"});
  const auto t = QvFP::DescriptorSet::FromStrings(strings, {"a", "\xff", "b"});
  // Two of the four distinct strings are shared, although the rows list them in different orders
  // and one is a byte outside ASCII.
  EXPECT_DOUBLE_EQ(QvFP::Compare(s, t, Metric::Jaccard()), 2.0 / 4);
  const QvFP::DescriptorSpec floats{QvFP::DescriptorValueType::Float, "test", "", "", ""};
  EXPECT_DOUBLE_EQ(QvFP::Compare(QvFP::DescriptorSet::FromFloats(floats, {0.0, 1.5}),
                                 QvFP::DescriptorSet::FromFloats(floats, {-0.0}), Metric::Dice()),
                   1.0 / 3);  // 0.0 meets -0.0
}

TEST(MetricEvaluationTest, Errors) {
  const QvFP::DescriptorSpec spec{QvFP::DescriptorValueType::Integer, "test", "", "", ""};
  // Only the source name differs, and that alone must be enough to refuse the comparison.
  QvFP::DescriptorSpec other = spec;
  other.source_name = "other";
  const auto row = QvFP::DescriptorSet::FromIntegers(spec, {1});
  // Two-position fingerprints suit both the Haversine cases and the 2 by 2 matrices.
  const QvFP::QvFP two0 = Dense(2, {}), two1 = Dense(2, {1}), two2 = Dense(2, {0});
  const struct {
    std::function<double()> call;
    const char* message;
  } cases[] = {
      {[&] { return QvFP::Compare(Dense(8, {}), Dense(16, {}), Metric::Jaccard()); },
       "Fingerprint specifications must match for comparison."},
      {[&] { return QvFP::Compare(Sparse(8, {}), Sparse(9, {}), Metric::Jaccard()); },
       "Sparse fingerprint specifications must match for comparison."},
      {[&] { return QvFP::Compare(row, QvFP::DescriptorSet::FromIntegers(other, {1}), Metric::Jaccard()); },
       "Descriptor specifications must match for comparison."},
      {[&] { return QvFP::Compare(row, row, Metric::StandardizedEuclidean({1})); },
       "Metric is not valid for descriptor comparison."},
      {[&] { return QvFP::Compare(row, row, Metric::Haversine()); },
       "Metric is not valid for descriptor comparison."},
      {[&] { return QvFP::Compare(Dense(8, {1}), Dense(8, {2}), Metric::Minkowski(3.0, {1, 1})); },
       "Minkowski weights length must match fingerprint dimensionality."},
      {[&] { return QvFP::Compare(Dense(8, {1}), Dense(8, {2}), Metric::StandardizedEuclidean({1})); },
       "Standardized Euclidean variances length must match fingerprint dimensionality."},
      {[&] { return QvFP::Compare(Dense(2, {1}), Dense(2, {}), Metric::Mahalanobis({1, 0, 0, 1, 0})); },
       "Mahalanobis inverse covariance must be a square matrix matching fingerprint dimensionality."},
      {[&] { return QvFP::Compare(two1, two0, Metric::Mahalanobis({1, 0, 0, -1})); },
       "Mahalanobis inverse covariance must be positive semidefinite."},
      {[&] { return QvFP::Compare(Dense(3, {}), Dense(3, {}), Metric::Haversine()); },
       "Haversine distance requires two-dimensional fingerprints."},
  };
  for (const auto& c : cases) ExpectThrowMessage<std::invalid_argument>(c.call, c.message);
  // The same matrix is refused above, where the difference (0, 1) gives a form of -1. Here the
  // difference is zero and so is the form, so no error is raised: the check concerns the computed
  // form, not the matrix alone.
  EXPECT_EQ(QvFP::Compare(two1, two1, Metric::Mahalanobis({1, 0, 0, -1})), 0.0);
  EXPECT_DOUBLE_EQ(QvFP::Compare(two2, two0, Metric::Haversine()), 1.0);  // one radian of latitude
  // Two points half a turn apart on the equator of a unit sphere are pi apart.
  EXPECT_DOUBLE_EQ(QvFP::haversine_distance(0, 0, 0, M_PI), M_PI);
}

// Every popcount kernel the processor runs gives the same counts, for widths that leave
// vector tails and row counts that leave partial groups of rows.
TEST(MetricEvaluationTest, PopcountKernelsAgree) {
  // The fixed seed gives the same words on each run, so a failure can be repeated.
  std::mt19937_64 random(3);
  std::size_t available = 0;
  const QvFP::PopcountKernels* const* kernels = QvFP::available_popcount_kernels(&available);
  ASSERT_GE(available, 1u);
  // The portable kernel comes last in the list; the code below relies on that when it takes the
  // last entry as its reference.
  EXPECT_STREQ(kernels[available - 1]->name, "portable");
  for (const std::size_t words : {1u, 7u, 8u, 32u, 33u}) {
    const std::size_t rows = 11;
    std::vector<std::uint64_t> query(words), batch(words * rows);
    for (auto& w : query) w = random();
    // Combining two random words leaves about a quarter of the bits set, so the rows are sparser
    // than the query.
    for (auto& w : batch) w = random() & random();
    for (const auto operation : {QvFP::PopcountOperation::And, QvFP::PopcountOperation::Xor}) {
      // The expected counts come from the standard popcount word by word, independent of the
      // kernels under test. Row r starts at word r * words of the batch.
      std::vector<std::uint64_t> expected(rows);
      for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t w = 0; w < words; ++w)
          expected[r] += std::popcount(operation == QvFP::PopcountOperation::And
                                           ? query[w] & batch[r * words + w]
                                           : query[w] ^ batch[r * words + w]);
      for (std::size_t k = 0; k < available; ++k) {
        SCOPED_TRACE(std::string(kernels[k]->name) + " " + std::to_string(words));
        std::vector<std::uint64_t> counts(rows);
        kernels[k]->rows(operation, query.data(), batch.data(), words, rows, counts.data());
        EXPECT_EQ(counts, expected);
        // The pair form is given the second row, which starts one row width into the batch, so it
        // must match expected[1].
        EXPECT_EQ(kernels[k]->pair(operation, query.data(), batch.data() + words, words), expected[1]);
        EXPECT_EQ(kernels[k]->plain(batch.data(), batch.size()),
                  kernels[available - 1]->plain(batch.data(), batch.size()));
        // Tanimoto takes no operation and needs the shared bit counts, which expected holds only
        // in the And pass.
        if (operation == QvFP::PopcountOperation::Xor) continue;
        // Tanimoto, with row 2 and the query's copy emptied: 0 for two empty fingerprints.
        std::vector<std::uint64_t> rowsCopy = batch, emptyQuery(words, 0);
        std::fill_n(rowsCopy.begin() + 2 * words, words, 0);
        // Row counts are taken after row 2 is cleared, so its entry is 0 and agrees with the
        // copied data.
        std::vector<std::uint32_t> rowBits(rows);
        for (std::size_t r = 0; r < rows; ++r)
          rowBits[r] = kernels[available - 1]->plain(rowsCopy.data() + r * words, words);
        const std::uint64_t queryBits = kernels[available - 1]->plain(query.data(), words);
        std::vector<double> similarity(rows), fromEmpty(rows);
        kernels[k]->tanimoto(query.data(), queryBits, rowsCopy.data(), rowBits.data(), words, rows,
                             similarity.data());
        kernels[k]->tanimoto(emptyQuery.data(), 0, rowsCopy.data(), rowBits.data(), words, rows,
                             fromEmpty.data());
        for (std::size_t r = 0; r < rows; ++r) {
          // The expected counts were made from the batch before row 2 was cleared, so that row's
          // shared count is replaced by 0.
          const std::uint64_t both = r == 2 ? 0 : expected[r];
          // The union is both bit counts less the shared bits. Plain equality asks each kernel for
          // the same rounded quotient, not merely a close one.
          EXPECT_EQ(similarity[r], double(both) / double(queryBits + rowBits[r] - both));
          // For row 2 both sides are empty and the quotient would be 0 / 0; the kernels must
          // return 0 instead of NaN.
          EXPECT_EQ(fromEmpty[r], 0.0);
        }
      }
    }
  }
}

}  // namespace
