#include "chem/structure/pdb_reader.h"

#include <algorithm>
#include <bit>  // the byte order of words loaded from a line
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>  // std::stoi's errors name the failed LINK numbers
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>  // a line's end is found sixteen bytes at a time
#endif

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/format_hooks.h"
#include "chem/formats/mdl_reader.h"  // QvExpandTabs
#include "chem/model/graph_molecule.h"  // the usual molecule's atoms are made in one call
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_elements.h"
#include "chem/structure/pdb_names.h"
#include "foundation/error_handler.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr unsigned kLineBuffer = 81;  // at most 80 characters of a line are seen
constexpr unsigned kSecondaryStructureFlag = 512;

bool StartsWith(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// StartsWith on the line buffer, whose kLineBuffer bytes may all be read: a line shorter than
// the prefix differs at its terminator, so comparing the prefix's length at once gives the
// same answer in a word compare.
template <std::size_t N>
bool LineStartsWith(const char* line, const char (&prefix)[N]) {
  static_assert(N - 1 <= kLineBuffer);
  return std::memcmp(line, prefix, N - 1) == 0;
}

// Columns are 1-based; a field beyond the end of the line is cut there.
std::string Field(const char* line, std::size_t length, std::size_t column, std::size_t width) {
  if (column > length) return std::string();
  return std::string(line + column - 1, std::min(width, length - column + 1));
}

char Column(const char* line, std::size_t length, std::size_t column) {
  return column <= length ? line[column - 1] : ' ';
}

// Leading blanks skipped, conversion up to the first character that cannot continue the
// number; 0 without one. Fields are at most 18 characters, so the digits fit 64 bits; values
// beyond the int range are clamped to it.
int IntField(const char* line, std::size_t length, std::size_t column, std::size_t width) {
  if (column > length) return 0;
  const char* p = line + column - 1;
  const char* end = p + std::min({width, length - column + 1, std::size_t{18}});
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t value = 0;
  for (; p < end && unsigned(*p - '0') < 10; ++p) value = value * 10 + (*p - '0');
  if (negative) value = -value;
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

// A field read as one word, each byte xor '0' (so digits are 0-9): true when the bytes that
// are not digits all come first, blanks then at most one sign; front marks them as 0xFF
// bytes and negative tells a '-'.
[[gnu::always_inline]] inline bool BlanksAndSignInFront(uint64_t z, uint64_t& front,
                                                        bool& negative) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t other = (((z & (kOnes * 0x7F)) + kOnes * 0x76) | z) & (kOnes * 0x80);
  front = (other >> 7) * 0xFF;
  negative = false;
  if ((front & (front + 1)) != 0) return false;
  constexpr uint64_t kBlanks = kOnes * (' ' ^ '0');
  if ((z & front) == (kBlanks & front)) return true;
  const uint64_t blanks = front >> 8, sign = front ^ blanks;
  if ((z & blanks) != (kBlanks & blanks)) return false;
  negative = (z & sign) == (kOnes * ('-' ^ '0') & sign);
  return negative || (z & sign) == (kOnes * ('+' ^ '0') & sign);
}

// IntField of a field of W <= 9 columns that the line holds whole, the case of nearly every
// line: with the width known the loops unroll, and nine digits cannot leave the int range.
// The usual integer field, blanks and an optional sign in front of digits that run to its
// end, from the eight bytes at p read as one word, the field's W in its last bytes; false
// for any other field.
template <std::size_t W>
[[gnu::always_inline]] inline bool WholeInteger(const char* p, int& value) {
  static_assert(W >= 1 && W <= 8);
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t field;
  std::memcpy(&field, p, sizeof field);
  if constexpr (W < 8) field = field << (8 * (8 - W)) | (kOnes * ' ') >> (8 * W);
  const uint64_t z = field ^ (kOnes * '0');
  uint64_t front;
  bool negative;
  if (!BlanksAndSignInFront(z, front, negative)) return false;
  uint64_t number = ((z & ~front) * (10 * 256 + 1)) >> 8;
  number = ((number & 0x00FF00FF00FF00FFull) * (100 * 65536 + 1)) >> 16;
  const int digits =
      int(uint32_t(((number & 0x0000FFFF0000FFFFull) * (10000 * (uint64_t{1} << 32) + 1)) >> 32));
  value = negative ? -digits : digits;
  return true;
}

template <std::size_t W>
[[gnu::always_inline]] inline int IntField(const char* line, std::size_t length,
                                           std::size_t column) {
  static_assert(W <= 9);
  if (column + W - 1 > length) return IntField(line, length, column, W);
  const char* p = line + column - 1;
  if constexpr (W <= 8) {
    // The word read stays inside the line and its terminator.
    int value;
    if (column + 7 <= length + 1 && WholeInteger<W>(p, value)) return value;
  }
  std::size_t i = 0;
  while (i < W && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < W && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  int value = 0;
  for (; i < W && unsigned(p[i] - '0') < 10; ++i) value = value * 10 + (p[i] - '0');
  return negative ? -value : value;
}

// The common fixed-point form ("  -12.345") of the field [p, end) without strtod: an integer
// mantissa divided once by an exact power of ten rounds the same as strtod does. Anything
// else goes to strtod.
bool FastReal(const char* p, const char* end, double& value) {
  static const double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  uint64_t mantissa = 0;
  const char* start = p;
  for (; p < end && unsigned(*p - '0') < 10; ++p) mantissa = mantissa * 10 + unsigned(*p - '0');
  const long integerDigits = p - start;
  long decimals = 0;
  if (p < end && *p == '.') {
    const char* fraction = ++p;
    for (; p < end && unsigned(*p - '0') < 10; ++p) mantissa = mantissa * 10 + unsigned(*p - '0');
    decimals = p - fraction;
  }
  const long count = integerDigits + decimals;
  if (count == 0 || count > 15 || decimals > 7) return false;
  // Trailing blanks end the number as strtod would; other characters (exponents) do not.
  for (; p < end; ++p)
    if (*p != ' ') return false;
  value = double(mantissa) / kPowers[decimals];
  if (negative) value = -value;
  return true;
}

// FastReal of the W characters at p.
template <std::size_t W>
inline bool FastReal(const char* p, double& value) {
  static const double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  std::size_t i = 0;
  while (i < W && p[i] == ' ') ++i;
  bool negative = false;
  if (i < W && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  uint64_t mantissa = 0;
  const std::size_t start = i;
  for (; i < W && unsigned(p[i] - '0') < 10; ++i) mantissa = mantissa * 10 + unsigned(p[i] - '0');
  const std::size_t integerDigits = i - start;
  std::size_t decimals = 0;
  if (i < W && p[i] == '.') {
    const std::size_t fraction = ++i;
    for (; i < W && unsigned(p[i] - '0') < 10; ++i) mantissa = mantissa * 10 + unsigned(p[i] - '0');
    decimals = i - fraction;
  }
  const std::size_t count = integerDigits + decimals;
  if (count == 0 || count > 15 || decimals > 7) return false;
  for (; i < W; ++i)
    if (p[i] != ' ') return false;
  value = double(mantissa) / kPowers[decimals];
  if (negative) value = -value;
  return true;
}

float RealField(const char* line, std::size_t length, std::size_t column, std::size_t width) {
  if (column > length) return 0.0f;
  const std::size_t n = std::min({width, length - column + 1, std::size_t{15}});
  double value;
  if (!FastReal(line + column - 1, line + column - 1 + n, value)) {
    char text[16];
    std::memcpy(text, line + column - 1, n);
    text[n] = '\0';
    value = std::strtod(text, nullptr);
  }
  return static_cast<float>(value);
}

// The form the writers give ("%8.3f"): blanks, an optional sign, digits up to the point at
// W - K - 1 and K digits after it. The same mantissa over the same power of ten as FastReal,
// so the same double; false for anything else. The eight bytes at p must be readable (the
// line buffer holds them): the field is read as one word, widened to eight bytes by blanks
// in front, and its digits are checked and combined eight at a time.
template <std::size_t W, std::size_t K>
[[gnu::always_inline]] inline bool FixedPoint(const char* p, double& value) {
  static_assert(K >= 1 && K <= 3 && W > K + 1 && W <= 8);
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr unsigned kPoint = 7 - K;  // in the widened field
  uint64_t field;
  std::memcpy(&field, p, sizeof field);
  if constexpr (W < 8) field = field << (8 * (8 - W)) | (kOnes * ' ') >> (8 * W);
  if (uint8_t(field >> (8 * kPoint)) != '.') return false;
  // Digits become 0-9 and the point 0; every other byte becomes 10 or more.
  const uint64_t z = (field ^ (kOnes * '0')) & ~(uint64_t{0xFF} << (8 * kPoint));
  uint64_t front;
  bool negative;
  if (!BlanksAndSignInFront(z, front, negative)) return false;
  // The point taken out: the digits before it move up one, and a zero enters in front.
  constexpr uint64_t kBelowPoint = (uint64_t{1} << (8 * kPoint)) - 1;
  const uint64_t digits = z & ~front;
  const uint64_t packed = (digits & kBelowPoint) << 8 | (digits & ~kBelowPoint);
  // The eight digits, the first the most significant: pairs, then fours, then the whole.
  uint64_t number = (packed * (10 * 256 + 1)) >> 8;
  number = ((number & 0x00FF00FF00FF00FFull) * (100 * 65536 + 1)) >> 16;
  const uint32_t mantissa =
      uint32_t(((number & 0x0000FFFF0000FFFFull) * (10000 * (uint64_t{1} << 32) + 1)) >> 32);
  constexpr double kScale = K == 1 ? 10 : K == 2 ? 100 : 1000;
  value = double(mantissa) / kScale;
  if (negative) value = -value;
  return true;
}

// RealField of a field of W <= 8 columns that the line holds whole, K decimals expected:
// the fixed form first, then FastReal, then strtod. A last column left blank (the B factor
// read with the column after it) is the same number without it.
template <std::size_t W, std::size_t K>
[[gnu::always_inline]] inline float RealField(const char* line, std::size_t length,
                                              std::size_t column) {
  if (column + W - 1 > length) return RealField(line, length, column, W);
  const char* p = line + column - 1;
  double value;
  static_assert(W <= 8 && W > K + 2);
  // A last column left blank cannot be a digit of the wider form.
  if (p[W - 1] == ' ' ? FixedPoint<W - 1, K>(p, value) : FixedPoint<W, K>(p, value))
    return static_cast<float>(value);
  if (!FastReal<W>(p, value)) return RealField(line, length, column, W);
  return static_cast<float>(value);
}

#if defined(__SSE2__)
// FixedPoint<W0, K0> of the field at p0 and FixedPoint<W1, K1> of the one at p1 at once, one
// field in each half of a register: the same tests and the same mantissa over the same power
// of ten, so the same doubles; false unless both fields are of the fixed form and end in a
// column that is not blank.
template <std::size_t W0, std::size_t K0, std::size_t W1, std::size_t K1>
[[gnu::always_inline]] inline bool FixedPointPair(const char* p0, const char* p1, double& value0,
                                                  double& value1) {
  static_assert(K0 >= 1 && K0 <= 3 && W0 > K0 + 1 && W0 <= 8);
  static_assert(K1 >= 1 && K1 <= 3 && W1 > K1 + 1 && W1 <= 8);
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr unsigned kPoint0 = 7 - K0, kPoint1 = 7 - K1;  // in the widened fields
  __m128i fields;
  if (W0 == 8 && W1 == 8 && p1 == p0 + 8) {
    // Adjacent full-width fields (x and y) are one load.
    fields = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0));
  } else {
    uint64_t field0, field1;
    std::memcpy(&field0, p0, sizeof field0);
    std::memcpy(&field1, p1, sizeof field1);
    if constexpr (W0 < 8) field0 = field0 << (8 * (8 - W0)) | (kOnes * ' ') >> (8 * W0);
    if constexpr (W1 < 8) field1 = field1 << (8 * (8 - W1)) | (kOnes * ' ') >> (8 * W1);
    fields = _mm_set_epi64x(int64_t(field1), int64_t(field0));
  }
  constexpr unsigned kPointBits = 1u << kPoint0 | 1u << (8 + kPoint1);
  const unsigned dots = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(fields, _mm_set1_epi8('.'))));
  if ((dots & kPointBits) != kPointBits) return false;
  const __m128i points =
      _mm_set_epi64x(int64_t(uint64_t{0xFF} << (8 * kPoint1)), int64_t(uint64_t{0xFF} << (8 * kPoint0)));
  // Digits become 0-9 and the points 0; every other byte becomes 10 or more.
  const __m128i z = _mm_andnot_si128(points, _mm_xor_si128(fields, _mm_set1_epi8('0')));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(z, _mm_set1_epi8(9)), z);
  const unsigned other = ~unsigned(_mm_movemask_epi8(isDigit)) & 0xFFFFu;
  const unsigned blank = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(fields, _mm_set1_epi8(' '))));
  const unsigned minus = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(fields, _mm_set1_epi8('-'))));
  const unsigned plus = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(fields, _mm_set1_epi8('+'))));
  // As BlanksAndSignInFront, a bit a byte and both halves at once, without a branch a
  // half: in each half the bytes that are not digits come first, and all are blanks but the
  // last of them, which may be a sign.
  const unsigned signs = minus | plus;
  const unsigned front0 = other & 0xFFu, front1 = other >> 8;
  const unsigned last = (front0 ^ (front0 >> 1)) | (front1 ^ (front1 >> 1)) << 8;
  // A last column left blank is read field by field (see RealField).
  if (((front0 & (front0 + 1)) | (front1 & (front1 + 1)) | (other & ~(blank | signs)) |
       (signs & other & ~last) | (blank & 0x8080u)) != 0)
    return false;
  const unsigned negative = minus & last;
  // The points taken out: the digits before them move up one, and a zero enters in front.
  const __m128i below = _mm_set_epi64x(int64_t((uint64_t{1} << (8 * kPoint1)) - 1),
                                       int64_t((uint64_t{1} << (8 * kPoint0)) - 1));
  const __m128i digits = _mm_and_si128(z, isDigit);
  const __m128i packed =
      _mm_or_si128(_mm_slli_epi64(_mm_and_si128(digits, below), 8), _mm_andnot_si128(below, digits));
  // Eight digits a half, the first the most significant: pairs, then fours, then the whole.
  const __m128i pairs = _mm_add_epi16(
      _mm_mullo_epi16(_mm_and_si128(packed, _mm_set1_epi16(0x00FF)), _mm_set1_epi16(10)),
      _mm_srli_epi16(packed, 8));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i wholes =
      _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi32(10000)), _mm_srli_epi64(fours, 32));
  constexpr double kScale0 = K0 == 1 ? 10 : K0 == 2 ? 100 : 1000;
  constexpr double kScale1 = K1 == 1 ? 10 : K1 == 2 ? 100 : 1000;
  const __m128d values = _mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(wholes, _MM_SHUFFLE(3, 3, 2, 0))),
                                    _mm_set_pd(kScale1, kScale0));
  value0 = _mm_cvtsd_f64(values);
  value1 = _mm_cvtsd_f64(_mm_unpackhi_pd(values, values));
  if (negative & 0xFFu) value0 = -value0;
  if (negative >> 8) value1 = -value1;
  return true;
}
#endif

