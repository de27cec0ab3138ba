/*
 * Computes per-column summary statistics, a sample covariance and its pseudo-inverse from
 * row-major doubles with an optional presence mask. The batch overloads first turn the selected
 * columns into a dense matrix and the address overloads turn integers into pointers; both then
 * call the pointer overload, which does the work. Inverse covariance chains two steps: the
 * covariance over complete rows feeds the eigenvalue-based pseudo-inverse, whose rank is returned
 * with the row count. Rejected input raises std::invalid_argument, while an eigen decomposition
 * that does not converge raises std::runtime_error.
 */
#include "fp/descriptors/column_statistics.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "fp/descriptors/symmetric_eigen.h"

namespace QvFP {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

[[noreturn]] void Fail(const char* message) { throw std::invalid_argument(message); }

// Null values are accepted only with zero rows, where nothing is read. The zero-column test has to
// precede the last check, which divides by columns; that check ensures that columns * columns, the
// size of a covariance matrix, fits in size_t.
void CheckInput(const double* values, std::size_t rows, std::size_t columns) {
  if (values == nullptr && rows > 0) Fail("Statistics require a non-null value buffer.");
  if (columns == 0) Fail("Statistics require at least one column.");
  if (columns > std::numeric_limits<std::size_t>::max() / columns)
    Fail("Statistics column count is too large to index.");
}

// Zero is refused even when there are no rows, which is stricter than the pointer forms.
const double* ValuesAt(std::uint64_t address) {
  if (address == 0) Fail("The value buffer address must not be zero.");
  return reinterpret_cast<const double*>(static_cast<std::uintptr_t>(address));
}

// Zero passes through as a null mask, which the callees read as every value being present.
const std::uint8_t* MaskAt(std::uint64_t address) {
  return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

// Owns the dense matrix, so the pointers it hands out are usable only while the view lives. Empty
// vectors become null: an empty validity then means that nothing is absent, and empty values pass
// CheckInput only when the row count is 0.
struct MatrixView {
  DescriptorNumericMatrix matrix;
  const double* values() const { return matrix.values.empty() ? nullptr : matrix.values.data(); }
  const std::uint8_t* validity() const {
    return matrix.validity.empty() ? nullptr : matrix.validity.data();
  }
};

MatrixView NumericView(const DescriptorBatch& batch, const DescriptorSelection& selection) {
  return {batch.ToNumericMatrix(selection)};
}

// Looks at the mask alone, so a NaN that is marked present does not make its row incomplete.
bool RowComplete(const std::uint8_t* validity, std::size_t row, std::size_t columns) {
  if (validity == nullptr) return true;
  const std::uint8_t* mask = validity + row * columns;
  for (std::size_t c = 0; c < columns; ++c)
    if (mask[c] == 0) return false;
  return true;
}

}  // namespace

DescriptorColumnStatistics ColumnStatistics(const double* values, const std::uint8_t* validity,
                                            std::size_t rows, std::size_t columns) {
  CheckInput(values, rows, columns);
  DescriptorColumnStatistics statistics;
  // A column without any present value keeps these NaNs and a count of 0; zero rows give that
  // result for every column.
  statistics.mean.assign(columns, kNaN);
  statistics.variance.assign(columns, kNaN);
  statistics.minimum.assign(columns, kNaN);
  statistics.maximum.assign(columns, kNaN);
  statistics.present_count.assign(columns, 0);
  // Running sum of squared deviations from the current mean, one per column.
  std::vector<double> m2(columns, 0.0);
  for (std::size_t r = 0; r < rows; ++r) {
    const double* row = values + r * columns;
    for (std::size_t c = 0; c < columns; ++c) {
      if (validity != nullptr && validity[r * columns + c] == 0) continue;
      const double x = row[c];
      const std::uint64_t count = ++statistics.present_count[c];
      // The first present value seeds the mean and both extremes, so no artificial starting limits
      // are needed, and m2 stays 0.
      if (count == 1) {
        statistics.mean[c] = statistics.minimum[c] = statistics.maximum[c] = x;
        continue;
      }
      // Welford's update.
      const double delta = x - statistics.mean[c];
      // delta is taken before the mean moves and the other factor of m2 after it, so these two
      // lines cannot be swapped. For 1, 2, 6 the mean goes 1, 1.5, 3 and m2 goes 0, 0.5, 14, which
      // gives a variance of 14 / 2 = 7.
      statistics.mean[c] += delta / static_cast<double>(count);
      m2[c] += (x - statistics.mean[c]) * delta;
      // A NaN compares false both ways and would slip past the tests below, so it is written into
      // both extremes explicitly.
      if (std::isnan(x)) {
        statistics.minimum[c] = statistics.maximum[c] = kNaN;
      } else {
        if (x < statistics.minimum[c]) statistics.minimum[c] = x;  // never true once NaN
        if (x > statistics.maximum[c]) statistics.maximum[c] = x;
      }
    }
  }
  // A column with one value keeps its NaN variance instead of dividing 0 by 0.
  for (std::size_t c = 0; c < columns; ++c)
    if (statistics.present_count[c] >= 2)
      statistics.variance[c] = m2[c] / static_cast<double>(statistics.present_count[c] - 1);
  return statistics;
}

DescriptorColumnStatistics ColumnStatistics(const DescriptorBatch& batch,
                                            const DescriptorSelection& selection) {
  MatrixView view = NumericView(batch, selection);
  DescriptorColumnStatistics statistics =
      ColumnStatistics(view.values(), view.validity(), view.matrix.rows, view.matrix.columns);
  // The pointer form leaves the names empty; they are moved out only after the computation has
  // finished with the view.
  statistics.names = std::move(view.matrix.names);
  return statistics;
}

DescriptorColumnStatistics ColumnStatisticsAddress(std::uint64_t values, std::uint64_t validity,
                                                   std::size_t rows, std::size_t columns) {
  return ColumnStatistics(ValuesAt(values), MaskAt(validity), rows, columns);
}

DescriptorCovariance CovarianceMatrix(const double* values, const std::uint8_t* validity,
                                      std::size_t rows, std::size_t columns) {
  CheckInput(values, rows, columns);
  std::vector<std::size_t> complete;
  for (std::size_t r = 0; r < rows; ++r)
    if (RowComplete(validity, r, columns)) complete.push_back(r);
  // This also guarantees that complete[0] exists below and that the divisor count - 1 is at least
  // 1.
  if (complete.size() < 2)
    Fail("Covariance requires at least two rows with every selected column present.");
  const double count = static_cast<double>(complete.size());
  // Means shifted by the first complete row, which keeps the sums small for offset data.
  const double* shift = values + complete[0] * columns;
  // For 1000001 and 1000003 the shifted sum is 0 + 2, so the mean is 2 / 2 + 1000001 = 1000002.
  std::vector<double> mean(columns, 0.0);
  for (const std::size_t r : complete)
    for (std::size_t c = 0; c < columns; ++c) mean[c] += values[r * columns + c] - shift[c];
  for (std::size_t c = 0; c < columns; ++c) mean[c] = mean[c] / count + shift[c];

  DescriptorCovariance covariance;
  covariance.matrix.assign(columns * columns, 0.0);
  std::vector<double> centred(columns);
  for (const std::size_t r : complete) {
    for (std::size_t c = 0; c < columns; ++c) centred[c] = values[r * columns + c] - mean[c];
    // Only the upper triangle is accumulated, since the product is symmetric; the loop after this
    // one mirrors it.
    for (std::size_t k = 0; k < columns; ++k) {
      double* out = covariance.matrix.data() + k * columns;
      const double dk = centred[k];
      for (std::size_t l = k; l < columns; ++l) out[l] += centred[l] * dk;
    }
  }
  for (std::size_t k = 0; k < columns; ++k)
    for (std::size_t l = k; l < columns; ++l) {
      const double value = covariance.matrix[k * columns + l] / (count - 1.0);
      covariance.matrix[k * columns + l] = covariance.matrix[l * columns + k] = value;
    }
  covariance.row_count = complete.size();
  return covariance;
}

DescriptorCovariance CovarianceMatrix(const DescriptorBatch& batch,
                                      const DescriptorSelection& selection) {
  const MatrixView view = NumericView(batch, selection);
  return CovarianceMatrix(view.values(), view.validity(), view.matrix.rows, view.matrix.columns);
}

DescriptorCovariance CovarianceMatrixAddress(std::uint64_t values, std::uint64_t validity,
                                             std::size_t rows, std::size_t columns) {
  return CovarianceMatrix(ValuesAt(values), MaskAt(validity), rows, columns);
}

// Reads the matrix as symmetric without checking it. Eigenvalues above the cutoff are inverted and
// the rest dropped, negative ones included, so the result covers only the positive part of the
// spectrum.
PseudoInverseResult pseudo_inverse_symmetric(const std::vector<double>& matrix, std::size_t n,
                                             double rcond) {
  if (n == 0) Fail("Pseudo-inverse requires a non-empty matrix.");
  if (n > std::numeric_limits<std::size_t>::max() / n)
    Fail("Pseudo-inverse dimension is too large to index.");
  if (matrix.size() != n * n) Fail("Pseudo-inverse matrix size does not match its dimension.");
  if (!std::isfinite(rcond) || rcond < 0.0)
    Fail("Pseudo-inverse rcond must be finite and non-negative.");
  double largest = 0.0;
  for (const double value : matrix) {
    if (!std::isfinite(value)) Fail("Pseudo-inverse matrix entries must be finite.");
    largest = std::max(largest, std::fabs(value));
  }
  // Scaling by a power of two brings the largest entry into [0.5, 1) without rounding normal
  // values. A largest entry of 12 is 0.75 * 2^4, so the exponent is 4 and 12 becomes 0.75. An
  // all-zero matrix is left unscaled and ends in the rank-zero failure.
  int exponent = 0;
  std::vector<double> scaled = matrix;
  if (largest > 0.0) {
    std::frexp(largest, &exponent);
    for (double& value : scaled) value = std::ldexp(value, -exponent);
  }
  SymmetricEigenResult eigen = symmetric_eigen_decomposition(std::move(scaled), n);
  if (!eigen.converged) throw std::runtime_error("Symmetric eigendecomposition did not converge.");

  double largestEigenvalue = 0.0;
  for (const double lambda : eigen.eigenvalues)
    largestEigenvalue = std::max(largestEigenvalue, std::fabs(lambda));
  // The cutoff is relative to the largest magnitude, so a large negative eigenvalue raises it too,
  // although it is itself dropped.
  const double cutoff =
      largestEigenvalue * (rcond > 0.0 ? rcond : static_cast<double>(n) * kEpsilon);
  std::vector<double> inverse(n, 0.0);
  PseudoInverseResult result;
  for (std::size_t i = 0; i < n; ++i) {
    // The negated comparison also drops a NaN eigenvalue, which a plain <= test would let through.
    if (!(eigen.eigenvalues[i] > cutoff)) continue;
    // The eigenvalue belongs to the scaled matrix, so its reciprocal is scaled by the same factor
    // again: 1 / 0.75 * 2^-4 = 1 / 12.
    inverse[i] = std::ldexp(1.0 / eigen.eigenvalues[i], -exponent);
    if (!std::isfinite(inverse[i]))
      Fail("Pseudo-inverse eigenvalue reciprocal overflowed: the matrix is too close to zero for "
           "a relative cutoff to be meaningful.");
    ++result.rank;
  }
  if (result.rank == 0)
    Fail("Pseudo-inverse is rank zero: no positive eigenvalue exceeds the rcond cutoff.");
  // Eigenvectors are stored as columns: v[i * n + k] is component i of vector k. Each entry is the
  // sum over the kept k of inverse[k] * v_ik * v_jk, computed for j >= i and mirrored.
  const std::vector<double>& v = eigen.eigenvectors;
  result.matrix.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i; j < n; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < n; ++k)
        if (inverse[k] != 0.0) sum += inverse[k] * v[i * n + k] * v[j * n + k];
      result.matrix[i * n + j] = result.matrix[j * n + i] = sum;
    }
  return result;
}

