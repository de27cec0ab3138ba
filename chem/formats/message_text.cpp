/*
 * Escapes and cuts a C string in one pass; a null pointer gives an empty string.
 */
#include "chem/formats/message_text.h"

namespace QvChem {

std::string QvMessageText(const char* text, std::size_t limit) {
  std::string out;
  if (text == nullptr) return out;
  static const char kHex[] = "0123456789abcdef";
  std::size_t i = 0;
  for (; text[i] != '\0' && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  // With limit 3, "abcd" stops at 'd' and gives "abc...".
  if (text[i] != '\0') out += "...";
  return out;
}

}  // namespace QvChem