// RealField<W0, K0> and RealField<W1, K1> of two fields the line holds whole, when both have
// the fixed form at their full width (a last column not blank); false to read them one by one.
template <std::size_t W0, std::size_t K0, std::size_t W1, std::size_t K1>
[[gnu::always_inline]] inline bool PairOfReals(const char* line, std::size_t length,
                                               std::size_t column0, std::size_t column1,
                                               float& value0, float& value1) {
#if defined(__SSE2__)
  if (column0 + W0 - 1 > length || column1 + W1 - 1 > length) return false;
  const char* p0 = line + column0 - 1;
  const char* p1 = line + column1 - 1;
  double read0, read1;
  if (!FixedPointPair<W0, K0, W1, K1>(p0, p1, read0, read1)) return false;
  value0 = static_cast<float>(read0);
  value1 = static_cast<float>(read1);
  return true;
#else
  (void)line, (void)length, (void)column0, (void)column1, (void)value0, (void)value1;
  return false;
#endif
}

#if defined(__SSE2__)
// A 64-bit lane of fixed-point text: `atPoint` in the point's byte, `elsewhere` in the others.
constexpr uint64_t LanePattern(unsigned point, uint8_t atPoint, uint8_t elsewhere) {
  uint64_t lane = 0;
  for (unsigned i = 0; i < 8; ++i) lane |= uint64_t(i == point ? atPoint : elsewhere) << (8 * i);
  return lane;
}

constexpr uint64_t LowBytes(unsigned count) { return (uint64_t{1} << (8 * count)) - 1; }

// One register of AtomReals: the text, its digits as 0-9 (the points as 0, the bytes that
// belong to no field as 0) and, a bit a byte, which bytes are digits or the point, which are
// digits, points, blanks or '-', and which are '-'.
struct RealLanes {
  __m128i digits, minus;
  unsigned digitMask, knownMask, minusMask;
};

[[gnu::always_inline]] inline RealLanes ClassifyReals(__m128i text, __m128i flip, __m128i limit,
                                                      __m128i keep) {
  RealLanes lanes;
  // Digits become 0-9 and a point in its place 0; min(z, limit) == z tells them apart from
  // every other byte, the limit being 0 at the points.
  const __m128i z = _mm_xor_si128(text, flip);
  const __m128i digitOrPoint = _mm_cmpeq_epi8(_mm_min_epu8(z, limit), z);
  const __m128i blank = _mm_cmpeq_epi8(text, _mm_set1_epi8(' '));
  lanes.minus = _mm_and_si128(_mm_cmpeq_epi8(text, _mm_set1_epi8('-')), keep);
  lanes.digits = _mm_and_si128(z, _mm_and_si128(digitOrPoint, keep));
  lanes.digitMask = unsigned(_mm_movemask_epi8(digitOrPoint));
  lanes.knownMask =
      unsigned(_mm_movemask_epi8(_mm_or_si128(digitOrPoint, _mm_or_si128(blank, lanes.minus))));
  lanes.minusMask = unsigned(_mm_movemask_epi8(lanes.minus));
  return lanes;
}

