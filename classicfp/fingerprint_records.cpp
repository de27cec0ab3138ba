/*
 * Stores a typed bit vector as a binary record and reads it back. The body holds a type code, a
 * version and a parameter key for the codes that have them, the bit count, and the bits as whole
 * 32-bit words. Number fields are big-endian, while the bytes of a word go lowest first. The
 * writer builds the body in memory because its length precedes it in the stream; the reader loads
 * the body and parses it through a cursor that refuses short fields. A static initialiser queues
 * the registration of both.
 */
#include "classicfp/fingerprint_records.h"

#include <bit>  // std::endian: the word storage goes out as it lies on little-endian hosts
#include <string>
#include <vector>

#include "foundation/base_data.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"
#include "records/annotation.h"  // the generic-data entry pair
#include "records/generic_record_fxns.h"  // QvBReadBody
#include "records/record_framing.h"
#include "records/record_reader.h"

namespace QvTanager {

namespace {

using QvSystem::QvBReturn;
using QvSystem::QvErrorHandler;

// A range test on the enumerators: a code added between these two would also gain a version field,
// in writing and in reading.
bool HasVersionField(int code) {
  return code >= QvFPTypeCode::MACCS166 && code <= QvFPTypeCode::Tree;
}
bool IsOldCode(int code) {
  return code >= QvFPTypeCode::OldMACCS166 && code <= QvFPTypeCode::OldLingo;
}
// These kinds are looked up by version and an eight-byte key. OldPath has a key too, which Read
// tests for separately.
bool HasKeyField(int code) {
  return code == QvFPTypeCode::Path || code == QvFPTypeCode::Circular || code == QvFPTypeCode::Tree;
}

// The field width is the size of T, so the casts at the calls fix the layout: an int32 of 258
// gives bytes 0, 0, 1, 2.
template <class T>
void PutBigEndian(std::string& body, T value) {
  for (int shift = 8 * (static_cast<int>(sizeof(T)) - 1); shift >= 0; shift -= 8)
    body.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> shift));
}

// Big-endian fields of a body held in memory; a field the body does not hold fails.
class BodyCursor {
 public:
  // Keeps a reference, so the body must outlive the cursor.
  explicit BodyCursor(const std::vector<unsigned char>& body) : body_(body) {}

  template <class T>
  bool Take(T& value) {
    // Tested before a byte is consumed, so a failed take leaves both value and position alone.
    if (Remaining() < sizeof(T)) return false;
    std::uint64_t assembled = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) assembled = (assembled << 8) | body_[next_++];
    // Narrowing to a signed T restores the sign: four bytes of 255 give -1.
    value = static_cast<T>(assembled);
    return true;
  }
  std::size_t Remaining() const { return body_.size() - next_; }
  const unsigned char* Here() const { return body_.data() + next_; }

 private:
  const std::vector<unsigned char>& body_;
  std::size_t next_ = 0;
};

}  // namespace

QvSystem::QvTypeId QvFingerPrintWriteFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvFingerPrint>();
}

bool QvFingerPrintWriteFxn::Write(QvPlatform::qvostream& out, const QvFingerPrint& fingerprint,
                                  QvSystem::QvBinaryIOHandlerBase&) {
  const QvFPTypeBase* type = fingerprint.GetFPTypeBase();
  if (type == nullptr) {
    QvErrorHandler::Error("fingerprint with unknown type cannot be written to an QVB");
    return false;
  }
  const int code = type->GetFPType();
  const std::uint64_t count = fingerprint.GetSize();
  // An empty vector writes no words, whatever its word count; Read makes the same exception.
  const std::uint64_t wordBytes = count == 0 ? 0 : fingerprint.GetWordCount() * 4;
  std::string body;
  body.reserve(4 + 2 + 8 + 4 + wordBytes);
  PutBigEndian(body, static_cast<std::int32_t>(code));
  if (HasVersionField(code)) {
    PutBigEndian(body, type->GetVersion());
  } else if (IsOldCode(code)) {
    QvErrorHandler::Error("fingerprint type with old version cannot be written to an QVB");
  } else {
    QvErrorHandler::Error("fingerprint with unknown type cannot be written to an QVB");
  }
  if (HasKeyField(code)) {
    std::uint64_t key = 0;
    QvGetFPTypeKey(type, key);
    PutBigEndian(body, key);
  }
  PutBigEndian(body, static_cast<std::int32_t>(count));
  if constexpr (std::endian::native == std::endian::little) {
    // Here the words already lie lowest byte first, the order the other branch makes by shifting:
    // 0x01020304 goes out as 4, 3, 2, 1.
    body.append(reinterpret_cast<const char*>(fingerprint.GetWords()), wordBytes);
  } else {
    const std::uint32_t* words = fingerprint.GetWords();
    for (std::uint64_t i = 0; i < wordBytes; ++i)
      body.push_back(static_cast<char>(words[i / 4] >> (8 * (i % 4))));
  }
  if (!QvSystem::QvBWriteTag(out, GetTag())) return false;
  QvSystem::QvBWriteDataLength(out, static_cast<std::uint32_t>(body.size()));
  out.write(body);
  return true;
}

