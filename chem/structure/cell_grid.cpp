#include "chem/structure/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace QvChem {

namespace {

// Cell numbers are bounded so that a neighbour's number (one more or less) cannot overflow.
constexpr double kCellLimit = 1e15;

int64_t CellNumber(float v, double factor, QvCellRounding rounding) {
  double scaled = double(v) * factor;
  if (rounding == QvCellRounding::Down) scaled = std::floor(scaled);
  if (!(scaled == scaled)) scaled = 0.0;  // callers leave out what is not a number
  // The conversion truncates toward zero.
  return int64_t(std::clamp(scaled, -kCellLimit, kCellLimit));
}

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

std::array<int64_t, 3> QvCellOf(float x, float y, float z, double cellFactor,
                                QvCellRounding rounding) {
  return {CellNumber(x, cellFactor, rounding), CellNumber(y, cellFactor, rounding),
          CellNumber(z, cellFactor, rounding)};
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
  for (uint32_t p = 0; p < n; ++p) {
    const Cell& cell = cells[order_[p]];
    if (cells_.empty() || cell != cells_.back()) {
      cells_.push_back(cell);
      start_.push_back(p);
    }
    cellOf_[order_[p]] = uint32_t(cells_.size() - 1);
  }
  start_.push_back(n);
  // The first cell of each column around each cell: it rises with the cell, so each column's
  // cursor only moves forward.
  const auto count = uint32_t(cells_.size());
  columns_.resize(9 * std::size_t(count));
  uint32_t cursor[9] = {};
  for (uint32_t c = 0; c < count; ++c)
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const unsigned column = unsigned(3 * (dx + 1) + (dy + 1));
        const Cell first{cells_[c][0] + dx, cells_[c][1] + dy, cells_[c][2] - 1};
        uint32_t& m = cursor[column];
        while (m < count && cells_[m] < first) ++m;
        columns_[9 * std::size_t(c) + column] = m;
      }
}

uint32_t QvCellIndex::ColumnEnd(uint32_t first, const Cell& around, int dx, int dy) const {
  uint32_t end = first;
  while (end < cells_.size() && cells_[end][0] == around[0] + dx &&
         cells_[end][1] == around[1] + dy && cells_[end][2] <= around[2] + 1)
    ++end;
  return end;
}

std::array<uint32_t, 2> QvCellIndex::Column(const Cell& around, int dx, int dy) const {
  const Cell first{around[0] + dx, around[1] + dy, around[2] - 1};
  const auto at = uint32_t(std::lower_bound(cells_.begin(), cells_.end(), first) - cells_.begin());
  return {at, ColumnEnd(at, around, dx, dy)};
}

std::array<uint32_t, 2> QvCellIndex::Column(uint32_t occupied, int dx, int dy) const {
  const uint32_t at = columns_[9 * std::size_t(occupied) + unsigned(3 * (dx + 1) + (dy + 1))];
  return {at, ColumnEnd(at, cells_[occupied], dx, dy)};
}

}  // namespace QvChem
