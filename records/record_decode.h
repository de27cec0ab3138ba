// Decoding of tag and length fields over any byte source with get, peek and read: the
// library's input streams, and the in-memory cursor that walks record bodies already held
// in a buffer. One algorithm serves both, so the two can never disagree.

#ifndef QV_RECORDS_RECORD_DECODE_H
#define QV_RECORDS_RECORD_DECODE_H

#include <algorithm>  // std::min in the cursor's read
#include <cinttypes>  // PRIu64 in the tag-length warning
#include <cstdint>
#include <cstring>

#include "foundation/error_handler.h"
#include "records/record_framing.h"

namespace QvSystem {

// A borrowed byte range read from the front; the bytes must outlive it.
class QvBByteCursor {
 public:
  QvBByteCursor(const unsigned char* data, std::size_t size) : pos_(data), end_(data + size) {}

  int get() { return pos_ != end_ ? *pos_++ : -1; }
  int peek() const { return pos_ != end_ ? *pos_ : -1; }
  uint64_t read(void* dst, uint64_t n) {
    const uint64_t count = std::min<uint64_t>(n, Remaining());
    if (count != 0) std::memcpy(dst, pos_, count);
    pos_ += count;
    return count;
  }
  bool skip(uint64_t n) {
    if (n > Remaining()) {
      pos_ = end_;
      return false;
    }
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == end_; }
  uint64_t Remaining() const { return static_cast<uint64_t>(end_ - pos_); }
  const unsigned char* Position() const { return pos_; }
  void SetPosition(const unsigned char* pos) { pos_ = pos; }

 private:
  const unsigned char* pos_;
  const unsigned char* end_;
};

namespace QvBDecode {

template <class Source>
bool Length(Source& in, uint64_t maximum, uint64_t& value) {
  value = 0;
  uint64_t decoded = 0;
  for (unsigned group = 0; group < 10; ++group) {
    const int byte = in.get();
    if (byte < 0) {
      QvErrorHandler::Warning("end of file reached in QvBReadDataLength(QvPlatform::qvistream &)");
      return false;
    }
    // Shifted as a 64-bit value: the tenth group lands on bit 63 and its upper bits fall off.
    decoded |= static_cast<uint64_t>(byte & 0x7F) << (7 * group);
    if (byte & 0x80) {
      if (decoded > maximum) break;
      value = decoded;
      return true;
    }
  }
  QvErrorHandler::Warning("data size corrupt in QVBinary file");
  return false;
}

// How a tag field ended: whole with more data after it, broken, or whole but the last thing
// in the data (which record framing refuses, since a length must follow).
enum class TagRead { Ok, Broken, EndsData };

template <class Source>
TagRead Tag(Source& in, char* name, unsigned char& code) {
  name[0] = '\0';
  const int first = in.get();
  if (first < 0) return TagRead::Broken;
  code = static_cast<unsigned char>(first);
  if (first != 0) {
    QvBTagName(code, name);
    return in.peek() < 0 ? TagRead::EndsData : TagRead::Ok;
  }
  if (in.peek() < 0) return TagRead::Broken;
  uint64_t length = 0;
  Length(in, kQvBMaxRecordLength, length);
  if (length == 0 || length > kQvBMaxTagLength) {
    QvErrorHandler::Warning("error occurred while reading tag in QVBinary file (len = %" PRIu64 ")",
                            length);
    return TagRead::Broken;
  }
  const uint64_t got = in.read(name, length);
  name[got] = '\0';
  if (got < length) return TagRead::Broken;
  return in.peek() < 0 ? TagRead::EndsData : TagRead::Ok;
}

}  // namespace QvBDecode

}  // namespace QvSystem

#endif
