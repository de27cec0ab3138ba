/*
 * Computes the distance between two numeric rows, with or without missing-cell masks, and does the
 * index arithmetic for condensed pairwise output. select_row_distance returns one of six functions
 * with a common signature, each a thin wrapper over a template that feeds the columns into an
 * accumulator. The accumulator gathers the sums of several metrics in one pass, and a finish
 * function then reads the one the metric needs. General Minkowski needs an extra sum, so the
 * general flag passed to the selector has to agree with uses_general_minkowski.
 */
#include "fp/descriptors/numeric_row_distance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace QvFP {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A null mask means the whole row is present, so one row of a pair may have a mask while the other
// has none.
bool Present(const std::uint8_t* mask, std::size_t column) {
  return mask == nullptr || mask[column] != 0;
}

// The per-column term of general Minkowski.
double MinkowskiTerm(const Metric& metric, std::size_t column, double a, double b) {
  // For a = 1, b = 4, P = 3 and weight 2 the term is 27 * 2 = 54.
  const double term = std::pow(std::fabs(a - b), metric.P());
  return metric.Weights().empty() ? term : term * metric.Weights()[column];
}

double Finish(const NumericDistanceAccumulator& accumulator, const Metric& metric) {
  // Zero columns give NaN for every metric; this comes first because finish_numeric_distance would
  // turn an empty Hamming or BrayCurtis into 0.
  if (accumulator.count == 0) return kNaN;
  // Minkowski has to branch off here, since finish_numeric_distance throws for it.
  if (metric.Name() == MetricName::Minkowski)
    return finish_minkowski_distance(accumulator, metric, 1.0);
  return finish_numeric_distance(accumulator, metric);
}

// With General false the pow call is compiled out and minkowski_sum is never added to, so that
// form suits Minkowski only when P is 1 or 2 and there are no weights.
template <bool General>
double Complete(const double* a, const double* b, std::size_t columns, const Metric& metric) {
  NumericDistanceAccumulator accumulator;
  for (std::size_t c = 0; c < columns; ++c) {
    add_numeric_pair(accumulator, a[c], b[c]);
    if constexpr (General) accumulator.minkowski_sum += MinkowskiTerm(metric, c, a[c], b[c]);
  }
  return Finish(accumulator, metric);
}

template <bool General>
double Propagate(const double* a, const std::uint8_t* mask_a, const double* b,
                 const std::uint8_t* mask_b, std::size_t columns, const Metric& metric) {
  NumericDistanceAccumulator accumulator;
  for (std::size_t c = 0; c < columns; ++c) {
    // One missing cell in either row decides the result, so the remaining columns are not read.
    if (!Present(mask_a, c) || !Present(mask_b, c)) return kNaN;
    add_numeric_pair(accumulator, a[c], b[c]);
    if constexpr (General) accumulator.minkowski_sum += MinkowskiTerm(metric, c, a[c], b[c]);
  }
  return Finish(accumulator, metric);
}

// Drops columns missing in either row and scales the sum up by total weight over present weight.
// With Euclidean, 4 columns, one missing and a squared sum of 12 over the other three, the scale
// is 4/3 and the result sqrt(16) = 4.
template <bool General>
double Ignore(const double* a, const std::uint8_t* mask_a, const double* b,
              const std::uint8_t* mask_b, std::size_t columns, const Metric& metric,
              double total_weight) {
  NumericDistanceAccumulator accumulator;
  double present_weight = 0.0;
  bool skipped = false;
  // Must follow the same rule as total_column_weight, or the scale would divide a weight total by
  // a column count.
  const bool weighted = General && !metric.Weights().empty();
  for (std::size_t c = 0; c < columns; ++c) {
    if (!Present(mask_a, c) || !Present(mask_b, c)) {
      skipped = true;
      continue;
    }
    add_numeric_pair(accumulator, a[c], b[c]);
    if constexpr (General) accumulator.minkowski_sum += MinkowskiTerm(metric, c, a[c], b[c]);
    present_weight += weighted ? metric.Weights()[c] : 1.0;
  }
  if (accumulator.count == 0) return kNaN;
  // Stays exactly 1 when nothing was skipped, so a row pair without gaps gets the same value as in
  // the complete form.
  double scale = 1.0;
  if (skipped) {
    // Reached when the columns left all have weight 0; the ratio would have a zero divisor.
    if (present_weight == 0.0) return kNaN;
    scale = total_weight / present_weight;
  }
  if (metric.Name() == MetricName::Minkowski)
    return finish_minkowski_distance(accumulator, metric, scale);
  // The scale goes on the sum before finishing, so for Euclidean it ends up under the square root.
  switch (metric.Name()) {
    case MetricName::Euclidean: accumulator.sum_sq_diff *= scale; break;
    case MetricName::Manhattan: accumulator.sum_abs_diff *= scale; break;
    case MetricName::Canberra: accumulator.canberra_sum *= scale; break;
    default: break;  // Chebyshev, Hamming and BrayCurtis read only the present columns
  }
  return finish_numeric_distance(accumulator, metric);
}

}  // namespace