QvSystem::QvTypeId QvFingerPrintReadFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvFingerPrint>();
}

QvBReturn QvFingerPrintReadFxn::Read(QvPlatform::qvistream& in, QvFingerPrint& fingerprint,
                                     uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  // An empty record is accepted and leaves the fingerprint as it was.
  if (length == 0) return QvBReturn::Success;
  std::vector<unsigned char> body;
  if (const QvBReturn read = QvSystem::QvBReadBody(in, length, body); read != QvBReturn::Success) return read;

  BodyCursor cursor(body);
  std::int32_t code = 0;
  std::uint16_t version = 0;
  if (!cursor.Take(code)) return QvBReturn::IncorrectSize;
  // Old codes carry no version field, so version stays 0 and the type lookup gets that.
  if (IsOldCode(code)) {
    QvErrorHandler::Warning("fingerprint type with old version was read from the QVB");
  } else if (HasVersionField(code)) {
    if (!cursor.Take(version)) return QvBReturn::IncorrectSize;
  } else {
    QvErrorHandler::Error("unknown fingerprint type was read from the QVB");
  }

  // Old records name types of their own version; nothing is checked against the current one.
  const QvFPTypeBase* type = fingerprint.GetFPTypeBase();
  std::uint64_t key = 0;
  if ((HasKeyField(code) || code == QvFPTypeCode::OldPath) && !cursor.Take(key))
    return QvBReturn::IncorrectSize;
  switch (code) {
    case QvFPTypeCode::OldMACCS166:
    case QvFPTypeCode::MACCS166: type = QvGetFPMACCS166Type(version); break;
    case QvFPTypeCode::OldPath:
    case QvFPTypeCode::Path: type = QvGetFPPathTypeByKey(version, key); break;
    case QvFPTypeCode::OldLingo:
    case QvFPTypeCode::Lingo: type = QvGetFPLingoType(version); break;
    case QvFPTypeCode::Circular: type = QvGetFPCircularTypeByKey(version, key); break;
    case QvFPTypeCode::Tree: type = QvGetFPTreeTypeByKey(version, key); break;
    // Other codes keep the type the fingerprint had on entry.
    default: break;
  }

  std::int32_t count = 0;
  if (!cursor.Take(count)) return QvBReturn::IncorrectSize;
  if (count < 0) {
    // Read as unsigned, the count is beyond the largest bit vector: the vector refuses it,
    // and the bits are not taken.
    fingerprint.SetSize(static_cast<unsigned>(count));
    QvErrorHandler::Error("Max size for an QvBitVector is INT_MAX");
    fingerprint.SetFPTypeBase(type);
    return QvBReturn::Success;
  }
  // Checked before resizing, so a short record cannot make the vector allocate its claim.
  const std::uint64_t wordBytes =
      count == 0 ? 0 : (static_cast<std::uint64_t>(count) + 31) / 32 * 4;
  // Whole words are required even if the last is partly used: 166 bits need 6 words, 24 bytes, of
  // which SetBitBytes takes 21.
  if (cursor.Remaining() < wordBytes) return QvBReturn::IncorrectSize;
  // The first change to the fingerprint on this path: the IncorrectSize returns above leave its
  // bits and type as they were.
  if (!fingerprint.SetSize(static_cast<unsigned>(count))) return QvBReturn::CheckFailed;
  fingerprint.SetBitBytes(cursor.Here(), static_cast<std::size_t>(wordBytes));
  fingerprint.SetFPTypeBase(type);
  return QvBReturn::Success;
}

// Covers both uses of a fingerprint: a record of its own, and generic data carried by another
// object.
bool QvRegisterFingerPrintIO(QvSystem::QvBinaryIOHandlerBase& handler) {
  handler.AddWriter(QvFingerPrintWriteFxn());
  handler.AddReader(QvFingerPrintReadFxn());
  return QvSystem::QvAddBaseDataIO<QvFingerPrint>(handler, "QvBaseQvFingerPrint");
}

namespace {
// The comma expression makes the constant true whatever the call returns; the handler is supplied
// when the queued function runs.
[[maybe_unused]] const bool kRegistered =
    (QvSystem::QvAddDefaultInitializer(&QvRegisterFingerPrintIO,
                                       QvSystem::QvDefaultInitializerRank::ClassicFingerprints),
     true);
}  // namespace

}  // namespace QvTanager
