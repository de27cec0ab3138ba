#include "fp/descriptors/popcount_kernels.h"

#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 intrinsics pass an uninitialised "undefined" vector as the masked-off
// source of their builtins, which -Wmaybe-uninitialized reports at every use.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#define QV_POPCOUNT_X86 1
#endif

namespace QvFP {

namespace {

// The word loops are written once and compiled per instruction set: the target wrappers below
// inline them (flatten), so std::popcount becomes the instruction the wrapper allows.
template <PopcountOperation Operation>
inline std::uint64_t Combine(std::uint64_t a, std::uint64_t b) {
  return Operation == PopcountOperation::And ? (a & b) : (a ^ b);
}

template <PopcountOperation Operation>
inline std::uint64_t PairLoop(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
  // Four sums keep four popcounts in flight.
  std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::size_t w = 0;
  for (; w + 4 <= words; w += 4) {
    s0 += std::popcount(Combine<Operation>(a[w], b[w]));
    s1 += std::popcount(Combine<Operation>(a[w + 1], b[w + 1]));
    s2 += std::popcount(Combine<Operation>(a[w + 2], b[w + 2]));
    s3 += std::popcount(Combine<Operation>(a[w + 3], b[w + 3]));
  }
  for (; w < words; ++w) s0 += std::popcount(Combine<Operation>(a[w], b[w]));
  return s0 + s1 + s2 + s3;
}

inline std::uint64_t PlainLoop(const std::uint64_t* words, std::size_t count) {
  std::uint64_t total = 0;
  for (std::size_t w = 0; w < count; ++w) total += std::popcount(words[w]);
  return total;
}

template <PopcountOperation Operation>
inline void RowsLoop(const std::uint64_t* query, const std::uint64_t* rows, std::size_t words,
                     std::size_t count, std::uint64_t* counts) {
  for (std::size_t r = 0; r < count; ++r) counts[r] = PairLoop<Operation>(query, rows + r * words, words);
}

inline void TanimotoLoop(const std::uint64_t* query, std::uint64_t query_bits,
                         const std::uint64_t* rows, const std::uint32_t* row_bits,
                         std::size_t words, std::size_t count, double* output) {
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint64_t both = PairLoop<PopcountOperation::And>(query, rows + r * words, words);
    const std::uint64_t either = query_bits + row_bits[r] - both;
    output[r] = either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
  }
}

#define QV_POPCOUNT_VARIANT(SUFFIX, ATTRIBUTES)                                                  \
  ATTRIBUTES std::uint64_t Pair##SUFFIX(PopcountOperation operation, const std::uint64_t* a,    \
                                        const std::uint64_t* b, std::size_t words) {            \
    return operation == PopcountOperation::And ? PairLoop<PopcountOperation::And>(a, b, words)  \
                                               : PairLoop<PopcountOperation::Xor>(a, b, words); \
  }                                                                                             \
  ATTRIBUTES void Rows##SUFFIX(PopcountOperation operation, const std::uint64_t* query,         \
                               const std::uint64_t* rows, std::size_t words, std::size_t count, \
                               std::uint64_t* counts) {                                         \
    if (operation == PopcountOperation::And)                                                    \
      RowsLoop<PopcountOperation::And>(query, rows, words, count, counts);                      \
    else                                                                                        \
      RowsLoop<PopcountOperation::Xor>(query, rows, words, count, counts);                      \
  }                                                                                             \
  ATTRIBUTES std::uint64_t Plain##SUFFIX(const std::uint64_t* words, std::size_t count) {       \
    return PlainLoop(words, count);                                                             \
  }                                                                                             \
  ATTRIBUTES void Tanimoto##SUFFIX(const std::uint64_t* query, std::uint64_t query_bits,        \
                                   const std::uint64_t* rows, const std::uint32_t* row_bits,    \
                                   std::size_t words, std::size_t count, double* output) {      \
    TanimotoLoop(query, query_bits, rows, row_bits, words, count, output);                      \
  }

