// Byte helpers shared by the record tests: hexadecimal fixtures and streams over byte
// strings.

#ifndef QV_TESTS_RECORDS_RECORD_TEST_UTIL_H
#define QV_TESTS_RECORDS_RECORD_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "foundation/byte_stream.h"

namespace QvRecordTest {

// "01 8A 3F" and "018a3f" alike.
inline std::string Hex(const std::string& text) {
  std::string bytes;
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                    : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

inline std::string ToHex(const std::string& bytes) {
  std::string text;
  char pair[4];
  for (unsigned char byte : bytes) {
    std::snprintf(pair, sizeof pair, text.empty() ? "%02X" : " %02X", byte);
    text += pair;
  }
  return text;
}

// An input stream over a copy of the bytes.
class ByteStream : public QvPlatform::qvisstream {
 public:
  explicit ByteStream(const std::string& bytes) { openstring(bytes); }
};

}  // namespace QvRecordTest

#endif
