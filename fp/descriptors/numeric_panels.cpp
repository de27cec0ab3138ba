/*
 * Holds a matrix rearranged so that one row can be compared with eight stored rows at once. The
 * constructor does the copying; Distances then walks the panels in groups of up to four, has a
 * summing function fill a stack buffer, and copies out the requested lanes, taking the square root
 * for the squared form. One templated loop is compiled once per instruction set, and the processor
 * check that chooses among the copies runs on first use. Distances only reads the panels, so calls
 * on one object share no mutable state.
 */
#include "fp/descriptors/numeric_panels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace QvFP {

namespace {

constexpr std::size_t kLanes = NumericPanels::kLanes;
constexpr std::size_t kGroup = 4;  // panels summed together: four independent chains per lane

using PanelFn = void (*)(const double* row, const double* panels, std::size_t columns,
                         std::size_t panel_count, bool squared, double* sums);

// Eight lanes as one value; the compiler maps it to the registers of each wrapper's target.
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

// Copied with memcpy because the vector's storage is only sure to be aligned for double, while
// dereferencing a Lanes pointer would assume the stricter alignment of the whole vector type.
inline Lanes LoadLanes(const double* source) {
  Lanes lanes;
  std::memcpy(&lanes, source, sizeof lanes);
  return lanes;
}

inline Lanes Term(double a, Lanes b, std::true_type) {
  const Lanes d = a - b;
  return d * d;
}

inline Lanes Term(double a, Lanes b, std::false_type) {
  const Lanes d = a - b;
  return d < 0 ? -d : d;  // fabs per lane; NaN stays NaN
}

// sums[p * kLanes + l] for panelCount (at most kGroup) consecutive panels. No contraction to
// fused multiply-add happens (this file is built with -ffp-contract=off), so each lane rounds
// exactly as the scalar sum does.
template <class Squared>
inline void PanelSums(const double* row, const double* panels, std::size_t columns,
                      std::size_t panel_count, double* sums) {
  // Doubles per panel: with 3 columns it is 24, so column c of panel p starts at p * 24 + c * 8.
  const std::size_t stride = columns * kLanes;
  Lanes acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
  if (panel_count == kGroup) {
    for (std::size_t c = 0; c < columns; ++c) {
      const double a = row[c];
      const double* lanes = panels + c * kLanes;
      acc0 += Term(a, LoadLanes(lanes), Squared{});
      acc1 += Term(a, LoadLanes(lanes + stride), Squared{});
      acc2 += Term(a, LoadLanes(lanes + 2 * stride), Squared{});
      acc3 += Term(a, LoadLanes(lanes + 3 * stride), Squared{});
    }
    std::memcpy(sums + kLanes, &acc1, sizeof acc1);
    std::memcpy(sums + 2 * kLanes, &acc2, sizeof acc2);
    std::memcpy(sums + 3 * kLanes, &acc3, sizeof acc3);
  } else {
    // A shorter tail goes panel by panel, still adding columns in order, so a row's sum does not
    // depend on which branch handled it.
    for (std::size_t p = 0; p < panel_count; ++p) {
      Lanes acc = {};
      for (std::size_t c = 0; c < columns; ++c)
        acc += Term(row[c], LoadLanes(panels + p * stride + c * kLanes), Squared{});
      if (p == 0)
        acc0 = acc;
      else
        std::memcpy(sums + p * kLanes, &acc, sizeof acc);
    }
  }
  std::memcpy(sums, &acc0, sizeof acc0);
}

// Turns the runtime flag into a template argument once per call, keeping the branch out of the
// column loop.
inline void PanelSums(const double* row, const double* panels, std::size_t columns,
                      std::size_t panel_count, bool squared, double* sums) {
  if (squared)
    PanelSums<std::true_type>(row, panels, columns, panel_count, sums);
  else
    PanelSums<std::false_type>(row, panels, columns, panel_count, sums);
}

// flatten inlines the templates into each wrapper, so the loop is compiled for that wrapper's own
// target instead of the baseline one.
__attribute__((flatten)) void PanelSumsPortable(const double* row, const double* panels,
                                                std::size_t columns, std::size_t panel_count,
                                                bool squared, double* sums) {
  PanelSums(row, panels, columns, panel_count, squared, sums);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), flatten)) void PanelSumsAvx2(const double* row,
                                                            const double* panels,
                                                            std::size_t columns,
                                                            std::size_t panel_count, bool squared,
                                                            double* sums) {
  PanelSums(row, panels, columns, panel_count, squared, sums);
}

