/*
 * Checks the merge sort against std::stable_sort, for 12-byte records and for 4-byte words, and
 * checks the base-2 logarithm at its edges. The random inputs carry their original position beside
 * the key, so a comparison with the reference shows wrong order among ties as well as among keys.
 * Fixed seeds make each input repeatable. Further tests cover trivial lengths, misaligned data and
 * sizes that overflow.
 */
#include "foundation/sort_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace {

using QvSystem::QvMergeSort;

struct Record {
  uint32_t key;
  uint32_t order;  // input position, to see stability
  uint32_t padding;
};
static_assert(sizeof(Record) == 12);

int CompareRecordKeys(const void* a, const void* b) {
  uint32_t ka, kb;
  std::memcpy(&ka, a, sizeof ka);  // the generic path may hand out unaligned records
  std::memcpy(&kb, b, sizeof kb);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// 4-byte elements: the key is the high half, the low half records the input position.
int CompareWordKeys(const void* a, const void* b) {
  // Both high halves are at most 65535, so their difference fits in an int and keeps the right
  // sign.
  uint32_t wa, wb;
  std::memcpy(&wa, a, sizeof wa);
  std::memcpy(&wb, b, sizeof wb);
  return static_cast<int>(wa >> 16) - static_cast<int>(wb >> 16);
}

// The comparator is a plain function without state of its own, so its count lives at namespace
// scope and the test must reset it before use.
int calls = 0;
int CountingCompare(const void* a, const void* b) {
  ++calls;
  return CompareWordKeys(a, b);
}

std::vector<Record> RandomRecords(size_t count, uint32_t keyRange, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Record> records(count);
  for (size_t i = 0; i < count; ++i)
    records[i] = {static_cast<uint32_t>(random() % keyRange), static_cast<uint32_t>(i), 0};
  return records;
}

std::vector<uint32_t> RandomWords(size_t count, uint32_t keyRange, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> words(count);
  // The key must fit in 16 bits and the index too, or they would run into each other: key 3 at
  // index 5 gives 0x00030005.
  for (size_t i = 0; i < count; ++i)
    words[i] = static_cast<uint32_t>(random() % keyRange) << 16 | static_cast<uint32_t>(i);
  return words;
}

TEST(MergeSort, ZeroOrOneElementNeverCompares) {
  uint32_t word = 0x12345678;
  calls = 0;
  // A null array is allowed when the count is zero.
  QvMergeSort(nullptr, 0, 4, CountingCompare);
  QvMergeSort(&word, 1, 4, CountingCompare);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(word, 0x12345678u);
}

// std::stable_sort is the independent reference; few keys make many ties.
TEST(MergeSort, GenericPathMatchesStableSort) {
  for (size_t count : {2u, 3u, 5u, 17u, 340u, 341u, 1000u, 4097u}) {
    for (uint32_t keyRange : {1u, 3u, 50u, 100000u}) {
      SCOPED_TRACE(testing::Message() << count << " records, " << keyRange << " keys");
      std::vector<Record> records = RandomRecords(count, keyRange, count * 31 + keyRange);
      std::vector<Record> expected = records;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Record& a, const Record& b) { return a.key < b.key; });
      QvMergeSort(records.data(), records.size(), sizeof(Record), CompareRecordKeys);
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(records[i].key, expected[i].key) << i;
        // Equal keys leave the order field as the sole evidence of stability.
        ASSERT_EQ(records[i].order, expected[i].order) << i;
      }
    }
  }
}

TEST(MergeSort, WordPathMatchesStableSort) {
  // 1020 words fill the stack scratch exactly; 1021 need the heap.
  for (size_t count : {2u, 3u, 7u, 1020u, 1021u, 5000u}) {
    for (uint32_t keyRange : {1u, 4u, 1000u}) {
      SCOPED_TRACE(testing::Message() << count << " words, " << keyRange << " keys");
      std::vector<uint32_t> words = RandomWords(count, keyRange, count + keyRange);
      std::vector<uint32_t> expected = words;
      std::stable_sort(expected.begin(), expected.end(),
                       [](uint32_t a, uint32_t b) { return (a >> 16) < (b >> 16); });
      QvMergeSort(words.data(), words.size(), sizeof(uint32_t), CompareWordKeys);
      // Comparing whole words covers the low half too, which the comparator ignores, so a swapped
      // tie fails here.
      ASSERT_EQ(words, expected);
    }
  }
}

TEST(MergeSort, UnalignedWordsTakeTheGenericPathWithTheSameOrder) {
  const std::vector<uint32_t> words = RandomWords(700, 9, 5);
  std::vector<uint32_t> aligned = words;
  QvMergeSort(aligned.data(), aligned.size(), sizeof(uint32_t), CompareWordKeys);

  // The extra byte lets the words start one past the vector's aligned start, at an address unfit
  // for uint32_t; memcpy moves them in and out because a direct access would be undefined.
  std::vector<unsigned char> bytes(words.size() * 4 + 1);
  std::memcpy(bytes.data() + 1, words.data(), words.size() * 4);
  QvMergeSort(bytes.data() + 1, words.size(), sizeof(uint32_t), CompareWordKeys);
  std::vector<uint32_t> unaligned(words.size());
  std::memcpy(unaligned.data(), bytes.data() + 1, words.size() * 4);
  EXPECT_EQ(unaligned, aligned);
}

TEST(MergeSort, SizeOverflowThrowsBeforeTouchingTheArray) {
  uint32_t words[2] = {2u << 16, 1u << 16};
  // SIZE_MAX / 2 elements of 4 bytes overflow the size product. In the next call the product
  // SIZE_MAX - 8 still fits in size_t, so a check of the multiplication alone would not catch it.
  EXPECT_THROW(QvMergeSort(words, SIZE_MAX / 2, 4, CompareWordKeys), std::bad_alloc);
  EXPECT_THROW(QvMergeSort(words, SIZE_MAX - 8, 1, CompareWordKeys), std::bad_alloc);
  // The two words start in descending order, so a sort that had begun could show up as a changed
  // first word.
  EXPECT_EQ(words[0], 2u << 16);
}

TEST(Log2Floor, HighestSetBit) {
  struct Case { uint64_t value; uint32_t expected; };
  // Zero has no set bit and gives the largest uint32_t, which is -1 converted. 1023 has bits 0 to
  // 9 set and gives 9; 1024 gives 10.
  const Case cases[] = {
      {0, 4294967295u}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {1023, 9}, {1024, 10},
      {uint64_t{1} << 63, 63}, {~uint64_t{0}, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(QvSystem::QvLog2Floor(c.value), c.expected);
  }
}

}  // namespace
