/*
 * Encodes and decodes the framing around a record body: the tag field, the length field and, for
 * numeric bodies, the byte order. A table built at compile time maps predefined codes to names and
 * back, so the name-based tag writer can put out one byte where a code exists and the full name
 * otherwise. Reading tags and lengths is handed to QvBDecode, while the writers here share one
 * length encoder. Body reads either fill a caller's buffer, swapping elements on request, or grow
 * a vector in steps as bytes arrive.
 */
#include "records/record_framing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "records/record_decode.h"

namespace QvSystem {

namespace {

struct PredefinedTag {
  unsigned char code;
  std::string_view name;
};

// Codes 2 to 9 and 57 to 255 have no name.
constexpr PredefinedTag kPredefinedTags[] = {
    {1, "QvBasePOD"},
    {10, "QvMolBase"},
    {11, "QvMCMolBase"},
    {12, "QvAtomPOD"},
    {13, "QvBondPOD"},
    {14, "QvConfPOD"},
    {15, "QvConfSDData"},
    {16, "QvMCMolCartConf"},
    {17, "QvMolAtomNames"},
    {18, "QvMolAtomTypes"},
    {19, "QvMolCT"},
    {20, "QvMolFloatCoord"},
    {21, "QvMolPartialCharge"},
    {22, "QvMolRadii"},
    {23, "QvMolResidue"},
    {24, "QvMolSDData"},
    {25, "QvMolTitle"},
    {26, "QvConfTitle"},
    {27, "MDLParity"},
    {28, "QvBondStereo"},
    {29, "QvMolComment"},
    {30, "QvConfEnergy"},
    {31, "QvBase"},
    {32, "QvMolDimension"},
    {33, "QvConfDimension"},
    {34, "zQvMCMolBase"},
    {35, "QvMolAtomIntType"},
    {36, "QvMolBondIntType"},
    {37, "QvMolRotor"},
    {38, "QvConfTorsion"},
    {39, "QvMCMolRotorCart"},
    {40, "QvMolEnergy"},
    {41, "QvStyleList"},
    {42, "QvStyleMap"},
    {43, "QvStyleAtomID"},
    {44, "QvStyleConfs"},
    {45, "QvStyleID"},
    {46, "QvMCMolCartConfHalfFloat"},
    {47, "QvMCMolCartConfDouble"},
    {48, "QvConfTorsionHalfFloat"},
    {49, "QvConfTorsionDouble"},
    {50, "QvConfTorsionCompressed"},
    {51, "QvConfTorsionHalfFloatCompressed"},
    {52, "QvConfTorsionDoubleCompressed"},
    {53, "QvContainer"},
    {54, "QvGroup"},
    {55, "zstdQvMCMolBase"},
    {56, "QvPrimarySubSearchScreen"},
};

// The longest entry, "QvConfTorsionHalfFloatCompressed" under code 51, has exactly 32 characters.
// A longer name would index past the arrays below, which stops the build because the table is a
// constant expression.
constexpr std::size_t kLongestPredefinedName = 32;

// Serves both directions of the look-up: names is indexed by code, and codesByLength with
// countByLength finds a code from a name. Only the first countByLength[n] entries of bucket n are
// meaningful; a ninth name of one length would overflow its bucket and fail to compile.
struct TagTables {
  std::array<const char*, 256> names{};
  // Names grouped by length, so a lookup compares only names of the right length.
  std::array<std::array<unsigned char, 8>, kLongestPredefinedName + 1> codesByLength{};
  std::array<unsigned char, kLongestPredefinedName + 1> countByLength{};

