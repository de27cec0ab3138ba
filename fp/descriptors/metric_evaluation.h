// One metric value between two fingerprints of the same storage, or two key/count descriptor
// rows. A pair is first reduced to summaries (set overlap, difference sums, and for the three
// parametric distances the list of differing positions), then the metric's formula is applied.
// The raw-array evaluators are shared with the batch kernels, which check specifications
// themselves.

#ifndef QV_FP_DESCRIPTORS_METRIC_EVALUATION_H
#define QV_FP_DESCRIPTORS_METRIC_EVALUATION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fp/core/dense_fingerprint.h"
#include "fp/core/sparse_fingerprint.h"
#include "fp/descriptors/descriptor_set.h"
#include "fp/descriptors/metric.h"
#include "fp/descriptors/numeric_row_distance.h"

namespace QvFP {

// How a key/count row is read; the codes are exposed to Python.
enum class DescriptorComparisonMode : std::int32_t {
  CountOverlap = 0,  // keys with their counts
  ExactCount = 1,    // each (key, count) pair a binary feature
  Presence = 2,      // keys only
};

struct SetOverlap {
  std::uint64_t dimension = 0;
  std::uint64_t both_count = 0;
  std::uint64_t first_only_count = 0;
  std::uint64_t second_only_count = 0;
};

struct DifferenceEntry {
  std::uint64_t position;
  double difference;  // first value minus second value
};
using DifferenceList = std::vector<DifferenceEntry>;

double evaluate_dense_pair(const std::uint64_t* a, const std::uint64_t* b, std::size_t words,
                           std::uint64_t set_bits_a, std::uint64_t set_bits_b,
                           std::uint64_t size_bits, const Metric& metric);
double evaluate_sparse_pair(const std::uint32_t* a, std::size_t count_a, const std::uint32_t* b,
                            std::size_t count_b, std::uint64_t size_bits, const Metric& metric);
double evaluate_count_pair(const std::uint32_t* indices_a, const std::uint32_t* counts_a,
                           std::size_t count_a, const std::uint32_t* indices_b,
                           const std::uint32_t* counts_b, std::size_t count_b,
                           std::uint64_t size_bits, const Metric& metric);
// Rows are the ranges [begin, end) of their key and count arrays.
double evaluate_key_count_pair(const std::int64_t* keys_a, const std::uint32_t* counts_a,
                               std::size_t begin_a, std::size_t end_a, const std::int64_t* keys_b,
                               const std::uint32_t* counts_b, std::size_t begin_b,
                               std::size_t end_b, const Metric& metric,
                               DescriptorComparisonMode mode);
double evaluate_key_count_pair(const double* keys_a, const std::uint32_t* counts_a,
                               std::size_t begin_a, std::size_t end_a, const double* keys_b,
                               const std::uint32_t* counts_b, std::size_t begin_b,
                               std::size_t end_b, const Metric& metric,
                               DescriptorComparisonMode mode);
double evaluate_key_count_pair(const std::string* keys_a, const std::uint32_t* counts_a,
                               std::size_t begin_a, std::size_t end_a, const std::string* keys_b,
                               const std::uint32_t* counts_b, std::size_t begin_b,
                               std::size_t end_b, const Metric& metric,
                               DescriptorComparisonMode mode);

// The dense evaluator's second step: the metric from the AND count (set metrics) or the XOR
// count (numeric metrics) and the two set-bit counts. Other families throw.
double finish_dense_counts(const Metric& metric, std::uint64_t count, std::uint64_t set_bits_a,
                           std::uint64_t set_bits_b, std::uint64_t size_bits);

double finish_set_metric(const SetOverlap& overlap, const Metric& metric);
double finish_difference_metric(const DifferenceList& differences,
                                const NumericDistanceAccumulator& accumulator,
                                const Metric& metric);
double finish_difference_minkowski(const DifferenceList& differences,
                                   const NumericDistanceAccumulator& accumulator,
                                   const Metric& metric);
// Central angle on the unit sphere between two points given in radians.
double haversine_distance(double latitude1, double longitude1, double latitude2,
                          double longitude2);

// Specifications must match; a similarity for Tanimoto and Tversky, else a distance.
double Compare(const QvFP& a, const QvFP& b, const Metric& metric);
double Compare(const QvFPCount& a, const QvFPCount& b, const Metric& metric);
double Compare(const QvFPSparse& a, const QvFPSparse& b, const Metric& metric);
double Compare(const DescriptorSet& a, const DescriptorSet& b, const Metric& metric,
               DescriptorComparisonMode mode = DescriptorComparisonMode::CountOverlap);

}  // namespace QvFP

#endif
