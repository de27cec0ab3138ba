/*
 * Checks the pairwise and cross distance kernels against the one-pair evaluator, closed formulas,
 * small rows worked by hand and the exact text of their refusals. Test data sits in row-major
 * vectors, and the kernels get raw addresses with row and column counts, so a vector must outlive
 * the call that reads it. Pairwise results come in condensed order, (0,1), (0,2), ..., (1,2), ...,
 * while cross results run row by row over the first input. The last test builds descriptor batches
 * and holds them to the results of the address calls on the same selected columns.
 */
#include "fp/descriptors/numeric_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using QvDescriptorTest::ExpectThrowMessage;
using QvFP::DescriptorMissingPolicy;
using QvFP::Metric;

constexpr auto kPropagate = DescriptorMissingPolicy::Propagate;
constexpr auto kIgnore = DescriptorMissingPolicy::Ignore;

// A null pointer becomes address 0, which the kernels take as "no mask" for a mask but refuse for
// a value buffer. The number keeps nothing alive.
std::uint64_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// The fixed seed makes a failure repeatable. Cell (r, c) lies at r * columns + c, the layout the
// kernels read.
std::vector<double> RandomMatrix(std::size_t rows, std::size_t columns, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> value(0.0, 3.0);
  std::vector<double> values(rows * columns);
  for (double& v : values) v = value(random);
  return values;
}

// Without a mask argument each cell counts as present. The address calls get no vector length, so
// values must hold at least rows * columns numbers, and a mask as many bytes.
std::vector<double> PDistOf(const std::vector<double>& values, std::size_t rows, std::size_t columns,
                            const Metric& metric, const std::uint8_t* mask = nullptr,
                            DescriptorMissingPolicy policy = kPropagate,
                            QvFP::BatchKernelOptions options = {}) {
  return QvFP::PDistNumericAddress(Address(values.data()), Address(mask), rows, columns, metric,
                                   policy, options);
}

// Pairs the per-pair evaluator gives, in condensed order.
std::vector<double> ScalarPairs(const std::vector<double>& values, std::size_t rows,
                                std::size_t columns, const Metric& metric) {
  // The final 0 in the call below stands where the total column weight goes. That weight serves to
  // rescale around absent cells, and these rows have none.
  std::vector<double> out;
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = i + 1; j < rows; ++j)
      out.push_back(QvFP::row_distance_complete(&values[i * columns], nullptr, &values[j * columns],
                                                nullptr, columns, metric, 0));
  return out;
}

// The vector lanes must give exactly the sequential sums, NaN and infinity included, for row
// counts that leave partial panels and chunks that start mid-panel.
TEST(NumericKernelsTest, VectorLanesEqualTheSequentialSums) {
  // Both sizes are odd, so neither rows nor columns divide evenly into lanes of 2, 4 or 8. 45 rows
  // give 45 * 44 / 2 = 990 pairs.
  const std::size_t rows = 45, columns = 13;
  std::vector<double> values = RandomMatrix(rows, columns, 1);
  // One NaN cell makes the 44 pairs that involve row 5 NaN, so a lane that let it leak into a
  // neighbouring pair would show up as a mismatch.
  values[5 * columns + 2] = NAN;
  values[9 * columns + 7] = std::numeric_limits<double>::infinity();
  // Squaring this overflows to infinity in the Euclidean sum, while the Manhattan sum stays finite
  // near 1e300, so both outcomes are compared.
  values[30 * columns + 1] = 1e300;
  for (const Metric& metric : {Metric::Euclidean(), Metric::Manhattan(), Metric::Minkowski(1.0)}) {
    const std::vector<double> expected = ScalarPairs(values, rows, columns, metric);
    for (const std::size_t chunk : {1u, 7u, 256u}) {
      const std::vector<double> actual = PDistOf(values, rows, columns, metric, nullptr, kPropagate, {3, chunk});
      // An assertion, because the loop below indexes expected by the size of actual.
      ASSERT_EQ(actual.size(), expected.size());
      for (std::size_t k = 0; k < actual.size(); ++k) {
        // NaN is unequal to itself, so it needs its own test. The other values are compared
        // without tolerance: a different order of additions could already change the last bit and
        // fail.
        if (std::isnan(expected[k]))
          EXPECT_TRUE(std::isnan(actual[k])) << k;
        else
          EXPECT_EQ(actual[k], expected[k]) << k;
      }
    }
  }
}