void add_numeric_pair(NumericDistanceAccumulator& accumulator, double a, double b) {
  const double d = a - b;
  const double m = std::fabs(d);
  ++accumulator.count;
  accumulator.sum_sq_diff += d * d;
  accumulator.sum_abs_diff += m;
  // A NaN never compares greater, so without this branch Chebyshev would silently drop the pair.
  if (std::isnan(m))
    accumulator.max_abs_diff = kNaN;
  else if (m > accumulator.max_abs_diff)  // false while the old value is NaN
    accumulator.max_abs_diff = m;
  // A NaN difference counts as unequal, and so do two equal infinities, because their difference
  // is NaN.
  if (!(d == 0.0)) accumulator.unequal_count += 1.0;
  // A pair of zeros adds nothing, which avoids 0/0; 1 against 3 adds 2/4 = 0.5.
  if (!(a == 0.0) || !(b == 0.0)) accumulator.canberra_sum += m / (std::fabs(a) + std::fabs(b));
  accumulator.abs_total += std::fabs(a) + std::fabs(b);
}

double finish_numeric_distance(const NumericDistanceAccumulator& accumulator,
                               const Metric& metric) {
  switch (metric.Name()) {
    case MetricName::Euclidean: return std::sqrt(accumulator.sum_sq_diff);
    case MetricName::Manhattan: return accumulator.sum_abs_diff;
    case MetricName::Chebyshev: return accumulator.max_abs_diff;
    case MetricName::Hamming:
      return accumulator.count == 0
                 ? 0.0
                 : accumulator.unequal_count / static_cast<double>(accumulator.count);
    case MetricName::Canberra: return accumulator.canberra_sum;
    case MetricName::BrayCurtis:
      // Rows (1, 3) and (2, 2) give 2 / 8 = 0.25; a zero total means both rows are all zeros,
      // which counts as distance 0.
      return accumulator.abs_total == 0.0 ? 0.0 : accumulator.sum_abs_diff / accumulator.abs_total;
    default:
      throw std::invalid_argument("Metric is not valid for numeric fingerprint comparison.");
  }
}

double finish_minkowski_distance(const NumericDistanceAccumulator& accumulator,
                                 const Metric& metric, double scale) {
  // These shortcuts read sums that add_numeric_pair keeps anyway. The condition mirrors
  // uses_general_minkowski, and the two must change together: a case removed here would read a
  // minkowski_sum nobody filled.
  if (metric.Weights().empty()) {
    if (metric.P() == 1.0) return scale * accumulator.sum_abs_diff;
    if (metric.P() == 2.0) return std::sqrt(scale * accumulator.sum_sq_diff);
  }
  return std::pow(scale * accumulator.minkowski_sum, 1.0 / metric.P());
}

// The unnamed parameters are unused here but keep the signature that select_row_distance returns.
double row_distance_complete(const double* a, const std::uint8_t*, const double* b,
                             const std::uint8_t*, std::size_t columns, const Metric& metric,
                             double) {
  return Complete<false>(a, b, columns, metric);
}

double row_distance_complete_general(const double* a, const std::uint8_t*, const double* b,
                                     const std::uint8_t*, std::size_t columns,
                                     const Metric& metric, double) {
  return Complete<true>(a, b, columns, metric);
}

double row_distance_propagate(const double* a, const std::uint8_t* mask_a, const double* b,
                              const std::uint8_t* mask_b, std::size_t columns,
                              const Metric& metric, double) {
  return Propagate<false>(a, mask_a, b, mask_b, columns, metric);
}

