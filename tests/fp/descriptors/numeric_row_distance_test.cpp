/*
 * Checks the evaluators that compute one distance between two numeric rows, and the index
 * arithmetic that maps a position in a condensed result to its pair. Expected values are small
 * sums worked out by hand, for complete rows, for rows with absent cells under both missing-value
 * policies, and for NaN, zero and empty rows. The distance tests go through one helper that picks
 * an evaluator and runs it, so they also cover that choice.
 */
#include "fp/descriptors/numeric_row_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using QvFP::DescriptorMissingPolicy;
using QvFP::Metric;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The column count is taken from a, so b and any non-empty mask must be as long as a. In a mask, 1
// means present and 0 absent.
struct Rows {
  std::vector<double> a, b;
  std::vector<std::uint8_t> maskA, maskB;  // empty: no mask
};

// Chooses the evaluator from the policy, from whether either row has a mask, and from whether the
// metric needs the general Minkowski power, then calls it with the total column weight. One mask
// is enough to select a masked evaluator; the other row's pointer then stays null.
double Distance(const Rows& rows, const Metric& metric, DescriptorMissingPolicy policy) {
  const bool masks = !rows.maskA.empty() || !rows.maskB.empty();
  const auto evaluator =
      QvFP::select_row_distance(policy, masks, QvFP::uses_general_minkowski(metric));
  return evaluator(rows.a.data(), rows.maskA.empty() ? nullptr : rows.maskA.data(), rows.b.data(),
                   rows.maskB.empty() ? nullptr : rows.maskB.data(), rows.a.size(), metric,
                   QvFP::total_column_weight(metric, rows.a.size()));
}

// NaN never compares equal, so an expected NaN is tested separately. Other values may differ by a
// few units in the last place.
void ExpectSame(double actual, double expected) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << actual;
  else
    EXPECT_DOUBLE_EQ(actual, expected);
}

TEST(NumericRowDistanceTest, CompleteRows) {
  // The absolute differences are 1, 0, 2, 1. They give squares summing to 6, a Manhattan sum of 4,
  // a maximum of 2, 3 of 4 columns unequal, and cubes summing to 10. The absolute column sums 3,
  // 0, 4, 1 make the Bray-Curtis denominator 8.
  const Rows rows{{1, 0, 3, 0}, {2, 0, 1, -1}, {}, {}};
  const struct {
    Metric metric;
    double expected;
  } cases[] = {
      {Metric::Euclidean(), std::sqrt(6.0)},
      {Metric::Manhattan(), 4.0},
      {Metric::Chebyshev(), 2.0},
      {Metric::Hamming(), 0.75},
      {Metric::Canberra(), 1.0 / 3 + 2.0 / 4 + 1.0},  // the 0, 0 column adds nothing
      {Metric::BrayCurtis(), 4.0 / 8},
      {Metric::Minkowski(1.0), 4.0},
      {Metric::Minkowski(2.0), std::sqrt(6.0)},
      {Metric::Minkowski(3.0), std::cbrt(10.0)},
      {Metric::Minkowski(2.0, {1, 1, 0.5, 2}), std::sqrt(1 + 2 + 2.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.metric.Name()));
    ExpectSame(Distance(rows, c.metric, DescriptorMissingPolicy::Propagate), c.expected);
  }
}

// In the calls without masks, {} as the policy is the enumerator with value 0; no cell is absent
// there, so the results depend on the values alone.
TEST(NumericRowDistanceTest, DegenerateValues) {
  const Metric metrics[] = {Metric::Euclidean(), Metric::Manhattan(), Metric::Chebyshev(),
                            Metric::Hamming(),   Metric::Canberra(),  Metric::BrayCurtis(),
                            Metric::Minkowski(3.0)};
  for (const Metric& metric : metrics)
    for (const auto policy : {DescriptorMissingPolicy::Propagate, DescriptorMissingPolicy::Ignore}) {
      ExpectSame(Distance({{}, {}, {}, {}}, metric, policy), NAN);  // zero columns
      ExpectSame(Distance({{}, {}, {}, {}}, metric, policy), NAN);
    }
  // Chebyshev keeps NaN wherever it appears; Hamming counts NaN against NaN as unequal.
  ExpectSame(Distance({{NAN, 5}, {0, 0}, {}, {}}, Metric::Chebyshev(), {}), NAN);
  // NaN in the last column is the harder place: 5 < NaN is false, so a maximum kept by plain
  // comparison would stay at 5.
  ExpectSame(Distance({{5, NAN}, {0, 0}, {}, {}}, Metric::Chebyshev(), {}), NAN);
  ExpectSame(Distance({{NAN, 1}, {NAN, 1}, {}, {}}, Metric::Hamming(), {}), 0.5);
  ExpectSame(Distance({{1, 2}, {1, 2}, {}, {}}, Metric::Hamming(), {}), 0.0);
  // Both the difference sum and the denominator are 0; the result is defined as 0 instead of the
  // NaN of 0 / 0.
  ExpectSame(Distance({{0, 0}, {0, 0}, {}, {}}, Metric::BrayCurtis(), {}), 0.0);
  // The rule that skips a 0, 0 column must not also skip a column whose denominator is NaN.
  ExpectSame(Distance({{0, NAN}, {0, 1}, {}, {}}, Metric::Canberra(), {}), NAN);
  ExpectSame(Distance({{0, 0}, {0, 0}, {}, {}}, Metric::Canberra(), {}), 0.0);
}