TEST(NumericKernelsTest, WhitenedMetricsWithTrivialParametersAreEuclidean) {
  const std::size_t rows = 20, columns = 6;
  const std::vector<double> values = RandomMatrix(rows, columns, 2);
  // With an identity inverse covariance the quadratic form is the plain sum of squares, and
  // dividing by a variance of 1 changes nothing either. That is why both results are compared
  // exactly with the Euclidean ones below.
  std::vector<double> identity(columns * columns, 0.0);
  for (std::size_t i = 0; i < columns; ++i) identity[i * columns + i] = 1.0;
  const std::vector<double> euclidean = PDistOf(values, rows, columns, Metric::Euclidean());
  const std::vector<double> mahalanobis = PDistOf(values, rows, columns, Metric::Mahalanobis(identity));
  const std::vector<double> standardized =
      PDistOf(values, rows, columns, Metric::StandardizedEuclidean(std::vector<double>(columns, 1.0)));
  for (std::size_t k = 0; k < euclidean.size(); ++k) {
    EXPECT_EQ(mahalanobis[k], euclidean[k]);
    EXPECT_EQ(standardized[k], euclidean[k]);
  }
  // A general inverse covariance: the whitened distance is the quadratic form.
  const std::vector<double> vi = {2, 0.5, 0, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0,
                                  0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4};
  std::vector<double> skewed = vi;  // an asymmetric matrix acts as its symmetric part
  // Entries (0,1) and (1,0) average to (0.25 + 0.75) / 2 = 0.5, the value vi has in both places.
  // These numbers are exact in binary, so the two results can be required to be identical.
  skewed[1] = 0.25, skewed[6] = 0.75;
  const std::vector<double> whitened = PDistOf(values, rows, columns, Metric::Mahalanobis(vi));
  EXPECT_EQ(PDistOf(values, rows, columns, Metric::Mahalanobis(skewed)), whitened);
  // Steps along with the inner loop below, so it stays the condensed position of pair (i, j).
  std::size_t k = 0;
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = i + 1; j < rows; ++j, ++k) {
      // Sums d[p] * vi[p][q] * d[q] for d = row i - row j. The only coupled block of vi, {2, 0.5;
      // 0.5, 1}, has determinant 1.75, so vi is positive definite and the square root is defined.
      double form = 0;
      for (std::size_t p = 0; p < columns; ++p)
        for (std::size_t q = 0; q < columns; ++q)
          form += (values[i * columns + p] - values[j * columns + p]) * vi[p * columns + q] *
                  (values[i * columns + q] - values[j * columns + q]);
      // The tolerance is relative to the expected distance, since whitening first and summing
      // afterwards rounds differently from the double sum above.
      EXPECT_NEAR(whitened[k], std::sqrt(form), 1e-12 * std::sqrt(form));
    }
}

TEST(NumericKernelsTest, SemidefiniteToleranceAndMissingRows) {
  // Three rows of two columns: (0, 0), (3, 4) and (1, 1).
  const std::vector<double> values = {0, 0, 3, 4, 1, 1};
  // An eigenvalue just below zero (within 2 * 2^-52 of the largest) counts as zero.
  const double tiny = -1e-17;
  // The eigenvalues of a diagonal matrix are its diagonal entries, here 1 and the tiny negative
  // one. The -1e-3 below is far outside the tolerance and must be refused.
  EXPECT_NO_THROW(PDistOf(values, 3, 2, Metric::Mahalanobis({1, 0, 0, tiny})));
  ExpectThrowMessage<std::invalid_argument>(
      [&] { PDistOf(values, 3, 2, Metric::Mahalanobis({1, 0, 0, -1e-3})); },
      "Mahalanobis inverse covariance must be positive semidefinite.");
  // StandardizedEuclidean under Propagate: a row with an absent cell is NaN in all its pairs.
  const std::vector<std::uint8_t> mask = {1, 1, 1, 0, 1, 1};
  // The mask removes column 1 of row 1. The results are the pairs (0,1), (0,2) and (1,2), so the
  // first and last are NaN and the middle one survives.
  const std::vector<double> d = PDistOf(values, 3, 2, Metric::StandardizedEuclidean({1, 4}), mask.data());
  EXPECT_TRUE(std::isnan(d[0]));
  // Rows 0 and 2 differ by 1 in both columns, and the variances 1 and 4 divide the squares: 1/1 +
  // 1/4.
  EXPECT_DOUBLE_EQ(d[1], std::sqrt(1 + 0.25));
  EXPECT_TRUE(std::isnan(d[2]));
  // Zero columns: NaN everywhere.
  for (const double v : PDistOf(values, 3, 0, Metric::Canberra())) EXPECT_TRUE(std::isnan(v));
  // An empty matrix is square for zero columns, so it passes the shape check and reaches the NaN
  // result.
  for (const double v : PDistOf(values, 3, 0, Metric::Mahalanobis({}))) EXPECT_TRUE(std::isnan(v));
  // Ignore rescales per pair, also through the cross kernel.
  const std::vector<double> cross = QvFP::CDistNumericAddress(
      Address(values.data()), Address(mask.data()), 3, Address(values.data()), 0, 3, 2,
      Metric::Euclidean(), kIgnore);
  // Entry 1 is row 0 against row 1. The mask belongs to the first input alone, so row 1 is
  // complete as a second row and the differences 3 and 4 give 5.
  EXPECT_DOUBLE_EQ(cross[1], 5.0);
  EXPECT_DOUBLE_EQ(cross[3], std::sqrt(2 * 9.0));  // row 1 against row 0: only column 0
}