DescriptorInverseCovariance InverseCovarianceMatrix(const double* values,
                                                    const std::uint8_t* validity,
                                                    std::size_t rows, std::size_t columns,
                                                    double rcond) {
  // Columns that are constant or linearly dependent make the covariance singular; they show up as
  // a rank below columns, not as an error, unless nothing exceeds the cutoff.
  const DescriptorCovariance covariance = CovarianceMatrix(values, validity, rows, columns);
  PseudoInverseResult inverse = pseudo_inverse_symmetric(covariance.matrix, columns, rcond);
  return {std::move(inverse.matrix), covariance.row_count, inverse.rank};
}

DescriptorInverseCovariance InverseCovarianceMatrix(const DescriptorBatch& batch,
                                                    const DescriptorSelection& selection,
                                                    double rcond) {
  const MatrixView view = NumericView(batch, selection);
  return InverseCovarianceMatrix(view.values(), view.validity(), view.matrix.rows,
                                 view.matrix.columns, rcond);
}

DescriptorInverseCovariance InverseCovarianceMatrixAddress(std::uint64_t values,
                                                           std::uint64_t validity,
                                                           std::size_t rows, std::size_t columns,
                                                           double rcond) {
  return InverseCovarianceMatrix(ValuesAt(values), MaskAt(validity), rows, columns, rcond);
}

}  // namespace QvFP
