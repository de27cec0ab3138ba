/*
 * Evaluates a metric on a pair of bit, sparse, count or keyed descriptor inputs. The Compare
 * overloads check that the two inputs match and pass raw arrays to an evaluator, which asks
 * metric_family what the formula needs: overlap counts, difference sums, a list of single
 * differences, or two coordinates. The evaluator gathers just that, by word operations or by
 * merging two sorted lists, and a finish function applies the formula. Sorted input without
 * repeated indices is therefore a precondition of the list-based evaluators, and differences must
 * be listed by ascending position.
 */
#include "fp/descriptors/metric_evaluation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "fp/descriptors/metric_family.h"
#include "fp/descriptors/popcount_kernels.h"

namespace QvFP {

namespace {

// Being noreturn lets functions that return double end in this call without a return value after
// it.
[[noreturn]] void ThrowUnsupportedFingerprintMetric() {
  throw std::invalid_argument("Unsupported fingerprint metric.");
}

// Bit or index 0 is the latitude and 1 the longitude, so no other size makes sense. Callers run
// this before reading the coordinates.
void CheckHaversineDimension(std::uint64_t size_bits) {
  if (size_bits != 2)
    throw std::invalid_argument("Haversine distance requires two-dimensional fingerprints.");
}

// Difference sums of two binary inputs that differ in `differing` positions.
NumericDistanceAccumulator BinaryAccumulator(std::uint64_t size_bits, std::uint64_t differing,
                                             std::uint64_t set_a, std::uint64_t set_b) {
  // With values of 0 and 1 a difference is 1 in absolute value, squared, and as a Canberra term 1
  // / (1 + 0), so one number fills four sums. For {0,1} against {1,2}, differing is 2, the maximum
  // 1 and abs_total 4.
  NumericDistanceAccumulator accumulator;
  const double x = static_cast<double>(differing);
  accumulator.count = size_bits;
  accumulator.sum_abs_diff = accumulator.sum_sq_diff = x;
  accumulator.unequal_count = accumulator.canberra_sum = x;
  accumulator.max_abs_diff = differing > 0 ? 1.0 : 0.0;
  accumulator.abs_total = static_cast<double>(set_a + set_b);
  return accumulator;
}

// Binary search, so the indices must ascend. The bool becomes coordinate 0 or 1 when passed to
// haversine_distance.
bool ListedIndex(const std::uint32_t* indices, std::size_t count, std::uint32_t index) {
  return count != 0 && std::binary_search(indices, indices + count, index);
}

double CountAt(const std::uint32_t* indices, const std::uint32_t* counts, std::size_t count,
               std::uint32_t index) {
  if (count == 0) return 0.0;
  // lower_bound finds the first index not below the wanted one, so equality still has to be
  // tested; an index that is not listed has count 0.
  const std::uint32_t* found = std::lower_bound(indices, indices + count, index);
  return found != indices + count && *found == index ? counts[found - indices] : 0.0;
}

// Keys merge by their natural order; two doubles that compare neither way are one key.
template <class Key>
bool KeyLess(const Key& a, const Key& b) {
  return a < b;
}

// Running totals over the merged keys of two descriptor sets. Overlap masses and numeric sums are
// both kept, and the metric's family picks one group at the end. union_mass always equals
// shared_mass + first_only_mass + second_only_mass.
struct KeyCountMerge {
  std::uint64_t union_mass = 0;
  std::uint64_t shared_mass = 0;
  std::uint64_t first_only_mass = 0;
  std::uint64_t second_only_mass = 0;
  NumericDistanceAccumulator accumulator;
  DifferenceList differences;
  bool record_differences = false;

