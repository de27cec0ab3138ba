// Distances between two numeric rows of equal length under one metric, with optional
// per-cell validity masks and a missing-value policy, plus the condensed pairwise order that
// every pairwise kernel writes. Only the real-valued distances are evaluated here; the
// whitened metrics arrive as Euclidean.

#ifndef QV_FP_DESCRIPTORS_NUMERIC_ROW_DISTANCE_H
#define QV_FP_DESCRIPTORS_NUMERIC_ROW_DISTANCE_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "fp/descriptors/metric.h"

namespace QvFP {

// The codes are exposed to Python; never renumber.
enum class DescriptorMissingPolicy : std::int32_t {
  Propagate = 0,  // a pair with any absent compared cell is NaN
  Ignore = 1,     // absent cells are skipped and the sums rescaled to the full width
};

// Running sums of one pair of rows; lives on the stack of one evaluation.
struct NumericDistanceAccumulator {
  std::uint64_t count = 0;
  double sum_abs_diff = 0.0;
  double sum_sq_diff = 0.0;
  double max_abs_diff = 0.0;  // once NaN, stays NaN
  double unequal_count = 0.0;
  double canberra_sum = 0.0;
  double abs_total = 0.0;
  double minkowski_sum = 0.0;  // only the general Minkowski evaluators fill it
};

void add_numeric_pair(NumericDistanceAccumulator& accumulator, double a, double b);
// Throws std::invalid_argument for a name outside the six plain numeric distances.
double finish_numeric_distance(const NumericDistanceAccumulator& accumulator,
                               const Metric& metric);
double finish_minkowski_distance(const NumericDistanceAccumulator& accumulator,
                                 const Metric& metric, double scale);

// A null mask means every cell of that row is present; a zero mask byte marks an absent cell.
using RowDistanceFn = double (*)(const double* a, const std::uint8_t* mask_a, const double* b,
                                 const std::uint8_t* mask_b, std::size_t columns,
                                 const Metric& metric, double total_weight);

double row_distance_complete(const double* a, const std::uint8_t* mask_a, const double* b,
                             const std::uint8_t* mask_b, std::size_t columns,
                             const Metric& metric, double total_weight);
double row_distance_complete_general(const double* a, const std::uint8_t* mask_a,
                                     const double* b, const std::uint8_t* mask_b,
                                     std::size_t columns, const Metric& metric,
                                     double total_weight);
double row_distance_propagate(const double* a, const std::uint8_t* mask_a, const double* b,
                              const std::uint8_t* mask_b, std::size_t columns,
                              const Metric& metric, double total_weight);
double row_distance_propagate_general(const double* a, const std::uint8_t* mask_a,
                                      const double* b, const std::uint8_t* mask_b,
                                      std::size_t columns, const Metric& metric,
                                      double total_weight);
double row_distance_ignore(const double* a, const std::uint8_t* mask_a, const double* b,
                           const std::uint8_t* mask_b, std::size_t columns, const Metric& metric,
                           double total_weight);
double row_distance_ignore_general(const double* a, const std::uint8_t* mask_a,
                                   const double* b, const std::uint8_t* mask_b,
                                   std::size_t columns, const Metric& metric,
                                   double total_weight);

// Minkowski with weights, or with p neither exactly 1 nor exactly 2.
bool uses_general_minkowski(const Metric& metric);
// The sum of the Minkowski weights, else the column count.
double total_column_weight(const Metric& metric, std::size_t columns);
// Chosen once per kernel call; masks is true when either compared matrix has a mask.
RowDistanceFn select_row_distance(DescriptorMissingPolicy policy, bool masks, bool general);

// n(n-1)/2 without intermediate overflow; throws std::invalid_argument past size_t.
std::size_t pairwise_output_size(std::size_t rows);
// The pair (i, j), i < j, at condensed position k: pairs listed by i, then by j.
std::pair<std::size_t, std::size_t> condensed_index_to_pair(std::size_t k, std::size_t rows);

}  // namespace QvFP

#endif