// The weights of the four digit pairs of a lane (see LaneReals), the first lowest.
constexpr int64_t PairWeights(uint16_t first, uint16_t second, uint16_t third, uint16_t fourth) {
  return int64_t(uint64_t(first) | uint64_t(second) << 16 | uint64_t(third) << 32 |
                 uint64_t(fourth) << 48);
}

// The two numbers of a register of AtomReals as FixedPointPair makes them: the mantissas
// over their powers of ten, the sign of a lane with a '-' set. A lane's digits pair up
// (the point counts as a 0), the pairs combine by their weights into a high and a low half
// and the mantissa is high * 1000 + low; the weights place each digit. A mantissa may carry
// zeros after its digits, with the power of ten raised to match: the quotient of the same
// exact numbers rounds the same.
[[gnu::always_inline]] inline __m128 LaneReals(const RealLanes& lanes, __m128i weights,
                                               __m128d scale) {
  const __m128i pairs = _mm_add_epi16(
      _mm_mullo_epi16(_mm_and_si128(lanes.digits, _mm_set1_epi16(0x00FF)), _mm_set1_epi16(10)),
      _mm_srli_epi16(lanes.digits, 8));
  const __m128i halves = _mm_madd_epi16(pairs, weights);
  const __m128i wholes =
      _mm_add_epi64(_mm_mul_epu32(halves, _mm_set1_epi32(1000)), _mm_srli_epi64(halves, 32));
  const __m128d values =
      _mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(wholes, _MM_SHUFFLE(3, 3, 2, 0))), scale);
  // A lane holds at most one '-' (0xFF): its byte sum is odd exactly then, and its low bit
  // moved to the top is the sign of the lane's double.
  const __m128i sign = _mm_slli_epi64(_mm_sad_epu8(lanes.minus, _mm_setzero_si128()), 63);
  return _mm_cvtpd_ps(_mm_xor_pd(values, _mm_castsi128_pd(sign)));
}

// x, y and z (columns 31-54, "%8.3f"), occupancy and B factor (55-60 and 61-66, "%6.2f")
// of an atom line that holds column 67, all of them in the writers' form at once: blanks, an
// optional '-', digits and the point in its place. The same mantissas over the same powers
// of ten as FixedPoint, so the same floats; false when any field has another form ('+'
// included), to read them one by one. Three registers: x and y; z and the occupancy (then
// two columns of the B factor, not used); the B factor (after two columns of the occupancy,
// not used).
[[gnu::always_inline]] inline bool AtomReals(const char* line, float& x, float& y, float& z,
                                             float& occupancy, float& bFactor) {
  constexpr uint64_t kAll = ~uint64_t{0};
  const RealLanes xy =
      ClassifyReals(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 30)),
                    _mm_set1_epi64x(int64_t(LanePattern(4, '.', '0'))),
                    _mm_set1_epi64x(int64_t(LanePattern(4, 0, 9))), _mm_set1_epi64x(int64_t(kAll)));
  const RealLanes zo = ClassifyReals(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 46)),
      _mm_set_epi64x(int64_t(LanePattern(3, '.', '0')), int64_t(LanePattern(4, '.', '0'))),
      _mm_set_epi64x(int64_t(LanePattern(3, 0, 9)), int64_t(LanePattern(4, 0, 9))),
      _mm_set_epi64x(int64_t(LowBytes(6)), int64_t(kAll)));
  const RealLanes bf = ClassifyReals(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + 58)),
                                     _mm_set_epi64x(0, int64_t(LanePattern(5, '.', '0'))),
                                     _mm_set_epi64x(0, int64_t(LanePattern(5, 0, 9))),
                                     _mm_set_epi64x(0, int64_t(~LowBytes(2))));
  // A bit a byte, the five fields side by side: x 0-7, y 8-15, z 16-23, occupancy 24-29,
  // B factor 34-39.
  const auto join = [](unsigned a, unsigned b, unsigned c) {
    return uint64_t(a) | uint64_t(b) << 16 | uint64_t(c & 0xFFu) << 32;
  };
  constexpr uint64_t kFields = 0xFFFFFFull | 0x3Full << 24 | 0x3Full << 34;
  constexpr uint64_t kStarts = 1ull | 1ull << 8 | 1ull << 16 | 1ull << 24 | 1ull << 34;
  constexpr uint64_t kPoints = 1ull << 4 | 1ull << 12 | 1ull << 20 | 1ull << 27 | 1ull << 37;
  const uint64_t other = ~join(xy.digitMask, zo.digitMask, bf.digitMask) & kFields;
  const uint64_t known = join(xy.knownMask, zo.knownMask, bf.knownMask);
  const uint64_t minus = join(xy.minusMask, zo.minusMask, bf.minusMask);
  // As BlanksAndSignInFront, every field at once: adding each field's first bit carries
  // through the bytes in front that are not digits and stops at the first digit; any such
  // byte left after it stands later in the field. The byte below where the carry stops is
  // the last in front, the one place for a '-'.
  const uint64_t run = other + kStarts;
  const uint64_t last = (run >> 1) & other;
  if (((run & other) | (other & kPoints) | (~known & kFields) | (minus & ~last)) != 0) return false;
  // Coordinates "dddd.ddd" pair as dd dd .d dd, the halves the integer part and the
  // fraction; the occupancy "ddd.dd" then two zeros as dd d. dd 00, the halves ten times the
  // integer part and a hundred times the fraction, so a hundred times the mantissa; the B
  // factor after two zeros, "00ddd.dd", as 00 dd d. dd, the third pair weighing ten.
  constexpr int64_t kUsual = PairWeights(100, 1, 100, 1);
  const __m128 xyValues = LaneReals(xy, _mm_set1_epi64x(kUsual), _mm_set1_pd(1000));
  const __m128 zoValues = LaneReals(zo, _mm_set1_epi64x(kUsual), _mm_set_pd(10000, 1000));
  const __m128 bfValues =
      LaneReals(bf, _mm_set_epi64x(0, PairWeights(100, 1, 10, 1)), _mm_set_pd(1, 100));
  x = _mm_cvtss_f32(xyValues);
  y = _mm_cvtss_f32(_mm_shuffle_ps(xyValues, xyValues, 1));
  z = _mm_cvtss_f32(zoValues);
  occupancy = _mm_cvtss_f32(_mm_shuffle_ps(zoValues, zoValues, 1));
  bFactor = _mm_cvtss_f32(bfValues);
  return true;
}
#else
inline bool AtomReals(const char*, float&, float&, float&, float&, float&) { return false; }
#endif

std::size_t ControlByteAt(const unsigned char* text) {
#if defined(__SSE2__)
  static_assert(kLineBuffer == 81, "five loads for the eighty columns, then the last byte");
  const auto at = [text](std::size_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + offset));
  };
  const __m128i limit = _mm_set1_epi8(31);
  // min(byte, 31) == byte exactly for the bytes below 32, as unsigned bytes.
  const auto below32 = [&](__m128i bytes) -> uint64_t {
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes)));
  };
  const __m128i b0 = at(0), b16 = at(16), b32 = at(32), b48 = at(48), b64 = at(64);
  // Most lines are 80 columns without a control byte: one test of the five loads tells them.
  const __m128i least = _mm_min_epu8(_mm_min_epu8(_mm_min_epu8(b0, b16), _mm_min_epu8(b32, b48)), b64);
  if (below32(least) == 0) return text[kLineBuffer - 1] < 32 ? kLineBuffer - 1 : kLineBuffer;
  const uint64_t head = below32(b0) | below32(b16) << 16 | below32(b32) << 32 | below32(b48) << 48;
  if (head != 0) return std::size_t(__builtin_ctzll(head));
  return 64 + std::size_t(__builtin_ctzll(below32(b64)));
#else
  for (std::size_t i = 0; i < kLineBuffer; ++i)
    if (text[i] < 32) return i;
  return kLineBuffer;
#endif
}

std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One ANISOU record until the molecule ends, with the residue fields its line names.
struct AnisouRecord {
  int serial;
  int number;
  int model;
  int fragment;
  char residueName[4];
  char chain, insertCode, altLoc;
  int u[6];
};

// Classes 1 to 8 by byte in one word (class 1 lowest), held in the code: as a switch the
// compiler made it a table of its own, whose read-only page a first read faulted in.
int HelixKind(int helixClass) {
  constexpr uint64_t kKinds = uint64_t{136} << 56 | uint64_t{136} << 48 | uint64_t{138} << 40 |
                              uint64_t{9} << 32 | uint64_t{8} << 24 | uint64_t{12} << 16 |
                              uint64_t{8} << 8 | uint64_t{10};
  if (helixClass < 1 || helixClass > 8) return 8;
  return int((kKinds >> (8 * (helixClass - 1))) & 0xFF);
}

