/*
 * Sorts text keys together with their counts, then splits the pairs into parallel lists, moving
 * the strings instead of copying them.
 */
#include "fp/core/sorted_key_counts.h"

namespace QvFP {

KeyTextCounts sorted_key_texts(std::vector<std::pair<std::string, std::uint32_t>> keyed) {
  std::sort(keyed.begin(), keyed.end());
  KeyTextCounts result;
  result.keys.reserve(keyed.size());
  result.counts.reserve(keyed.size());
  for (auto& [key, count] : keyed) {
    result.keys.push_back(std::move(key));
    result.counts.push_back(count);
  }
  return result;
}

}  // namespace QvFP
