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

inline void TanimotoLoop(const std::uint64_t* query, std::uint64_t queryBits,
                         const std::uint64_t* rows, const std::uint32_t* rowBits,
                         std::size_t words, std::size_t count, double* output) {
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint64_t both = PairLoop<PopcountOperation::And>(query, rows + r * words, words);
    const std::uint64_t either = queryBits + rowBits[r] - both;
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
  ATTRIBUTES void Tanimoto##SUFFIX(const std::uint64_t* query, std::uint64_t queryBits,         \
                                   const std::uint64_t* rows, const std::uint32_t* rowBits,     \
                                   std::size_t words, std::size_t count, double* output) {      \
    TanimotoLoop(query, queryBits, rows, rowBits, words, count, output);                        \
  }

QV_POPCOUNT_VARIANT(Portable, __attribute__((flatten)))
#ifdef QV_POPCOUNT_X86
QV_POPCOUNT_VARIANT(Popcnt, __attribute__((target("popcnt"), flatten)))

// Eight words per instruction. Rows are taken four at a time so that each query vector is
// loaded once per four rows and four reductions overlap.
#define QV_AVX512 __attribute__((target("avx512f,avx512dq,avx512vpopcntdq")))

// Through memory: GCC 12's reduction and lane-extract intrinsics trip -Wmaybe-uninitialized
// on their own internals.
QV_AVX512 inline std::uint64_t SumLanes(__m512i v) {
  alignas(64) std::uint64_t lanes[8];
  _mm512_store_si512(lanes, v);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
}

// The lane sums of four vectors, stored as four counts: pairs of lanes first, then halves,
// then quarters, so four rows cost one reduction.
QV_AVX512 inline void StoreFourSums(__m512i s0, __m512i s1, __m512i s2, __m512i s3,
                                    std::uint64_t* out) {
  const __m512i ab = _mm512_add_epi64(_mm512_unpacklo_epi64(s0, s1), _mm512_unpackhi_epi64(s0, s1));
  const __m512i cd = _mm512_add_epi64(_mm512_unpacklo_epi64(s2, s3), _mm512_unpackhi_epi64(s2, s3));
  const __m512i x = _mm512_add_epi64(_mm512_shuffle_i64x2(ab, cd, 0x88),
                                     _mm512_shuffle_i64x2(ab, cd, 0xdd));
  const __m512i y = _mm512_add_epi64(x, _mm512_shuffle_i64x2(x, x, 0xb1));
  const __m512i order = _mm512_set_epi64(7, 6, 3, 2, 5, 4, 1, 0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm512_castsi512_si256(_mm512_permutexvar_epi64(order, y)));
}

template <PopcountOperation Operation>
QV_AVX512 inline __m512i CombineVector(__m512i a, __m512i b) {
  return Operation == PopcountOperation::And ? _mm512_and_si512(a, b) : _mm512_xor_si512(a, b);
}

template <PopcountOperation Operation>
QV_AVX512 inline std::uint64_t PairVector(const std::uint64_t* a, const std::uint64_t* b,
                                          std::size_t words) {
  __m512i sum = _mm512_setzero_si512();
  std::size_t w = 0;
  for (; w + 8 <= words; w += 8)
    sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(CombineVector<Operation>(
                                    _mm512_loadu_si512(a + w), _mm512_loadu_si512(b + w))));
  if (w < words) {
    const __mmask8 tail = static_cast<__mmask8>((1u << (words - w)) - 1);
    sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(CombineVector<Operation>(
                                    _mm512_maskz_loadu_epi64(tail, a + w),
                                    _mm512_maskz_loadu_epi64(tail, b + w))));
  }
  return SumLanes(sum);
}

template <PopcountOperation Operation>
QV_AVX512 void RowsVector(const std::uint64_t* query, const std::uint64_t* rows,
                          std::size_t words, std::size_t count, std::uint64_t* counts) {
  std::size_t r = 0;
  if (words % 8 == 0) {
    for (; r + 4 <= count; r += 4) {
      const std::uint64_t* row = rows + r * words;
      __m512i s0 = _mm512_setzero_si512(), s1 = s0, s2 = s0, s3 = s0;
      for (std::size_t w = 0; w < words; w += 8) {
        const __m512i q = _mm512_loadu_si512(query + w);
        s0 = _mm512_add_epi64(s0, _mm512_popcnt_epi64(CombineVector<Operation>(
                                      q, _mm512_loadu_si512(row + w))));
        s1 = _mm512_add_epi64(s1, _mm512_popcnt_epi64(CombineVector<Operation>(
                                      q, _mm512_loadu_si512(row + words + w))));
        s2 = _mm512_add_epi64(s2, _mm512_popcnt_epi64(CombineVector<Operation>(
                                      q, _mm512_loadu_si512(row + 2 * words + w))));
        s3 = _mm512_add_epi64(s3, _mm512_popcnt_epi64(CombineVector<Operation>(
                                      q, _mm512_loadu_si512(row + 3 * words + w))));
      }
      StoreFourSums(s0, s1, s2, s3, counts + r);
    }
  }
  for (; r < count; ++r) counts[r] = PairVector<Operation>(query, rows + r * words, words);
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

// Counts of eight rows at a time, then eight divisions in one instruction. Counts stay far
// below 2^53, so the conversions and the quotient are exactly the scalar ones.
QV_AVX512 void TanimotoAvx512(const std::uint64_t* query, std::uint64_t queryBits,
                              const std::uint64_t* rows, const std::uint32_t* rowBits,
                              std::size_t words, std::size_t count, double* output) {
  alignas(64) std::uint64_t both[8];
  const __m512i querySet = _mm512_set1_epi64(static_cast<long long>(queryBits));
  std::size_t r = 0;
  for (; r + 8 <= count; r += 8) {
    RowsVector<PopcountOperation::And>(query, rows + r * words, words, 8, both);
    const __m512i shared = _mm512_load_si512(both);
    const __m512i rowSet = _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowBits + r)));
    const __m512i either = _mm512_sub_epi64(_mm512_add_epi64(querySet, rowSet), shared);
    const __mmask8 nonEmpty = _mm512_test_epi64_mask(either, either);
    const __m512d ratio = _mm512_maskz_div_pd(nonEmpty, _mm512_cvtepu64_pd(shared),
                                              _mm512_cvtepu64_pd(either));
    _mm512_storeu_pd(output + r, ratio);
  }
  if (r < count)
    TanimotoLoop(query, queryBits, rows + r * words, rowBits + r, words, count - r, output + r);
}

QV_AVX512 std::uint64_t PlainAvx512(const std::uint64_t* words, std::size_t count) {
  __m512i sum = _mm512_setzero_si512();
  std::size_t w = 0;
  for (; w + 8 <= count; w += 8)
    sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(_mm512_loadu_si512(words + w)));
  std::uint64_t total = SumLanes(sum);
  for (; w < count; ++w) total += static_cast<std::uint64_t>(_mm_popcnt_u64(words[w]));
  return total;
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