__attribute__((target("avx512f"), flatten)) void PanelSumsAvx512(const double* row,
                                                                 const double* panels,
                                                                 std::size_t columns,
                                                                 std::size_t panel_count,
                                                                 bool squared, double* sums) {
  PanelSums(row, panels, columns, panel_count, squared, sums);
}
#endif

struct Unit {
  const char* name;
  PanelFn sums;
};

Unit Detect() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  // Tested widest first: processors with avx512f also report avx2, so the reverse order would
  // never reach the wider unit.
  if (__builtin_cpu_supports("avx512f")) return {"avx512", PanelSumsAvx512};
  if (__builtin_cpu_supports("avx2")) return {"avx2", PanelSumsAvx2};
#endif
  return {"portable", PanelSumsPortable};
}

const Unit& Selected() {
  // The static is initialised once even when several threads arrive together.
  static const Unit unit = Detect();
  return unit;
}

}  // namespace

const char* numeric_panel_unit() { return Selected().name; }

NumericPanels::NumericPanels(const double* values, std::size_t rows, std::size_t columns)
    : rows_(rows), columns_(columns) {
  // Rounds up, so 10 rows take 2 panels and 0 rows take none.
  const std::size_t panelCount = (rows + kLanes - 1) / kLanes;
  panels_.assign(panelCount * columns * kLanes, 0.0);
  for (std::size_t r = 0; r < rows; ++r) {
    // Row 10 with 3 columns lands in panel 1, lane 2: its cells go to offsets 26, 34 and 42.
    double* panel = panels_.data() + (r / kLanes) * columns * kLanes + r % kLanes;
    const double* source = values + r * columns;
    for (std::size_t c = 0; c < columns; ++c) panel[c * kLanes] = source[c];
  }
}

// The caller must keep first + count within the stored rows and give output room for count values;
// neither is checked here.
void NumericPanels::Distances(const double* row, std::size_t first, std::size_t count,
                              bool squared, double* output) const {
  if (count == 0) return;
  const PanelFn sumsFn = Selected().sums;
  const std::size_t stride = columns_ * kLanes;
  const std::size_t end = first + count;
  double sums[kGroup * kLanes];
  // Whole groups of panels, the partial lanes at either end computed and dropped.
  for (std::size_t panel = first / kLanes; panel * kLanes < end; panel += kGroup) {
    // For first 5 and count 40, end is 45: the first pass sums panels 0 to 3 and keeps rows 5 to
    // 31, the second needs only (45 - 32 + 7) / 8 = 2 panels and keeps rows 32 to 44.
    const std::size_t panelCount =
        std::min(kGroup, (end - panel * kLanes + kLanes - 1) / kLanes);
    sumsFn(row, panels_.data() + panel * stride, columns_, panelCount, squared, sums);
    const std::size_t lo = std::max(first, panel * kLanes);
    const std::size_t hi = std::min(end, (panel + panelCount) * kLanes);
    for (std::size_t r = lo; r < hi; ++r) {
      // sums counts from the group's first row, output from first: in that example row 32 reads
      // sums[0] and fills output[27].
      const double sum = sums[r - panel * kLanes];
      output[r - first] = squared ? std::sqrt(sum) : sum;
    }
  }
}

}  // namespace QvFP
