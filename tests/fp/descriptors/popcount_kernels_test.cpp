#include "fp/descriptors/popcount_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Rows may start at any word of a cache line (a batch starts wherever its allocator put it):
// every kernel gives the plain counts for every start, for widths in and out of the
// register-held range and row counts around the groups of eight, with neighbouring words
// that must not be counted.
TEST(PopcountKernelsTest, EveryRowStartGivesThePlainCounts) {
  std::mt19937_64 random(11);
  std::size_t available = 0;
  const QvFP::PopcountKernels* const* kernels = QvFP::available_popcount_kernels(&available);
  for (const std::size_t words : {1u, 5u, 8u, 16u, 24u, 32u, 40u, 64u, 72u, 128u}) {
    for (const std::size_t rows : {1u, 7u, 8u, 9u, 17u}) {
      // Room for a 64-byte boundary, eight start words and a guard word on each side.
      std::vector<std::uint64_t> storage(words * rows + 32);
      for (auto& w : storage) w = random() & random();
      std::vector<std::uint64_t> query(words);
      for (auto& w : query) w = random();
      const std::size_t boundary =
          (64 - reinterpret_cast<std::uintptr_t>(storage.data()) % 64) % 64 / 8;
      for (std::size_t shift = 0; shift < 8; ++shift) {
        const std::uint64_t* base = storage.data() + boundary + 8 + shift;
        std::vector<std::uint64_t> ands(rows), xors(rows);
        std::vector<std::uint32_t> rowBits(rows);
        std::uint64_t all = 0;
        for (std::size_t r = 0; r < rows; ++r)
          for (std::size_t w = 0; w < words; ++w) {
            ands[r] += std::popcount(query[w] & base[r * words + w]);
            xors[r] += std::popcount(query[w] ^ base[r * words + w]);
            rowBits[r] += std::popcount(base[r * words + w]);
            all += std::popcount(base[r * words + w]);
          }
        std::uint64_t queryBits = 0;
        for (const std::uint64_t w : query) queryBits += std::popcount(w);
        for (std::size_t k = 0; k < available; ++k) {
          SCOPED_TRACE(std::string(kernels[k]->name) + " words " + std::to_string(words) +
                       " rows " + std::to_string(rows) + " shift " + std::to_string(shift));
          std::vector<std::uint64_t> counts(rows);
          kernels[k]->rows(QvFP::PopcountOperation::And, query.data(), base, words, rows,
                           counts.data());
          EXPECT_EQ(counts, ands);
          kernels[k]->rows(QvFP::PopcountOperation::Xor, query.data(), base, words, rows,
                           counts.data());
          EXPECT_EQ(counts, xors);
          EXPECT_EQ(kernels[k]->plain(base, rows * words), all);
          std::vector<double> similarity(rows + 1, -1.0);
          kernels[k]->tanimoto(query.data(), queryBits, base, rowBits.data(), words, rows,
                               similarity.data());
          for (std::size_t r = 0; r < rows; ++r)
            EXPECT_EQ(similarity[r], double(ands[r]) / double(queryBits + rowBits[r] - ands[r]));
          EXPECT_EQ(similarity[rows], -1.0);  // nothing written past the rows
        }
      }
    }
  }
}

}  // namespace