double row_distance_propagate_general(const double* a, const std::uint8_t* mask_a,
                                      const double* b, const std::uint8_t* mask_b,
                                      std::size_t columns, const Metric& metric, double) {
  return Propagate<true>(a, mask_a, b, mask_b, columns, metric);
}

// total_weight has to cover all columns, missing ones included, as total_column_weight computes
// it.
double row_distance_ignore(const double* a, const std::uint8_t* mask_a, const double* b,
                           const std::uint8_t* mask_b, std::size_t columns, const Metric& metric,
                           double total_weight) {
  return Ignore<false>(a, mask_a, b, mask_b, columns, metric, total_weight);
}

double row_distance_ignore_general(const double* a, const std::uint8_t* mask_a,
                                   const double* b, const std::uint8_t* mask_b,
                                   std::size_t columns, const Metric& metric,
                                   double total_weight) {
  return Ignore<true>(a, mask_a, b, mask_b, columns, metric, total_weight);
}

bool uses_general_minkowski(const Metric& metric) {
  if (metric.Name() != MetricName::Minkowski) return false;
  return !metric.Weights().empty() || !(metric.P() == 1.0 || metric.P() == 2.0);
}

double total_column_weight(const Metric& metric, std::size_t columns) {
  if (metric.Name() == MetricName::Minkowski && !metric.Weights().empty()) {
    double total = 0.0;
    // Weights 1, 2 and 5 total 8; if the second column is missing, Ignore scales by 8/6.
    for (const double weight : metric.Weights()) total += weight;
    return total;
  }
  return static_cast<double>(columns);
}

RowDistanceFn select_row_distance(DescriptorMissingPolicy policy, bool masks, bool general) {
  // Without masks nothing can be missing, so the policy plays no part.
  if (!masks) return general ? row_distance_complete_general : row_distance_complete;
  if (policy == DescriptorMissingPolicy::Ignore)
    return general ? row_distance_ignore_general : row_distance_ignore;
  return general ? row_distance_propagate_general : row_distance_propagate;
}

std::size_t pairwise_output_size(std::size_t rows) {
  if (rows < 2) return 0;
  // Halves whichever factor is even before multiplying, so the product overflows only if the
  // result itself does not fit: 5 rows give 5 * 2 = 10, 6 rows give 3 * 5 = 15.
  const std::size_t x = rows % 2 == 1 ? rows : rows / 2;
  const std::size_t y = rows % 2 == 1 ? (rows - 1) / 2 : rows - 1;
  if (x != 0 && y > std::numeric_limits<std::size_t>::max() / x)
    throw std::invalid_argument("Pairwise output size is too large.");
  return x * y;
}

// Inverts the row-by-row order (0,1), (0,2), ... of the condensed form by solving a quadratic for
// the row. Needs rows of at least 2 and k below pairwise_output_size(rows). For rows 4 and k 3 the
// radicand is 17, fromEnd becomes 1, i is 1 and j is 2.
std::pair<std::size_t, std::size_t> condensed_index_to_pair(std::size_t k, std::size_t rows) {
  const double n = static_cast<double>(rows);
  const double root = std::sqrt(4.0 * n * (n - 1.0) - 8.0 * static_cast<double>(k) - 7.0);
  // Clamped first: for very large n the radicand loses its low bits, so the root can land a
  // row outside the range or, at the very end, be the root of a negative number (NaN).
  double fromEnd = std::floor(root / 2.0 - 0.5);
  // Written as a negated comparison so that NaN also becomes 0; converting NaN to an integer is
  // undefined.
  if (!(fromEnd >= 0.0)) fromEnd = 0.0;
  const double lastRow = static_cast<double>(rows - 2);
  std::size_t i = rows - 2 - static_cast<std::size_t>(std::clamp(fromEnd, 0.0, lastRow));
  // Position of the first pair of row i; the double formula is exact far beyond any
  // allocatable size, and these steps keep it exact past that.
  const auto rowStart = [rows](std::size_t row) {
    // Row r holds rows - 1 - r pairs, so with 4 rows the starts are 0, 3 and 5.
    return row * rows - row * (row + 1) / 2;
  };
  while (i > 0 && rowStart(i) > k) --i;
  while (i + 2 < rows && rowStart(i + 1) <= k) ++i;
  const std::size_t j = i + 1 + k - rowStart(i);
  return {i, j};
}

}  // namespace QvFP
