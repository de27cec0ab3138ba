// The compact byte archive: values appended to a byte vector without type tags, read back
// in the same order. Integers take a variable-length form in which 0 to 127 take one byte.
// Archives may come from outside input, so every read stays inside its buffer.

#ifndef QV_FOUNDATION_BYTE_ARCHIVE_H
#define QV_FOUNDATION_BYTE_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>  // std::move of names
#include <vector>

namespace QvSystem {

class QvArchiveWriter {
 public:
  QvArchiveWriter() = default;
  // A writer that will be written into another archive as a named block.
  explicit QvArchiveWriter(std::string name) : name_(std::move(name)) {}

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::vector<uint8_t>& GetData() const { return data_; }
  // Hands the bytes to the caller and leaves the writer empty.
  std::vector<uint8_t> TakeData();

  void WriteInt64(int64_t value);
  void WriteInt64(size_t value);
  // A null pointer writes the null marker.
  void WriteInt64(const int64_t* value);
  void WriteInt(int32_t value);
  void WriteUInt(uint32_t value);
  void WriteNull();
  void WriteBool(bool value);
  void WriteDouble(double value);
  void WriteString(const std::string& text);
  static void WriteString(std::vector<uint8_t>& out, const std::string& text);
  void WriteBytes(const std::vector<uint8_t>& bytes);
  // The bytes without a length; the reader must know how many to take.
  void WriteRaw(const std::vector<uint8_t>& bytes);

  // Appends block as a named block (name length, name, data length, data). An empty block
  // writes nothing unless forced.
  static void WriteBlock(const QvArchiveWriter& block, QvArchiveWriter& parent,
                         bool force = false);
  static void WriteBlock(const QvArchiveWriter& block, std::vector<uint8_t>& parent,
                         bool force = false);

 private:
  std::vector<uint8_t> data_;
  std::string name_;
};

// Walks a byte buffer from the front. It borrows the bytes: they must outlive the reader
// and stay unchanged while it reads.
//
// A read that needs more bytes than are left gives its failure value (0, false, null, an
// empty result), moves the reader to the end and marks it truncated. A string or byte
// block whose length field exceeds what is left is an invalid length instead (below).
class QvArchiveReader {
 public:
  explicit QvArchiveReader(const std::vector<uint8_t>& data)
      : QvArchiveReader(data.data(), data.size()) {}
  QvArchiveReader(const uint8_t* data, size_t size)
      : current_(data), end_(data == nullptr ? data : data + size) {}
  QvArchiveReader(std::vector<uint8_t>&&) = delete;  // would borrow a dying temporary

  // Null markers, invalid length bytes and truncated integers give 0.
  int64_t ReadInt64();
  // null is set for the null marker, an invalid length byte and a truncated integer.
  int64_t ReadInt64(bool& null);
  // 0x00 and the null marker are false, every other byte true.
  bool ReadBool();
  double ReadDouble();

  // Null marker: an empty vector with null set. A length that is negative, above 2^43 or
  // above the bytes left throws std::length_error, leaving the reader after the length.
  std::vector<uint8_t> ReadBytes();
  std::vector<uint8_t> ReadBytes(bool& null);
  // As ReadBytes; with a maximum other than 0, a length above it (or an invalid one) sets
  // error and gives an empty string without throwing or consuming the text.
  std::string ReadString(size_t maxLength = 0);
  std::string ReadString(size_t maxLength, bool& error);
  // Exactly count bytes with no length field.
  std::vector<uint8_t> ReadRaw(size_t count);

  size_t GetRemaining() const { return static_cast<size_t>(end_ - current_); }
  bool AtEnd() const { return current_ == end_; }
  // Whether some read ran out of bytes.
  bool IsTruncated() const { return truncated_; }

 private:
  // The validated length of a string or byte block; false for the null marker.
  bool ReadLength(size_t maxLength, size_t& length, bool& invalid);
  bool Take(size_t count, const uint8_t*& start);

  const uint8_t* current_;
  const uint8_t* end_;
  bool truncated_ = false;
};

}  // namespace QvSystem

#endif
