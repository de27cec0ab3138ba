// The lowest layer of the binary record format: tag fields, length fields, result codes,
// the byte-order flag and float-order mark, and reads that undo a foreign byte order.
// A record is a tag field, a length field counting the body, and the body.

#ifndef QV_RECORDS_RECORD_FRAMING_H
#define QV_RECORDS_RECORD_FRAMING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/byte_stream.h"

namespace QvSystem {

// Result codes of record reading.
enum class QvBReturn : int {
  Success = 0,
  NoParentClass = 1,
  CheckFailed = 2,
  StreamFailed = 3,
  IncorrectSize = 4,
  Continue = 5,
  ReadTagFailed = 6,
  CorruptHeader = 7,
  EndOfFile = 8,
  ReadLengthFailed = 9,
  TypeCheckFailed = 10,
  IncorrectHandlerType = 11,
};

// "Success", "End of File", ...; "Unknown QvBReturn Error" for any other value.
const char* QvBReturnName(QvBReturn code);

// Tag names are 1 to 1,023 bytes; readers hold them in buffers of this size.
constexpr std::size_t kQvBTagBufferSize = 1024;
constexpr std::size_t kQvBMaxTagLength = kQvBTagBufferSize - 1;
// The largest length that record readers accept.
constexpr uint64_t kQvBMaxRecordLength = 0xFFFFFFFFull;

// ---- Tags ----

// Reads one tag field. code receives the first byte (0 for a named tag); name receives the
// tag name, zero-terminated, all zeros for a code without a name. False when the field is
// broken or the stream ends with it: a length always follows a tag.
bool QvBReadTag(QvPlatform::qvistream& in, char* name, unsigned char& code);
bool QvBReadTag(QvPlatform::qvistream& in, char* name);
inline bool QvBReadTagAndCode(QvPlatform::qvistream& in, char* name, unsigned char& code) {
  return QvBReadTag(in, name, code);
}
// The name of the next tag without consuming anything; a named tag (byte 0) gives an empty
// name. False only when no byte is left.
bool QvBPeekTag(QvPlatform::qvistream& in, char* name);
// Writes the one-byte form for a predefined name and the named form otherwise; false,
// writing nothing, for an empty name or one longer than 1,023 bytes.
bool QvBWriteTag(QvPlatform::qvostream& out, const char* name);
// Writes a tag back exactly as it was read: the code byte, and the name after a code 0.
bool QvBWriteTag(QvPlatform::qvostream& out, const char* name, unsigned char code);
inline bool QvBWriteTagAndCode(QvPlatform::qvostream& out, const char* name, unsigned char code) {
  return QvBWriteTag(out, name, code);
}

// The predefined name of a code into name (all zeros when the code has none).
void QvBTagName(unsigned char code, char* name);
// The predefined name of a code, or "" when it has none.
const char* QvBTagNameOf(unsigned char code);
// The code of a predefined name, 0 when it has none; compares the whole name.
unsigned char QvBTagCode(const char* name, std::size_t length);
bool QvBIsPredefinedTag(const char* name, std::size_t length);

// ---- Lengths ----
// Seven bits per byte, lowest group first; the last byte, and only it, has bit 7 set.

// Reads one length field; 0, after a warning, when it is broken, longer than 10 bytes or
// above maximum.
uint64_t QvBReadDataLength(QvPlatform::qvistream& in, uint64_t maximum);
// The same, telling a failure apart from a stored 0.
bool QvBReadDataLength(QvPlatform::qvistream& in, uint64_t maximum, uint64_t& value);
bool QvBWriteDataLength(QvPlatform::qvostream& out, uint32_t value);
bool QvBWriteDataLength(QvPlatform::qvostream& out, uint64_t value);
inline bool QvBWriteDataLength64(QvPlatform::qvostream& out, uint64_t value) {
  return QvBWriteDataLength(out, value);
}
// Bytes QvBWriteDataLength writes for the value: 1 to 5.
unsigned QvBDataLengthSize(uint32_t value);
unsigned QvBDataLengthSize64(uint64_t value);
// Encodes into out (room for 10 bytes) and gives the byte count.
unsigned QvBEncodeDataLength(uint64_t value, unsigned char* out);

// ---- Byte order ----
// Bodies holding numbers in host order start with these two bytes; a reader that finds
// other values reverses the bytes of the integers, or of the floating-point values.

constexpr unsigned char QvBHostByteOrderFlag() { return 1; }
constexpr unsigned char QvBHostFloatOrderMark() { return '?'; }
constexpr bool QvBByteOrderDiffers(unsigned char flag) { return flag != QvBHostByteOrderFlag(); }
constexpr bool QvBFloatOrderDiffers(unsigned char mark) { return mark != QvBHostFloatOrderMark(); }
// The low byte of value with bit 0 flipped.
constexpr unsigned char QvBInvertFlag(unsigned value) {
  return static_cast<unsigned char>((value & 0xFF) ^ 1);
}

// Reverses the bytes of every whole element of elementSize bytes; a trailing partial
// element stays as it is.
void QvBSwapElements(void* data, std::size_t byteCount, std::size_t elementSize);

// Read exactly byteCount bytes (false when fewer arrive) and, when swap is set, reverse
// each whole 2-, 4- or 8-byte element.
bool QvBReadSwapped16(QvPlatform::qvistream& in, void* dst, uint64_t byteCount, bool swap);
bool QvBReadSwapped32(QvPlatform::qvistream& in, void* dst, uint64_t byteCount, bool swap);
bool QvBReadSwapped64(QvPlatform::qvistream& in, void* dst, uint64_t byteCount, bool swap);

// ---- Bounded reads ----

// Reads exactly count bytes into out. Lengths come from the data itself, so the buffer
// grows with what actually arrives: a record claiming gigabytes in a short stream costs
// no more memory than the stream holds. False (out holding what arrived) when it ran out.
bool QvBReadBytes(QvPlatform::qvistream& in, uint64_t count, std::vector<unsigned char>& out);

// True when no byte is left: the buffer is empty and the source can give no more.
bool QvBAtEnd(QvPlatform::qvistream& in);

}  // namespace QvSystem

#endif