QV_POPCOUNT_VARIANT(Portable, __attribute__((flatten)))
#ifdef QV_POPCOUNT_X86
QV_POPCOUNT_VARIANT(Popcnt, __attribute__((target("popcnt"), flatten)))

// Eight words per instruction.
#define QV_AVX512 __attribute__((target("avx512f,avx512dq,avx512vpopcntdq")))

// Through memory: GCC 12's reduction and lane-extract intrinsics trip -Wmaybe-uninitialized
// on their own internals.
QV_AVX512 inline std::uint64_t SumLanes(__m512i v) {
  alignas(64) std::uint64_t lanes[8];
  _mm512_store_si512(lanes, v);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
}

// Lane k of the result is the sum of the lanes of v[k]: pairs of lanes first, then halves,
// then quarters, so eight rows cost one reduction.
QV_AVX512 inline __m512i SumLanesOfEight(const __m512i* v) {
  __m512i pairs[4];
  #pragma GCC unroll 8
  for (int k = 0; k < 4; ++k)
    pairs[k] = _mm512_add_epi64(_mm512_unpacklo_epi64(v[2 * k], v[2 * k + 1]),
                                _mm512_unpackhi_epi64(v[2 * k], v[2 * k + 1]));
  const __m512i low = _mm512_add_epi64(_mm512_shuffle_i64x2(pairs[0], pairs[1], 0x88),
                                       _mm512_shuffle_i64x2(pairs[0], pairs[1], 0xdd));
  const __m512i high = _mm512_add_epi64(_mm512_shuffle_i64x2(pairs[2], pairs[3], 0x88),
                                        _mm512_shuffle_i64x2(pairs[2], pairs[3], 0xdd));
  return _mm512_add_epi64(_mm512_shuffle_i64x2(low, high, 0x88),
                          _mm512_shuffle_i64x2(low, high, 0xdd));
}

template <PopcountOperation Operation>
QV_AVX512 inline __m512i CombineVector(__m512i a, __m512i b) {
  return Operation == PopcountOperation::And ? _mm512_and_si512(a, b) : _mm512_xor_si512(a, b);
}

template <PopcountOperation Operation>
QV_AVX512 inline __m512i CountVector(__m512i a, __m512i b) {
  return _mm512_popcnt_epi64(CombineVector<Operation>(a, b));
}

template <PopcountOperation Operation>
QV_AVX512 inline std::uint64_t PairVector(const std::uint64_t* a, const std::uint64_t* b,
                                          std::size_t words) {
  __m512i sum = _mm512_setzero_si512();
  std::size_t w = 0;
  for (; w + 8 <= words; w += 8)
    sum = _mm512_add_epi64(sum, CountVector<Operation>(_mm512_loadu_si512(a + w),
                                                       _mm512_loadu_si512(b + w)));
  if (w < words) {
    const __mmask8 tail = static_cast<__mmask8>((1u << (words - w)) - 1);
    sum = _mm512_add_epi64(sum, CountVector<Operation>(_mm512_maskz_loadu_epi64(tail, a + w),
                                                       _mm512_maskz_loadu_epi64(tail, b + w)));
  }
  return SumLanes(sum);
}