QvResidue RangeEnd(const std::string& name, char chain, int number, char insertCode, int model) {
  QvResidue residue;
  residue.SetName(name);
  residue.SetChainID(std::string(1, chain));
  residue.SetResidueNumber(number);
  residue.SetInsertCode(insertCode);
  // The range belongs to the model being read, not to model 0.
  residue.SetModelNumber(model);
  return residue;
}

// The state of a graph molecule, whose atoms the reader makes in one call; null for others.
// The record names of the format (columns 1-6, blank-padded), by which text that is PDB is
// told from text of another kind given the name of a PDB file.
bool IsPDBRecordName(const char* line) {
  static constexpr char kRecords[][7] = {
      "HEADER", "OBSLTE", "TITLE ", "SPLIT ", "CAVEAT", "COMPND", "SOURCE", "KEYWDS", "EXPDTA",
      "NUMMDL", "MDLTYP", "AUTHOR", "REVDAT", "SPRSDE", "JRNL  ", "REMARK", "DBREF ", "DBREF1",
      "DBREF2", "SEQADV", "SEQRES", "MODRES", "HET   ", "HETNAM", "HETSYN", "FORMUL", "HELIX ",
      "SHEET ", "SSBOND", "LINK  ", "CISPEP", "SITE  ", "CRYST1", "ORIGX1", "ORIGX2", "ORIGX3",
      "SCALE1", "SCALE2", "SCALE3", "MTRIX1", "MTRIX2", "MTRIX3", "MODEL ", "ATOM  ", "ANISOU",
      "SIGATM", "SIGUIJ", "TER   ", "HETATM", "ENDMDL", "CONECT", "MASTER", "END   ", "USER  "};
  char name[6];
  std::size_t i = 0;
  for (; i < 6 && line[i] != '\0'; ++i) name[i] = line[i];
  for (; i < 6; ++i) name[i] = ' ';
  for (const char* record : kRecords)
    if (std::memcmp(name, record, 6) == 0) return true;
  return false;
}

QvGraphMolState* GraphState(QvMolBase& mol) {
  constexpr QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();
  return mol.GetTypeId() == kGraphMolecule ? &static_cast<QvGraphMolecule&>(mol).GetState()
                                           : nullptr;
}

class PDBReader {
 public:
  PDBReader(QvPlatform::qvistream& in, QvMolBase& mol, unsigned flavour)
      : in_(in), mol_(mol), graph_(GraphState(mol)), flavour_(flavour) {}

  bool Read() {
    mol_.SetDimension(3);
    ReserveForFile();
    while (NextLine()) {
      if (HandleLine()) {
        if (refused_) return false;
        Finish();
        return true;
      }
    }
    if (!atomRead_ || refused_) return false;
    Finish();
    return true;
  }

  // The read met lines, and no atom or other PDB record among them.
  bool MetOnlyOtherText() const { return !atomRead_ && !recordMet_ && textMet_; }

 private:
  // The next line as getline gives it, its length in length_. The usual line, held whole by
  // the stream's buffer with no byte below 32 before its line feed, stays there (inPlace_)
  // until HandleLine copies it to line_, which atom lines skip; any other (tabs, carriage
  // returns, control bytes to drop, a line longer than the buffer or cut by a refill, the
  // last line without a line feed) goes through getline into line_.
  bool NextLine() {
    const unsigned char* text = in_.Buffered();
    const std::size_t available = in_.Available();
    if (available >= kLineBuffer) {
      const std::size_t end = ControlByteAt(text);
      if (end < kLineBuffer && text[end] == '\n') {
        // The bytes stay until the stream reads again, at the next line.
        inPlace_ = reinterpret_cast<const char*>(text);
        length_ = end;
        hasTab_ = false;
        in_.Consume(end + 1);
        return true;
      }
    }
    inPlace_ = nullptr;
    if (!in_.getline(line_, kLineBuffer)) return false;
    length_ = std::strlen(line_);
    hasTab_ = std::memchr(line_, '\t', length_) != nullptr;
    return true;
  }

  // Tabs are expanded for the records read by column.
  void ExpandTabs() {
    if (!hasTab_) return;
    QvExpandTabs(line_);
    length_ = std::strlen(line_);
    hasTab_ = false;
  }

  // A COMPND title ends at column 72, and so does the header line stored after it.
  void CutAt72() {
    if (length_ <= 72) return;
    line_[72] = '\0';
    length_ = 72;
  }

  // True when the line ends the molecule.
  bool HandleLine() {
    if (inPlace_ != nullptr) {
      // Atom lines are read where the stream holds them: copied, they were read back by
      // loads that spanned the copy's stores, each waiting for the stores to complete.
      const bool atom = LineStartsWith(inPlace_, "ATOM");
      if (!refused_ && (atom || LineStartsWith(inPlace_, "HETA"))) {
        ReadAtom(inPlace_, !atom);
        return false;
      }
      std::memcpy(line_, inPlace_, kLineBuffer);
      line_[length_] = '\0';
      inPlace_ = nullptr;
    }
    char* line = line_;
    if (!recordMet_) NoteLineKind(line);
    // A refused molecule is read on to its ending record, and nothing else is taken from it.
    if (refused_ && !LineStartsWith(line, "END") && !LineStartsWith(line, "TER")) return false;
    if (LineStartsWith(line, "ATOM")) {
      ExpandTabs();
      ReadAtom(line_, false);
    } else if (LineStartsWith(line, "ANISOU")) {
      ExpandTabs();
      ReadAnisou();
    } else if (LineStartsWith(line, "CONE")) {
      ExpandTabs();
      ReadConect();
    } else if (LineStartsWith(line, "COMPND")) {
      ExpandTabs();
      ReadTitle();
      StoreHeader();
    } else if (LineStartsWith(line, "END")) {
      if (line[3] == ' ' || line[3] == '\0') return EndRecord(QvPDBReadFlavor::EndEnds, false);
      if (line[3] == 'M') return EndRecord(QvPDBReadFlavor::EndmdlEnds, false);
    } else if (LineStartsWith(line, "HETA")) {
      ExpandTabs();
      ReadAtom(line_, true);
    } else if (LineStartsWith(line, "HELIX ") || LineStartsWith(line, "SHEET ")) {
      secondaryLines_.emplace_back(line);
      StoreHeader();
    } else if (LineStartsWith(line, "MODE")) {
      ExpandTabs();
      const std::size_t length = length_;
      model_ = length >= 14 ? IntField<4>(line, length, 11) : 0;
      residueValid_ = false;
    } else if (LineStartsWith(line, "TER")) {
      if (line[3] == ' ' || line[3] == '\0') return EndRecord(QvPDBReadFlavor::TerEnds, true);
    } else {
      StoreHeader();
    }
    return false;
  }

  void NoteLineKind(const char* line) {
    recordMet_ = IsPDBRecordName(line);
    for (const char* p = line; !textMet_ && *p != '\0'; ++p)
      textMet_ = *p != ' ' && *p != '\t' && *p != '\r';
  }

  bool EndRecord(unsigned bit, bool ter) {
    if (flavour_ & bit) {
      if (!atomRead_) return false;
      endedByTer_ = ter;
      return true;
    }
    ++fragment_;
    residueValid_ = false;
    return false;
  }

  void StoreHeader() {
    const char* line = line_;
    const std::size_t length = length_;
    if (!(flavour_ & QvPDBReadFlavor::Headers) && !LineStartsWith(line, "CRYST1")) return;
    // The strings keep their room from line to line.
    std::string& tag = headerTag_;
    std::string& value = headerValue_;
    tag.assign(line, std::min<std::size_t>(6, length));
    value.clear();
    if (length > 6) {
      std::size_t last = length;
      // Lines padded to 80 columns: the trailing blanks eight at a time.
      constexpr uint64_t kBlanks = 0x2020202020202020ull;
      for (uint64_t word; last >= 14 && (std::memcpy(&word, line + last - 8, 8), word == kBlanks);)
        last -= 8;
      while (last > 6 && line[last - 1] == ' ') --last;
      value.assign(line + 6, last - 6);
    }
    QvAddPDBData(mol_, tag, value);
  }

  void ReadTitle() {
    char* line = line_;
    const std::size_t length = length_;
    const bool oldStyle = length >= 10 && std::strncmp(line + 6, "    ", 4) == 0 &&
                          std::strncmp(line + 10, "MOL_ID:", 7) != 0;
    std::string title;
    if (oldStyle) {
      CutAt72();
      title = TrimBlanks(line + 10);
    } else if (!titleSet_ && length >= 20 && std::strncmp(line + 10, " MOLECULE:", 10) == 0) {
      CutAt72();
      title = TrimBlanks(line + 20);
      if (!title.empty() && title.back() == ';') title.pop_back();
    } else {
      return;
    }
    if (!title.empty()) {
      mol_.SetTitle(title);
      titleSet_ = true;
    }
  }

