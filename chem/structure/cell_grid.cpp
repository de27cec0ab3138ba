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

QvColumnFrame::QvColumnFrame(double width)
    // Two half-columns a column: a half-column is one width wide.
    : factor_(width > 0.0 ? std::min(1.0 / width, DBL_MAX) : 0.0) {}

int64_t QvColumnFrame::OutsideHalfColumn(double scaled) {
  if (scaled >= double(kHalfColumnLimit)) return kHalfColumnLimit - 2;  // a lower half
  if (scaled <= -double(kHalfColumnLimit)) return -kHalfColumnLimit + 1;  // an upper half
  return 0;  // not a number
}

uint32_t QvColumnTable::Find(uint64_t number) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = SlotOf(number);; slot = (slot + 1) & mask) {
    if (slots_[slot] == number) return ids_[slot];
    if (slots_[slot] == kEmpty) return kNone;
  }
}

void QvColumnTable::Grow() {
  bits_ = std::max(bits_ + 1, 10u);
  slots_.assign(std::size_t{1} << bits_, kEmpty);
  ids_.assign(slots_.size(), kNone);
  const std::size_t mask = slots_.size() - 1;
  for (uint32_t id = 0; id < numbers_.size(); ++id) {
    std::size_t slot = SlotOf(numbers_[id]);
    while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = numbers_[id];
    ids_[slot] = id;
  }
}

uint32_t QvColumnTable::Place(std::size_t slot, uint64_t number) {
  slots_[slot] = number;
  ids_[slot] = uint32_t(numbers_.size());
  numbers_.push_back(number);
  return ids_[slot];
}

}  // namespace QvChem
