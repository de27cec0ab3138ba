/*
 * Turns occurrence counts per slot into simulated bits, where each slot owns k neighbouring
 * positions, one per bound. Results come out either as an index list or as bits set directly in a
 * word array.
 */
#include "fp/core/count_simulation.h"

#include <algorithm>
#include <charconv>

namespace QvFP {

std::string count_bounds_text(const std::vector<std::uint32_t>& bounds) {
  std::string text;
  // A 32-bit value has at most 10 decimal digits, so the conversion cannot run out of room and its
  // error code is not checked.
  char digits[16];
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    if (i != 0) text += ',';
    const auto end = std::to_chars(digits, digits + sizeof digits, bounds[i]).ptr;
    text.append(digits, end);
  }
  return text;
}

}  // namespace QvFP

namespace QvFP {

std::vector<std::uint32_t> count_simulated_indices(const std::vector<std::uint32_t>& slots,
                                                   const std::vector<std::uint32_t>& counts,
                                                   const std::vector<std::uint32_t>& bounds) {
  const auto k = static_cast<std::uint32_t>(bounds.size());
  std::vector<std::uint32_t> indices;
  indices.reserve(slots.size() * k);
  // With bounds 1,2,4,8, slot 5 counted 3 times reaches the first two bounds and yields 5 * 4 + 0
  // = 20 and 21.
  for (std::size_t i = 0; i < slots.size(); ++i)
    for (std::uint32_t j = 0; j < k; ++j)
      if (counts[i] >= bounds[j]) indices.push_back(slots[i] * k + j);
  return indices;
}

BaseSlotCounts::BaseSlotCounts(std::uint32_t slots, const char* overflow_message)
    : dense_(slots <= kDenseSlotLimit), overflow_message_(overflow_message) {
  if (dense_) {
    counts_.assign(slots, 0);
    touched_.reserve(std::min<std::uint32_t>(slots, 256));
  }
}

void BaseSlotCounts::SetBits(const std::vector<std::uint32_t>& bounds, std::uint64_t* words) {
  if (dense_) {
    // Setting bits commutes, so the slots need no order.
    for (const std::uint32_t slot : touched_) set_count_simulated_bits(slot, counts_[slot], bounds, words);
    return;
  }
  // Finish fills two parallel vectors, slot i with count i, and is handed the same overflow
  // message that Add throws with in the array case.
  std::vector<std::uint32_t> slots;
  std::vector<std::uint32_t> counts;
  sorted_.Finish(slots, counts, overflow_message_);
  for (std::size_t i = 0; i < slots.size(); ++i)
    set_count_simulated_bits(slots[i], counts[i], bounds, words);
}

}  // namespace QvFP
