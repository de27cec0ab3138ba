// Number fields of PDB lines, read by column. Integers read as strtol reads the field's
// characters and reals as strtod does (then stored as floats), so that a file reads the same
// whatever the field's form. The writers' fixed forms that nearly every field has are read
// column by column; every other form goes to std::from_chars, which is exact and independent
// of the host's locale. Serials also read the hybrid-36 form that files of more than 99,999
// atoms use.

#ifndef QV_CHEM_STRUCTURE_PDB_FIELDS_H
#define QV_CHEM_STRUCTURE_PDB_FIELDS_H

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace QvChem::QvPDBFields {

// strtol's and strtod's blanks.
inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The field of width columns from column (1-based) of a line of length characters: the part of
// it the line holds, as [first, last).
struct Span {
  const char* first;
  const char* last;
};

inline Span FieldSpan(const char* line, std::size_t length, std::size_t column, std::size_t width) {
  if (column == 0 || column > length) return {line, line};
  const char* first = line + column - 1;
  return {first, first + std::min(width, length - column + 1)};
}

// strtol's reading clamped to int: leading blanks skipped, an optional sign, digits up to the
// first other character; 0 without digits.
inline int Integer(const char* first, const char* last) {
  while (first < last && IsBlank(*first)) ++first;
  bool negative = false;
  if (first < last && (*first == '-' || *first == '+')) negative = *first++ == '-';
  // Past INT_MAX + 1 the value clamps whatever digits follow.
  constexpr uint64_t kBeyond = uint64_t{INT_MAX} + 2;
  uint64_t magnitude = 0;
  for (; first < last && *first >= '0' && *first <= '9' && magnitude < kBeyond; ++first)
    magnitude = magnitude * 10 + unsigned(*first - '0');
  if (negative) return magnitude > uint64_t{INT_MAX} ? INT_MIN : -int(magnitude);
  return magnitude > uint64_t{INT_MAX} ? INT_MAX : int(magnitude);
}

inline int IntField(const char* line, std::size_t length, std::size_t column, std::size_t width) {
  const Span span = FieldSpan(line, length, column, width);
  return Integer(span.first, span.last);
}

// The form nearly every field has, blanks, an optional sign, digits with an optional point and
// blanks after ("  -12.345"), read without the general conversion: a mantissa of at most 15
// digits and a power of ten are both exact doubles, so their one division rounds as strtod
// does. False for any other form.
inline bool PlainDecimal(const char* p, const char* last, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  bool negative = false;
  if (p < last && (*p == '-' || *p == '+')) negative = *p++ == '-';
  uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  for (; p < last && *p >= '0' && *p <= '9'; ++p, ++digits) mantissa = mantissa * 10 + unsigned(*p - '0');
  if (p < last && *p == '.') {
    for (++p; p < last && *p >= '0' && *p <= '9'; ++p, ++decimals)
      mantissa = mantissa * 10 + unsigned(*p - '0');
  }
  if (digits + decimals == 0 || digits + decimals > 15) return false;
  for (; p < last; ++p)
    if (*p != ' ') return false;
  value = double(mantissa) / kPowers[decimals];
  if (negative) value = -value;
  return true;
}

// strtod's reading of the characters: from_chars takes the decimal, exponent, infinity and NaN
// forms, strtod itself the rest (a '+' before them, hexadecimal, values beyond a double).
inline double Real(const char* first, const char* last) {
  const char* p = first;
  while (p < last && IsBlank(*p)) ++p;
  if (double plain; PlainDecimal(p, last, plain)) return plain;
  const char* number = p;
  if (p < last && *p == '+') ++number;
  if (number < last && number > p && *number == '-') return 0.0;  // "+-" is no number
  double value = 0.0;
  const auto [end, error] = std::from_chars(number, last, value);
  if (error == std::errc::invalid_argument) return 0.0;
  if (error == std::errc() && (end == last || (*end != 'x' && *end != 'X'))) return value;
  char text[32];
  const std::size_t n = std::min<std::size_t>(std::size_t(last - p), sizeof text - 1);
  std::memcpy(text, p, n);
  text[n] = '\0';
  return std::strtod(text, nullptr);
}

inline float RealField(const char* line, std::size_t length, std::size_t column, std::size_t width) {
  const Span span = FieldSpan(line, length, column, width);
  return static_cast<float>(Real(span.first, span.last));
}

// The fixed-width readers below walk a field's few columns in loops the compiler unrolls
// (each loop's columns are known), so that a number's length decides which of the unrolled
// columns are read rather than how often one loop branch is taken.

// The N columns at p as the writers fill a right-aligned integer: blanks, an optional '-',
// then digits only ("  -12"), as strtol reads them; no digit at all ("   -") is 0. False for
// any other text.
template <std::size_t N>
[[gnu::always_inline]] inline bool RightAligned(const char* p, uint32_t& value, bool& negative) {
  static_assert(N >= 1 && N <= 9);
  std::size_t i = 0;
#pragma GCC unroll 9
  for (; i < N; ++i)
    if (p[i] != ' ') break;
  negative = i < N && p[i] == '-';
  i += negative;
  uint32_t sum = 0;
#pragma GCC unroll 9
  for (; i < N; ++i) {
    const unsigned digit = unsigned(uint8_t(p[i])) - '0';
    if (digit > 9) return false;
    sum = sum * 10 + digit;
  }
  value = sum;
  return true;
}

// The writers' form of a field of W columns with K decimals ("%8.3f", the point in column
// W - K) as the float that strtod then a float conversion give; false for any other form.
// strtod's double is the mantissa over the power of ten, both exact, divided once. The
// division is done in float: both are exact floats too (W <= 8 leaves at most seven digits,
// below 2^24), and the quotient rounded to double and then to float is the float nearest to
// it, as one division in float gives (double holds more than twice float's precision plus
// two bits). The divisor carries the sign, so that "-0.000" is -0 as for strtod.
template <std::size_t W, std::size_t K>
[[gnu::always_inline]] inline bool FixedPoint(const char* p, float& value) {
  static_assert(W <= 8 && K >= 1 && K <= 3 && W > K + 1);
  constexpr std::size_t kPoint = W - K - 1;
  static constexpr float kDivisors[2] = {K == 1 ? 10 : K == 2 ? 100 : 1000,
                                         K == 1 ? -10 : K == 2 ? -100 : -1000};
  if (p[kPoint] != '.') return false;
  // The columns before the point are a right-aligned integer, the decimals continue it.
  uint32_t mantissa = 0;
  bool negative = false;
  if (!RightAligned<kPoint>(p, mantissa, negative)) return false;
#pragma GCC unroll 3
  for (std::size_t k = kPoint + 1; k < W; ++k) {
    const unsigned digit = unsigned(uint8_t(p[k])) - '0';
    if (digit > 9) return false;
    mantissa = mantissa * 10 + digit;
  }
  value = float(mantissa) / kDivisors[negative];
  return true;
}

// The usual integer field of W columns the line holds whole: as Integer reads it.
template <std::size_t W>
[[gnu::always_inline]] inline int FixedIntField(const char* line, std::size_t length,
                                                std::size_t column) {
  if (column + W - 1 <= length) {
    uint32_t value = 0;
    bool negative = false;
    if (RightAligned<W>(line + column - 1, value, negative))
      return negative ? -int(value) : int(value);
  }
  return IntField(line, length, column, W);
}

// RealField of a field of W columns the line holds whole, K decimals expected. A last column
// left blank (a B factor of six columns read as seven) is the same number without it.
// Inlined, so that the fields of a line are read side by side, their divisions overlapping.
template <std::size_t W, std::size_t K>
[[gnu::always_inline]] inline float FixedRealField(const char* line, std::size_t length,
                                                   std::size_t column) {
  if (column + W - 1 <= length) {
    const char* p = line + column - 1;
    float value;
    if (p[W - 1] == ' ' ? FixedPoint<W - 1, K>(p, value) : FixedPoint<W, K>(p, value))
      return value;
  }
  return RealField(line, length, column, W);
}

// A serial field as written: a number, or "*****" from writers that ran out of columns, whose
// number the reader has to infer.
struct Serial {
  int value;
  bool unknown;
};

// Hybrid-36 of five columns: "A0000" to "ZZZZZ" continue the decimal serials at 100,000 and
// "a0000" to "zzzzz" continue those. Digits of one case only; -1 for any other text.
inline int Hybrid36(const char* text) {
  const bool upper = text[0] >= 'A' && text[0] <= 'Z';
  int value = 0;
  for (int i = 0; i < 5; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (upper && c >= 'A' && c <= 'Z')
      digit = c - 'A' + 10;
    else if (!upper && c >= 'a' && c <= 'z')
      digit = c - 'a' + 10;
    else
      return -1;
    value = value * 36 + digit;
  }
  constexpr int kPower = 36 * 36 * 36 * 36;  // 36^4: the weight of the first digit
  return upper ? value - 10 * kPower + 100000 : value + 16 * kPower + 100000;
}

// A serial that is not a plain number: hybrid-36 when the field starts with a letter and the
// line holds it whole, unknown for "*****", else an integer field.
inline Serial OtherSerialField(const char* line, std::size_t length, std::size_t column) {
  if (column + 4 <= length) {
    const char* text = line + column - 1;
    const char first = text[0];
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) {
      const int value = Hybrid36(text);
      return {value < 0 ? 0 : value, false};
    }
    if (std::memcmp(text, "*****", 5) == 0) return {0, true};
  }
  return {IntField(line, length, column, 5), false};
}

// The five columns of a serial from column.
[[gnu::always_inline]] inline Serial SerialField(const char* line, std::size_t length,
                                                 std::size_t column) {
  if (column + 4 <= length) {
    const char first = line[column - 1];
    if (first == ' ' || (first >= '0' && first <= '9'))
      return {FixedIntField<5>(line, length, column), false};
  }
  return OtherSerialField(line, length, column);
}

}  // namespace QvChem::QvPDBFields

#endif
