/*
 * Checks a key counter and a text-key sorter against independently known answers. CheckAgainstMap
 * feeds one random key stream to the counter and to a std::map, then compares the finished arrays
 * with the map entry by entry. The tests choose the event counts, key widths and seeds.
 */
#include "fp/core/sorted_key_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace QvFP {
namespace {

// Counts as a tree map counts them, below and well beyond one buffer (65,536 keys), so the
// folded runs are merged with new buffers; 64-bit keys sort on every byte.
template <class Key>
void CheckAgainstMap(std::size_t events, Key range, unsigned seed) {
  std::mt19937_64 random(seed);
  SortedKeyCounts<Key> counter;
  std::map<Key, std::uint32_t> expected;
  for (std::size_t i = 0; i < events; ++i) {
    // With ranges below 24 bits, the shift moves the draw to the top of the key without loss: by 8
    // for 32-bit keys, by 40 for 64-bit ones.
    const Key key = static_cast<Key>(random() % range) << (sizeof(Key) * 8 - 24);
    counter.Add(key);
    ++expected[key];
  }
  std::vector<Key> keys;
  std::vector<std::uint32_t> counts;
  counter.Finish(keys, counts, "unused");
  ASSERT_EQ(keys.size(), expected.size());
  std::size_t i = 0;
  for (const auto& [key, count] : expected) {
    ASSERT_EQ(keys[i], key);
    ASSERT_EQ(counts[i], count);
    ++i;
  }
}

TEST(SortedKeyCountsTest, CountsLikeAnOrderedMap) {
  for (const std::size_t events : {0, 1, 63, 64, 1000, 65535, 65536, 300000}) {
    SCOPED_TRACE(events);
    CheckAgainstMap<std::uint32_t>(events, 5000, 1);
    CheckAgainstMap<std::uint64_t>(events, 1u << 20, 2);
  }
  SortedKeyCounts<std::uint32_t> set;
  // 7919 shares no factor with 1000, so each of the 1000 residues occurs 200 times.
  for (std::uint32_t i = 0; i < 200000; ++i) set.Add(i * 7919 % 1000);
  std::vector<std::uint32_t> keys;
  set.FinishKeys(keys);
  ASSERT_EQ(keys.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(SortedKeyCountsTest, TextKeysInByteOrder) {
  // In ASCII '0' sorts before '_', so 33_10_34 precedes 33_1_34 and its count of 5 must move with
  // it.
  const KeyTextCounts sorted = sorted_key_texts({{"33_1_34", 2}, {"320_1_34", 1}, {"33_10_34", 5}, {"100_1_1", 1}});
  EXPECT_EQ(sorted.keys, (std::vector<std::string>{"100_1_1", "320_1_34", "33_10_34", "33_1_34"}));
  EXPECT_EQ(sorted.counts, (std::vector<std::uint32_t>{1, 1, 5, 2}));
}

}  // namespace
}  // namespace QvFP
