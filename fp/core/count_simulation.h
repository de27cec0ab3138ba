// Count simulation as the Atom Pair and Topological Torsions outputs share it: a count per
// base slot becomes one bit per count bound, and the bounds are written into parameter texts
// in their stored order.

#ifndef QV_FP_CORE_COUNT_SIMULATION_H
#define QV_FP_CORE_COUNT_SIMULATION_H

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "fp/core/sorted_key_counts.h"

namespace QvFP {

// "1,2,4,8": the bounds in their stored order, nothing after the last one.
std::string count_bounds_text(const std::vector<std::uint32_t>& bounds);

// Sets bit slot * k + j of words for every bound j that count reaches (k bounds, tested in
// their stored order, unsorted). The caller keeps slot * k + k - 1 inside the words.
inline void set_count_simulated_bits(std::uint64_t slot, std::uint32_t count,
                                     const std::vector<std::uint32_t>& bounds,
                                     std::uint64_t* words) {
  const std::uint64_t first = slot * bounds.size();
  for (std::size_t j = 0; j < bounds.size(); ++j)
    if (count >= bounds[j]) words[(first + j) >> 6] |= std::uint64_t{1} << ((first + j) & 63);
}

// Index slot * k + j for every counted slot (ascending) and every bound j its count reaches;
// the indices come out strictly increasing. Used where slot * k + j fits 32 bits.
std::vector<std::uint32_t> count_simulated_indices(const std::vector<std::uint32_t>& slots,
                                                   const std::vector<std::uint32_t>& counts,
                                                   const std::vector<std::uint32_t>& bounds);

// Occurrences per base slot of a count-simulated output: an array when the slots are few,
// sorted runs otherwise, so a huge fold never allocates a counter for every slot.
class BaseSlotCounts {
 public:
  BaseSlotCounts(std::uint32_t slots, const char* overflow_message);

  void Add(std::uint32_t slot) {
    if (dense_) {
      if (counts_[slot] == std::numeric_limits<std::uint32_t>::max())
        throw std::overflow_error(overflow_message_);
      if (counts_[slot]++ == 0) touched_.push_back(slot);
    } else {
      sorted_.Add(slot);
    }
  }

  // set_count_simulated_bits for every slot that has a count.
  void SetBits(const std::vector<std::uint32_t>& bounds, std::uint64_t* words);

 private:
  static constexpr std::uint32_t kDenseSlotLimit = std::uint32_t{1} << 20;

  bool dense_;
  const char* overflow_message_;
  std::vector<std::uint32_t> counts_;
  std::vector<std::uint32_t> touched_;  // slots with a count, in the order first counted
  SortedKeyCounts<std::uint32_t> sorted_;
};

}  // namespace QvFP

#endif
