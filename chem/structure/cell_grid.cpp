#include "chem/structure/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace QvChem {

namespace {

// The points in ascending order of one axis of their cells, stable: a radix sort over the
// bits the axis spans, eleven at a time.
void SortByAxis(const std::vector<QvCellIndex::Cell>& cells, int axis, std::vector<uint32_t>& order,
                std::vector<uint32_t>& spare) {
  constexpr unsigned kDigitBits = 11;
  constexpr uint64_t kDigitMask = (uint64_t{1} << kDigitBits) - 1;
  int64_t lowest = INT64_MAX, highest = INT64_MIN;
  for (const QvCellIndex::Cell& cell : cells) {
    lowest = std::min(lowest, cell[axis]);
    highest = std::max(highest, cell[axis]);
  }
  const uint64_t span = cells.empty() ? 0 : uint64_t(highest - lowest);
  std::vector<uint32_t> count(kDigitMask + 2);
  for (unsigned shift = 0; shift < 64 && (span >> shift) != 0; shift += kDigitBits) {
    const auto digit = [&](uint32_t i) {
      return (uint64_t(cells[i][axis] - lowest) >> shift) & kDigitMask;
    };
    std::fill(count.begin(), count.end(), 0u);
    for (uint32_t i : order) ++count[digit(i) + 1];
    std::partial_sum(count.begin(), count.end(), count.begin());
    for (uint32_t i : order) spare[count[digit(i)]++] = i;
    order.swap(spare);
  }
}

}  // namespace

unsigned QvCellOffsetRank(const std::array<int64_t, 3>& a, const std::array<int64_t, 3>& b) {
  unsigned rank = 0;
  for (int k = 0; k < 3; ++k) rank = 3 * rank + unsigned(std::clamp<int64_t>(b[k] - a[k], -1, 1) + 1);
  return rank;
}

QvCellIndex::QvCellIndex(const std::vector<Cell>& cells) {
  const auto n = uint32_t(cells.size());
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), 0u);
  {
    // Least significant axis first, so that the cells come in (x, y, z) order and the points
    // of a cell in their own order.
    std::vector<uint32_t> spare(n);
    for (int axis = 2; axis >= 0; --axis) SortByAxis(cells, axis, order_, spare);
  }
  cellOf_.resize(n);
  cells_.reserve(n);
  start_.reserve(std::size_t(n) + 1);
  for (uint32_t p = 0; p < n; ++p) {
    const Cell& cell = cells[order_[p]];
    if (cells_.empty() || Less(cells_.back(), cell)) {
      cells_.push_back(cell);
      start_.push_back(p);
    }
    cellOf_[order_[p]] = uint32_t(cells_.size() - 1);
  }
  start_.push_back(n);
}

std::array<uint32_t, 2> QvCellIndex::Column(const Cell& around, int dx, int dy) const {
  const Cell first{around[0] + dx, around[1] + dy, around[2] - 1};
  const Cell last{around[0] + dx, around[1] + dy, around[2] + 1};
  const auto begin = std::lower_bound(cells_.begin(), cells_.end(), first, Less);
  const auto end = std::upper_bound(begin, cells_.end(), last, Less);
  return {uint32_t(begin - cells_.begin()), uint32_t(end - cells_.begin())};
}

}  // namespace QvChem
