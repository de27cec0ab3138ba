/*
 * Buffered byte streams for input and output, in-memory string versions of both, and big-endian
 * block transfer built on them. The streams share a window: start, cur and end bound the bytes at
 * hand, and offset is the stream position of start. Input methods consume up to end and ask
 * HasByte before going on, so lines and words may span several windows; output methods fill up to
 * end and flush when they reach it. Numbers are extracted as a word of text and then converted. A
 * string input stream lays the window over the whole text, while a string output stream moves its
 * buffer into overflow_ at each flush.
 */
#include "foundation/byte_stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/file_stream.h"  // qverr for block-size reports

namespace QvPlatform {

namespace {

constexpr uint64_t kCopyChunk = 4096;
// Longest number word plus its terminator; a longer word is cut, and ReadWord drops the rest of
// its line.
constexpr uint64_t kWordCapacity = 65536;

// The system's long and unsigned long are 32-bit; this machine's are 64-bit. Text is read into
// them with 32-bit range rules, so every text gives the value it would give there.
namespace Long32 {
// Out-of-range text gives 0 rather than the nearest limit, so "2147483648" reads as 0. Parsing
// stops at the first character that does not fit: "12abc" gives 12. errno must be cleared first
// because strtoll sets it only on failure.
int32_t FromText(const char* word) {
  errno = 0;
  long long value = std::strtoll(word, nullptr, 10);
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}
// Going through uint32_t turns -1 into 4294967295; a direct conversion would fill all 64 bits.
unsigned long ToUnsigned(int32_t value) { return static_cast<uint32_t>(value); }
}  // namespace Long32

// The C library's atoi, with out-of-range text giving 0.
int IntFromText(const char* word) {
  // Parsing in 64 bits makes overflow detectable, where atoi itself leaves it undefined.
  errno = 0;
  long long value = std::strtoll(word, nullptr, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

// Overflow gives 0.0, not infinity: "1e999" reads as 0.0. A result too small to represent also
// becomes 0.0 when strtod reports ERANGE.
double DoubleFromText(const char* word) {
  errno = 0;
  double value = std::strtod(word, nullptr);
  return errno == ERANGE ? 0.0 : value;
}

float FloatFromDouble(double value) {
  // Narrowing beyond the float range is undefined; give the infinity IEEE rounding would.
  if (value > FLT_MAX) return HUGE_VALF;
  if (value < -FLT_MAX) return -HUGE_VALF;
  // NaN fails both comparisons above and reaches this cast, which keeps it NaN.
  return static_cast<float>(value);
}

void ReverseBytes(unsigned char* bytes, uint64_t n) {
  for (uint64_t i = 0; i < n / 2; ++i) {
    unsigned char t = bytes[i];
    bytes[i] = bytes[n - 1 - i];
    bytes[n - 1 - i] = t;
  }
}

}  // namespace

// ---------------------------------------------------------------- qvstream

qvstream::qvstream() : cur(buffer), start(buffer), end(buffer) {}

// Copies the buffer and rebases the window onto it; copied pointers would still refer to the other
// object's storage. A cur ten bytes past the other's start becomes buffer + 10.
qvstream::qvstream(const qvstream& other)
    : lastCount(other.lastCount),
      offset(other.offset),
      cachedSize(other.cachedSize),
      sizeKnown(other.sizeKnown),
      atEnd(other.atEnd) {
  std::memcpy(buffer, other.buffer, BufferSize);
  // start is null after qvisstream::Reset, when cur and end sit at buffer, so distances are then
  // measured from there.
  const unsigned char* otherStart = other.start ? other.start : other.buffer;
  start = buffer;
  cur = buffer + (other.cur - otherStart);
  end = buffer + (other.end - otherStart);
}

qvstream::~qvstream() {
  cur = nullptr;
  end = nullptr;
}

bool qvstream::seek(int64_t) { return false; }
uint64_t qvstream::size() { return 0; }
int64_t qvstream::tell() { return cur - start + offset; }

// Moves within the bytes already held, without any input. With offset 4096 and 100 bytes in the
// window, 4096 to 4195 succeed; 4196, the end itself, returns false and leaves the stream as it
// was.
bool qvstream::SeekInBuffer(int64_t position) {
  if (!start || position < offset || position >= offset + (end - start)) return false;
  cur = start + (position - offset);
  atEnd = false;
  return true;
}

// ---------------------------------------------------------------- qvistream

qvistream::qvistream() { atEnd = true; }

// Bytes come back as 0 to 255, so -1 for no more data cannot be confused with a byte 0xFF.
int qvistream::GetRefilled() {
  if (!HasByte()) return -1;
  return *cur++;
}

// Copies window by window. The result, also kept in lastCount, is below n only when the data ran
// out.
uint64_t qvistream::ReadRefilling(void* dst, uint64_t n) {
  auto* out = static_cast<unsigned char*>(dst);
  uint64_t copied = 0;
  while (copied < n && HasByte()) {
    uint64_t chunk = std::min<uint64_t>(n - copied, end - cur);
    std::memcpy(out + copied, cur, chunk);
    cur += chunk;
    copied += chunk;
  }
  lastCount = copied;
  return copied;
}

uint64_t qvistream::read(std::string& text, uint64_t n) {
  text.clear();
  uint64_t copied = 0;
  while (copied < n && HasByte()) {
    uint64_t chunk = std::min<uint64_t>(n - copied, end - cur);
    text.append(reinterpret_cast<const char*>(cur), chunk);
    cur += chunk;
    copied += chunk;
  }
  lastCount = copied;
  return copied;
}

// A negative count fails without moving and zero succeeds. When the data runs out first, what was
// there has still been consumed and the result is false.
bool qvistream::skip(int64_t n) {
  if (n < 1) return n == 0;
  uint64_t left = static_cast<uint64_t>(n);
  while (left > 0 && HasByte()) {
    uint64_t chunk = std::min<uint64_t>(left, end - cur);
    cur += chunk;
    left -= chunk;
  }
  return left == 0;
}

// Expects the first CR to be consumed already. Further CRs and one LF go with it, so "\r\r\n" is a
// single line end, and so is a run of bare CRs. HasByte is asked before each look because the LF
// may lie in the next window.
void qvistream::SkipLineEndAfterCR() {
  while (HasByte() && *cur == '\r') ++cur;
  if (HasByte() && *cur == '\n') ++cur;
}

// False only when there is no data at the start; a last line without a line end still counts as
// skipped.
bool qvistream::skipline() {
  if (!HasByte()) return false;
  while (HasByte()) {
    unsigned char* p = cur;
    while (p != end && *p != '\n' && *p != '\r') ++p;
    // No line end in this window: mark it used up, so that HasByte decides whether more follows.
    if (p == end) {
      cur = end;
      continue;
    }
    cur = p + 1;
    if (*p == '\r') SkipLineEndAfterCR();
    return true;
  }
  return true;
}

namespace {

// True when one of the eight bytes at p is below 32. A borrow only starts at such a byte, so a
// word of printable bytes never tests true.
bool HasControlByte(const unsigned char* p) {
  // Multiplying by kOnes repeats a byte value in all eight bytes of the word.
  constexpr uint64_t kOnes = 0x0101010101010101;
  uint64_t word;
  // memcpy lets p have any alignment.
  std::memcpy(&word, p, sizeof word);
  // A tab gives 0x09 - 0x20 = 0xE9, whose high bit is set while the original's is clear, so it is
  // flagged. 'A' gives 0x21, with the high bit clear. Bytes from 0x80 up are masked out by ~word,
  // since their own high bit is set.
  return ((word - 0x20 * kOnes) & ~word & 0x80 * kOnes) != 0;
}

// The end of the run of kept bytes (printable or tab) from p: a line end, a dropped control
// byte or end. Eight bytes at a time while none is below 32; a tab is passed by the byte loop.
unsigned char* KeptRunEnd(unsigned char* p, const unsigned char* end) {
  for (;;) {
    while (end - p >= 8 && !HasControlByte(p)) p += 8;
    while (p != end && *p >= 32) ++p;
    // A tab is below 32 and so stops both loops above, yet it belongs to the line: step over it
    // and return to the fast loop.
    if (p == end || *p != '\t') return p;
    ++p;
  }
}

}  // namespace

// Stores at most capacity - 1 bytes and a terminator, without the line end. With capacity 5 the
// line "abcdefg" gives "abcd" and the next call starts on the following line. An empty line
// returns true; false means no data or no capacity.
bool qvistream::getline(char* out, uint64_t capacity) {
  if (capacity == 0) return false;
  if (!HasByte()) {
    out[0] = '\0';
    return false;
  }
  uint64_t stored = 0;
  const uint64_t limit = capacity - 1;
  while (HasByte()) {
    // Copy runs of kept bytes at once; stop at a line end or a dropped control byte.
    unsigned char* p = KeptRunEnd(cur, end);
    const uint64_t run = static_cast<uint64_t>(p - cur);
    if (stored + run > limit) {
      // The line is longer than the buffer: keep what fits, skip the rest of the line.
      std::memcpy(out + stored, cur, limit - stored);
      stored = limit;
      cur += run;
      skipline();
      break;
    }
    std::memcpy(out + stored, cur, run);
    stored += run;
    cur = p;
    // The window ended in the middle of the line; stored carries over and the next window
    // continues it.
    if (p == end) continue;
    // The byte that stopped the run is consumed here. If it is not a line end it is a control
    // byte, left out of the text, and the loop goes on.
    const unsigned char byte = *cur++;
    if (byte == '\n') break;
    if (byte == '\r') {
      SkipLineEndAfterCR();
      break;
    }
  }
  out[stored] = '\0';
  lastCount = stored;
  return true;
}


// No length limit here, and unlike the array form this one does not set lastCount itself.
bool qvistream::getline(std::string& out) {
  out.clear();
  if (!HasByte()) return false;
  while (HasByte()) {
    // Append runs of kept bytes at once; stop at a line end or a dropped control byte.
    unsigned char* p = KeptRunEnd(cur, end);
    out.append(reinterpret_cast<const char*>(cur), p - cur);
    cur = p;
    if (p == end) continue;
    unsigned char byte = *cur++;
    if (byte == '\n') break;
    if (byte == '\r') {
      SkipLineEndAfterCR();
      break;
    }
  }
  return true;
}

// Consumes the word and the single whitespace byte after it. Leading whitespace is not skipped, so
// the number operators read "1  2", with two spaces, as 1, 0, 2: the second space ends an empty
// word, which still returns true.
bool qvistream::ReadWord(char* out, uint64_t capacity) {
  if (capacity == 0) return false;
  if (!HasByte()) {
    out[0] = '\0';
    return false;
  }
  uint64_t stored = 0;
  const uint64_t limit = capacity - 1;
  while (HasByte()) {
    unsigned char byte = *cur++;
    if (std::isspace(byte)) break;
    // Control bytes that are not whitespace vanish from the word without ending it.
    if (byte < 33) continue;
    if (stored == limit) {
      // The word does not fit: what is left of the line goes with it.
      skipline();
      break;
    }
    out[stored++] = static_cast<char>(byte);
  }
  out[stored] = '\0';
  return true;
}

// Null means there was no data. The text is valid only until the next number is read on this
// thread, from whichever stream, because they share the buffer.
const char* qvistream::ReadNumberWord() {
  // One word buffer per thread instead of one allocation per number.
  thread_local std::unique_ptr<char[]> word(new char[kWordCapacity + 1]);
  return ReadWord(word.get(), kWordCapacity) ? word.get() : nullptr;
}

// If close fails, nothing is reset and the window stays usable.
void qvistream::CloseAndReset() {
  if (!close()) return;
  sizeKnown = false;
  atEnd = true;
  cur = end = buffer;
  offset = 0;
  cachedSize = 0;
}

bool qvistream::reopen(const char* name) {
  if (!close()) return false;
  sizeKnown = false;
  atEnd = true;
  cur = end = buffer;
  offset = 0;
  cachedSize = 0;
  // The window is emptied before open so that no bytes of the previous source remain; atEnd is
  // settled afterwards from its result.
  bool opened = open(name);
  atEnd = !opened;
  return opened;
}

qvistream& qvistream::operator>>(qvostream& out) {
  unsigned char scratch[kCopyChunk];
  while (!IsEndOfData() && !out.IsAtEnd()) {
    uint64_t gathered = read(scratch, kCopyChunk);
    // An empty read ends the copy even if IsEndOfData has not yet turned true; otherwise the loop
    // could spin.
    if (gathered == 0) break;
    out.write(scratch, gathered);
  }
  return *this;
}

// Missing data and unreadable text both give 0.0, as a real zero would, so callers that care must
// test for the end of data first. The other number operators do the same with 0.
qvistream& qvistream::operator>>(double& value) {
  const char* word = ReadNumberWord();
  value = word ? DoubleFromText(word) : 0.0;
  return *this;
}

// Converted by way of double, so there are two limits: "1e39" fits a double and becomes infinity,
// while "1e999" does not and becomes 0.
qvistream& qvistream::operator>>(float& value) {
  const char* word = ReadNumberWord();
  value = word ? FloatFromDouble(DoubleFromText(word)) : 0.0f;
  return *this;
}

qvistream& qvistream::operator>>(long& value) {
  const char* word = ReadNumberWord();
  value = word ? Long32::FromText(word) : 0;
  return *this;
}

qvistream& qvistream::operator>>(int& value) {
  const char* word = ReadNumberWord();
  value = word ? IntFromText(word) : 0;
  return *this;
}

// Only the int range is checked; the rest wraps modulo 65536, so "40000" gives -25536.
qvistream& qvistream::operator>>(short& value) {
  const char* word = ReadNumberWord();
  value = word ? static_cast<short>(static_cast<uint16_t>(IntFromText(word))) : 0;
  return *this;
}

// Parsed as signed 32-bit text: "-1" gives 4294967295, but "3000000000" is out of range and gives
// 0.
qvistream& qvistream::operator>>(unsigned long& value) {
  const char* word = ReadNumberWord();
  value = word ? Long32::ToUnsigned(Long32::FromText(word)) : 0;
  return *this;
}

qvistream& qvistream::operator>>(unsigned int& value) {
  const char* word = ReadNumberWord();
  value = word ? static_cast<unsigned int>(IntFromText(word)) : 0;
  return *this;
}

// Wraps like the signed form: "70000" gives 4464 and "-1" gives 65535.
qvistream& qvistream::operator>>(unsigned short& value) {
  const char* word = ReadNumberWord();
  value = word ? static_cast<uint16_t>(IntFromText(word)) : 0;
  return *this;
}

// Takes everything left in the stream, not one word. The current window is appended before the
// first fill because it may already hold unread bytes.
qvistream& qvistream::operator>>(std::string& text) {
  text.clear();
  uint64_t total = 0;
  do {
    text.append(reinterpret_cast<const char*>(cur), end - cur);
    total += end - cur;
    cur = end;
  } while (fill());
  lastCount = total;
  return *this;
}

qvistream& qvistream::operator>>(char& value) {
  value = static_cast<char>(get());
  return *this;
}

qvistream& qvistream::operator>>(signed char& value) {
  value = static_cast<signed char>(get());
  return *this;
}

qvistream& qvistream::operator>>(unsigned char& value) {
  value = static_cast<unsigned char>(get());
  return *this;
}

qvistream& qvistream::operator>>(bool& value) {
  // Only the byte '1' that bool insertion writes reads back as true.
  value = get() == '1';
  return *this;
}

qvistream& qvistream::operator>>(Manipulator manipulator) { return manipulator(*this); }

qvistream& qvistream::operator>>(VoidManipulator manipulator) {
  manipulator(*this);
  return *this;
}

// ---------------------------------------------------------------- qvostream

qvostream::qvostream() {
  // For output, end marks the limit of the free space, not the end of valid bytes.
  end = buffer + BufferSize;
  sizeKnown = true;
}

qvostream::~qvostream() = default;

bool qvostream::open(const char*) { return false; }
void qvostream::close() {}

// The base has no destination: buffered bytes are counted into offset and dropped. A window of
// zero size can never take a byte, so it puts the stream at its end.
bool qvostream::flush() {
  offset += cur - start;
  cur = start;
  if (start == end) atEnd = true;
  return !atEnd;
}

// Returns n or 0, nothing between. On a failure halfway some bytes have already been placed, and
// lastCount keeps its earlier value.
uint64_t qvostream::WriteFlushing(const void* src, uint64_t n) {
  if (!src) return 0;
  if (cur == end && (!flush() || cur == end)) return 0;
  const auto* in = static_cast<const unsigned char*>(src);
  uint64_t placed = 0;
  while (placed < n) {
    // A flush may succeed and still free no room; testing cur again prevents an endless loop of
    // empty chunks.
    if (cur == end && (!flush() || cur == end)) return 0;
    uint64_t chunk = std::min<uint64_t>(n - placed, end - cur);
    std::memcpy(cur, in + placed, chunk);
    cur += chunk;
    placed += chunk;
  }
  lastCount = n;
  return n;
}

// With no room left the byte is dropped and the caller gets no sign of it.
void qvostream::PutFlushing(unsigned char byte) {
  if (cur == end && (!flush() || cur == end)) return;
  *cur++ = byte;
}

void qvostream::PutText(const char* text, uint64_t length) {
  for (uint64_t i = 0; i < length; ++i) {
    if (cur == end && (!flush() || cur == end)) return;
    *cur++ = static_cast<unsigned char>(text[i]);
  }
}

// The flush must come first, since resetting the window discards whatever is still buffered.
// Afterwards cur equals end, leaving no room to write until the stream is opened again.
void qvostream::FlushAndClose() {
  flush();
  close();
  sizeKnown = false;
  atEnd = true;
  cur = end = buffer;
  offset = 0;
  cachedSize = 0;
}

// On success the window is given its full size again, which FlushAndClose had reduced to nothing.
bool qvostream::reopen(const char* name) {
  FlushAndClose();
  if (!open(name)) return false;
  atEnd = false;
  end = start + BufferSize;
  return true;
}

qvostream& qvostream::operator<<(qvistream& in) {
  in >> *this;
  return *this;
}

// snprintf returns the length of the full text even when it was cut, hence the clamp to 1023. The
// longest %f text, for the most negative double, is 317 characters and fits. %f keeps six
// decimals, so 0.0000001 is written as 0.000000.
#define QV_FORMATTED_INSERT(Type, format)                         \
  qvostream& qvostream::operator<<(Type value) {                  \
    char text[1024];                                              \
    int length = std::snprintf(text, sizeof text, format, value); \
    if (length > 0) PutText(text, std::min<int>(length, sizeof text - 1)); \
    return *this;                                                 \
  }

QV_FORMATTED_INSERT(unsigned long long, "%llu")
QV_FORMATTED_INSERT(double, "%f")
QV_FORMATTED_INSERT(unsigned long, "%lu")
QV_FORMATTED_INSERT(long, "%ld")
QV_FORMATTED_INSERT(unsigned int, "%u")
QV_FORMATTED_INSERT(int, "%d")
QV_FORMATTED_INSERT(unsigned short, "%hu")
QV_FORMATTED_INSERT(short, "%hd")
#undef QV_FORMATTED_INSERT

qvostream& qvostream::operator<<(float value) { return *this << static_cast<double>(value); }

// Character types go out as one raw byte, not as digits: the char 'A' writes A, the int 65 writes
// 65.
qvostream& qvostream::operator<<(char value) {
  put(static_cast<unsigned char>(value));
  return *this;
}

qvostream& qvostream::operator<<(signed char value) {
  put(static_cast<unsigned char>(value));
  return *this;
}

qvostream& qvostream::operator<<(unsigned char value) {
  put(value);
  return *this;
}

// Writes the digit '0' or '1', matching what bool extraction expects.
qvostream& qvostream::operator<<(bool value) {
  put(static_cast<unsigned char>('0' + value));
  return *this;
}

// Goes through the C string form, so the text stops at its first null byte.
qvostream& qvostream::operator<<(const std::string& text) { return *this << text.c_str(); }

// A null pointer writes nothing; the signed and unsigned char forms inherit this.
qvostream& qvostream::operator<<(const char* text) {
  if (text) write(text, std::strlen(text));
  return *this;
}

qvostream& qvostream::operator<<(const signed char* text) {
  return *this << reinterpret_cast<const char*>(text);
}

qvostream& qvostream::operator<<(const unsigned char* text) {
  return *this << reinterpret_cast<const char*>(text);
}

qvostream& qvostream::operator<<(Manipulator manipulator) { return manipulator(*this); }

qvostream& qvostream::operator<<(VoidManipulator manipulator) {
  manipulator(*this);
  return *this;
}

qvostream& qvendl(qvostream& out) {
  out.put('\n');
  out.flush();
  return out;
}

qvostream& qvends(qvostream& out) {
  out.put('\0');
  return out;
}

qvostream& qvflush(qvostream& out) {
  out.flush();
  return out;
}

// ---------------------------------------------------------------- qvisstream

qvisstream::qvisstream() = default;

// Only a copy made by openstring is freed; bytes read in place belong to the caller.
qvisstream::~qvisstream() {
  if (owned && start != buffer) delete[] start;
}

bool qvisstream::seek(int64_t) { return false; }
uint64_t qvisstream::size() { return 0; }

// The whole text is one window, so the distance from start is the position. After Reset start is
// null, and the other formula gives 0.
int64_t qvisstream::tell() {
  if (start) return cur - start;
  return static_cast<int64_t>(cachedSize) + (cur - end);
}

bool qvisstream::open(const char*) { return false; }
bool qvisstream::close() { return true; }

// Nothing lies beyond the window, so a refill can only report the end.
bool qvisstream::fill() {
  cur = end;
  atEnd = true;
  return false;
}

void qvisstream::OnReset() {}

// OnReset runs before the memory is freed, while the old window is still intact.
void qvisstream::Reset() {
  OnReset();
  if (owned && start != buffer) delete[] start;
  sizeKnown = false;
  atEnd = true;
  start = nullptr;
  owned = false;
  cur = end = buffer;
  offset = 0;
  cachedSize = 0;
}

// Without copy the caller's bytes must outlive their use here. Reset runs first, so data must not
// point into this stream's earlier copy, and null or empty input leaves the stream reset and
// returns false.
bool qvisstream::openstring(const void* data, uint64_t length, bool copy) {
  Reset();
  if (!data || length == 0) return false;
  if (copy) {
    auto* bytes = new unsigned char[length];
    std::memcpy(bytes, data, length);
    start = bytes;
    owned = true;
  } else {
    // Read in place: the stream never writes through start.
    start = const_cast<unsigned char*>(static_cast<const unsigned char*>(data));
  }
  cur = start;
  end = start + length;
  cachedSize = length;
  sizeKnown = true;
  return true;
}

// Copies, so the text may be a temporary.
bool qvisstream::openstring(const std::string& text) {
  return openstring(text.data(), text.size(), true);
}

// ---------------------------------------------------------------- qvosstream

qvosstream::qvosstream() = default;
qvosstream::~qvosstream() = default;

// Restores the room that FlushAndClose takes away, yet returns false because no name is ever
// opened.
bool qvosstream::open(const char*) {
  atEnd = false;
  end = buffer + BufferSize;
  return false;
}

void qvosstream::close() {}

// Moves the buffered bytes to the end of overflow_ and reuses the buffer, so the text can outgrow
// it.
bool qvosstream::flush() {
  overflow_.append(reinterpret_cast<const char*>(buffer), cur - buffer);
  offset += cur - buffer;
  cur = buffer;
  return true;
}

// Swapping with a temporary gives the memory back, which clearing the string need not do. Bytes
// still in the buffer stay.
void qvosstream::ReleaseString() { std::string().swap(overflow_); }

// The flush brings in the tail still in the buffer; writing can then continue after it.
std::string qvosstream::GetString() {
  flush();
  return overflow_;
}

// Hands over the text without copying it and restarts the stream, with tell back at 0.
std::string qvosstream::TakeString() {
  flush();
  std::string bytes = std::move(overflow_);
  clear();
  return bytes;
}

void qvosstream::clear() {
  std::string().swap(overflow_);
  offset = 0;
  cachedSize = 0;
  sizeKnown = false;
  atEnd = false;
  cur = start = buffer;
  end = buffer + BufferSize;
}

}  // namespace QvPlatform

namespace QvSystem {

namespace {
void ReportBlockSize(uint64_t elementSize) {
  QvPlatform::qverr << "Error: undefined block size - " << static_cast<unsigned long long>(elementSize)
                    << QvPlatform::qvendl;
}
}  // namespace

// The result is the byte count of the last element's read, not a total: three complete 4-byte
// elements give 4.
int64_t QvReadBigEndianBlock(QvPlatform::qvistream& in, void* dst, uint64_t elementSize,
                             uint32_t count) {
  if (!dst || elementSize == 0) return 0;
  auto* out = static_cast<unsigned char*>(dst);
  if (elementSize == 2 || elementSize == 4 || elementSize == 8) {
    int64_t last = 0;
    for (uint32_t i = 0; i < count; ++i) {
      unsigned char* element = out + i * elementSize;
      last = static_cast<int64_t>(in.read(element, elementSize));
      // The stream holds the high byte first. On a little-endian host 00 00 01 2C must become 2C
      // 01 00 00 to mean 300.
      QvPlatform::ReverseBytes(element, elementSize);
    }
    return last;
  }
  int64_t got = static_cast<int64_t>(in.read(out, count));
  if (elementSize != 1) ReportBlockSize(elementSize);
  return got;
}

uint64_t QvWriteBigEndianBlock(QvPlatform::qvostream& out, const void* src, uint64_t elementSize,
                               uint32_t count) {
  if (!src || elementSize == 0) return 0;
  const auto* in = static_cast<const unsigned char*>(src);
  const uint64_t total = elementSize * count;
  if (elementSize == 2 || elementSize == 4 || elementSize == 8) {
    // Elements are reversed in a copy because the source is const; eight bytes cover the largest
    // size handled here.
    unsigned char scratch[8];
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(scratch, in + i * elementSize, elementSize);
      QvPlatform::ReverseBytes(scratch, elementSize);
      out.write(scratch, elementSize);
    }
    // Computed from the arguments, not from what the stream accepted.
    return total;
  }
  out.write(in, total);
  if (elementSize != 1) ReportBlockSize(elementSize);
  return total;
}

}  // namespace QvSystem