  bool SkippedAtom(const char* line, std::size_t length) const {
    if (flavour_ & QvPDBReadFlavor::AllAtoms) return false;
    if (length < 17) return true;
    const char altLoc = line[16];
    if (altLoc != ' ' && altLoc != 'A' && altLoc != '1') return true;
    if (line[12] == ' ' && line[13] == 'Q') return true;
    // The lengths tested hold the columns compared, so they contain no terminator.
    if (length >= 20 && std::memcmp(line + 17, "DUM", 3) == 0) return true;
    return length >= 54 && std::memcmp(line + 30, "9999.0009999.0009999.000", 24) == 0;
  }

  // line holds length_ characters and then whatever fills kLineBuffer bytes: no terminator.
  void ReadAtom(const char* line, bool hetero) {
    atomRead_ = true;
    const std::size_t length = length_;
    if (SkippedAtom(line, length)) return;
    float x, y, z;
    // The B factor as RealField<7, 2> reads it when the column after it is blank.
    float occupancy = 0.0f, bFactor = 0.0f;
    const bool sixColumnBFactor = length >= 67 && line[66] == ' ';
    // Numbers of the writers' form are finite.
    bool bothRead = sixColumnBFactor && AtomReals(line, x, y, z, occupancy, bFactor);
    if (!bothRead) {
      if (!PairOfReals<8, 3, 8, 3>(line, length, 31, 39, x, y)) {
        x = RealField<8, 3>(line, length, 31);
        y = RealField<8, 3>(line, length, 39);
      }
      z = RealField<8, 3>(line, length, 47);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        refused_ = true;
        QvRefuseNonFiniteCoordinate(mol_, mol_.NumAtoms() + 1, "PDB");
        return;
      }
      bothRead =
          sixColumnBFactor && PairOfReals<6, 2, 6, 2>(line, length, 55, 61, occupancy, bFactor);
    }
    const Element element = PerceivedElement(line, length);
    // No byte of the line is zero: the name is the columns the line holds.
    const std::string_view name(line + 12, length >= 16 ? 4 : length > 12 ? length - 12 : 0);
    const int serial = Serial(line, length);
    QvResidue& residue = CurrentResidue(line, length);
    residue.SetOccupancy(1.0f);
    residue.SetBFactor(20.0f);
    if (length >= 60 && !bothRead) occupancy = RealField<6, 2>(line, length, 55);
    if (length >= 66 && !bothRead) bFactor = RealField<7, 2>(line, length, 61);
    if (length >= 60 && !(flavour_ & QvPDBReadFlavor::OccupancyToRadius))
      residue.SetOccupancy(occupancy);
    if (length >= 66 && !(flavour_ & QvPDBReadFlavor::BFactorToCharge)) residue.SetBFactor(bFactor);
    residue.SetSerialNumber(serial);
    residue.SetAlternateLocation(Column(line, length, 17));
    residue.SetHetAtom(hetero);

