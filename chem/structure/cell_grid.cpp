#include "chem/structure/cell_grid.h"

#include <numeric>

namespace QvChem {

namespace {

// The points in ascending order of one axis of their columns, stable: a radix sort over the
// bits the axis spans, eleven at a time.
void SortByAxis(const std::vector<QvColumnIndex::Column>& columns, int axis,
                std::vector<uint32_t>& order, std::vector<uint32_t>& spare) {
  constexpr unsigned kDigitBits = 11;
  constexpr uint64_t kDigitMask = (uint64_t{1} << kDigitBits) - 1;
  int64_t lowest = INT64_MAX, highest = INT64_MIN;
  for (const QvColumnIndex::Column& column : columns) {
    lowest = std::min(lowest, column[axis]);
    highest = std::max(highest, column[axis]);
  }
  const uint64_t span = columns.empty() ? 0 : uint64_t(highest - lowest);
  std::vector<uint32_t> count(kDigitMask + 2);
  for (unsigned shift = 0; shift < 64 && (span >> shift) != 0; shift += kDigitBits) {
    const auto digit = [&](uint32_t i) {
      return (uint64_t(columns[i][axis] - lowest) >> shift) & kDigitMask;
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
  for (int k = 0; k < 3; ++k)
    rank = 3 * rank + unsigned(std::clamp<int64_t>(b[k] - a[k], -1, 1) + 1);
  return rank;
}

QvColumnIndex::QvColumnIndex(const std::vector<Column>& columnOfPoint) {
  const auto n = uint32_t(columnOfPoint.size());
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), 0u);
  {
    // y first, so that the columns come in (x, y) order and the points of a column in their
    // own order.
    std::vector<uint32_t> spare(n);
    SortByAxis(columnOfPoint, 1, order_, spare);
    SortByAxis(columnOfPoint, 0, order_, spare);
  }
  for (uint32_t p = 0; p < n; ++p) {
    const Column& column = columnOfPoint[order_[p]];
    if (columns_.empty() || columns_.back() != column) {
      columns_.push_back(column);
      start_.push_back(p);
    }
  }
  start_.push_back(n);
}

uint32_t QvColumnIndex::Find(const Column& column) const {
  const auto at = std::lower_bound(columns_.begin(), columns_.end(), column);
  return at != columns_.end() && *at == column ? uint32_t(at - columns_.begin()) : kNone;
}

}  // namespace QvChem