// Rows of Vectors x 8 words, read with 64-byte aligned loads whatever the rows' own alignment
// (batches start wherever the allocator put them, and a load that splits two cache lines
// costs about twice one that does not). When the rows start `shift` words past a boundary,
// the query is rotated by as many words, and the vector a row shares with the next is loaded
// once: its lanes below `shift` count for the earlier row. Nothing outside the rows is read.
// Calls eight(r, counts of rows r..r+7) for whole groups, then one(r, count) for the rest.
template <PopcountOperation Operation, std::size_t Vectors, bool Shifted, class Eight, class One>
QV_AVX512 inline void CountAlignedRows(const std::uint64_t* query, const std::uint64_t* rows,
                                       std::size_t count, const Eight& eight, const One& one) {
  constexpr std::size_t words = 8 * Vectors;
  const unsigned shift = (reinterpret_cast<std::uintptr_t>(rows) / 8) % 8;
  const std::uint64_t* stream = rows - shift;
  __m512i q[Vectors];
  if constexpr (Shifted) {
    const __m512i index = _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0),
                                           _mm512_set1_epi64(8 - shift));
    q[0] = _mm512_permutex2var_epi64(_mm512_loadu_si512(query + words - 8), index,
                                     _mm512_loadu_si512(query));
    #pragma GCC unroll 8
    for (std::size_t i = 1; i < Vectors; ++i) q[i] = _mm512_loadu_si512(query + 8 * i - shift);
  } else {
    #pragma GCC unroll 8
    for (std::size_t i = 0; i < Vectors; ++i) q[i] = _mm512_loadu_si512(query + 8 * i);
  }
  const __mmask8 own = static_cast<__mmask8>(0xFFu << shift);
  // Shifted: counts of the current row's first vector, all lanes (the low ones belong to the
  // row before).
  __m512i first = _mm512_setzero_si512();
  if constexpr (Shifted) first = CountVector<Operation>(q[0], _mm512_maskz_load_epi64(own, stream));
  const auto rowLanes = [&](std::size_t r) QV_AVX512 {
    const std::uint64_t* s = stream + r * words;
    __m512i sum = Shifted ? _mm512_setzero_si512()
                          : CountVector<Operation>(q[0], _mm512_load_si512(s));
    #pragma GCC unroll 8
    for (std::size_t i = 1; i < Vectors; ++i)
      sum = _mm512_add_epi64(sum, CountVector<Operation>(q[i], _mm512_load_si512(s + 8 * i)));
    if constexpr (Shifted) {
      // The next row's first vector; past the last row only its low lanes are ours.
      const __mmask8 valid = r + 1 < count ? __mmask8{0xFF} : static_cast<__mmask8>(~own);
      const __m512i next = CountVector<Operation>(q[0], _mm512_maskz_load_epi64(valid, s + words));
      sum = _mm512_add_epi64(sum, _mm512_mask_blend_epi64(own, next, first));
      first = next;
    }
    return sum;
  };
  std::size_t r = 0;
  for (; r + 8 <= count; r += 8) {
    __m512i lanes[8];
    #pragma GCC unroll 8
    for (std::size_t k = 0; k < 8; ++k) lanes[k] = rowLanes(r + k);
    eight(r, SumLanesOfEight(lanes));
  }
  for (; r < count; ++r) one(r, SumLanes(rowLanes(r)));
}

// Lane sums of four rows of whole vectors, each query vector loaded once for the four. Named
// sums, not an array: GCC keeps an indexed array of vectors in memory.
template <PopcountOperation Operation>
QV_AVX512 inline void FourRowSums(const std::uint64_t* query, const std::uint64_t* row,
                                  std::size_t words, __m512i* out) {
  __m512i s0 = _mm512_setzero_si512(), s1 = s0, s2 = s0, s3 = s0;
  for (std::size_t w = 0; w < words; w += 8) {
    const __m512i q = _mm512_loadu_si512(query + w);
    s0 = _mm512_add_epi64(s0, CountVector<Operation>(q, _mm512_loadu_si512(row + w)));
    s1 = _mm512_add_epi64(s1, CountVector<Operation>(q, _mm512_loadu_si512(row + words + w)));
    s2 = _mm512_add_epi64(s2, CountVector<Operation>(q, _mm512_loadu_si512(row + 2 * words + w)));
    s3 = _mm512_add_epi64(s3, CountVector<Operation>(q, _mm512_loadu_si512(row + 3 * words + w)));
  }
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  out[3] = s3;
}