    QvAtomBase* atom;
    unsigned atomicNum;
    if (graph_ != nullptr &&
        !(flavour_ & (QvPDBReadFlavor::OccupancyToRadius | QvPDBReadFlavor::BFactorToCharge))) {
      atom = graph_->NewResidueAtom(element.atomicNum, element.isotope, x, y, z, name, residue);
      atomicNum = element.atomicNum;
    } else {
      // Through the molecule's interface, with the radius and charge entries of the flavours
      // before the residue's, as they have always come.
      atom = mol_.NewAtom(0u);
      if (atom == nullptr) return;
      atom->SetAtomicNum(element.atomicNum);
      if (element.isotope != 0) atom->SetIsotope(element.isotope);
      mol_.SetCoords(atom, x, y, z);
      atom->SetName(std::string(name));
      if (length >= 60 && (flavour_ & QvPDBReadFlavor::OccupancyToRadius)) atom->SetRadius(occupancy);
      if (length >= 66 && (flavour_ & QvPDBReadFlavor::BFactorToCharge))
        atom->SetPartialCharge(bFactor);
      QvAtomSetResidue(*atom, residue);
      atomicNum = atom->GetAtomicNum();
    }
    QvAtomBase*& slot = SerialSlot(serial);
    if (slot == nullptr || atomicNum != 1) slot = atom;
    if ((flavour_ & QvPDBReadFlavor::FormalCharges) && length >= 79) {
      const char digit = line[78];
      int charge = digit >= '0' && digit <= '9' ? digit - '0' : 0;
      if (length >= 80 && line[79] == '-') charge = -charge;
      atom->SetFormalCharge(charge);
    }
  }

  // Columns 7-11 as "%5d" writes serial, in the low five bytes, the first lowest.
  static uint64_t SerialText(int serial) {
    uint64_t text = 0;
    for (int i = 4; i >= 0; --i) {
      const bool digit = serial != 0 || i == 4;
      text |= uint64_t(digit ? '0' + serial % 10 : ' ') << (8 * i);
      serial /= 10;
    }
    return text;
  }

  // The serial of columns 7-11 as IntField<5> reads it. Files number their atoms one by one:
  // the columns are first compared with the text of the serial after the last one read.
  int Serial(const char* line, std::size_t length) {
    uint64_t word;
    std::memcpy(&word, line + 3, sizeof word);  // columns 4-11
    const uint64_t text = word >> 24;
    int serial;
    // The texts hold the first column lowest, as a word of a little-endian machine does.
    if (std::endian::native == std::endian::little && length >= 11 && text == nextSerialText_) {
      serial = nextSerial_;
    } else {
      serial = IntField<5>(line, length, 7);
      nextSerial_ = serial;
      nextSerialText_ = 0;
    }
    // The next text from this one: the last digit raised, or written anew when it is a 9.
    ++nextSerial_;
    const unsigned lastDigit = unsigned(nextSerialText_ >> 32) & 0xFFu;
    if (nextSerialText_ != 0 && lastDigit != '9')
      nextSerialText_ += uint64_t{1} << 32;
    else
      nextSerialText_ = nextSerial_ >= 0 && nextSerial_ <= 99999 ? SerialText(nextSerial_) : 0;
    return serial;
  }

  // The record of the line's residue: the residue fields (columns 18-27, model, fragment)
  // are set again only when they differ from the previous atom's, so that consecutive atoms
  // of a residue share the work; the caller sets the atom's own fields. A new model or
  // fragment makes the record invalid.
  QvResidue& CurrentResidue(const char* line, std::size_t length) {
    // The usual line holds all ten columns: compared in place, without the copy below, whose
    // pieces a word compare read back before they were stored whole.
    if (length >= 27 && residueValid_ && residueColumns_[10] == 10 &&
        std::memcmp(line + 17, residueColumns_, 10) == 0)
      return residue_;
    char columns[kResidueColumns] = {};
    const std::size_t n = length > 17 ? std::min<std::size_t>(length - 17, 10) : 0;
    if (n == 10)
      std::memcpy(columns, line + 17, 10);  // a copy of known size, in place
    else
      std::memcpy(columns, line + 17, n);
    columns[10] = static_cast<char>(n);
    if (residueValid_ && std::memcmp(columns, residueColumns_, kResidueColumns) == 0)
      return residue_;
    std::memcpy(residueColumns_, columns, kResidueColumns);
    residueValid_ = true;
    if (length >= 22) {
      // Name and chain from a record met before with the same four columns: looking texts
      // up again cost more than the rest of the record.
      const uint32_t key = uint32_t(uint8_t(line[17])) | uint32_t(uint8_t(line[18])) << 8 |
                           uint32_t(uint8_t(line[19])) << 16 | uint32_t(uint8_t(line[21])) << 24;
      NamedResidue& named = namedResidues_[(key * 0x9E3779B1u) >> (32 - kNamedResidueBits)];
      if (!named.used || named.key != key) {
        named.residue.SetName(std::string_view(line + 17, 3));
        named.residue.SetChainID(std::string_view(line + 21, 1));
        named.residue.SetSubChainID(std::string_view(line + 21, 1));
        named.key = key;
        named.used = true;
      }
      residue_ = named.residue;
    } else {
      const char chain = Column(line, length, 22);
      residue_ = QvResidue();
      residue_.SetName(std::string_view(line + 17, std::min<std::size_t>(n, 3)));
      residue_.SetChainID(std::string_view(&chain, 1));
      residue_.SetSubChainID(std::string_view(&chain, 1));
    }
    const int number = IntField<4>(line, length, 23);
    residue_.SetResidueNumber(number);
    residue_.SetSequenceNumber(number);
    residue_.SetModelNumber(model_);
    residue_.SetFragmentNumber(fragment_);
    residue_.SetInsertCode(Column(line, length, 27));
    return residue_;
  }

  struct Element {
    unsigned atomicNum, isotope;
  };

  // Element perception by atom name, residue name and element columns, remembered for the
  // combinations met: a protein has a few hundred.
  Element PerceivedElement(const char* line, std::size_t length) {
    uint64_t key;
    uint32_t tail;
    if (std::endian::native == std::endian::little && length >= 79) {
      // Every column is on the line: columns 13-20 and 76-79 as words, the first column
      // lowest, the alternate location (column 17) and column 76 taken out; the 2 in the
      // tail's low byte keeps these keys apart from the others, which hold the columns in
      // another order.
      std::memcpy(&key, line + 12, sizeof key);
      key &= ~(uint64_t{0xFF} << 32);
      std::memcpy(&tail, line + 75, sizeof tail);
      tail = (tail & ~0xFFu) | 2u;
    } else {
      key = 0;
      for (std::size_t c = 0; c < 4; ++c) key = key << 8 | uint8_t(Column(line, length, 13 + c));
      for (std::size_t c = 0; c < 3; ++c) key = key << 8 | uint8_t(Column(line, length, 18 + c));
      key = key << 8 | uint8_t(Column(line, length, 77));
      tail = uint32_t(uint8_t(Column(line, length, 78))) << 16 |
             uint32_t(uint8_t(Column(line, length, 79))) << 8 | (length >= 78 ? 1u : 0u);
    }
    ElementTable& table = elements_;
    constexpr std::size_t kMask = (std::size_t{1} << kElementBits) - 1;
    std::size_t at = std::size_t((key ^ tail) * 0x9E3779B97F4A7C15ull >> (64 - kElementBits));
    // The slots' address held once: through the table's vector it was loaded again at every
    // test, as the atom's stores might have changed it.
    ElementSlot* const slots = table.slots.data();
    while (slots[at].used && (slots[at].key != key || slots[at].tail != tail)) at = (at + 1) & kMask;
    if (!slots[at].used) {
      // Open addressing keeps every combination met; a table three quarters full (a file of
      // a great many) starts again empty.
      if (table.count == kElementSlots / 4 * 3) {
        std::fill(table.slots.begin(), table.slots.end(), ElementSlot{});
        table.count = 0;
        at = std::size_t((key ^ tail) * 0x9E3779B97F4A7C15ull >> (64 - kElementBits));
      }
      ElementSlot& fresh = slots[at];
      unsigned isotope = 0;
      char text[kLineBuffer];
      std::memcpy(text, line, length);
      text[length] = '\0';
      fresh.atomicNum = QvPerceivePDBElement(text, isotope);
      fresh.isotope = isotope;
      fresh.key = key;
      fresh.tail = tail;
      fresh.used = true;
      ++table.count;
    }
    return Element{slots[at].atomicNum, slots[at].isotope};
  }

  // Room for as many atoms as the file can hold, when a read starts at the beginning of a file
  // of known size: a line with coordinates takes at least 55 bytes. The molecule's arrays then
  // never regrow, which copied them into fresh pages; room not used is never touched. Later
  // molecules of the file take no hint, which would make room for the whole rest each time.
  void ReserveForFile() {
    if (in_.tell() != 0) return;
    const uint64_t size = in_.IsSizeKnown() ? in_.GetCachedSize() : in_.size();
    constexpr uint64_t kLeastAtomLine = 55, kMostReserved = uint64_t{1} << 22;
    const unsigned atoms = unsigned(std::min(size / kLeastAtomLine, kMostReserved));
    if (atoms < 64) return;
    mol_.ReserveAtoms(mol_.NumAtoms() + atoms);
    directSerials_.reserve(std::min<std::size_t>(atoms + 1, kDirectSerials));
  }

  // Serials as written (five columns) index a plain array; others, which only hand-made
  // files have, go to a map.
  static constexpr int kDirectSerials = 100000;

  QvAtomBase*& SerialSlot(int serial) {
    if (serial >= 0 && serial < kDirectSerials) {
      if (std::size_t(serial) >= directSerials_.size()) {
        // Within the room reserved, a few pages past the serial are filled at a time.
        const std::size_t wanted = std::size_t(serial) + 1;
        const std::size_t room = directSerials_.capacity();
        directSerials_.resize(wanted <= room ? std::min(room, (wanted + 1023) & ~std::size_t{1023})
                                             : std::max(wanted, 2 * directSerials_.size()),
                              nullptr);
      }
      return directSerials_[std::size_t(serial)];
    }
    return serials_[serial];
  }

  QvAtomBase* SerialAtom(int serial) const {
    if (serial >= 0 && serial < kDirectSerials)
      return std::size_t(serial) < directSerials_.size() ? directSerials_[std::size_t(serial)] : nullptr;
    auto found = serials_.find(serial);
    return found == serials_.end() ? nullptr : found->second;
  }

  void ReadConect() {
    const char* line = line_;
    const std::size_t length = length_;
    if (length < 16) return;
    const int a = IntField<5>(line, length, 7);
    QvAtomBase* atom = a != 0 ? SerialAtom(a) : nullptr;
    if (atom == nullptr) return;
    QvBondBase* previousBond = nullptr;
    int previousPartner = 0;
    unsigned repeats = 0;
    for (std::size_t j = 0; j < 6 && length >= 16 + 5 * j; ++j) {
      const int d = IntField<5>(line, length, 12 + 5 * j);
      if (d == 0) break;
      if (d == a) continue;
      if (previousBond != nullptr && d == previousPartner) {
        // A repeated serial raises the bond order, up to 4.
        if (repeats < 4) {
          ++repeats;
          previousBond->SetOrder(repeats);
        }
        continue;
      }
      QvAtomBase* partner = SerialAtom(d);
      if (partner == nullptr) continue;
      QvBondBase* bond = atom->GetBond(partner);
      if (bond != nullptr) {
        bond->SetOrder(1);
      } else if ((!atom->IsMetal() && !partner->IsMetal()) ||
                 QvSameResidue(QvAtomGetResidue(*atom), QvAtomGetResidue(*partner))) {
        bond = mol_.NewBond(atom, partner, 0);
        if (bond != nullptr) bond->SetOrder(1);
      }
      previousBond = bond;
      previousPartner = d;
      repeats = 1;
    }
  }

  void ReadAnisou() {
    const char* line = line_;
    const std::size_t length = length_;
    if (!(flavour_ & QvPDBReadFlavor::Headers) || length < 70) return;
    AnisouRecord record{};
    record.serial = IntField<5>(line, length, 7);
    record.number = IntField<4>(line, length, 23);
    record.model = model_;
    record.fragment = fragment_;
    std::memcpy(record.residueName, line + 17, 3);
    record.altLoc = line[16];
    record.chain = line[21];
    record.insertCode = line[26];
    for (int k = 0; k < 6; ++k) record.u[k] = IntField<7>(line, length, 29 + 7 * k);
    if (anisouCount_ % kAnisouChunk == 0)
      anisouChunks_.push_back(std::make_unique_for_overwrite<AnisouRecord[]>(kAnisouChunk));
    anisouChunks_.back()[anisouCount_ % kAnisouChunk] = record;
    ++anisouCount_;
  }

  const AnisouRecord& Anisou(uint32_t k) const {
    return anisouChunks_[k / kAnisouChunk][k % kAnisouChunk];
  }

  void ApplyAnisou() {
    if (anisouCount_ == 0) return;
    // Ascending serials; of several records for one serial the last one counts. Files list
    // them in ascending order nearly always, which needs no sort.
    std::vector<uint32_t> order(anisouCount_);
    std::iota(order.begin(), order.end(), 0u);
    const auto bySerial = [this](uint32_t a, uint32_t b) {
      return Anisou(a).serial < Anisou(b).serial;
    };
    if (!std::is_sorted(order.begin(), order.end(), bySerial))
      std::stable_sort(order.begin(), order.end(), bySerial);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const AnisouRecord& record = Anisou(order[i]);
      if (i + 1 < order.size() && Anisou(order[i + 1]).serial == record.serial) continue;
      QvAtomBase* atom = SerialAtom(record.serial);
      if (atom != nullptr && NamesResidueOf(record, QvAtomGetResidue(*atom)))
        QvSetAnisou(atom, record.u[0], record.u[1], record.u[2], record.u[3], record.u[4],
                    record.u[5]);
    }
    // Given back now, not when the reader ends: the perception's arrays take their room.
    anisouChunks_.clear();
    anisouCount_ = 0;
  }

  // QvSameResidue of the atom's record and the one the ANISOU line names (no entity, the
  // chain one character), field by field rather than through a record made for it.
  static bool NamesResidueOf(const AnisouRecord& record, const QvResidue& residue) {
    const int fragment = residue.GetFragmentNumber();
    if (residue.GetModelNumber() != record.model || residue.GetResidueNumber() != record.number ||
        residue.GetInsertCode() != record.insertCode ||
        (fragment != record.fragment && fragment > 0 && record.fragment > 0))
      return false;
    // Held texts: the blank entity is the default record's.
    if (&residue.GetEntityID() != &QvGetDefaultResidue().GetEntityID()) return false;
    const std::string& chain = residue.GetChainID();
    const std::string& name = residue.GetName();
    const std::string_view recordName(record.residueName, strnlen(record.residueName, 3));
    return chain.size() == 1 && chain[0] == record.chain && name == recordName;
  }

  void Finish() {
    ApplyAnisou();
    if (endedByTer_) return;
    ApplySecondaryStructure();
    ApplyLinks();
  }

  // Runs of consecutive atoms of one residue, per chain of the current model, so that a
  // range tests each residue once and only in its chain: the residue order puts every other
  // model and chain outside it.
  struct ResidueRun {
    QvResidue first;  // the record of the run's first atom
    uint32_t begin, end;  // its atoms in runAtoms_: a run's atoms are consecutive there
  };

  const std::vector<ResidueRun>* ChainRuns(const std::string& chain) {
    if (!chainsBuilt_) {
      chainsBuilt_ = true;
      std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol_.GetAtoms());
      runAtoms_.reserve(mol_.NumAtoms());
      std::vector<ResidueRun>* last = nullptr;
      const std::string* lastChain = nullptr;  // held texts: equal when the same object
      const QvResidue* lastResidue = nullptr;
      for (; atoms->IsValid(); atoms->Next()) {
        QvAtomBase* atom = atoms->Target();
        const QvResidue& residue = QvAtomGetResidue(*atom);
        if (residue.GetModelNumber() != model_) continue;
        const std::string& chain = residue.GetChainID();
        std::vector<ResidueRun>& runs = &chain == lastChain ? *last : chains_[chain];
        lastChain = &chain;
        const uint32_t at = static_cast<uint32_t>(runAtoms_.size());
        if (&runs != last || lastResidue == nullptr || !QvSameResidue(*lastResidue, residue))
          runs.push_back(ResidueRun{residue, at, at});
        runAtoms_.push_back(atom);
        runs.back().end = at + 1;
        last = &runs;
        lastResidue = &residue;
      }
    }
    auto found = chains_.find(chain);
    return found == chains_.end() ? nullptr : &found->second;
  }

  void MarkRange(const QvResidue& start, const QvResidue& end, int word) {
    const std::vector<ResidueRun>* runs = ChainRuns(start.GetChainID());
    if (runs == nullptr) return;
    // Inside one chain of one model, with the entities equal, the residue number decides
    // the order unless it equals a bound's; only then are the records compared in full.
    // Held texts are equal exactly when they are the same object.
    const std::string* entity = &start.GetEntityID();
    const bool byNumber = entity == &end.GetEntityID();
    const int startNumber = start.GetResidueNumber(), endNumber = end.GetResidueNumber();
    for (const ResidueRun& run : *runs) {
      const QvResidue& first = run.first;
      const int number = first.GetResidueNumber();
      if (byNumber && &first.GetEntityID() == entity && number != startNumber &&
          number != endNumber) {
        if (number < startNumber || number > endNumber) continue;
      } else if (QvResidueLess(first, start) || QvResidueLess(end, first)) {
        continue;
      }
      for (uint32_t k = run.begin; k < run.end; ++k) {
        QvAtomBase* atom = runAtoms_[k];
        // Atoms of one run share the residue fields the order looks at.
        if (QvResidue* own = QvAtomFindResidue(*atom)) {
          own->SetSecondaryStructure(word);
          continue;
        }
        QvResidue marked = QvAtomGetResidue(*atom);
        marked.SetSecondaryStructure(word);
        QvAtomSetResidue(*atom, marked);
      }
      marked_ = true;
    }
  }

  void ApplyHelix(const std::string& text) {
    const char* line = text.c_str();
    const std::size_t length = text.size();
    if (length <= 40) return;
    const int serial = IntField(line, length, 8, 3);
    const QvResidue start = RangeEnd(Field(line, length, 16, 3), Column(line, length, 20),
                                     IntField(line, length, 22, 4), Column(line, length, 26), model_);
    const QvResidue end = RangeEnd(Field(line, length, 28, 3), Column(line, length, 32),
                                   IntField(line, length, 34, 4), Column(line, length, 38), model_);
    if (start.GetChainID() != end.GetChainID()) return;
    const int kind = HelixKind(IntField(line, length, 39, 2));
    MarkRange(start, end, int(QvResidueKey(unsigned(kind), serial, 0)));
  }

  void ApplySheet(const std::string& text, int sheet) {
    const char* line = text.c_str();
    const std::size_t length = text.size();
    if (length <= 40) return;
    const int strand = IntField(line, length, 8, 3);
    const QvResidue start =
        RangeEnd(Field(line, length, 18, 3), Column(line, length, 22),
                 IntField<4>(line, length, 23), Column(line, length, 27), model_);
    const QvResidue end = RangeEnd(Field(line, length, 29, 3), Column(line, length, 33),
                                   IntField(line, length, 34, 4), Column(line, length, 38), model_);
    if (start.GetChainID() != end.GetChainID()) return;
    const int kind = IntField(line, length, 39, 2) < 0 ? 32 : 96;
    MarkRange(start, end, int(QvResidueKey(unsigned(kind), sheet, unsigned(strand))));
  }

  void ApplySecondaryStructure() {
    std::vector<std::string> sheetIds;
    for (const std::string& text : secondaryLines_) {
      if (text.size() <= 13) {
        QvErrorHandler::Warning("Skipping invalid secondary structure record: %s", text.c_str());
        continue;
      }
      if (StartsWith(text.c_str(), "SHEET ")) {
        const std::string id = text.substr(11, 3);
        auto known = std::find(sheetIds.begin(), sheetIds.end(), id);
        const int number = int(known - sheetIds.begin()) + 1;
        if (known == sheetIds.end()) sheetIds.push_back(id);
        ApplySheet(text, number);
      } else {
        ApplyHelix(text);
      }
    }
    if (marked_) mol_.SetPerceived(kSecondaryStructureFlag, true);
  }

  struct LinkPartner {
    std::string name;  // four characters
    std::string residueName;
    char altLoc, chain, insertCode;
    int number;
  };

  // The fields a LINK partner names, packed into 128 bits: chain, alternate location and
  // insert code, the three characters of the residue name, the four of the atom name and the
  // residue number. A record whose names have other lengths cannot match and gives no key.
  struct PartnerKey {
    uint64_t high = 0, low = 0;
    auto operator<=>(const PartnerKey&) const = default;
  };
  static bool MakeKey(char chain, char altLoc, char insertCode, std::string_view residueName,
                      std::string_view name, int number, PartnerKey& key) {
    if (residueName.size() != 3 || name.size() != 4) return false;
    key.high = uint64_t(uint8_t(chain)) << 56 | uint64_t(uint8_t(altLoc)) << 48 |
               uint64_t(uint8_t(insertCode)) << 40 | uint64_t(uint8_t(residueName[0])) << 32 |
               uint64_t(uint8_t(residueName[1])) << 24 | uint64_t(uint8_t(residueName[2])) << 16;
    key.low = uint64_t(uint8_t(name[0])) << 56 | uint64_t(uint8_t(name[1])) << 48 |
              uint64_t(uint8_t(name[2])) << 40 | uint64_t(uint8_t(name[3])) << 32 |
              uint64_t(uint32_t(number));
    return true;
  }
  static bool MakeKey(const LinkPartner& partner, PartnerKey& key) {
    return MakeKey(partner.chain, partner.altLoc, partner.insertCode, partner.residueName,
                   partner.name, partner.number, key);
  }

  // Columns are those of the line; the value starts at column 7.
  static LinkPartner Partner(const std::string& value, std::size_t nameColumn, int number) {
    auto at = [&value](std::size_t column) {
      return column - 7 < value.size() ? value[column - 7] : ' ';
    };
    LinkPartner partner;
    for (std::size_t c = 0; c < 4; ++c) partner.name.push_back(at(nameColumn + c));
    partner.altLoc = at(nameColumn + 4);
    for (std::size_t c = 5; c < 8; ++c) partner.residueName.push_back(at(nameColumn + c));
    partner.chain = at(nameColumn + 9);
    partner.insertCode = at(nameColumn + 14);
    partner.number = number;
    return partner;
  }

  // The low bits index the table: the products' high bits, where the chain and the names
  // end up, are folded down, or keys that differ only there would share a slot.
  struct PartnerKeyHash {
    std::size_t operator()(const PartnerKey& key) const {
      uint64_t h = (key.high * 0x9E3779B97F4A7C15ull) ^ (key.low * 0xC2B2AE3D27D4EB4Full);
      h ^= h >> 33;
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 33;
      return std::size_t(h);
    }
  };
  static constexpr uint32_t kNoMatch = ~0u;
  struct Link {
    const std::string* value;
    PartnerKey first, second;
    bool firstValid, secondValid;
  };

  void ApplyLinks() {
    // Only the LINK values are copied: a snapshot of every header pair copied them all.
    // A molecule that holds no data has no header pairs: asking for them would make the tag
    // registry, which a read of a file without headers otherwise never needs.
    if (mol_.GetImpl() == nullptr) return;
    std::vector<std::string> values;
    {
      const unsigned linkTag = QvSystem::QvGetTag("LINK  ");
      std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> pairs(QvGetPDBDataPairs(mol_));
      for (; pairs && pairs->IsValid(); pairs->Next()) {
        const QvSystem::QvBaseData* pair = pairs->Target();
        if (pair == nullptr || pair->GetTag() != linkTag) continue;
        const auto* text = dynamic_cast<const QvSystem::QvBaseDataT<std::string>*>(pair);
        values.push_back(text ? text->GetValue() : std::string());
      }
    }
    std::vector<Link> links;
    for (const std::string& value : values) {
      if (value.size() < 50) continue;
      int numbers[2];
      try {
        numbers[0] = std::stoi(value.substr(16, 5));
        numbers[1] = std::stoi(value.substr(46, 5));
      } catch (const std::exception& error) {
        QvErrorHandler::Warning("Invalid residue number read from LINK record: %s", error.what());
        QvErrorHandler::Warning("  Skipping invalid LINK record: %s", value.c_str());
        continue;
      }
      Link link{&value, {}, {}, false, false};
      link.firstValid = MakeKey(Partner(value, 13, numbers[0]), link.first);
      link.secondValid = MakeKey(Partner(value, 43, numbers[1]), link.second) &&
                         !(link.firstValid && link.first == link.second);
      links.push_back(link);
    }
    if (links.empty()) return;
    // The atoms of every partner named, in atom order, from one walk over the atoms: an open
    // table of the keys, each holding a list of its matches in flat arrays.
    struct Slot {
      PartnerKey key;
      uint32_t first = kNoMatch, last = kNoMatch;
      bool used = false;
    };
    std::size_t capacity = 16;
    while (capacity < 4 * links.size()) capacity *= 2;
    std::vector<Slot> table(capacity);
    const auto slotOf = [&](const PartnerKey& key, bool insert) -> Slot* {
      for (std::size_t i = PartnerKeyHash{}(key) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
        Slot& slot = table[i];
        if (slot.used && slot.key == key) return &slot;
        if (!slot.used) {
          if (!insert) return nullptr;
          slot.used = true;
          slot.key = key;
          return &slot;
        }
      }
    };
    // Atom names the links name, as bits of a small table that stays in cache: most atoms
    // are turned away by their name before their residue is looked at.
    std::vector<uint64_t> names(1024);
    const auto nameBit = [](uint32_t name) { return (name * 0x9E3779B1u) >> 16; };
    for (const Link& link : links) {
      for (const auto& [valid, key] : {std::pair(link.firstValid, link.first),
                                       std::pair(link.secondValid, link.second)}) {
        if (!valid) continue;
        slotOf(key, true);
        const uint32_t bit = nameBit(uint32_t(key.low >> 32));
        names[bit >> 6] |= uint64_t(1) << (bit & 63);
      }
    }
    std::vector<QvAtomBase*> matchAtoms;
    std::vector<uint32_t> matchPositions, matchNext;
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol_.GetAtoms());
    for (uint32_t position = 0; it->IsValid(); it->Next(), ++position) {
      QvAtomBase* atom = it->Target();
      const std::string_view name(atom->GetName());
      if (name.size() != 4) continue;
      const uint32_t bit = nameBit(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
                                   uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3])));
      if ((names[bit >> 6] >> (bit & 63) & 1) == 0) continue;
      const QvResidue& residue = QvAtomGetResidue(*atom);
      const std::string& chain = residue.GetChainID();
      PartnerKey key;
      if (chain.size() != 1 ||
          !MakeKey(chain[0], residue.GetAlternateLocation(), residue.GetInsertCode(),
                   residue.GetName(), name, residue.GetResidueNumber(), key))
        continue;
      Slot* slot = slotOf(key, false);
      if (slot == nullptr) continue;
      const uint32_t match = static_cast<uint32_t>(matchAtoms.size());
      matchAtoms.push_back(atom);
      matchPositions.push_back(position);
      matchNext.push_back(kNoMatch);
      if (slot->first == kNoMatch) slot->first = match;
      else matchNext[slot->last] = match;
      slot->last = match;
    }
    it.reset();
    for (const Link& link : links) {
      const Slot* firsts = link.firstValid ? slotOf(link.first, false) : nullptr;
      const Slot* seconds = link.secondValid ? slotOf(link.second, false) : nullptr;
      // As a walk over the atoms in order that stops once both are found: the second atom is
      // the first match of the second partner; the first atom is the last match of the first
      // partner before it, or else the first match after it.
      QvAtomBase* p = nullptr;
      QvAtomBase* q = nullptr;
      if (firsts != nullptr && firsts->first != kNoMatch && seconds != nullptr &&
          seconds->first != kNoMatch) {
        q = matchAtoms[seconds->first];
        const uint32_t second = matchPositions[seconds->first];
        uint32_t chosen = firsts->first;
        for (uint32_t m = firsts->first; m != kNoMatch && matchPositions[m] < second; m = matchNext[m])
          chosen = m;
        p = matchAtoms[chosen];
      }
      if (p && q) QvFormLinkBond(p, q, mol_);
      else QvErrorHandler::Debug("Failed to find atoms matching LINK %s", link.value->c_str());
    }
  }

  QvPlatform::qvistream& in_;
  QvMolBase& mol_;
  QvGraphMolState* const graph_;  // the graph molecule's atoms are made in one call each
  unsigned flavour_;
  char line_[kLineBuffer] = {};  // zeroed: prefix tests read past a short line's end
  const char* inPlace_ = nullptr;  // the line in the stream's buffer, not yet in line_
  std::size_t length_ = 0;
  bool hasTab_ = false;
  std::string headerTag_, headerValue_;
  int model_ = 0;
  int fragment_ = 1;
  bool atomRead_ = false;
  bool titleSet_ = false;
  bool endedByTer_ = false;
  bool refused_ = false;  // an atom had a coordinate that is not a number
  static constexpr std::size_t kResidueColumns = 11;  // columns 18-27 and how many were read
  char residueColumns_[kResidueColumns] = {};
  bool residueValid_ = false;
  // The text of the serial expected next (SerialText), 0 when there is none.
  uint64_t nextSerialText_ = 0;
  int nextSerial_ = 0;
  QvResidue residue_;
  // Records that carry only a residue name and chain (the rest default), by those columns.
  struct NamedResidue {
    uint32_t key = 0;
    bool used = false;
    QvResidue residue;
  };
  static constexpr unsigned kNamedResidueBits = 6;
  NamedResidue namedResidues_[1u << kNamedResidueBits];
  struct ElementSlot {
    uint64_t key = 0;
    uint32_t tail = 0;
    unsigned atomicNum = 0, isotope = 0;
    bool used = false;
  };
  static constexpr unsigned kElementBits = 10;
  static constexpr std::size_t kElementSlots = std::size_t{1} << kElementBits;
  struct ElementTable {
    std::vector<ElementSlot> slots = std::vector<ElementSlot>(kElementSlots);
    std::size_t count = 0;
  };
  // The decision depends on the key's columns alone, so the table serves every read of the
  // thread.
  static ElementTable& ThreadElements() {
    static thread_local ElementTable elements;
    return elements;
  }
  ElementTable& elements_ = ThreadElements();
  bool marked_ = false;
  std::vector<QvAtomBase*> directSerials_;
  std::unordered_map<int, QvAtomBase*> serials_;
  // In chunks, so that a file of many ANISOU records copies none of them as they grow.
  static constexpr uint32_t kAnisouChunk = 1024;
  std::vector<std::unique_ptr<AnisouRecord[]>> anisouChunks_;
  uint32_t anisouCount_ = 0;
  std::vector<std::string> secondaryLines_;
  bool recordMet_ = false;  // a line that is a PDB record, atoms aside
  bool textMet_ = false;    // a line that is not blank
  bool chainsBuilt_ = false;
  std::map<std::string, std::vector<ResidueRun>> chains_;
  std::vector<QvAtomBase*> runAtoms_;  // the runs' atoms, one flat list rather than one each
};

