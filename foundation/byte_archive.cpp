/*
 * Encodes and decodes the archive's byte format. An integer from 0 to 127 is its own byte; others
 * get a lead byte of 0x80 plus a byte count, then that many little-endian two's complement bytes.
 * Strings, byte blocks and named blocks carry such an integer as their length. The reader moves
 * one cursor through the buffer, with bounds checked in Take or ReadLength, and since nothing
 * records a type, reads must repeat the order and kinds of the writes.
 */
#include "foundation/byte_archive.h"

#include <cstring>    // double bit copies
#include <stdexcept>  // std::length_error for impossible lengths

namespace QvSystem {

namespace {

// Also the base of the lead byte: 0x81 to 0x88 announce 1 to 8 data bytes, so a count of zero is
// free to mean null.
constexpr uint8_t kNullMarker = 0x80;
constexpr uint64_t kMaxBlockLength = uint64_t{1} << 43;

// 300 has 9 significant bits, so 9 / 8 + 1 = 2 bytes follow: 82 2C 01. 128 also takes two, 82 80
// 00, because a lone 80 would read back as negative. -1 becomes 81 FF.
void AppendCompact(std::vector<uint8_t>& out, int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  // Negative values are huge as unsigned numbers, so this one test keeps them out too.
  if (bits <= 127) {
    out.push_back(static_cast<uint8_t>(bits));
    return;
  }
  unsigned byteCount = 8;  // the most negative value has no positive magnitude
  // The 64-bit magnitude of INT64_MIN would give 64 / 8 + 1 = 9 bytes, more than a lead byte can
  // announce.
  if (value != INT64_MIN) {
    const uint64_t magnitude = value < 0 ? uint64_t{0} - bits : bits;
    // Zero has returned above, which matters because __builtin_clzll is undefined for it.
    const unsigned significantBits = 64u - static_cast<unsigned>(__builtin_clzll(magnitude));
    // Shortest for non-negative values; negative powers of two 2^(8k-1) take one byte
    // more than needed, which readers accept.
    byteCount = significantBits / 8 + 1;
  }
  out.push_back(static_cast<uint8_t>(kNullMarker + byteCount));
  for (unsigned i = 0; i < byteCount; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void AppendBytes(std::vector<uint8_t>& out, const void* bytes, size_t count) {
  const uint8_t* start = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), start, start + count);
}

// A block named "ab" with three data bytes comes out as 02 'a' 'b' 03 and the data; a forced empty
// one ends after a length of 00.
void AppendBlock(std::vector<uint8_t>& out, const QvArchiveWriter& block, bool force) {
  const std::vector<uint8_t>& data = block.GetData();
  if (data.empty() && !force) return;
  QvArchiveWriter::WriteString(out, block.GetName());
  AppendCompact(out, static_cast<int64_t>(data.size()));
  AppendBytes(out, data.data(), data.size());
}

}  // namespace

std::vector<uint8_t> QvArchiveWriter::TakeData() {
  std::vector<uint8_t> taken;
  taken.swap(data_);
  return taken;
}

void QvArchiveWriter::WriteInt64(int64_t value) { AppendCompact(data_, value); }

void QvArchiveWriter::WriteInt64(size_t value) {
  AppendCompact(data_, static_cast<int64_t>(value));
}

void QvArchiveWriter::WriteInt64(const int64_t* value) {
  if (value == nullptr)
    WriteNull();
  else
    AppendCompact(data_, *value);
}

void QvArchiveWriter::WriteInt(int32_t value) { AppendCompact(data_, value); }

// Widening keeps the value positive: 4294967295 takes five data bytes, while -1 through WriteInt
// takes one.
void QvArchiveWriter::WriteUInt(uint32_t value) { AppendCompact(data_, value); }

void QvArchiveWriter::WriteNull() { data_.push_back(kNullMarker); }

void QvArchiveWriter::WriteBool(bool value) { data_.push_back(value ? 1 : 0); }

// Shifting the bits out fixes the order as little-endian whatever the host, and keeps the exact
// bit pattern, NaNs included.
void QvArchiveWriter::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (unsigned i = 0; i < 8; ++i) data_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void QvArchiveWriter::WriteString(const std::string& text) { WriteString(data_, text); }

void QvArchiveWriter::WriteString(std::vector<uint8_t>& out, const std::string& text) {
  AppendCompact(out, static_cast<int64_t>(text.size()));
  AppendBytes(out, text.data(), text.size());
}

void QvArchiveWriter::WriteBytes(const std::vector<uint8_t>& bytes) {
  AppendCompact(data_, static_cast<int64_t>(bytes.size()));
  AppendBytes(data_, bytes.data(), bytes.size());
}

void QvArchiveWriter::WriteRaw(const std::vector<uint8_t>& bytes) {
  AppendBytes(data_, bytes.data(), bytes.size());
}

void QvArchiveWriter::WriteBlock(const QvArchiveWriter& block, QvArchiveWriter& parent,
                                 bool force) {
  AppendBlock(parent.data_, block, force);
}

void QvArchiveWriter::WriteBlock(const QvArchiveWriter& block, std::vector<uint8_t>& parent,
                                 bool force) {
  AppendBlock(parent, block, force);
}

// Comparing counts rather than advanced pointers means a huge count cannot overflow. After a
// failure the cursor stays at the end, so later reads of one byte or more fail as well.
bool QvArchiveReader::Take(size_t count, const uint8_t*& start) {
  if (count > GetRemaining()) {
    current_ = end_;
    truncated_ = true;
    return false;
  }
  start = current_;
  current_ += count;
  return true;
}

int64_t QvArchiveReader::ReadInt64() {
  bool null = false;
  return ReadInt64(null);
}

int64_t QvArchiveReader::ReadInt64(bool& null) {
  null = true;
  const uint8_t* lead = nullptr;
  if (!Take(1, lead)) return 0;
  if (*lead < kNullMarker) {
    null = false;
    return *lead;
  }
  // Only the lead byte is consumed for the null marker and invalid lengths.
  if (*lead == kNullMarker || *lead > kNullMarker + 8) return 0;

  const unsigned byteCount = *lead - kNullMarker;
  const uint8_t* bytes = nullptr;
  if (!Take(byteCount, bytes)) return 0;
  // Sign extension: the last byte holds the top bits, so if its high bit is set the unread upper
  // bytes start as ones. 81 FF gives -1, 82 80 00 gives 128.
  uint64_t bits = (bytes[byteCount - 1] & 0x80) ? ~uint64_t{0} : 0;
  for (unsigned i = 0; i < byteCount; ++i) {
    bits &= ~(uint64_t{0xFF} << (8 * i));
    bits |= uint64_t{bytes[i]} << (8 * i);
  }
  null = false;
  return static_cast<int64_t>(bits);
}

bool QvArchiveReader::ReadBool() {
  const uint8_t* byte = nullptr;
  if (!Take(1, byte)) return false;
  return *byte != 0 && *byte != kNullMarker;
}

double QvArchiveReader::ReadDouble() {
  const uint8_t* bytes = nullptr;
  if (!Take(8, bytes)) return 0.0;
  uint64_t bits = 0;
  for (unsigned i = 0; i < 8; ++i) bits |= uint64_t{bytes[i]} << (8 * i);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// With a maximum of 0 a bad length throws; otherwise it returns true with invalid set, and the
// caller must check that before using length. A truncated length field counts as null.
bool QvArchiveReader::ReadLength(size_t maxLength, size_t& length, bool& invalid) {
  bool null = false;
  const int64_t value = ReadInt64(null);
  invalid = false;
  length = 0;
  if (null) return false;
  invalid = value < 0 || static_cast<uint64_t>(value) > kMaxBlockLength ||
            static_cast<uint64_t>(value) > GetRemaining();
  if (!invalid) length = static_cast<size_t>(value);
  if (maxLength != 0 && (invalid || length > maxLength)) {
    invalid = true;
    return true;
  }
  if (invalid) throw std::length_error("archive block length exceeds the bytes left");
  return true;
}

std::vector<uint8_t> QvArchiveReader::ReadBytes() {
  bool null = false;
  return ReadBytes(null);
}

std::vector<uint8_t> QvArchiveReader::ReadBytes(bool& null) {
  size_t length = 0;
  bool invalid = false;
  null = !ReadLength(0, length, invalid);
  if (null) return {};
  // ReadLength has already checked length against the bytes left, so the cursor moves without
  // Take.
  const uint8_t* start = current_;
  current_ += length;
  return std::vector<uint8_t>(start, current_);
}

std::string QvArchiveReader::ReadString(size_t maxLength) {
  bool error = false;
  return ReadString(maxLength, error);
}

std::string QvArchiveReader::ReadString(size_t maxLength, bool& error) {
  size_t length = 0;
  bool invalid = false;
  // A null marker sets error too, so callers cannot tell it from a length that was refused.
  error = !ReadLength(maxLength, length, invalid) || invalid;
  if (error) return {};
  const uint8_t* start = current_;
  current_ += length;
  return std::string(reinterpret_cast<const char*>(start), length);
}

std::vector<uint8_t> QvArchiveReader::ReadRaw(size_t count) {
  const uint8_t* start = nullptr;
  if (!Take(count, start)) return {};
  return std::vector<uint8_t>(start, start + count);
}

}  // namespace QvSystem