// Rows of any width: unaligned loads; widths of whole vectors eight rows per reduction.
template <PopcountOperation Operation, class Eight, class One>
QV_AVX512 inline void CountAnyRows(const std::uint64_t* query, const std::uint64_t* rows,
                                   std::size_t words, std::size_t count, const Eight& eight,
                                   const One& one) {
  std::size_t r = 0;
  if (words % 8 == 0) {
    for (; r + 8 <= count; r += 8) {
      __m512i sums[8];
      FourRowSums<Operation>(query, rows + r * words, words, sums);
      FourRowSums<Operation>(query, rows + (r + 4) * words, words, sums + 4);
      eight(r, SumLanesOfEight(sums));
    }
  }
  for (; r < count; ++r) one(r, PairVector<Operation>(query, rows + r * words, words));
}

template <PopcountOperation Operation, std::size_t Vectors, class Eight, class One>
QV_AVX512 inline void CountRowsOfWidth(const std::uint64_t* query, const std::uint64_t* rows,
                                       std::size_t count, const Eight& eight, const One& one) {
  if (reinterpret_cast<std::uintptr_t>(rows) % 64 == 0)
    CountAlignedRows<Operation, Vectors, false>(query, rows, count, eight, one);
  else
    CountAlignedRows<Operation, Vectors, true>(query, rows, count, eight, one);
}

// Widths of up to 64 words keep the query in registers; wider rows, and widths that are not
// whole vectors, take the general loop.
template <PopcountOperation Operation, class Eight, class One>
QV_AVX512 inline void CountRows(const std::uint64_t* query, const std::uint64_t* rows,
                                std::size_t words, std::size_t count, const Eight& eight,
                                const One& one) {
  if (count == 0) return;
  switch (words % 8 == 0 ? words / 8 : 0) {
    case 1: return CountRowsOfWidth<Operation, 1>(query, rows, count, eight, one);
    case 2: return CountRowsOfWidth<Operation, 2>(query, rows, count, eight, one);
    case 3: return CountRowsOfWidth<Operation, 3>(query, rows, count, eight, one);
    case 4: return CountRowsOfWidth<Operation, 4>(query, rows, count, eight, one);
    case 5: return CountRowsOfWidth<Operation, 5>(query, rows, count, eight, one);
    case 6: return CountRowsOfWidth<Operation, 6>(query, rows, count, eight, one);
    case 7: return CountRowsOfWidth<Operation, 7>(query, rows, count, eight, one);
    case 8: return CountRowsOfWidth<Operation, 8>(query, rows, count, eight, one);
    default: return CountAnyRows<Operation>(query, rows, words, count, eight, one);
  }
}

template <PopcountOperation Operation>
QV_AVX512 void RowsVector(const std::uint64_t* query, const std::uint64_t* rows,
                          std::size_t words, std::size_t count, std::uint64_t* counts) {
  CountRows<Operation>(
      query, rows, words, count,
      [counts](std::size_t r, __m512i sums) QV_AVX512 { _mm512_storeu_si512(counts + r, sums); },
      [counts](std::size_t r, std::uint64_t sum) { counts[r] = sum; });
}

QV_AVX512 std::uint64_t PairAvx512(PopcountOperation operation, const std::uint64_t* a,
                                   const std::uint64_t* b, std::size_t words) {
  return operation == PopcountOperation::And ? PairVector<PopcountOperation::And>(a, b, words)
                                             : PairVector<PopcountOperation::Xor>(a, b, words);
}

QV_AVX512 void RowsAvx512(PopcountOperation operation, const std::uint64_t* query,
                          const std::uint64_t* rows, std::size_t words, std::size_t count,
                          std::uint64_t* counts) {
  if (operation == PopcountOperation::And)
    RowsVector<PopcountOperation::And>(query, rows, words, count, counts);
  else
    RowsVector<PopcountOperation::Xor>(query, rows, words, count, counts);
}