bool DetermineConnectivityStep(QvMolBase& mol, bool altLocs) {
  QvDetermineConnectivity(mol, altLocs);
  return true;
}

bool ReadPDBStep(qvmolistream& in, QvMolBase& mol, unsigned flavour) {
  return QvReadPDBFile(in, mol, flavour);
}

const bool kHooksInstalled = [] {
  QvFormatHooks hooks;
  hooks.readPDB = &ReadPDBStep;
  hooks.determineConnectivity = &DetermineConnectivityStep;
  QvInstallFormatHooks(hooks);
  return true;
}();

}  // namespace

bool QvReadPDBFile(QvPlatform::qvistream& in, QvMolBase& mol, unsigned flavour) {
  PDBReader reader(in, mol, flavour & 0xFF);
  return reader.Read();
}

bool QvReadPDBFile(qvmolistream& in, QvMolBase& mol, unsigned flavour) {
  PDBReader reader(in.GetStream(), mol, flavour & 0xFF);
  if (reader.Read()) return true;
  if (reader.MetOnlyOtherText()) {
    const std::string& name = in.GetFileName();
    in.ReportUnreadableRecord(
        (name.empty() ? std::string("The PDB input") : "\"" + name + "\"") +
        " holds no PDB record (ATOM, HETATM, HEADER, REMARK, ...): it is not PDB text.");
  }
  return false;
}

}  // namespace QvChem
