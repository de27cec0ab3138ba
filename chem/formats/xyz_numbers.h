// Coordinate lines read eight bytes at a time: runs of spaces skipped and plain decimals
// ("-12.34567") read with the rounding of strtod and strtof. The XYZ and MacroModel readers
// share it; anything else (exponents, long digit runs) is left to the caller's general parser.
// Every function may read up to 7 bytes past `last`: callers pad their lines.

#ifndef QV_CHEM_FORMATS_XYZ_NUMBERS_H
#define QV_CHEM_FORMATS_XYZ_NUMBERS_H

#include <algorithm>
#include <bit>      // countr_zero, endian
#include <cstdint>
#include <cstring>  // memcpy: unaligned word loads
#include <string>

namespace QvChem {

// Bytes of padding a line needs behind its last byte for these functions.
constexpr size_t kXYZLinePadding = 8;

// Appends the padding (zero bytes, which end any field) and returns the end of the real text.
inline const char* QvPadLine(std::string& line) {
  const size_t size = line.size();
  line.append(kXYZLinePadding, '\0');
  return line.data() + size;
}

namespace QvDecimalWords {

constexpr uint64_t kOnes = 0x0101010101010101;

// Eight text bytes as a word whose byte k (bits 8k to 8k+7) is text byte k, on a machine of
// either byte order: the functions below count and shift in text order.
inline uint64_t Load(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// How many of the word's bytes, in text order, are ASCII digits before the first other byte.
// A non-digit byte may disturb the bytes after it through carries; only the first one counts.
inline unsigned LeadingDigits(uint64_t word) {
  const uint64_t other = ((word + 0x46 * kOnes) | (word - 0x30 * kOnes)) & (0x80 * kOnes);
  return other == 0 ? 8 : static_cast<unsigned>(std::countr_zero(other)) >> 3;
}

// The value of the word's first n (1..8) bytes, all digits: the bytes after them are shifted
// out and zeros shifted in as leading digits, then pairs, fours and eights are combined.
inline uint32_t DigitsValue(uint64_t word, unsigned n) {
  uint64_t v = (word - 0x30 * kOnes) << (8 * (8 - n));
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000FF000000FF) * 0x000F424000000064 +
       ((v >> 16) & 0x000000FF000000FF) * 0x0000271000000001) >> 32;
  return static_cast<uint32_t>(v);
}

}  // namespace QvDecimalWords

// The first byte at or after p that is neither a space nor (with tabs) a tab, or last.
inline const char* QvSkipBlanks(const char* p, const char* last, bool tabs = true) {
  for (;;) {
    while (p < last) {
      const uint64_t other = QvDecimalWords::Load(p) ^ (0x20 * QvDecimalWords::kOnes);
      if (other != 0) {
        p += std::countr_zero(other) >> 3;
        break;
      }
      p += 8;
    }
    p = std::min(p, last);
    if (p == last || !tabs || *p != '\t') return p;
    ++p;
  }
}

// Reads [+-]digits[.digits] from first, stopping at last: on success value is the correctly
// rounded double and the result points after the number; null when the text does not start
// that way or has eight or more digits on either side of the point. Exact because the mantissa
// (under 10^14) and the power of ten are both exact doubles and one division rounds once.
inline const char* QvScanPlainDecimal(const char* first, const char* last, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  static constexpr uint32_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  using QvDecimalWords::DigitsValue;
  using QvDecimalWords::LeadingDigits;
  using QvDecimalWords::Load;
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (p != last && (*p == '-' || *p == '+')) ++p;
  uint64_t word = Load(p);
  const unsigned whole = std::min<unsigned>(LeadingDigits(word), static_cast<unsigned>(last - p));
  if (whole == 8) return nullptr;
  uint64_t mantissa = whole != 0 ? DigitsValue(word, whole) : 0;
  p += whole;
  unsigned decimals = 0;
  if (p != last && *p == '.') {
    ++p;
    word = Load(p);
    decimals = std::min<unsigned>(LeadingDigits(word), static_cast<unsigned>(last - p));
    if (decimals == 8) return nullptr;
    if (decimals != 0) mantissa = mantissa * kScales[decimals] + DigitsValue(word, decimals);
    p += decimals;
  }
  if (whole + decimals == 0) return nullptr;
  if (p != last && (*p == 'e' || *p == 'E')) return nullptr;
  const double magnitude = static_cast<double>(mantissa) / kPowers[decimals];
  value = negative ? -magnitude : magnitude;
  return p;
}

// The same for a float with strtof's rounding: the double is rounded once more, which gives the
// correctly rounded float unless the double sits exactly halfway between two floats (then null).
inline const char* QvScanPlainDecimal(const char* first, const char* last, float& value) {
  double wide = 0;
  const char* end = QvScanPlainDecimal(first, last, wide);
  if (end == nullptr) return nullptr;
  const uint64_t bits = std::bit_cast<uint64_t>(wide);
  const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7FF;
  // Normal floats only, or zero; 29 dropped mantissa bits of 100...0 are a tie.
  if (wide != 0 && exponent < 1023 - 126) return nullptr;
  if ((bits & ((uint64_t{1} << 29) - 1)) == (uint64_t{1} << 28)) return nullptr;
  value = static_cast<float>(wide);
  return end;
}

}  // namespace QvChem

#endif