  constexpr TagTables() {
    // Codes without a name must point at an empty string rather than null, since QvBTagName reads
    // the first character without a null check.
    for (auto& name : names) name = "";
    for (const PredefinedTag& tag : kPredefinedTags) {
      // The views are made from string literals, so data() is zero-terminated and can later be
      // used as a C string.
      names[tag.code] = tag.name.data();
      const std::size_t length = tag.name.size();
      // For length 7, "QvMolCT" stores 19 in slot 0 and "QvGroup" stores 54 in slot 1, leaving a
      // count of 2.
      codesByLength[length][countByLength[length]++] = tag.code;
    }
  }
};

constexpr TagTables kTagTables;

unsigned EncodedLengthSize(uint64_t value) {
  // Starts at 1 because 0 still takes one byte: 127 gives 1, 128 gives 2.
  unsigned bytes = 1;
  while (value >>= 7) ++bytes;
  return bytes;
}

}  // namespace

const char* QvBReturnName(QvBReturn code) {
  switch (code) {
    case QvBReturn::Success: return "Success";
    case QvBReturn::NoParentClass: return "No Parent Class";
    case QvBReturn::CheckFailed: return "Check Failed";
    case QvBReturn::StreamFailed: return "Stream Failed";
    case QvBReturn::IncorrectSize: return "Incorrect Size";
    case QvBReturn::Continue: return "Continue";
    case QvBReturn::ReadTagFailed: return "Read Tag Failed";
    case QvBReturn::CorruptHeader: return "Corrupt Header";
    case QvBReturn::EndOfFile: return "End of File";
    case QvBReturn::ReadLengthFailed: return "Read Length Failed";
    case QvBReturn::TypeCheckFailed: return "Type Check Failed";
    case QvBReturn::IncorrectHandlerType: return "Incorrect Handler Type";
  }
  // Reached for an integer cast to the enum that matches no enumerator.
  return "Unknown QvBReturn Error";
}

// ---- Tags ----

const char* QvBTagNameOf(unsigned char code) { return kTagTables.names[code]; }

// The buffer must have room for kQvBTagBufferSize bytes: a code without a name clears all of it,
// while a named one overwrites only the name and its terminator.
void QvBTagName(unsigned char code, char* name) {
  const char* predefined = kTagTables.names[code];
  if (*predefined == '\0') {
    std::memset(name, 0, kQvBTagBufferSize);
  } else {
    std::strcpy(name, predefined);
  }
}

unsigned char QvBTagCode(const char* name, std::size_t length) {
  // The length is checked before it indexes the 33-entry count array. Length 0 passes, finds an
  // empty bucket and gives 0.
  if (name == nullptr || length > kLongestPredefinedName) return 0;
  const unsigned count = kTagTables.countByLength[length];
  for (unsigned k = 0; k < count; ++k) {
    const unsigned char code = kTagTables.codesByLength[length][k];
    // The bucket already guarantees equal lengths, so this compares the whole name, and the
    // caller's text needs no terminator.
    if (std::memcmp(kTagTables.names[code], name, length) == 0) return code;
  }
  return 0;
}

bool QvBIsPredefinedTag(const char* name, std::size_t length) {
  return length >= 1 && length <= kQvBMaxTagLength && QvBTagCode(name, length) != 0;
}

bool QvBReadTag(QvPlatform::qvistream& in, char* name, unsigned char& code) {
  return QvBDecode::Tag(in, name, code) == QvBDecode::TagRead::Ok;
}

bool QvBReadTag(QvPlatform::qvistream& in, char* name) {
  unsigned char code = 0;
  return QvBReadTag(in, name, code);
}

// An empty name does not tell a named tag from a code without a name: next bytes 0 and 5 both give
// all zeros.
bool QvBPeekTag(QvPlatform::qvistream& in, char* name) {
  const int next = in.peek();
  if (next < 0) return false;
  if (next == 0) {
    std::memset(name, 0, kQvBTagBufferSize);
  } else {
    QvBTagName(static_cast<unsigned char>(next), name);
  }
  return true;
}

// "QvMolCT" goes out as the single byte 19, while "abc" becomes 0, 0x83, 'a', 'b', 'c'.
bool QvBWriteTag(QvPlatform::qvostream& out, const char* name) {
  const std::size_t length = name ? std::strlen(name) : 0;
  if (length == 0 || length > kQvBMaxTagLength) return false;
  const unsigned char code = QvBTagCode(name, length);
  if (code != 0) {
    out.put(code);
    return true;
  }
  // One zero byte plus the longest length encoding of 10 bytes.
  unsigned char head[11];
  head[0] = 0;
  const unsigned headSize = 1 + QvBEncodeDataLength(length, head + 1);
  out.write(head, headSize);
  out.write(name, length);
  return true;
}

bool QvBWriteTag(QvPlatform::qvostream& out, const char* name, unsigned char code) {
  const std::size_t length = name ? std::strlen(name) : 0;
  if (length >= kQvBTagBufferSize) return false;
  if (out.write(&code, 1) != 1) return false;
  // A nonzero code is the whole field, so the name is not written and need not match it. Code 0
  // with an empty name ends after the zero byte.
  if (length == 0 || code != 0) return true;
  QvBWriteDataLength(out, static_cast<uint32_t>(length));
  return out.write(name, length) == length;
}

// ---- Lengths ----

unsigned QvBEncodeDataLength(uint64_t value, unsigned char* out) {
  unsigned count = 0;
  for (;;) {
    // 300 splits into the low group 44, written as 0x2C, and then 2, written as 0x82 with the end
    // bit. A value of 0 still produces one byte, 0x80.
    const unsigned char group = value & 0x7F;
    value >>= 7;
    if (value == 0) {
      out[count++] = group | 0x80;
      return count;
    }
    out[count++] = group;
  }
}

bool QvBReadDataLength(QvPlatform::qvistream& in, uint64_t maximum, uint64_t& value) {
  return QvBDecode::Length(in, maximum, value);
}

uint64_t QvBReadDataLength(QvPlatform::qvistream& in, uint64_t maximum) {
  uint64_t value = 0;
  QvBDecode::Length(in, maximum, value);
  return value;
}

bool QvBWriteDataLength(QvPlatform::qvostream& out, uint64_t value) {
  // 64 bits in groups of seven need at most 10 bytes.
  unsigned char bytes[10];
  out.write(bytes, QvBEncodeDataLength(value, bytes));
  return true;
}

bool QvBWriteDataLength(QvPlatform::qvostream& out, uint32_t value) {
  return QvBWriteDataLength(out, static_cast<uint64_t>(value));
}

unsigned QvBDataLengthSize(uint32_t value) { return EncodedLengthSize(value); }
unsigned QvBDataLengthSize64(uint64_t value) { return EncodedLengthSize(value); }

// ---- Byte order ----

void QvBSwapElements(void* data, std::size_t byteCount, std::size_t elementSize) {
  // Single bytes have no order to reverse, and size 0 would divide by zero below.
  if (elementSize < 2) return;
  auto* bytes = static_cast<unsigned char*>(data);
  // With 10 bytes and 4-byte elements, whole is 8 and the last two bytes are left alone.
  const std::size_t whole = byteCount - byteCount % elementSize;
  for (std::size_t at = 0; at < whole; at += elementSize) {
    std::reverse(bytes + at, bytes + at + elementSize);
  }
}

namespace {
bool ReadSwapped(QvPlatform::qvistream& in, void* dst, uint64_t byteCount, bool swap,
                 std::size_t elementSize) {
  // On a short read the bytes that arrived stay in dst unswapped, so the caller must not use them
  // as numbers.
  if (in.read(dst, byteCount) != byteCount) return false;
  if (swap) QvBSwapElements(dst, byteCount, elementSize);
  return true;
}
}  // namespace

bool QvBReadSwapped16(QvPlatform::qvistream& in, void* dst, uint64_t byteCount, bool swap) {
  return ReadSwapped(in, dst, byteCount, swap, 2);
}
bool QvBReadSwapped32(QvPlatform::qvistream& in, void* dst, uint64_t byteCount, bool swap) {
  return ReadSwapped(in, dst, byteCount, swap, 4);
}
bool QvBReadSwapped64(QvPlatform::qvistream& in, void* dst, uint64_t byteCount, bool swap) {
  return ReadSwapped(in, dst, byteCount, swap, 8);
}

// ---- Bounded reads ----

bool QvBReadBytes(QvPlatform::qvistream& in, uint64_t count, std::vector<unsigned char>& out) {
  // Each step asks for at most as much again as has arrived, so memory stays within twice
  // the bytes the stream really holds.
  constexpr uint64_t kFirstStep = 64 * 1024;
  out.clear();
  uint64_t have = 0;
  while (have < count) {
    // A count of 200 KiB is read in steps of 64, 64 and 72 KiB.
    const uint64_t step = std::min(count - have, std::max(kFirstStep, have));
    out.resize(have + step);
    const uint64_t got = in.read(out.data() + have, step);
    have += got;
    if (got < step) {
      // Trims the part that was sized but never filled, so out.size() is the number of bytes
      // received.
      out.resize(have);
      return false;
    }
  }
  return true;
}

bool QvBAtEnd(QvPlatform::qvistream& in) { return in.peek() < 0; }

}  // namespace QvSystem
