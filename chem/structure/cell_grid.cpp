#include "chem/structure/cell_grid.h"

#include <cfloat>

namespace QvChem {

unsigned QvCellOffsetRank(const std::array<int64_t, 3>& a, const std::array<int64_t, 3>& b) {
  unsigned rank = 0;
  for (int k = 0; k < 3; ++k)
    rank = 3 * rank + unsigned(std::clamp<int64_t>(b[k] - a[k], -1, 1) + 1);
  return rank;
}

unsigned QvCellBitsRank(uint16_t a, uint16_t b) {
  unsigned rank = 0;
  for (int shift = 8; shift >= 0; shift -= 4) {
    // The difference modulo 16, read from -8 to 7.
    int step = int(((b >> shift) - (a >> shift)) & 15);
    if (step >= 8) step -= 16;
    rank = 3 * rank + unsigned(std::clamp(step, -1, 1) + 1);
  }
  return rank;
}

unsigned QvBitsBelow(uint64_t limit) {
  unsigned bits = 0;
  while (bits < 64 && (uint64_t{1} << bits) < limit) ++bits;
  return bits;
}

void QvSortByKeyBits(std::vector<uint64_t>& keys, std::vector<uint64_t>& spare, unsigned low,
                     unsigned bits) {
  if (bits == 0 || keys.size() < 2) return;
  if (keys.size() > UINT32_MAX) {  // beyond the counts' range
    const uint64_t field = (bits < 64 ? (uint64_t{1} << bits) : 0) - 1;
    std::stable_sort(keys.begin(), keys.end(), [&](uint64_t a, uint64_t b) {
      return (a >> low & field) < (b >> low & field);
    });
    return;
  }
  // Digits of equal width, as wide as the number of keys makes worth it: a digit's counts are
  // read at random while the keys are scattered by them, so one wide pass over few keys beats
  // two narrow ones. The counts are 32-bit so that the compiler knows the keys written are not
  // counts.
  const unsigned widest = std::max(11u, QvBitsBelow(keys.size()));
  const unsigned passes = (bits + widest - 1) / widest;
  const unsigned digitBits = (bits + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << digitBits;
  std::vector<uint32_t> count(buckets);
  spare.resize(keys.size());
  for (unsigned pass = 0; pass < passes; ++pass) {
    const unsigned shift = low + pass * digitBits;
    const uint64_t digit = (uint64_t{1} << std::min(digitBits, bits - pass * digitBits)) - 1;
    uint32_t* const start = count.data();
    const uint64_t* const from = keys.data();
    uint64_t* const to = spare.data();
    const std::size_t n = keys.size();
    std::fill(count.begin(), count.end(), 0u);
    for (std::size_t k = 0; k < n; ++k) ++start[from[k] >> shift & digit];
    if (start[from[0] >> shift & digit] == n) continue;  // the keys agree in this digit
    uint32_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) sum += std::exchange(start[b], sum);
    for (std::size_t k = 0; k < n; ++k) to[start[from[k] >> shift & digit]++] = from[k];
    keys.swap(spare);
  }
}

QvColumnFrame::QvColumnFrame(const std::array<float, 3>& low, const std::array<float, 3>& high,
                             double width, uint32_t points)
    : low_{low[0], low[1], low[2]},
      // Two half-columns a column: a half-column is one width wide.
      factor_(width > 0.0 ? std::min(1.0 / width, DBL_MAX) : 0.0) {
  columnsX_ = (HalfColumn(0, high[0]) >> 1) + 1;
  columnsY_ = (HalfColumn(1, high[1]) >> 1) + 1;
  stride_ = uint64_t(columnsY_) + 2;
  const unsigned columnBits = QvBitsBelow((uint64_t(columnsX_) + 2) * stride_);
  placeBits_ = QvBitsBelow(points);
  placeMask_ = (uint64_t{1} << placeBits_) - 1;
  // z steps about as many as the points beyond the columns, so that few points share a step
  // of their column, within the key's 64 bits (which the bounds on columns and places leave
  // room for).
  const unsigned wanted = std::max(8, int(placeBits_) + 5 - int(columnBits));
  zBits_ = std::min(wanted, 64 - placeBits_ - 2 - columnBits);
  sortBits_ = columnBits + zBits_;
  highestZStep_ = double((uint64_t{1} << zBits_) - 1);
  const double span = double(high[2]) - low_[2];
  if (span > 0.0) zFactor_ = highestZStep_ / span;
}

int64_t QvColumnFrame::OutsideHalfColumn(double scaled) {
  if (!(scaled >= -2.0)) return -2;
  if (scaled < 0.0) return int64_t(std::floor(scaled));
  return 2 * (kMaxColumns - 1);
}

}  // namespace QvChem
