#include "classicfp/fingerprint.h"

#include <algorithm>
#include <bit>      // std::endian: storage bytes are copied whole on little-endian hosts
#include <cstring>
#include <stdexcept>
#include <string>

#include "classicfp/fp_type_lookup.h"
#include "foundation/byte_archive.h"
#include "foundation/error_handler.h"

namespace QvTanager {

QvFingerPrint::~QvFingerPrint() = default;

void QvFingerPrint::SetBitBytes(const std::uint8_t* bytes, std::size_t count) {
  const std::uint64_t size = GetSize();
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, (size + 7) / 8));
  ClearBits();
  std::uint32_t* words = GetWords();
  if constexpr (std::endian::native == std::endian::little) {
    if (count != 0) std::memcpy(words, bytes, count);
  } else {
    for (std::size_t i = 0; i < count; ++i)
      words[i / 4] |= std::uint32_t{bytes[i]} << (8 * (i % 4));
  }
  // Bits past the size stay clear, whatever the last byte held.
  if (size % 32 != 0) words[size / 32] &= (std::uint32_t{1} << (size % 32)) - 1;
}

std::vector<std::uint8_t> QvFingerPrint::GetBitBytes() const {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>((GetSize() + 7) / 8));
  const std::uint32_t* words = GetWords();
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
  return bytes;
}

namespace {

// An archive integer; false for the null marker or when the bytes ran out.
bool ReadInteger(QvSystem::QvArchiveReader& reader, std::int64_t& value) {
  bool null = false;
  value = reader.ReadInt64(null);
  return !null && !reader.IsTruncated();
}

std::uint64_t BigEndianKey(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t key = 0;
  for (std::uint8_t byte : bytes) key = (key << 8) | byte;
  return key;
}

// The type a binary form names; false when its parameters are malformed. Codes of no
// restorable kind leave type as it was.
bool TypeOfCode(std::int64_t code, std::uint16_t version, const std::vector<std::uint8_t>& key,
                const QvFPTypeBase*& type) {
  switch (code) {
    case QvFPTypeCode::MACCS166:
      type = QvGetFPMACCS166Type(version);
      return true;
    case QvFPTypeCode::Lingo:
      type = QvGetFPLingoType(version);
      return true;
    case QvFPTypeCode::Path:
    case QvFPTypeCode::Circular:
    case QvFPTypeCode::Tree:
      break;
    default:
      return true;
  }
  if (key.size() != 8) return false;
  const std::uint64_t value = BigEndianKey(key);
  if (code == QvFPTypeCode::Path) {
    type = QvGetFPPathTypeByKey(version, value);
  } else if (code == QvFPTypeCode::Circular) {
    type = QvGetFPCircularTypeByKey(version, value);
  } else {
    type = QvGetFPTreeTypeByKey(version, value);
  }
  return true;
}

}  // namespace

bool QvFingerPrint::FromBytes(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return false;
  try {
    return bytes[0] == 0 ? FromBinaryForm(bytes) : FromTextPair(bytes);
  } catch (const std::length_error&) {
    return false;  // a block or string longer than the bytes left
  }
}

bool QvFingerPrint::FromBinaryForm(const std::vector<std::uint8_t>& bytes) {
  QvSystem::QvArchiveReader reader(bytes);
  reader.ReadRaw(1);
  std::int64_t code = 0;
  std::int64_t version = 0;
  std::int64_t count = 0;
  if (!ReadInteger(reader, code) || !ReadInteger(reader, version)) return false;
  const std::vector<std::uint8_t> key = reader.ReadBytes();
  if (!ReadInteger(reader, count)) return false;
  const std::vector<std::uint8_t> bits = reader.ReadBytes();
  if (reader.IsTruncated() || version < 0 || version > 0xFFFF) return false;

  const QvFPTypeBase* type = type_;
  if (!TypeOfCode(code, static_cast<std::uint16_t>(version), key, type)) return false;
  if (count < 0 || static_cast<std::uint64_t>(count) > kMaxSize) {
    QvSystem::QvErrorHandler::Error("Max size for an QvBitVector is INT_MAX");
    return false;
  }
  // The size is only taken when the form carries its bits, so a few bytes cannot make the
  // vector allocate up to 256 MiB.
  if (bits.size() < (static_cast<std::uint64_t>(count) + 7) / 8) return false;
  if (!SetSize(static_cast<unsigned>(count))) return false;
  SetBitBytes(bits.data(), bits.size());
  type_ = type;
  return true;
}

bool QvFingerPrint::FromTextPair(const std::vector<std::uint8_t>& bytes) {
  QvSystem::QvArchiveReader reader(bytes);
  const std::string typeString = reader.ReadString();
  const std::string hex = reader.ReadString();
  if (reader.IsTruncated()) return false;
  QvSystem::QvBitVector bits(*this);
  if (!bits.FromHexString(hex)) return false;
  type_ = QvGetFPType(typeString);
  QvSystem::QvBitVector::operator=(std::move(bits));
  return true;
}

}  // namespace QvTanager
