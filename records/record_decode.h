// Decoding of tag and length fields over any byte source with get, peek and read: the
// library's input streams, and the in-memory cursor that walks record bodies already held
// in a buffer. One algorithm serves both, so the two can never disagree. A field held whole
// in the source's buffer is decoded there; every other case, and every failure, takes the
// byte-by-byte path from the field's first byte, which alone warns.

#ifndef QV_RECORDS_RECORD_DECODE_H
#define QV_RECORDS_RECORD_DECODE_H

#include <algorithm>  // std::min in the cursor's read
#include <cinttypes>  // PRIu64 in the tag-length warning
#include <concepts>   // sources read in place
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
  // The in-place view the library's input streams give.
  const unsigned char* Buffered() const { return pos_; }
  uint64_t Available() const { return Remaining(); }
  void Consume(uint64_t n) { pos_ += n; }
  const unsigned char* Position() const { return pos_; }
  void SetPosition(const unsigned char* pos) { pos_ = pos; }

 private:
  const unsigned char* pos_;
  const unsigned char* end_;
};

namespace QvBDecode {

// Sources whose unread bytes can be looked at in place.
template <class Source>
concept InPlace = requires(Source& in) {
  { in.Buffered() } -> std::convertible_to<const unsigned char*>;
  { in.Available() } -> std::convertible_to<uint64_t>;
  in.Consume(uint64_t{1});
};

// A length field that ends within the size bytes at data and is at most maximum: its byte
// count, with value set. 0 for anything else, which the caller hands to the checked path.
inline unsigned LengthAt(const unsigned char* data, uint64_t size, uint64_t maximum,
                         uint64_t& value) {
  // Most lengths (tag names, small bodies) take one byte.
  if (size != 0 && (data[0] & 0x80) && uint64_t{data[0] & 0x7Fu} <= maximum) {
    value = data[0] & 0x7Fu;
    return 1;
  }
  const unsigned limit = size < 10 ? static_cast<unsigned>(size) : 10;
  uint64_t decoded = 0;
  for (unsigned group = 0; group < limit; ++group) {
    const unsigned byte = data[group];
    decoded |= static_cast<uint64_t>(byte & 0x7F) << (7 * group);
    if (byte & 0x80) {
      if (decoded > maximum) return 0;
      value = decoded;
      return group + 1;
    }
  }
  return 0;
}

template <class Source>
bool Length(Source& in, uint64_t maximum, uint64_t& value) {
  if constexpr (InPlace<Source>) {
    if (const unsigned used = LengthAt(in.Buffered(), in.Available(), maximum, value)) {
      in.Consume(used);
      return true;
    }
  }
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

// A whole tag field with a byte after it within the size bytes at data, seen where it lies:
// its byte count, with code set to its first byte and, for a named tag (code 0), text and
// textSize to the name. 0 for anything else.
inline unsigned TagFieldAt(const unsigned char* data, uint64_t size, unsigned char& code,
                           const unsigned char*& text, uint64_t& textSize) {
  if (size < 2) return 0;
  code = data[0];
  text = nullptr;
  textSize = 0;
  if (code != 0) return 1;
  uint64_t length = 0;
  const unsigned lengthSize = LengthAt(data + 1, size - 1, kQvBMaxTagLength, length);
  if (lengthSize == 0 || length == 0 || 1 + lengthSize + length >= size) return 0;
  text = data + 1 + lengthSize;
  textSize = length;
  return static_cast<unsigned>(1 + lengthSize + length);
}

// The name of a field TagFieldAt accepted (in bytes ending at end) into name, zero-ended.
inline void CopyTagName(unsigned char code, const unsigned char* text, uint64_t textSize,
                        const unsigned char* end, char* name) {
  if (code != 0) {
    QvBTagName(code, name);
    return;
  }
  // A short name is copied as a fixed block when the buffer holds one, which compiles to a
  // few moves; what follows its terminator is never looked at.
  constexpr uint64_t kBlock = 32;
  if (textSize < kBlock && static_cast<uint64_t>(end - text) >= kBlock) {
    std::memcpy(name, text, kBlock);
  } else {
    std::memcpy(name, text, textSize);
  }
  name[textSize] = '\0';
}

// A whole tag field with a byte after it within the size bytes at data: its byte count, with
// name and code set. 0 for anything else.
inline unsigned TagAt(const unsigned char* data, uint64_t size, char* name, unsigned char& code) {
  const unsigned char* text = nullptr;
  uint64_t textSize = 0;
  const unsigned used = TagFieldAt(data, size, code, text, textSize);
  if (used != 0) CopyTagName(code, text, textSize, data + size, name);
  return used;
}

// A whole record head within the size bytes at data, seen where it lies, without its name
// copied out.
struct HeadView {
  const unsigned char* tag;  // the tag field
  unsigned tagSize;
  unsigned size;  // tag and length fields
  unsigned char code;
  const unsigned char* text;  // the name of a named tag
  uint64_t textSize;
  uint64_t length;
};

// Whether the size bytes at data hold a whole record head (a tag other than the empty one,
// then a length other than 0 and at most maximum); head is set when they do. Anything else
// is for the caller to read through Tag and Length.
inline bool HeadViewAt(const unsigned char* data, uint64_t size, uint64_t maximum, HeadView& head) {
  const unsigned tagSize = TagFieldAt(data, size, head.code, head.text, head.textSize);
  // A name whose first byte is 0 is the empty name.
  if (tagSize == 0 || (head.code == 0 && head.text[0] == 0)) return false;
  const unsigned lengthSize = LengthAt(data + tagSize, size - tagSize, maximum, head.length);
  if (lengthSize == 0 || head.length == 0) return false;
  head.tag = data;
  head.tagSize = tagSize;
  head.size = tagSize + lengthSize;
  return true;
}

// The same, giving the head's byte count (0 for none) and its name copied out.
inline unsigned HeadAt(const unsigned char* data, uint64_t size, uint64_t maximum, char* name,
                       unsigned char& code, uint64_t& length) {
  HeadView head;
  if (!HeadViewAt(data, size, maximum, head)) return 0;
  CopyTagName(head.code, head.text, head.textSize, data + size, name);
  code = head.code;
  length = head.length;
  return head.size;
}

template <class Source>
TagRead Tag(Source& in, char* name, unsigned char& code) {
  if constexpr (InPlace<Source>) {
    if (const unsigned used = TagAt(in.Buffered(), in.Available(), name, code)) {
      in.Consume(used);
      return TagRead::Ok;
    }
  }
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