TEST(NumericRowDistanceTest, MissingCells) {
  const std::vector<std::uint8_t> allPresent{1, 1, 1, 1}, thirdAbsent{1, 1, 0, 1};
  // The 100 faces the absent cell, so a kernel that read it would add a difference of 97. The
  // present columns differ by 1, 2 and 4.
  const Rows rows{{1, 2, 3, 4}, {2, 4, 100, 0}, thirdAbsent, {}};
  // Ignore: 4 columns, one absent; squares 1 + 4 + 16 scaled by 4/3.
  EXPECT_DOUBLE_EQ(Distance(rows, Metric::Euclidean(), DescriptorMissingPolicy::Ignore),
                   std::sqrt(21.0 * 4 / 3));
  EXPECT_DOUBLE_EQ(Distance(rows, Metric::Manhattan(), DescriptorMissingPolicy::Ignore), 7.0 * 4 / 3);
  // Chebyshev, Hamming and BrayCurtis read the present columns without scaling.
  EXPECT_DOUBLE_EQ(Distance(rows, Metric::Chebyshev(), DescriptorMissingPolicy::Ignore), 4.0);
  // All three present columns differ, and the count is divided by 3, not 4.
  EXPECT_DOUBLE_EQ(Distance(rows, Metric::Hamming(), DescriptorMissingPolicy::Ignore), 1.0);
  // The present columns add up to 3 + 6 + 4 = 13.
  EXPECT_DOUBLE_EQ(Distance(rows, Metric::BrayCurtis(), DescriptorMissingPolicy::Ignore), 7.0 / 13);
  // Weighted Minkowski: (W / w) times the weighted sum.
  const Metric weighted = Metric::Minkowski(3.0, {1, 2, 5, 1});
  // The weights total 9 and the present ones 1 + 2 + 1 = 4. The weighted cubes are 1, 16 and 64,
  // so the root is taken of 9/4 * 81 = 182.25.
  EXPECT_DOUBLE_EQ(Distance(rows, weighted, DescriptorMissingPolicy::Ignore),
                   std::pow(9.0 / 4 * (1 + 2 * 8 + 64), 1.0 / 3));
  // Column 1 is absent and column 0 weighs 0, so the scale would divide by a present weight of 0.
  ExpectSame(Distance({{1, 2}, {3, 4}, {1, 0}, {}}, Metric::Minkowski(3.0, {0, 1}),
                      DescriptorMissingPolicy::Ignore),
             NAN);  // every present weight 0
  ExpectSame(Distance({{1, 2}, {3, 4}, {1, 0}, {0, 1}}, Metric::Euclidean(),
                      DescriptorMissingPolicy::Ignore),
             NAN);  // no column present in both
  // Ignore with everything present is exactly the complete result.
  const Rows full{{1, 2, 3, 4}, {2, 4, 100, 0}, allPresent, allPresent};
  // Compared without tolerance: a scale of 4/4 must leave the sum untouched.
  EXPECT_EQ(Distance(full, Metric::Canberra(), DescriptorMissingPolicy::Ignore),
            Distance({full.a, full.b, {}, {}}, Metric::Canberra(), {}));
  // Propagate: any absent cell, in either row, is NaN, infinities or not.
  ExpectSame(Distance({{kInf, 1}, {-kInf, 1}, {}, {1, 0}}, Metric::Euclidean(),
                      DescriptorMissingPolicy::Propagate),
             NAN);
  ExpectSame(Distance(rows, Metric::Minkowski(3.0), DescriptorMissingPolicy::Propagate), NAN);
}

TEST(NumericRowDistanceTest, FinishingRejectsOtherMetrics) {
  QvDescriptorTest::ExpectThrowMessage<std::invalid_argument>(
      [] { QvFP::finish_numeric_distance({}, Metric::Jaccard()); },
      "Metric is not valid for numeric fingerprint comparison.");
}

TEST(NumericRowDistanceTest, CondensedOrder) {
  EXPECT_EQ(QvFP::pairwise_output_size(0), 0u);
  EXPECT_EQ(QvFP::pairwise_output_size(1), 0u);
  EXPECT_EQ(QvFP::pairwise_output_size(2), 1u);
  EXPECT_EQ(QvFP::pairwise_output_size(4), 6u);
  // Here n * (n - 1) = 2^64 - 2^32 still fits in 64 bits, and half of it is the result. The
  // maximum size below does not fit and must throw instead of wrapping.
  EXPECT_EQ(QvFP::pairwise_output_size(std::size_t{1} << 32), (std::size_t{1} << 31) * ((std::size_t{1} << 32) - 1));
  QvDescriptorTest::ExpectThrowMessage<std::invalid_argument>(
      [] { QvFP::pairwise_output_size(std::numeric_limits<std::size_t>::max()); },
      "Pairwise output size is too large.");
  // Every position of small sizes walks the pairs in order.
  for (std::size_t n = 2; n < 40; ++n) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j, ++k)
        ASSERT_EQ(QvFP::condensed_index_to_pair(k, n), std::make_pair(i, j)) << n << " " << k;
  }
  // Row boundaries of large sizes, where the square root is closest to rounding wrong.
  for (const std::size_t n : {std::size_t{100000}, std::size_t{99999999}, std::size_t{3037000499}}) {
    // n - 2 is the last row that still has a pair, namely (n - 2, n - 1).
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, n / 2, n - 3, n - 2}) {
      // Position of the first pair of row i. For n = 4 and i = 1 it is 4 - 1 = 3, after (0,1),
      // (0,2) and (0,3).
      const std::size_t start = i * n - i * (i + 1) / 2;
      EXPECT_EQ(QvFP::condensed_index_to_pair(start, n), std::make_pair(i, i + 1));
      // The position before a row start is the last pair of the previous row. Row 0 has none, and
      // start - 1 would wrap around.
      if (start > 0) {
        EXPECT_EQ(QvFP::condensed_index_to_pair(start - 1, n), std::make_pair(i - 1, n - 1));
      }
    }
  }
}

}  // namespace
