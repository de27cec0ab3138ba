// Population counts of AND and XOR over 64-bit words: one pair of word arrays, or one query
// against many rows stored back to back. The build stays portable (baseline x86-64 has no
// popcount instruction); the fastest path the processor offers is picked once, at first use:
// AVX-512 VPOPCNTDQ, the POPCNT instruction, or portable bit arithmetic elsewhere.

#ifndef QV_FP_DESCRIPTORS_POPCOUNT_KERNELS_H
#define QV_FP_DESCRIPTORS_POPCOUNT_KERNELS_H

#include <cstddef>
#include <cstdint>

namespace QvFP {

enum class PopcountOperation { And, Xor };

struct PopcountKernels {
  const char* name;  // "avx512", "popcnt" or "portable"
  std::uint64_t (*pair)(PopcountOperation operation, const std::uint64_t* a,
                        const std::uint64_t* b, std::size_t words);
  // counts[r] = popcount(query OP row r) for rows r in [0, rows), row r at rows_base + r * words.
  void (*rows)(PopcountOperation operation, const std::uint64_t* query,
               const std::uint64_t* rows_base, std::size_t words, std::size_t rows,
               std::uint64_t* counts);
  // Tanimoto of the query against each row: both / (query_bits + row_bits[r] - both), 0 when
  // both fingerprints are empty; the same doubles as the general set formula.
  void (*tanimoto)(const std::uint64_t* query, std::uint64_t query_bits,
                   const std::uint64_t* rows_base, const std::uint32_t* row_bits,
                   std::size_t words, std::size_t rows, double* output);
  // Sum of the popcounts of every word: the speed limit the kernels are measured against.
  std::uint64_t (*plain)(const std::uint64_t* words, std::size_t count);
};

// The kernels chosen for this processor.
const PopcountKernels& popcount_kernels();
// Every kernel set this processor can run, fastest first (for tests and benchmarks).
const PopcountKernels* const* available_popcount_kernels(std::size_t* count);

}  // namespace QvFP

#endif