// Pins the exact message of each refusal and, through calls that break two rules at once, which
// check comes first. The first case has an empty variance list as well as the Ignore policy, and
// the policy is what gets reported.
TEST(NumericKernelsTest, Refusals) {
  const std::vector<double> values = {1, 2, 3, 4};
  const std::uint64_t v = Address(values.data());
  const std::vector<std::string> names = {"a", "b"};
  // Gives the output-length case a nonzero address, so that it fails on the length: it claims 2
  // slots where two rows make 1 pair.
  double out[4];
  const struct {
    // The lambdas capture v, names and out by reference, so the table must be used within this
    // test.
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::StandardizedEuclidean({}), kIgnore); },
       "The Ignore missing-value policy is not valid for Standardized Euclidean or Mahalanobis, "
       "because their pre-transform mixes columns."},
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::StandardizedEuclidean({1}), kPropagate); },
       "Standardized Euclidean variance count must match the selected column count."},
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::StandardizedEuclidean({1, -0.0}), kPropagate, {}, names); },
       "Standardized Euclidean variance for column 'b' must be finite and strictly positive."},
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::StandardizedEuclidean({NAN, 1}), kPropagate); },
       "Standardized Euclidean variance for column index 0 must be finite and strictly positive."},
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::Mahalanobis({1, 0, 0}), kPropagate); },
       "Mahalanobis inverse covariance must be square in the selected column count."},
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::Mahalanobis({1, 0, 0, INFINITY}), kPropagate); },
       "Mahalanobis inverse covariance entries must be finite."},
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::Minkowski(3.0, {1, 1, 1}), kPropagate); },
       "Minkowski weights length must match the selected column count."},
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::Haversine(), kPropagate); },
       "Haversine is not valid for numeric descriptor comparison."},
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::Tanimoto(), kPropagate); },
       "Boolean metrics are not valid for numeric descriptor comparison."},
      {[&] { QvFP::PDistNumericAddress(v, 0, 2, 2, Metric::Euclidean(), kPropagate, {}, {"a"}); },
       "The column name count must match the compared column count."},
      {[&] { QvFP::PDistNumericAddress(0, 0, 0, 2, Metric::Euclidean(), kPropagate); },
       "The value buffer address must not be zero."},
      {[&] { QvFP::CDistNumericAddress(v, 0, 1, 0, 0, 1, 2, Metric::Euclidean(), kPropagate); },
       "The second value buffer address must not be zero."},
      {[&] { QvFP::CDistNumericIntoAddress(v, 0, 0, v, 0, 0, 2, Metric::Euclidean(), kPropagate, 0, 0); },
       "The output buffer address must not be zero."},
      {[&] {
         // 2^40 * 2^40 = 2^80 results do not fit in a 64-bit size. The buffer holds just four
         // numbers, so the refusal has to come before any row is read.
         QvFP::CDistNumericAddress(v, 0, std::size_t{1} << 40, v, 0, std::size_t{1} << 40, 2,
                                   Metric::Euclidean(), kPropagate);
       },
       "CDist output size is too large."},  // refused before anything is allocated or read
      {[&] { QvFP::PDistNumericIntoAddress(v, 0, 2, 2, Metric::Euclidean(), kPropagate, Address(out), 2); },
       "Output length does not match requested comparison shape."},
  };
  for (const auto& c : cases) ExpectThrowMessage<std::invalid_argument>(c.call, c.message);
  // A single row has no pairs, which is a valid empty request and not an error. Neither are the
  // zero rows in the next call, as long as the addresses are nonzero.
  EXPECT_NO_THROW(QvFP::PDistNumericAddress(v, 0, 1, 4, Metric::Minkowski(3.0), kPropagate));
  EXPECT_TRUE(QvFP::CDistNumericAddress(v, 0, 0, v, 0, 5, 2, Metric::Euclidean(), kPropagate).empty());
}

