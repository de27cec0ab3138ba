// Counting identifiers without a tree map: they are appended to a buffer that is sorted and
// folded into (identifier, count) runs whenever it fills, so memory follows the distinct
// identifiers plus one buffer, never the number of events, and the result comes out ascending.

#ifndef QV_FP_CORE_SORTED_KEY_COUNTS_H
#define QV_FP_CORE_SORTED_KEY_COUNTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace QvFP {

// Sorts unsigned keys ascending: least significant byte first, each byte a counting pass, and
// passes over a byte that every key shares skipped. Faster than comparison sorting for the
// few hundred random identifiers of one molecule; scratch is reused storage.
inline constexpr std::size_t kRadixSortMinimum = 256;

template <class Key>
void radix_sort_keys(std::vector<Key>& keys, std::vector<Key>& scratch) {
  constexpr unsigned kBytes = sizeof(Key);
  if (keys.size() < kRadixSortMinimum) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  std::uint32_t histogram[kBytes][256] = {};  // a single buffer holds fewer than 2^32 keys
  for (const Key key : keys)
    for (unsigned b = 0; b < kBytes; ++b) ++histogram[b][(key >> (8 * b)) & 0xFF];
  scratch.resize(keys.size());
  for (unsigned b = 0; b < kBytes; ++b) {
    std::uint32_t* counts = histogram[b];
    if (counts[(keys[0] >> (8 * b)) & 0xFF] == keys.size()) continue;
    std::uint32_t offset = 0;
    for (unsigned digit = 0; digit < 256; ++digit) {
      const std::uint32_t here = counts[digit];
      counts[digit] = offset;
      offset += here;
    }
    for (const Key key : keys) scratch[counts[(key >> (8 * b)) & 0xFF]++] = key;
    keys.swap(scratch);
  }
}

template <class Key>
class SortedKeyCounts {
 public:
  // Room for the expected number of keys, capped at one buffer.
  void Reserve(std::size_t expected) { pending_.reserve(std::min(expected, kFirstLimit)); }

  void Add(Key key) {
    pending_.push_back(key);
    if (pending_.size() >= limit_) Fold();
  }

  // The distinct keys ascending with their counts. A count beyond 32 bits throws
  // std::overflow_error with the given message before anything is written.
  void Finish(std::vector<Key>& keys, std::vector<std::uint32_t>& counts,
              const char* overflow_message) {
    keys.clear();
    counts.clear();
    if (runs_.empty()) {
      // Only one buffer's worth of events: count straight from the sorted buffer.
      radix_sort_keys(pending_, scratch_);
      keys.reserve(pending_.size());
      counts.reserve(pending_.size());
      for (std::size_t i = 0; i < pending_.size();) {
        std::size_t end = i + 1;
        while (end < pending_.size() && pending_[end] == pending_[i]) ++end;
        Append(keys, counts, pending_[i], end - i, overflow_message);
        i = end;
      }
      pending_.clear();
      return;
    }
    Fold();
    keys.reserve(runs_.size());
    counts.reserve(runs_.size());
    for (const auto& [key, count] : runs_) Append(keys, counts, key, count, overflow_message);
    runs_.clear();
  }

  // The distinct keys ascending, for outputs that keep no counts.
  void FinishKeys(std::vector<Key>& keys) {
    Fold();
    keys.clear();
    keys.reserve(runs_.size());
    for (const auto& run : runs_) keys.push_back(run.first);
    runs_.clear();
  }

 private:
  static constexpr std::size_t kFirstLimit = std::size_t{1} << 16;

  static void Append(std::vector<Key>& keys, std::vector<std::uint32_t>& counts, Key key,
                     std::uint64_t count, const char* overflow_message) {
    if (count > std::numeric_limits<std::uint32_t>::max()) {
      keys.clear();
      counts.clear();
      throw std::overflow_error(overflow_message);
    }
    keys.push_back(key);
    counts.push_back(static_cast<std::uint32_t>(count));
  }

  void Fold() {
    radix_sort_keys(pending_, scratch_);
    std::vector<std::pair<Key, std::uint64_t>> merged;
    merged.reserve(runs_.size() + pending_.size());
    std::size_t r = 0;
    for (std::size_t i = 0; i < pending_.size();) {
      std::size_t end = i + 1;
      while (end < pending_.size() && pending_[end] == pending_[i]) ++end;
      while (r < runs_.size() && runs_[r].first < pending_[i]) merged.push_back(runs_[r++]);
      std::uint64_t count = end - i;
      if (r < runs_.size() && runs_[r].first == pending_[i]) count += runs_[r++].second;
      merged.emplace_back(pending_[i], count);
      i = end;
    }
    merged.insert(merged.end(), runs_.begin() + static_cast<std::ptrdiff_t>(r), runs_.end());
    runs_ = std::move(merged);
    pending_.clear();
    // A buffer at least as long as the runs keeps the folding cost linear overall.
    limit_ = std::max(kFirstLimit, runs_.size());
  }

  std::vector<Key> pending_;
  std::vector<Key> scratch_;
  std::vector<std::pair<Key, std::uint64_t>> runs_;
  std::size_t limit_ = kFirstLimit;
};

// Text keys with their counts, in byte order.
struct KeyTextCounts {
  std::vector<std::string> keys;
  std::vector<std::uint32_t> counts;
};

// Sorts distinct (text, count) pairs by text into the two lists.
KeyTextCounts sorted_key_texts(std::vector<std::pair<std::string, std::uint32_t>> keyed);

}  // namespace QvFP

#endif
