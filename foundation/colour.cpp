/*
 * Converts colours between their four stored bytes and hexadecimal text. SetText cuts the text
 * into two-digit pairs for ParsePair and stores the components only when the whole text has
 * parsed; GetText rebuilds it pair by pair through AppendHex. Rejected text is reported through
 * QvErrorHandler.
 */
#include "foundation/colour.h"

#include "foundation/error_handler.h"  // limiting warning, text errors
#include "foundation/number_text.h"    // QvIntToString
#include "foundation/string_utils.h"   // QvStringToInt

namespace QvSystem {

namespace {

// A pair goes through the integer parser, so " f", "f " and "-1" are accepted too; the
// low byte of the value is stored ("-1" gives 255).
bool ParsePair(const std::string& text, size_t position, uint8_t& component) {
  int value = 0;
  if (!QvStringToInt(text.substr(position, 2), value, 16)) return false;
  component = static_cast<uint8_t>(value & 0xFF);
  return true;
}

void AppendHex(std::string& text, uint8_t component) {
  // Values below 16 have a single hex digit, so 5 needs the zero to become "05" and keep the width
  // fixed.
  if (component < 16) text += '0';
  text += QvIntToString(static_cast<int>(component), 16);
}

}  // namespace

void QvColor::WarnLimited() {
  QvErrorHandler::Warning(
      "%s() accepts color values between 0 and 255. Values have been limited to this range.",
      "QvColor");
}

QvColor::QvColor(const std::string& text) { SetText(text); }

bool QvColor::SetText(const std::string& text) {
  if (text.empty()) {
    QvErrorHandler::Error("QvColor::SetText(const std::string &text) - Empty paramater");
    return false;
  }
  // Parsing into locals keeps a bad later pair from leaving the colour half changed; alpha starts
  // at 255, so seven-character text also makes a translucent colour opaque.
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  // The length is tested before the pairs because substr throws when its position lies past the
  // end.
  const bool parsed = text[0] == '#' && (text.size() == 7 || text.size() == 9) &&
                      ParsePair(text, 1, red) && ParsePair(text, 3, green) &&
                      ParsePair(text, 5, blue) && (text.size() == 7 || ParsePair(text, 7, alpha));
  if (!parsed) {
    QvErrorHandler::Error("QvColor::SetText(const std::string &text) - Invalid paramater '%s'",
                          text.c_str());
    return false;
  }
  red_ = red;
  green_ = green;
  blue_ = blue;
  alpha_ = alpha;
  return true;
}

std::string QvColor::GetText(bool withAlpha) const {
  std::string text = "#";
  AppendHex(text, red_);
  AppendHex(text, green_);
  AppendHex(text, blue_);
  if (withAlpha) AppendHex(text, alpha_);
  return text;
}

}  // namespace QvSystem
