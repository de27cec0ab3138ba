// Number fields of PDB lines, read by column. Integers read as strtol reads the field's
// characters and reals as strtod does (then stored as floats), so that a file reads the same
// whatever the field's form; std::from_chars does the conversion, as it is exact and
// independent of the host's locale. Serials also read the hybrid-36 form that files of more
// than 99,999 atoms use.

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

// Leading blanks skipped, an optional sign, digits up to the first other character; 0 without
// digits. Values beyond the int range are clamped to it.
inline int Integer(const char* first, const char* last) {
  while (first < last && IsBlank(*first)) ++first;
  bool negative = false;
  if (first < last && (*first == '-' || *first == '+')) negative = *first++ == '-';
  if (first == last || *first < '0' || *first > '9') return 0;
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(first, last, magnitude);
  (void)end;
  if (error == std::errc::result_out_of_range || magnitude > uint64_t{INT_MAX} + 1)
    return negative ? INT_MIN : INT_MAX;
  if (negative) return magnitude == uint64_t{INT_MAX} + 1 ? INT_MIN : -int(magnitude);
  return magnitude > uint64_t{INT_MAX} ? INT_MAX : int(magnitude);
}

inline int IntField(const char* line, std::size_t length, std::size_t column, std::size_t width) {
  const Span span = FieldSpan(line, length, column, width);
  return Integer(span.first, span.last);
}

// strtod's reading of the characters: from_chars takes the decimal, exponent, infinity and NaN
// forms, strtod itself the rest (a '+' before them, hexadecimal, values beyond a double).
inline double Real(const char* first, const char* last) {
  const char* p = first;
  while (p < last && IsBlank(*p)) ++p;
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

// The five columns of a serial from column: hybrid-36 when the field starts with a letter and
// the line holds it whole, unknown for "*****", else an integer field.
inline Serial SerialField(const char* line, std::size_t length, std::size_t column) {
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

}  // namespace QvChem::QvPDBFields

#endif
