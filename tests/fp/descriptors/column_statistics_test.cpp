/*
 * These tests check column statistics, sample covariance and the pseudo-inverse of a symmetric
 * matrix over row-major double buffers with an optional byte mask, where 0 marks a missing cell.
 * Statistics treat each column by itself, while covariance uses just the rows in which every
 * selected column is present. The inverse covariance passes the covariance matrix on to the
 * pseudo-inverse, so it also reports that step's errors. The batch forms read the selected columns
 * of a descriptor batch and give the same kinds of result with column names added.
 */
#include "fp/descriptors/column_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using QvDescriptorTest::ExpectThrowMessage;

// The gap between kMax and -kMax is beyond the double range, which makes a covariance overflow
// from finite input.
constexpr double kMax = std::numeric_limits<double>::max();

TEST(ColumnStatisticsTest, WelfordPerColumnWithMasks) {
  // Column 0: 1 2 3 4; column 1: only 7 present; column 2: nothing present; column 3: a NaN.
  const std::vector<double> values = {1, 7, 0, 5, 2, 0, 0, NAN, 3, 0, 0, 1, 4, 0, 0, 9};
  // The mask has the layout of the values, one row of four cells after another. The NaN in the
  // second row is marked present, so it counts as data.
  const std::vector<std::uint8_t> mask = {1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
  // The sizes are the row count and then the column count.
  const auto stats = QvFP::ColumnStatistics(values.data(), mask.data(), 4, 4);
  EXPECT_EQ(stats.mean[0], 2.5);
  // The squared deviations from 2.5 are 2.25, 0.25, 0.25 and 2.25. Their sum 5 is divided by n - 1
  // = 3.
  EXPECT_DOUBLE_EQ(stats.variance[0], 5.0 / 3);
  EXPECT_EQ(stats.minimum[0], 1.0);
  EXPECT_EQ(stats.maximum[0], 4.0);
  EXPECT_EQ(stats.mean[1], 7.0);
  // One value has a mean and extremes, but n - 1 is 0, so its variance is undefined and comes back
  // as NaN.
  EXPECT_TRUE(std::isnan(stats.variance[1]));
  EXPECT_EQ(stats.minimum[1], 7.0);
  EXPECT_TRUE(std::isnan(stats.mean[2]) && std::isnan(stats.minimum[2]) &&
              std::isnan(stats.maximum[2]) && std::isnan(stats.variance[2]));
  // A present NaN must reach all four results. Plain comparisons with NaN are false, so a simple
  // minimum or maximum could pass over it unseen.
  for (const double v : {stats.mean[3], stats.variance[3], stats.minimum[3], stats.maximum[3]})
    EXPECT_TRUE(std::isnan(v));
  // Presence comes from the mask alone: column 3 counts 4 with its NaN included.
  EXPECT_EQ(stats.present_count, (std::vector<std::uint64_t>{4, 1, 0, 4}));
  EXPECT_TRUE(stats.names.empty());
  // A null buffer is accepted here because there are no rows to read; with one row it is refused,
  // as the Refusals test shows.
  const auto none = QvFP::ColumnStatistics(nullptr, nullptr, 0, 2);  // no rows, no buffer
  EXPECT_EQ(none.present_count, (std::vector<std::uint64_t>{0, 0}));
  EXPECT_TRUE(std::isnan(none.mean[1]));
}

TEST(ColumnStatisticsTest, CovarianceUsesCompleteRows) {
  const std::vector<double> values = {1, 2, 3, 4, 100, 7};
  // The last row lacks its second cell, so its 100 must not enter the first column either. Rows
  // (1,2) and (3,4) remain, with deviations of -1 and 1 in both columns, and each entry is (1 + 1)
  // / (2 - 1) = 2.
  const std::vector<std::uint8_t> mask = {1, 1, 1, 1, 1, 0};
  const auto covariance = QvFP::CovarianceMatrix(values.data(), mask.data(), 3, 2);
  EXPECT_EQ(covariance.matrix, (std::vector<double>{2, 2, 2, 2}));
  EXPECT_EQ(covariance.row_count, 2u);
  // Offset data: shifting by the first row keeps the small variance exact.
  const std::vector<double> offset = {1e9 + 1, 1e9 + 2, 1e9 + 3};
  // After the shift the data are 0, 1 and 2, whose variance is exactly 1. Squares of the raw
  // values would be near 1e18, where a double can no longer hold single units.
  EXPECT_EQ(QvFP::CovarianceMatrix(offset.data(), nullptr, 3, 1).matrix, std::vector<double>{1.0});
  // Overflow is returned as it is, and only the inverse refuses it.
  const std::vector<double> huge = {kMax, -kMax, -kMax, kMax};
  EXPECT_TRUE(std::isinf(QvFP::CovarianceMatrix(huge.data(), nullptr, 2, 2).matrix[0]));
  ExpectThrowMessage<std::invalid_argument>(
      [&] { QvFP::InverseCovarianceMatrix(huge.data(), nullptr, 2, 2); },
      "Pseudo-inverse matrix entries must be finite.");
}

TEST(ColumnStatisticsTest, PseudoInverse) {
  auto diag41 = QvFP::pseudo_inverse_symmetric({4, 0, 0, 1}, 2, 0.0);
  // A diagonal matrix has its diagonal as eigenvalues, so the inverse holds 1/4 and 1/1.
  EXPECT_EQ(diag41.matrix, (std::vector<double>{0.25, 0, 0, 1}));
  EXPECT_EQ(diag41.rank, 2u);
  auto diag10 = QvFP::pseudo_inverse_symmetric({1, 0, 0, 0}, 2, -0.0);  // -0 behaves as 0
  // The zero eigenvalue is left out instead of being inverted, so its entry stays 0 and the rank
  // is 1.
  EXPECT_EQ(diag10.matrix, (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(diag10.rank, 1u);
  // The same at a tiny and a huge scale: the power-of-two scaling is exact.
  for (const double scale : {0x1p-900, 0x1p900}) {
    const auto scaled = QvFP::pseudo_inverse_symmetric({4 * scale, 0, 0, scale}, 2, 0.0);
    // Exact equality is intended: every factor is a power of two, so no rounding is allowed for.
    EXPECT_EQ(scaled.matrix[0], 0.25 / scale);
    EXPECT_EQ(scaled.matrix[3], 1.0 / scale);
  }
  // The cutoff is n 2^-52 max|lambda|; an eigenvalue exactly at the cutoff is dropped.
  const double cutoff = 3 * 0x1p-52;
  // The largest eigenvalue is 1 and n is 3, so the cutoff is 3 * 2^-52. The second eigenvalue
  // equals it and is dropped, while the third is twice as large and is kept, giving rank 2.
  EXPECT_EQ(QvFP::pseudo_inverse_symmetric({1, 0, 0, 0, cutoff, 0, 0, 0, cutoff * 2}, 3, 0).rank, 2u);
  // With an explicit rcond of 0.5 and a largest eigenvalue of 1 the cutoff is 0.5, and the
  // eigenvalue 0.5 is again dropped for being equal.
  EXPECT_EQ(QvFP::pseudo_inverse_symmetric({1, 0, 0, 0.5}, 2, 0.5).rank, 1u);
  // A random positive definite matrix: A pinv(A) = I.
  const std::vector<double> a = {4, 1, 0.5, 1, 3, 0.25, 0.5, 0.25, 2};
  const auto inverse = QvFP::pseudo_inverse_symmetric(a, 3, 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      // The sum is entry (i, j) of A times its inverse, both stored row by row.
      for (int k = 0; k < 3; ++k) sum += a[i * 3 + k] * inverse.matrix[k * 3 + j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-14);
    }
}

TEST(ColumnStatisticsTest, Refusals) {
  // Two equal rows have no spread, so their covariance is all zeros and leaves nothing to invert.
  const std::vector<double> identical = {1, 2, 1, 2};
  const std::vector<double> one = {1, 2};
  // Each case must fail with its own message, which also fixes the order of checks. An empty
  // matrix with dimension 2^33 is refused for the dimension before its size is compared. The last
  // case inverts 2^-1074, the smallest positive double: a relative cutoff lets it through, but its
  // reciprocal overflows.
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { QvFP::ColumnStatistics(nullptr, nullptr, 1, 1); },
       "Statistics require a non-null value buffer."},
      {[&] { QvFP::CovarianceMatrix(one.data(), nullptr, 1, 0); },
       "Statistics require at least one column."},
      {[&] { QvFP::ColumnStatistics(one.data(), nullptr, 0, std::size_t{1} << 33); },
       "Statistics column count is too large to index."},
      {[&] { QvFP::ColumnStatisticsAddress(0, 0, 0, 1); },
       "The value buffer address must not be zero."},
      {[&] { QvFP::CovarianceMatrix(one.data(), nullptr, 1, 2); },
       "Covariance requires at least two rows with every selected column present."},
      {[&] { QvFP::InverseCovarianceMatrix(identical.data(), nullptr, 2, 2); },
       "Pseudo-inverse is rank zero: no positive eigenvalue exceeds the rcond cutoff."},
      {[&] { QvFP::pseudo_inverse_symmetric({}, 0, 0); }, "Pseudo-inverse requires a non-empty matrix."},
      {[&] { QvFP::pseudo_inverse_symmetric({}, std::size_t{1} << 33, 0); },
       "Pseudo-inverse dimension is too large to index."},
      {[&] { QvFP::pseudo_inverse_symmetric({1, 2, 3}, 2, 0); },
       "Pseudo-inverse matrix size does not match its dimension."},
      {[&] { QvFP::pseudo_inverse_symmetric({1}, 1, NAN); },
       "Pseudo-inverse rcond must be finite and non-negative."},
      {[&] { QvFP::pseudo_inverse_symmetric({1}, 1, -1); },
       "Pseudo-inverse rcond must be finite and non-negative."},
      {[&] { QvFP::pseudo_inverse_symmetric({0x1p-1074}, 1, 0); },
       "Pseudo-inverse eigenvalue reciprocal overflowed: the matrix is too close to zero for a "
       "relative cutoff to be meaningful."},
  };
  for (const auto& c : cases) ExpectThrowMessage<std::invalid_argument>(c.call, c.message);
}

TEST(ColumnStatisticsTest, BatchFormsReadTheSelection) {
  QvFP::DescriptorSchemaBuilder builder;
  for (const char* name : {"a", "b", "label"}) {
    QvFP::DescriptorDefinition definition;
    definition.name = name;
    // Column a is Float and b is Int, so the numeric forms must convert b. The String column stays
    // unset and unselected.
    definition.value_kind = std::string(name) == "b" ? QvFP::DescriptorValueKind::Int
                            : std::string(name) == "a" ? QvFP::DescriptorValueKind::Float
                                                       : QvFP::DescriptorValueKind::String;
    builder.Add(definition);
  }
  const QvFP::DescriptorSchemaPtr schema = builder.Build();
  QvFP::DescriptorBatch batch = QvFP::DescriptorBatch::Empty(schema);
  for (int r = 0; r < 3; ++r) {
    QvFP::DescriptorSetBuilder row(schema);
    row.Set("a", QvFP::DescriptorValue::Float(r * 2.0));
    // Column a holds 0, 2, 4 and column b holds 0, missing, 2.
    if (r != 1) row.Set("b", QvFP::DescriptorValue::Int(r));
    batch.Append(std::move(row).Build());
  }
  // The selection reverses the schema order, and the results below have to follow the selection.
  const auto selection = QvFP::DescriptorSelection::Names({"b", "a"});
  const auto stats = QvFP::ColumnStatistics(batch, selection);
  EXPECT_EQ(stats.names, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(stats.present_count, (std::vector<std::uint64_t>{2, 3}));
  // The mean of b is (0 + 2) / 2 = 1 over its two present cells, and that of a is (0 + 2 + 4) / 3
  // = 2.
  EXPECT_EQ(stats.mean, (std::vector<double>{1, 2}));
  const auto covariance = QvFP::CovarianceMatrix(batch, selection);
  EXPECT_EQ(covariance.row_count, 2u);
  // Rows 0 and 2 are complete. The deviations are -1 and 1 for b and -2 and 2 for a, so the
  // entries are 2, 4, 4 and 8 after dividing by 1.
  EXPECT_EQ(covariance.matrix, (std::vector<double>{2, 4, 4, 8}));
  // An empty selection yields no value buffer, so the message is about the buffer and not about
  // the column count.
  ExpectThrowMessage<std::invalid_argument>(
      [&] { QvFP::ColumnStatistics(batch, QvFP::DescriptorSelection::Indices({})); },
      "Statistics require a non-null value buffer.");
  const auto inverse = QvFP::InverseCovarianceMatrix(batch, QvFP::DescriptorSelection::Names({"a"}));
  // With a selected alone, no row is lost to the gap in b. Its variance is (4 + 0 + 4) / 2 = 4,
  // and the inverse is 0.25.
  EXPECT_DOUBLE_EQ(inverse.matrix[0], 0.25);
  EXPECT_EQ(inverse.row_count, 3u);
}

}  // namespace
