// Complete-row Euclidean and Manhattan distances of one row against many, computed eight pairs
// at a time: the second matrix is copied once into panels of eight rows stored column by
// column, so each lane sums its own pair over the columns in order. Every distance is
// therefore bit for bit the sequential sum row_distance_complete forms, while the independent
// lanes keep the floating-point units busy. The widest vector unit the processor offers is
// picked once, at first use.

#ifndef QV_FP_DESCRIPTORS_NUMERIC_PANELS_H
#define QV_FP_DESCRIPTORS_NUMERIC_PANELS_H

#include <cstddef>
#include <vector>

namespace QvFP {

class NumericPanels {
 public:
  static constexpr std::size_t kLanes = 8;

  // rows x columns row-major values; the last panel is padded with zeros.
  NumericPanels(const double* values, std::size_t rows, std::size_t columns);

  // output[t] = distance(row, panel row first + t) for t in [0, count); squared selects
  // Euclidean (square root of the sum of squares), otherwise Manhattan.
  void Distances(const double* row, std::size_t first, std::size_t count, bool squared,
                 double* output) const;

 private:
  std::size_t rows_;
  std::size_t columns_;
  std::vector<double> panels_;  // panel p: columns x kLanes, lane l = row p * kLanes + l
};

// Name of the vector unit in use ("avx512", "avx2" or "portable"), for benchmarks.
const char* numeric_panel_unit();

}  // namespace QvFP

#endif