QvFP::DescriptorSchemaPtr Schema(const std::vector<std::string>& names) {
  QvFP::DescriptorSchemaBuilder builder;
  for (const std::string& name : names) {
    // A fresh definition for each name, with the other fields left at their defaults.
    QvFP::DescriptorDefinition definition;
    definition.name = name;
    builder.Add(definition);
  }
  return builder.Build();
}

// Builds one batch row per schema-size run of values, with NaN meaning "leave this cell absent".
// The schema needs at least one column, or the row loop would not end for non-empty values, and
// the length must be a multiple of the column count.
QvFP::DescriptorBatch Batch(const QvFP::DescriptorSchemaPtr& schema, const std::vector<double>& values) {
  QvFP::DescriptorBatch batch = QvFP::DescriptorBatch::Empty(schema);
  const std::size_t columns = schema->Size();
  for (std::size_t r = 0; r * columns < values.size(); ++r) {
    QvFP::DescriptorSetBuilder row(schema);
    for (std::size_t c = 0; c < columns; ++c)
      if (!std::isnan(values[r * columns + c]))
        row.Set(c, QvFP::DescriptorValue::Float(values[r * columns + c]));
    // Building consumes the row builder, hence a new one for each row.
    batch.Append(std::move(row).Build());
  }
  return batch;
}

TEST(NumericKernelsTest, BatchFormsMatchTheAddressForms) {
  const auto schema = Schema({"x", "y", "z"});
  const std::vector<double> a = {1, 2, 3, 4, NAN, 6};
  const std::vector<double> b = {0, 1, 0, 5, 5, 5, 2, 2, 2};
  const QvFP::DescriptorBatch first = Batch(schema, a), second = Batch(schema, b);
  // The selection order z, x differs from the schema order, so row (1, 2, 3) of a must be read as
  // (3, 1), as the hand-written selectedA has it. The absent y cell plays no part here, which lets
  // the address call go without masks.
  const QvFP::DescriptorNumericOptions options{QvFP::DescriptorSelection::Names({"z", "x"}), kIgnore};
  const std::vector<double> selectedA = {3, 1, 6, 4}, selectedB = {0, 0, 5, 5, 2, 2};
  const Metric metric = Metric::Canberra();
  EXPECT_EQ(QvFP::CDist(first, second, metric, options),
            QvFP::CDistNumericAddress(Address(selectedA.data()), 0, 2, Address(selectedB.data()), 0, 3,
                                      2, metric, kIgnore, {}, {"z", "x"}));
  // Two rows against three give 6 results.
  std::vector<double> into(6);
  QvFP::CDistInto(first, second, metric, options, into.data(), into.size());
  EXPECT_EQ(into, QvFP::CDist(first, second, metric, options));
  EXPECT_EQ(QvFP::PDist(second, metric, options).size(), 3u);
  EXPECT_EQ(QvFP::PDist(first, metric, options).size(), 1u);
  // The y cell absent in row 1 of a matters once y is selected.
  const QvFP::DescriptorNumericOptions all{QvFP::DescriptorSelection::Names({"x", "y"}), kPropagate};
  EXPECT_TRUE(std::isnan(QvFP::PDist(first, Metric::Euclidean(), all)[0]));

  // This schema also has z and x, so the selection alone would resolve. The refusal comes from the
  // schema identifier.
  const auto lookalike = Schema({"x", "y", "z", "w"});
  ExpectThrowMessage<std::invalid_argument>(
      [&] { QvFP::CDist(first, Batch(lookalike, {1, 2, 3, 4}), metric, options); },
      "Descriptor batches must share a schema identifier for numeric comparison.");
  // The variance 0 would be refused too, but the policy is reported first, as in the address form.
  ExpectThrowMessage<std::invalid_argument>(
      [&] { QvFP::PDist(second, Metric::StandardizedEuclidean({1, 0}), options); },
      "The Ignore missing-value policy is not valid for Standardized Euclidean or Mahalanobis, "
      "because their pre-transform mixes columns.");
}

}  // namespace
