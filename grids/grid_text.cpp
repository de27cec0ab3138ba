/*
 * Converts numbers through std::from_chars and std::to_chars, which ignore the locale, and handles
 * by hand what these do differently from strtod and printf: a leading plus sign, results out of
 * range and the spelling of non-finite values. The two writers pass NaN and infinity to one helper
 * first, so to_chars sees finite values only.
 */
#include "grids/grid_text.h"

#include <charconv>
#include <cmath>

namespace QvSystem {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// printf spells non-finite values "nan", "inf" and "-inf".
bool NonFinite(double value, std::string& text) {
  // A NaN compares false with 0, so its sign has to come from the sign bit.
  if (std::isnan(value)) text = std::signbit(value) ? "-nan" : "nan";
  else if (std::isinf(value)) text = value < 0 ? "-inf" : "inf";
  else return false;
  return true;
}

}  // namespace

bool QvGridTextToFloat(std::string_view text, float& value) {
  value = 0.0f;
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  // from_chars does not accept a leading '+', so it is stepped over here.
  if (at < text.size() && text[at] == '+') ++at;
  if (at >= text.size()) return false;
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), parsed);
  if (error == std::errc::result_out_of_range) {
    // Beyond the double range: as strtod gives it, an infinity, or zero for a tiny value.
    const std::string_view number(text.data() + at, static_cast<std::size_t>(end - (text.data() + at)));
    // A range error leaves parsed untouched but sets end past the number, so the text decides:
    // "1e-400" gives 0, "-1e400" gives -infinity.
    const std::size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    const double huge = number[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    parsed = tiny ? (number[0] == '-' ? -0.0 : 0.0) : huge;
  } else if (error != std::errc()) {
    return false;
  }
  std::size_t rest = static_cast<std::size_t>(end - text.data());
  if (rest < text.size()) {
    // The first character after the number must be a blank: "1.5 \n" passes, "1.5\n" does not.
    if (!IsBlank(text[rest])) return false;
    for (; rest < text.size(); ++rest)
      if (!IsBlank(text[rest]) && text[rest] != '\n') return false;
  }
  value = static_cast<float>(parsed);
  return true;
}

std::string QvGridFixed6(double value) {
  std::string text;
  if (NonFinite(value, text)) return text;
  // The longest finite double takes 317 characters: sign, 309 digits, point and 6 decimals.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

std::string QvGridScientific6(double value) {
  std::string text;
  if (NonFinite(value, text)) return text;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::scientific, 6);
  return std::string(buffer, result.ptr);
}

std::string QvGridPad(const std::string& text, int width) {
  const std::size_t w = static_cast<std::size_t>(width < 0 ? -width : width);
  // Text that is already wide enough is never cut.
  if (text.size() >= w) return text;
  return width < 0 ? text + std::string(w - text.size(), ' ')
                   : std::string(w - text.size(), ' ') + text;
}

}  // namespace QvSystem