// Eight quotients in one instruction. Counts stay far below 2^53, so the conversions and the
// quotient are exactly the scalar ones.
QV_AVX512 void TanimotoAvx512(const std::uint64_t* query, std::uint64_t query_bits,
                              const std::uint64_t* rows, const std::uint32_t* row_bits,
                              std::size_t words, std::size_t count, double* output) {
  const __m512i querySet = _mm512_set1_epi64(static_cast<long long>(query_bits));
  CountRows<PopcountOperation::And>(
      query, rows, words, count,
      [&](std::size_t r, __m512i shared) QV_AVX512 {
        const __m512i rowSet = _mm512_cvtepu32_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row_bits + r)));
        const __m512i either = _mm512_sub_epi64(_mm512_add_epi64(querySet, rowSet), shared);
        const __mmask8 nonEmpty = _mm512_test_epi64_mask(either, either);
        _mm512_storeu_pd(output + r, _mm512_maskz_div_pd(nonEmpty, _mm512_cvtepu64_pd(shared),
                                                         _mm512_cvtepu64_pd(either)));
      },
      [&](std::size_t r, std::uint64_t both) {
        const std::uint64_t either = query_bits + row_bits[r] - both;
        output[r] = either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
      });
}

// Aligned loads (the first and last vector masked to the words asked for) into two sums.
QV_AVX512 std::uint64_t PlainAvx512(const std::uint64_t* words, std::size_t count) {
  if (count == 0) return 0;
  const unsigned shift = (reinterpret_cast<std::uintptr_t>(words) / 8) % 8;
  const std::uint64_t* stream = words - shift;
  const std::size_t total = count + shift;  // words of the aligned stream
  const auto valid = [total](std::size_t w) {
    return total - w >= 8 ? __mmask8{0xFF} : static_cast<__mmask8>((1u << (total - w)) - 1);
  };
  __m512i s0 = _mm512_popcnt_epi64(
      _mm512_maskz_load_epi64(static_cast<__mmask8>(valid(0) & (0xFFu << shift)), stream));
  __m512i s1 = _mm512_setzero_si512();
  std::size_t w = 8;
  for (; w + 16 <= total; w += 16) {
    s0 = _mm512_add_epi64(s0, _mm512_popcnt_epi64(_mm512_load_si512(stream + w)));
    s1 = _mm512_add_epi64(s1, _mm512_popcnt_epi64(_mm512_load_si512(stream + w + 8)));
  }
  for (; w < total; w += 8)
    s1 = _mm512_add_epi64(s1, _mm512_popcnt_epi64(_mm512_maskz_load_epi64(valid(w), stream + w)));
  return SumLanes(_mm512_add_epi64(s0, s1));
}
#endif

constexpr PopcountKernels kPortable{"portable", PairPortable, RowsPortable, TanimotoPortable,
                                     PlainPortable};
#ifdef QV_POPCOUNT_X86
constexpr PopcountKernels kPopcnt{"popcnt", PairPopcnt, RowsPopcnt, TanimotoPopcnt, PlainPopcnt};
constexpr PopcountKernels kAvx512{"avx512", PairAvx512, RowsAvx512, TanimotoAvx512, PlainAvx512};
#endif

struct Available {
  const PopcountKernels* kernels[3];
  std::size_t count = 0;
};

Available Detect() {
  Available available;
#ifdef QV_POPCOUNT_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vpopcntdq"))
    available.kernels[available.count++] = &kAvx512;
  if (__builtin_cpu_supports("popcnt")) available.kernels[available.count++] = &kPopcnt;
#endif
  available.kernels[available.count++] = &kPortable;
  return available;
}

const Available& Detected() {
  static const Available available = Detect();
  return available;
}

}  // namespace

const PopcountKernels& popcount_kernels() { return *Detected().kernels[0]; }

const PopcountKernels* const* available_popcount_kernels(std::size_t* count) {
  *count = Detected().count;
  return Detected().kernels;
}

}  // namespace QvFP