  // Takes in one position with value x on the first side and y on the second. Add(3, 5) adds 5 to
  // the union, 3 to the shared mass and 2 to second-only; the difference is -2, the Canberra term
  // 2/8 and the absolute total grows by 8.
  void Add(std::uint64_t x, std::uint64_t y) {
    const std::uint64_t low = std::min(x, y);
    union_mass += std::max(x, y);
    shared_mass += low;
    first_only_mass += x - low;
    second_only_mass += y - low;
    // Converted before subtracting, because the unsigned difference 3 - 5 would wrap around.
    const double d = static_cast<double>(x) - static_cast<double>(y);
    const double m = std::fabs(d);
    // Positions are handed out in merge order, so they depend on the pair being compared. Equal
    // values use one up too, though they leave no entry in the list.
    const std::uint64_t position = accumulator.count++;
    accumulator.sum_abs_diff += m;
    accumulator.sum_sq_diff += d * d;
    accumulator.max_abs_diff = std::max(accumulator.max_abs_diff, m);
    if (x != y) {
      accumulator.unequal_count += 1.0;
      if (record_differences) differences.push_back({position, d});
    }
    // Two zeros would make this term 0/0.
    if (x != 0 || y != 0) accumulator.canberra_sum += m / static_cast<double>(x + y);
    accumulator.abs_total += static_cast<double>(x + y);
  }
};

// Walks two key ranges, each ascending in the order of KeyLess, and turns every key into one or
// two Add calls according to the mode. The half-open ranges let the caller point at one set inside
// larger arrays.
template <class Key>
double KeyCountPair(const Key* keys_a, const std::uint32_t* counts_a, std::size_t begin_a,
                    std::size_t end_a, const Key* keys_b, const std::uint32_t* counts_b,
                    std::size_t begin_b, std::size_t end_b, const Metric& metric,
                    DescriptorComparisonMode mode) {
  const MetricFamily family = metric_family(metric.Name());
  // These metrics need two fixed coordinates, or variances or a matrix tied to fixed positions,
  // which merged keys do not provide. Of the Difference family this leaves Minkowski alone, hence
  // the test for recording differences below.
  if (family == MetricFamily::Haversine || metric.Name() == MetricName::StandardizedEuclidean ||
      metric.Name() == MetricName::Mahalanobis)
    throw std::invalid_argument("Metric is not valid for descriptor comparison.");
  KeyCountMerge merge;
  merge.record_differences = metric.Name() == MetricName::Minkowski;
  // The sizes are unsigned, so a range whose end lies before its begin must count as 0 instead of
  // wrapping to a huge reservation.
  if (merge.record_differences)
    merge.differences.reserve((end_a > begin_a ? end_a - begin_a : 0) +
                              (end_b > begin_b ? end_b - begin_b : 0));
  const bool presence = mode == DescriptorComparisonMode::Presence;
  const bool exact = mode == DescriptorComparisonMode::ExactCount;
  const auto oneSided = [&](std::uint32_t count, bool first) {
    // Outside plain count mode a key found on one side weighs 1, whatever its count.
    const std::uint64_t value = presence || exact ? 1 : count;
    if (first)
      merge.Add(value, 0);
    else
      merge.Add(0, value);
  };
  std::size_t i = begin_a, j = begin_b;
  while (i < end_a || j < end_b) {
    // The end tests come first so that no key is read past its range; once one side is used up,
    // the rest of the other is taken as one-sided.
    if (j >= end_b || (i < end_a && KeyLess(keys_a[i], keys_b[j]))) {
      oneSided(counts_a[i++], true);
    } else if (i >= end_a || KeyLess(keys_b[j], keys_a[i])) {
      oneSided(counts_b[j++], false);
    } else {
      const std::uint32_t c = counts_a[i++], d = counts_b[j++];
      if (presence) {
        merge.Add(1, 1);
      } else if (exact) {
        // A key with different counts is treated as two distinct items, one on each side. Counts 3
        // and 5 add 2 to the union and nothing to the shared mass, and take two positions; counts
        // 3 and 3 add one shared item.
        if (c == d) {
          merge.Add(1, 1);
        } else {
          merge.Add(1, 0);
          merge.Add(0, 1);
        }
      } else {
        // Here the counts themselves are compared, so 3 against 5 shares 3.
        merge.Add(c, d);
      }
    }
  }
  // The union serves as the dimension, as keys missing from both sides are unknown. Matching
  // therefore gives the same value as Jaccard here.
  if (family == MetricFamily::Set)
    return finish_set_metric({merge.union_mass, merge.shared_mass, merge.first_only_mass,
                              merge.second_only_mass},
                             metric);
  if (metric.Name() == MetricName::Minkowski)
    return finish_difference_minkowski(merge.differences, merge.accumulator, metric);
  return finish_numeric_distance(merge.accumulator, metric);
}

}  // namespace

// Sorts metrics by the data their formula needs: Numeric ones manage with sums, Difference ones
// may need single positions. The Set range relies on Jaccard to Tversky having consecutive codes;
// a code outside the enum is Unsupported.
MetricFamily metric_family(MetricName name) {
  switch (name) {
    case MetricName::Euclidean:
    case MetricName::Manhattan:
    case MetricName::Chebyshev:
    case MetricName::Hamming:
    case MetricName::Canberra:
    case MetricName::BrayCurtis:
      return MetricFamily::Numeric;
    case MetricName::Minkowski:
    case MetricName::StandardizedEuclidean:
    case MetricName::Mahalanobis:
      return MetricFamily::Difference;
    case MetricName::Haversine:
      return MetricFamily::Haversine;
    default: {
      const int code = static_cast<int>(name);
      return code >= static_cast<int>(MetricName::Jaccard) &&
                     code <= static_cast<int>(MetricName::Tversky)
                 ? MetricFamily::Set
                 : MetricFamily::Unsupported;
    }
  }
}

// Applies the overlap formulas, with m the unshared and u the united count. For dimension 8, both
// 2, first-only 1 and second-only 3, m is 4 and u is 6: Jaccard gives 4/6, Matching 4/8, Dice 4/8,
// Kulsinski 10/12, RogersTanimoto 8/12, RussellRao 6/8, SokalSneath 4/5 and Tanimoto 2/6.
double finish_set_metric(const SetOverlap& overlap, const Metric& metric) {
  const double n = static_cast<double>(overlap.dimension);
  const double both = static_cast<double>(overlap.both_count);
  const double first = static_cast<double>(overlap.first_only_count);
  const double second = static_cast<double>(overlap.second_only_count);
  const double m = first + second;
  const double u = both + m;
  // 0/0 counts as 0. Two empty inputs thus have Jaccard distance 0 but also Tanimoto similarity 0.
  // The formulas that divide directly have n in the denominator, which is 0 only for a zero
  // dimension.
  const auto ratio = [](double numerator, double denominator) {
    return denominator == 0.0 ? 0.0 : numerator / denominator;
  };
  switch (metric.Name()) {
    case MetricName::Jaccard: return ratio(m, u);
    case MetricName::Matching: return ratio(m, n);
    case MetricName::Dice: return ratio(m, 2.0 * both + m);
    case MetricName::Kulsinski: return (n + m - both) / (n + m);
    case MetricName::RogersTanimoto:
    case MetricName::SokalMichener: return 2.0 * m / (n + m);
    case MetricName::RussellRao: return (n - both) / n;
    case MetricName::SokalSneath: return ratio(m, 0.5 * both + m);
    case MetricName::Tanimoto: return ratio(both, u);
    // Alpha weighs what only the first input has and beta what only the second has; with both at 1
    // this equals Tanimoto.
    case MetricName::Tversky:
      return ratio(both, metric.Alpha() * first + both + metric.Beta() * second);
    default: ThrowUnsupportedFingerprintMetric();
  }
}

// Positions without a difference add nothing for a positive p, so the list is enough and the other
// positions need no visit.
double finish_difference_minkowski(const DifferenceList& differences,
                                   const NumericDistanceAccumulator& accumulator,
                                   const Metric& metric) {
  const std::vector<double>& weights = metric.Weights();
  if (weights.empty()) {
    // For p of 1 and 2 the accumulator already holds the sum, which saves a pow call per
    // difference. The weighted form cannot use this, as those sums carry no weights.
    if (metric.P() == 1.0) return accumulator.sum_abs_diff;
    if (metric.P() == 2.0) return std::sqrt(accumulator.sum_sq_diff);
    double sum = 0.0;
    for (const DifferenceEntry& entry : differences) sum += std::pow(std::fabs(entry.difference), metric.P());
    return std::pow(sum, 1.0 / metric.P());
  }
  // The weights are indexed by position, so their number must equal the dimension before the loop
  // runs. For descriptor sets the dimension is the number of merged positions, which varies from
  // pair to pair. Differences 3 and -4 with p = 2 and weights 1 and 0.25 give sqrt(9 + 4).
  if (weights.size() != accumulator.count)
    throw std::invalid_argument("Minkowski weights length must match fingerprint dimensionality.");
  double sum = 0.0;
  for (const DifferenceEntry& entry : differences)
    sum += std::pow(std::fabs(entry.difference), metric.P()) * weights[entry.position];
  return std::pow(sum, 1.0 / metric.P());
}

// Completes metrics that look at single positions; a metric outside those three is passed on to
// the numeric formulas, which need only the accumulator.
double finish_difference_metric(const DifferenceList& differences,
                                const NumericDistanceAccumulator& accumulator,
                                const Metric& metric) {
  const std::uint64_t dimension = accumulator.count;
  switch (metric.Name()) {
    case MetricName::Minkowski: return finish_difference_minkowski(differences, accumulator, metric);
    case MetricName::StandardizedEuclidean: {
      const std::vector<double>& variances = metric.Variances();
      if (variances.size() != dimension)
        throw std::invalid_argument(
            "Standardized Euclidean variances length must match fingerprint dimensionality.");
      // Every position in order; one without a difference adds 0 / variance, so a zero
      // variance anywhere gives NaN. The sorted list is walked instead of scattered.
      double sum = 0.0;
      auto entry = differences.begin();
      for (std::uint64_t i = 0; i < dimension; ++i) {
        double d = 0.0;
        // The iterator moves on only when its position is reached, so an entry out of ascending
        // order would hold up all those after it.
        if (entry != differences.end() && entry->position == i) d = (entry++)->difference;
        sum += d * d / variances[i];
      }
      return std::sqrt(sum);
    }
    case MetricName::Mahalanobis: {
      const std::vector<double>& matrix = metric.InverseCovariance();
      // Dimension 0 is split off to avoid dividing by it, and the division test runs before the
      // product so that dimension * dimension cannot wrap and match a small matrix by chance.
      const bool square = dimension == 0 ? matrix.empty()
                          : dimension <= std::numeric_limits<std::uint64_t>::max() / dimension &&
                                matrix.size() == dimension * dimension;
      if (!square)
        throw std::invalid_argument(
            "Mahalanobis inverse covariance must be a square matrix matching fingerprint "
            "dimensionality.");
      // Pairs with a zero difference contribute nothing, so k differences cost k * k steps, not
      // dimension squared. The matrix is flat, row after row: in dimension 3, positions 1 and 2
      // meet at element 3 * 1 + 2 = 5.
      double form = 0.0;
      for (const DifferenceEntry& e : differences)
        for (const DifferenceEntry& f : differences)
          form += matrix[dimension * e.position + f.position] * e.difference * f.difference;
      // Refused here because the square root of a negative value would silently give NaN.
      if (!differences.empty() && form < 0.0)
        throw std::invalid_argument("Mahalanobis inverse covariance must be positive semidefinite.");
      return std::sqrt(form);
    }
    default: return finish_numeric_distance(accumulator, metric);
  }
}

// The angles are in radians and the result is the central angle, that is, the distance on a sphere
// of radius 1. From (0, 0) to (1, 0) it is 2 * asin(sin(0.5)) = 1.
double haversine_distance(double latitude1, double longitude1, double latitude2,
                          double longitude2) {
  const double halfLatitude = std::sin((latitude1 - latitude2) / 2.0);
  const double halfLongitude = std::sin((longitude1 - longitude2) / 2.0);
  return 2.0 * std::asin(std::sqrt(halfLatitude * halfLatitude +
                                   std::cos(latitude1) * std::cos(latitude2) * halfLongitude *
                                       halfLongitude));
}

// The meaning of count depends on the family: bits set in both inputs for Set metrics, bits that
// differ for Numeric ones. Passing the wrong one gives a plausible but false result. Other
// families cannot be computed from counts alone and throw.
double finish_dense_counts(const Metric& metric, std::uint64_t count, std::uint64_t set_bits_a,
                           std::uint64_t set_bits_b, std::uint64_t size_bits) {
  switch (metric_family(metric.Name())) {
    case MetricFamily::Set:
      // The subtractions are unsigned, so count must not exceed either input's number of set bits.
      return finish_set_metric({size_bits, count, set_bits_a - count, set_bits_b - count}, metric);
    case MetricFamily::Numeric:
      return finish_numeric_distance(BinaryAccumulator(size_bits, count, set_bits_a, set_bits_b),
                                     metric);
    default: ThrowUnsupportedFingerprintMetric();
  }
}

// Set and Numeric metrics need one popcount over the words, And or Xor to suit
// finish_dense_counts. Only the Difference family goes through the differing bits one by one.
double evaluate_dense_pair(const std::uint64_t* a, const std::uint64_t* b, std::size_t words,
                           std::uint64_t set_bits_a, std::uint64_t set_bits_b,
                           std::uint64_t size_bits, const Metric& metric) {
  const PopcountKernels& kernels = popcount_kernels();
  switch (metric_family(metric.Name())) {
    case MetricFamily::Set:
      return finish_dense_counts(metric, kernels.pair(PopcountOperation::And, a, b, words),
                                 set_bits_a, set_bits_b, size_bits);
    case MetricFamily::Numeric:
      return finish_dense_counts(metric, kernels.pair(PopcountOperation::Xor, a, b, words),
                                 set_bits_a, set_bits_b, size_bits);
    case MetricFamily::Difference: {
      DifferenceList differences;
      differences.reserve(set_bits_a + set_bits_b);
      std::uint64_t differing = 0;
      for (std::size_t w = 0; w < words; ++w) {
        // bits & (bits - 1) clears the lowest set bit, so positions come out ascending, as the
        // finish step requires. Words 0110 and 0011 differ in 0101: bit 0 is set only in b and
        // gives -1, bit 2 only in a and gives +1.
        for (std::uint64_t bits = a[w] ^ b[w]; bits != 0; bits &= bits - 1) {
          const unsigned bit = static_cast<unsigned>(std::countr_zero(bits));
          const std::uint64_t position = std::uint64_t{w} * 64 + bit;
          // Later bits of this word lie higher still, so leaving the inner loop skips nothing that
          // counts.
          if (position >= size_bits) break;
          differences.push_back({position, (a[w] >> bit) & 1 ? 1.0 : -1.0});
          ++differing;
        }
      }
      return finish_difference_metric(
          differences, BinaryAccumulator(size_bits, differing, set_bits_a, set_bits_b), metric);
    }
    case MetricFamily::Haversine: {
      CheckHaversineDimension(size_bits);
      const auto bit = [](const std::uint64_t* w, unsigned i) { return double((w[0] >> i) & 1); };
      return haversine_distance(bit(a, 0), bit(a, 1), bit(b, 0), bit(b, 1));
    }
    case MetricFamily::Unsupported: break;
  }
  ThrowUnsupportedFingerprintMetric();
}

// Merges two ascending index lists. Set and Numeric metrics need only the number of common
// indices, everything else following from the list lengths; the Difference family also records
// which indices differ and on which side.
double evaluate_sparse_pair(const std::uint32_t* a, std::size_t count_a, const std::uint32_t* b,
                            std::size_t count_b, std::uint64_t size_bits, const Metric& metric) {
  const MetricFamily family = metric_family(metric.Name());
  if (family == MetricFamily::Unsupported) ThrowUnsupportedFingerprintMetric();
  if (family == MetricFamily::Haversine) {
    CheckHaversineDimension(size_bits);
    return haversine_distance(ListedIndex(a, count_a, 0), ListedIndex(a, count_a, 1),
                              ListedIndex(b, count_b, 0), ListedIndex(b, count_b, 1));
  }
  const bool listDifferences = family == MetricFamily::Difference;
  DifferenceList differences;
  if (listDifferences) differences.reserve(count_a + count_b);
  std::uint64_t both = 0;
  std::size_t i = 0, j = 0;
  // Can stop when either list ends, because no further index can be common to both.
  while (i < count_a && j < count_b) {
    if (a[i] < b[j]) {
      if (listDifferences) differences.push_back({a[i], 1.0});
      ++i;
    } else if (b[j] < a[i]) {
      if (listDifferences) differences.push_back({b[j], -1.0});
      ++j;
    } else {
      ++both, ++i, ++j;
    }
  }
  // What remains belongs to one list and lies above everything recorded so far, so the order
  // holds; at most one of the two loops runs.
  if (listDifferences) {
    for (; i < count_a; ++i) differences.push_back({a[i], 1.0});
    for (; j < count_b; ++j) differences.push_back({b[j], -1.0});
  }
  if (family == MetricFamily::Set)
    return finish_set_metric({size_bits, both, count_a - both, count_b - both}, metric);
  const NumericDistanceAccumulator accumulator =
      BinaryAccumulator(size_bits, count_a + count_b - 2 * both, count_a, count_b);
  if (listDifferences) return finish_difference_metric(differences, accumulator, metric);
  return finish_numeric_distance(accumulator, metric);
}

// Merges two ascending index lists with their counts, an unlisted index having count 0. For {2:3,
// 5:1} against {2:1} the absolute differences add up to 2 + 1 = 3, the squares to 5, the Canberra
// terms to 2/4 + 1 = 1.5 and the absolute total to 5.
double evaluate_count_pair(const std::uint32_t* indices_a, const std::uint32_t* counts_a,
                           std::size_t count_a, const std::uint32_t* indices_b,
                           const std::uint32_t* counts_b, std::size_t count_b,
                           std::uint64_t size_bits, const Metric& metric) {
  const MetricFamily family = metric_family(metric.Name());
  if (family == MetricFamily::Unsupported) ThrowUnsupportedFingerprintMetric();
  if (family == MetricFamily::Haversine) {
    CheckHaversineDimension(size_bits);
    return haversine_distance(CountAt(indices_a, counts_a, count_a, 0),
                              CountAt(indices_a, counts_a, count_a, 1),
                              CountAt(indices_b, counts_b, count_b, 0),
                              CountAt(indices_b, counts_b, count_b, 1));
  }
  const bool listDifferences = family == MetricFamily::Difference;
  DifferenceList differences;
  if (listDifferences) differences.reserve(count_a + count_b);
  NumericDistanceAccumulator accumulator;
  double sumA = 0.0, sumB = 0.0;
  std::uint64_t common = 0;
  const auto oneSided = [&](std::uint32_t index, double c, double sign) {
    accumulator.sum_abs_diff += c;
    accumulator.sum_sq_diff += c * c;
    accumulator.max_abs_diff = std::max(accumulator.max_abs_diff, c);
    accumulator.unequal_count += 1.0;
    // c / (c + 0) is 1, which presumes that a listed count is not zero; the division for common
    // indices relies on the same.
    accumulator.canberra_sum += 1.0;
    if (listDifferences) differences.push_back({index, sign * c});
  };
  std::size_t i = 0, j = 0;
  // Runs until both lists end, since the counts in the tail still enter the sums.
  while (i < count_a || j < count_b) {
    if (j >= count_b || (i < count_a && indices_a[i] < indices_b[j])) {
      const double c = counts_a[i];
      sumA += c;
      oneSided(indices_a[i++], c, 1.0);
    } else if (i >= count_a || indices_b[j] < indices_a[i]) {
      const double d = counts_b[j];
      sumB += d;
      oneSided(indices_b[j++], d, -1.0);
    } else {
      const double c = counts_a[i], d = counts_b[j];
      sumA += c;
      sumB += d;
      const double e = std::fabs(c - d);
      accumulator.sum_abs_diff += e;
      accumulator.sum_sq_diff += e * e;
      accumulator.max_abs_diff = std::max(accumulator.max_abs_diff, e);
      // Equal counts add zeros to the sums and need no list entry, but the index still counts as
      // common.
      if (e != 0.0) {
        accumulator.unequal_count += 1.0;
        if (listDifferences) differences.push_back({indices_a[i], c - d});
      }
      accumulator.canberra_sum += e / (c + d);
      ++common, ++i, ++j;
    }
  }
  // The dimension is the full fingerprint size, so indices missing from both sides count as equal
  // positions.
  accumulator.count = size_bits;
  accumulator.abs_total = sumA + sumB;
  // Set metrics look only at which indices are listed: counts of 3 and 1 at the same index are a
  // full match.
  if (family == MetricFamily::Set)
    return finish_set_metric({size_bits, common, count_a - common, count_b - common}, metric);
  if (listDifferences) return finish_difference_metric(differences, accumulator, metric);
  return finish_numeric_distance(accumulator, metric);
}

// The three overloads expose the file-local template for integer, floating-point and string keys.
// Offsets apply to keys and counts alike, so both arrays must run in parallel.
double evaluate_key_count_pair(const std::int64_t* keys_a, const std::uint32_t* counts_a,
                               std::size_t begin_a, std::size_t end_a, const std::int64_t* keys_b,
                               const std::uint32_t* counts_b, std::size_t begin_b,
                               std::size_t end_b, const Metric& metric,
                               DescriptorComparisonMode mode) {
  return KeyCountPair(keys_a, counts_a, begin_a, end_a, keys_b, counts_b, begin_b, end_b, metric,
                      mode);
}

double evaluate_key_count_pair(const double* keys_a, const std::uint32_t* counts_a,
                               std::size_t begin_a, std::size_t end_a, const double* keys_b,
                               const std::uint32_t* counts_b, std::size_t begin_b,
                               std::size_t end_b, const Metric& metric,
                               DescriptorComparisonMode mode) {
  return KeyCountPair(keys_a, counts_a, begin_a, end_a, keys_b, counts_b, begin_b, end_b, metric,
                      mode);
}

// String keys must be sorted by std::string's own operator<, the order the merge compares with.
double evaluate_key_count_pair(const std::string* keys_a, const std::uint32_t* counts_a,
                               std::size_t begin_a, std::size_t end_a, const std::string* keys_b,
                               const std::uint32_t* counts_b, std::size_t begin_b,
                               std::size_t end_b, const Metric& metric,
                               DescriptorComparisonMode mode) {
  return KeyCountPair(keys_a, counts_a, begin_a, end_a, keys_b, counts_b, begin_b, end_b, metric,
                      mode);
}

double Compare(const QvFP& a, const QvFP& b, const Metric& metric) {
  if (a.Spec() != b.Spec())
    throw std::invalid_argument("Fingerprint specifications must match for comparison.");
  // The evaluator reads a's number of words from both buffers, so a shorter b would be read past
  // its end.
  if (a.WordCount() != b.WordCount())
    throw std::invalid_argument("Fingerprint word counts must match for comparison.");
  return evaluate_dense_pair(a.WordData(), b.WordData(), a.WordCount(), a.CountOnBits(),
                             b.CountOnBits(), a.SizeBits(), metric);
}

double Compare(const QvFPCount& a, const QvFPCount& b, const Metric& metric) {
  if (a.Spec() != b.Spec())
    throw std::invalid_argument("Count fingerprint specifications must match for comparison.");
  // No length check is needed as for words, because both lists are passed with their own lengths;
  // a's size stands for both once the specifications match.
  return evaluate_count_pair(a.IndexData(), a.CountData(), a.NonzeroCount(), b.IndexData(),
                             b.CountData(), b.NonzeroCount(), a.SizeBits(), metric);
}

double Compare(const QvFPSparse& a, const QvFPSparse& b, const Metric& metric) {
  if (a.Spec() != b.Spec())
    throw std::invalid_argument("Sparse fingerprint specifications must match for comparison.");
  return evaluate_sparse_pair(a.IndexData(), a.CountOnBits(), b.IndexData(), b.CountOnBits(),
                              a.SizeBits(), metric);
}

double Compare(const DescriptorSet& a, const DescriptorSet& b, const Metric& metric,
               DescriptorComparisonMode mode) {
  if (a.Spec() != b.Spec())
    throw std::invalid_argument("Descriptor specifications must match for comparison.");
  // Needed because the switch below looks at a's type only and then reads the matching key array
  // from both sets.
  if (a.ValueType() != b.ValueType())
    throw std::invalid_argument("Descriptor value types must match for comparison.");
  const std::uint32_t* countsA = a.Counts().data();
  const std::uint32_t* countsB = b.Counts().data();
  // The lengths come from the counts, so the key arrays must hold at least as many entries.
  const std::size_t sizeA = a.Counts().size(), sizeB = b.Counts().size();
  switch (a.ValueType()) {
    case DescriptorValueType::Integer:
      return evaluate_key_count_pair(a.IntegerKeys().data(), countsA, 0, sizeA,
                                     b.IntegerKeys().data(), countsB, 0, sizeB, metric, mode);
    case DescriptorValueType::Float:
      return evaluate_key_count_pair(a.FloatKeys().data(), countsA, 0, sizeA,
                                     b.FloatKeys().data(), countsB, 0, sizeB, metric, mode);
    case DescriptorValueType::String:
      return evaluate_key_count_pair(a.StringKeys().data(), countsA, 0, sizeA,
                                     b.StringKeys().data(), countsB, 0, sizeB, metric, mode);
  }
  // Reached only by a value type outside the three cases.
  throw std::invalid_argument("Unsupported descriptor value type.");
}

}  // namespace QvFP
