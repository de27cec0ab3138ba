#include "records/generic_data_block.h"

#include <cstdio>    // snprintf of the names of unnamed tag codes
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/container.h"  // vectors of containers have no binary form
#include "foundation/error_handler.h"
#include "foundation/half_float.h"
#include "foundation/kept_scratch.h"
#include "foundation/scratch_array.h"
#include "records/generic_data_json.h"    // vectors of JSON objects have no binary form
#include "records/generic_record_fxns.h"  // body streams for entry writers
#include "records/record_decode.h"
#include "records/record_reader.h"

namespace QvSystem {

namespace {

using QvPlatform::QvHalfFloat;
static_assert(sizeof(QvHalfFloat) == 2, "half floats are stored as their two bytes");

constexpr std::string_view kUnknownEntryPrefix = "UnknownQvB";
constexpr std::string_view kHolderPrefix = "QvUnknownQvB";
constexpr std::string_view kHandledPrefix = kQvBHandledTagPrefix;

bool StartsWith(const char* text, std::size_t length, std::string_view prefix) {
  return length >= prefix.size() && std::memcmp(text, prefix.data(), prefix.size()) == 0;
}

// ---- Writing ----

void PutByte(std::string& out, unsigned char byte) { out.push_back(static_cast<char>(byte)); }

void PutBytes(std::string& out, const void* bytes, std::size_t count) {
  out.append(static_cast<const char*>(bytes), count);
}

void PutLength(std::string& out, uint64_t value) {
  unsigned char encoded[10];
  PutBytes(out, encoded, QvBEncodeDataLength(value, encoded));
}

void PutNamedTag(std::string& out, const char* name, std::size_t length) {
  PutByte(out, 0);
  PutLength(out, length);
  PutBytes(out, name, length);
}

// The tag field of record framing: the code of a predefined name, else the named form.
void PutTag(std::string& out, const char* name, std::size_t length) {
  if (const unsigned char code = QvBTagCode(name, length)) {
    PutByte(out, code);
  } else {
    PutNamedTag(out, name, length);
  }
}

void PutHandledTag(std::string& out, const char* name, std::size_t length) {
  PutByte(out, 0);
  PutLength(out, kHandledPrefix.size() + length);
  PutBytes(out, kHandledPrefix.data(), kHandledPrefix.size());
  PutBytes(out, name, length);
}

enum class NameForm { Tag, SingleByte, Skip, Fail };

// Names "UnknownQvB<n>" stand for entries read under the unnamed code n and go back out as
// that single byte. Only a code that reads back under the same name gets that form: a
// predefined code would come back under its predefined name instead, and "UnknownQvB07"
// as "UnknownQvB7", so such names keep the named form. Numbers above 127 cannot be read
// back at all, and writing fails for them.
NameForm EntryNameForm(const char* name, std::size_t length, unsigned char& singleByte) {
  if (!StartsWith(name, length, kUnknownEntryPrefix)) return NameForm::Tag;
  const std::size_t digits = length - kUnknownEntryPrefix.size();
  const char* number = name + kUnknownEntryPrefix.size();
  if (digits == 0 || digits > 9 || number[0] == '0') return NameForm::Tag;
  unsigned value = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    if (number[k] < '0' || number[k] > '9') return NameForm::Tag;
    value = value * 10 + static_cast<unsigned>(number[k] - '0');
  }
  if (value > 127) return NameForm::Fail;
  if (*QvBTagNameOf(static_cast<unsigned char>(value)) != '\0') return NameForm::Tag;
  singleByte = static_cast<unsigned char>(value);
  return NameForm::SingleByte;
}

template <class Kind>
bool Is(const QvBaseData& entry) {
  return dynamic_cast<const Kind*>(&entry) != nullptr;
}

template <class T>
using Single = QvBaseDataT<T>;
template <class T>
using Array = QvBaseDataTPtr<T*>;
template <class T>
using Vector = QvBaseDataT<std::vector<T>>;

struct KindCode {
  QvTypeId id;
  unsigned char code;
};

// Built once, not as case labels: not every compiler that builds the fuzzing targets can
// compute the ids at compile time.
const std::vector<KindCode>& KindCodes() {
  static const std::vector<KindCode> table = {
      {QvGetTypeId<int>(), QvBDataCode::Int},  // unsigned int shares the id
      {QvGetTypeId<bool>(), QvBDataCode::Bool},
      {QvGetTypeId<bool*>(), QvBDataCode::BoolArray},
      {QvGetTypeId<float>(), QvBDataCode::Float},
      {QvGetTypeId<float*>(), QvBDataCode::FloatArray},
      {QvGetTypeId<char*>(), QvBDataCode::CharArray},
      {QvGetTypeId<unsigned char*>(), QvBDataCode::UCharArray},
      {QvGetTypeId<double>(), QvBDataCode::Double},
      {QvGetTypeId<std::string>(), QvBDataCode::String},
      {QvGetTypeId<double*>(), QvBDataCode::DoubleArray},
      {QvGetTypeId<QvHalfFloat*>(), QvBDataCode::HalfFloatArray},
      {QvGetTypeId<int*>(), QvBDataCode::IntArray},
      {QvGetTypeId<unsigned*>(), QvBDataCode::UIntArray},
      {QvGetTypeId<std::vector<bool>>(), QvBDataCode::BoolVector},
      {QvGetTypeId<std::vector<char>>(), QvBDataCode::CharVector},
      {QvGetTypeId<std::vector<unsigned char>>(), QvBDataCode::UCharVector},
      {QvGetTypeId<std::vector<short>>(), QvBDataCode::ShortVector},
      {QvGetTypeId<std::vector<unsigned short>>(), QvBDataCode::UShortVector},
      {QvGetTypeId<std::vector<int>>(), QvBDataCode::IntVector},
      {QvGetTypeId<std::vector<unsigned>>(), QvBDataCode::UIntVector},
      {QvGetTypeId<std::vector<float>>(), QvBDataCode::FloatVector},
      {QvGetTypeId<std::vector<double>>(), QvBDataCode::DoubleVector},
      {QvGetTypeId<std::vector<QvHalfFloat>>(), QvBDataCode::HalfFloatVector},
      {QvGetTypeId<std::vector<std::string>>(), QvBDataCode::StringVector},
      {QvGetTypeId<JSONString>(), QvBDataCode::JSONText},
  };
  return table;
}

// Whether the entry really is of the kind its code stands for: an entry of some other
// class that claims a built-in id is not trusted with a cast.
bool HoldsKind(const QvBaseData& entry, unsigned char code) {
  switch (code) {
    case QvBDataCode::Int: return Is<Single<int>>(entry) || Is<Single<unsigned>>(entry);
    case QvBDataCode::Bool: {
      // A bool holding false has no form of its own.
      const auto* value = dynamic_cast<const Single<bool>*>(&entry);
      return value && value->GetValue();
    }
    case QvBDataCode::BoolArray: return Is<Array<bool>>(entry);
    case QvBDataCode::Float: return Is<Single<float>>(entry);
    case QvBDataCode::FloatArray: return Is<Array<float>>(entry);
    case QvBDataCode::CharArray: return Is<Array<char>>(entry);
    case QvBDataCode::UCharArray: return Is<Array<unsigned char>>(entry);
    case QvBDataCode::Double: return Is<Single<double>>(entry);
    case QvBDataCode::String: return Is<Single<std::string>>(entry);
    case QvBDataCode::DoubleArray: return Is<Array<double>>(entry);
    case QvBDataCode::HalfFloatArray: return Is<Array<QvHalfFloat>>(entry);
    case QvBDataCode::IntArray: return Is<Array<int>>(entry);
    case QvBDataCode::UIntArray: return Is<Array<unsigned>>(entry);
    case QvBDataCode::BoolVector: return Is<Vector<bool>>(entry);
    case QvBDataCode::CharVector: return Is<Vector<char>>(entry);
    case QvBDataCode::UCharVector: return Is<Vector<unsigned char>>(entry);
    case QvBDataCode::ShortVector: return Is<Vector<short>>(entry);
    case QvBDataCode::UShortVector: return Is<Vector<unsigned short>>(entry);
    case QvBDataCode::IntVector: return Is<Vector<int>>(entry);
    case QvBDataCode::UIntVector: return Is<Vector<unsigned>>(entry);
    case QvBDataCode::FloatVector: return Is<Vector<float>>(entry);
    case QvBDataCode::DoubleVector: return Is<Vector<double>>(entry);
    case QvBDataCode::HalfFloatVector: return Is<Vector<QvHalfFloat>>(entry);
    case QvBDataCode::StringVector: return Is<Vector<std::string>>(entry);
    case QvBDataCode::JSONText: return Is<Single<JSONString>>(entry);
    default: return false;
  }
}

// Arrays of these kinds refuse a length of 0 on reading.
bool EmptyIsRefused(unsigned char code) {
  switch (code) {
    case QvBDataCode::FloatArray:
    case QvBDataCode::CharArray:
    case QvBDataCode::UCharArray:
    case QvBDataCode::DoubleArray:
    case QvBDataCode::HalfFloatArray:
    case QvBDataCode::IntArray:
    case QvBDataCode::UIntArray: return true;
    default: return false;
  }
}

// The built-in code of an entry, or 0 when it has none. An empty array of a kind whose
// readers refuse empty arrays has none either: written, it would end the reading of the
// whole block there and lose every entry after it.
unsigned char BuiltinCode(const QvBaseData& entry) {
  const QvTypeId id = entry.GetTypeId();
  for (const KindCode& kind : KindCodes()) {
    if (kind.id != id) continue;
    if (!HoldsKind(entry, kind.code)) return 0;
    return EmptyIsRefused(kind.code) && entry.GetSize() == 0 ? 0 : kind.code;
  }
  return 0;
}

template <class T>
void PutValue(std::string& out, const QvBaseData& entry) {
  const T& value = static_cast<const Single<T>&>(entry).GetValue();
  PutBytes(out, &value, sizeof(T));
}

// Arrays give their byte count in the 64-bit form; bool and char counts are element counts.
template <class T>
void PutArray(std::string& out, const QvBaseData& entry) {
  const auto& array = static_cast<const Array<T>&>(entry);
  const uint64_t bytes = uint64_t{array.GetCount()} * sizeof(T);
  PutLength(out, bytes);
  if (bytes != 0) PutBytes(out, array.GetArray(), bytes);
}

template <class T>
void PutVector(std::string& out, const QvBaseData& entry) {
  const std::vector<T>& values = static_cast<const Vector<T>&>(entry).GetValue();
  const uint64_t bytes = uint64_t{values.size()} * sizeof(T);
  PutLength(out, bytes);
  if (bytes != 0) PutBytes(out, values.data(), bytes);
}

// Counts written in the 32-bit form keep their low 32 bits.
void PutCount32(std::string& out, std::size_t count) { PutLength(out, static_cast<uint32_t>(count)); }

void PutPayload(std::string& out, unsigned char code, const QvBaseData& entry) {
  switch (code) {
    case QvBDataCode::Int: {
      int value = 0;
      if (const auto* asInt = dynamic_cast<const Single<int>*>(&entry)) {
        value = asInt->GetValue();
      } else {
        value = static_cast<int>(static_cast<const Single<unsigned>&>(entry).GetValue());
      }
      PutBytes(out, &value, sizeof value);
      return;
    }
    case QvBDataCode::Bool: PutByte(out, 1); return;
    case QvBDataCode::BoolArray: {
      const auto& array = static_cast<const Array<bool>&>(entry);
      PutCount32(out, array.GetCount());
      for (unsigned k = 0; k < array.GetCount(); ++k) PutByte(out, array.GetArray()[k] ? 1 : 0);
      return;
    }
    case QvBDataCode::Float: PutValue<float>(out, entry); return;
    case QvBDataCode::FloatArray: PutArray<float>(out, entry); return;
    case QvBDataCode::CharArray: PutArray<char>(out, entry); return;
    case QvBDataCode::UCharArray: PutArray<unsigned char>(out, entry); return;
    case QvBDataCode::Double: PutValue<double>(out, entry); return;
    case QvBDataCode::String: {
      const std::string& text = static_cast<const Single<std::string>&>(entry).GetValue();
      PutLength(out, text.size());
      PutBytes(out, text.data(), text.size());
      return;
    }
    case QvBDataCode::DoubleArray: PutArray<double>(out, entry); return;
    case QvBDataCode::HalfFloatArray:
      PutByte(out, QvBHostByteOrderFlag());
      PutArray<QvHalfFloat>(out, entry);
      return;
    case QvBDataCode::IntArray: PutArray<int>(out, entry); return;
    case QvBDataCode::UIntArray: PutArray<unsigned>(out, entry); return;
    case QvBDataCode::BoolVector: {
      const std::vector<bool>& values = static_cast<const Vector<bool>&>(entry).GetValue();
      PutCount32(out, values.size());
      for (bool value : values) PutByte(out, value ? 1 : 0);
      return;
    }
    case QvBDataCode::CharVector: {
      const std::vector<char>& values = static_cast<const Vector<char>&>(entry).GetValue();
      PutCount32(out, values.size());
      PutBytes(out, values.data(), values.size());
      return;
    }
    case QvBDataCode::UCharVector: PutVector<unsigned char>(out, entry); return;
    case QvBDataCode::ShortVector:
      PutByte(out, QvBHostByteOrderFlag());
      PutVector<short>(out, entry);
      return;
    case QvBDataCode::UShortVector:
      PutByte(out, QvBHostByteOrderFlag());
      PutVector<unsigned short>(out, entry);
      return;
    case QvBDataCode::IntVector: PutVector<int>(out, entry); return;
    case QvBDataCode::UIntVector: PutVector<unsigned>(out, entry); return;
    case QvBDataCode::FloatVector: PutVector<float>(out, entry); return;
    case QvBDataCode::DoubleVector: PutVector<double>(out, entry); return;
    case QvBDataCode::HalfFloatVector:
      PutByte(out, QvBHostByteOrderFlag());
      PutVector<QvHalfFloat>(out, entry);
      return;
    case QvBDataCode::StringVector: {
      const std::vector<std::string>& values = static_cast<const Vector<std::string>&>(entry).GetValue();
      PutLength(out, values.size());
      for (const std::string& text : values) {
        PutLength(out, text.size());
        PutBytes(out, text.data(), text.size());
      }
      return;
    }
    case QvBDataCode::JSONText: {
      const std::string& text = static_cast<const Single<JSONString>&>(entry).GetValue();
      PutLength(out, text.size());
      PutBytes(out, text.data(), text.size());
      return;
    }
    default: return;
  }
}

QvWriteOneFxn* FindWriteOne(const QvBinaryIOHandlerBase& handler, QvTypeId typeId) {
  std::unique_ptr<QvIterBase<QvWriteOneFxn>> it(handler.GetWriteOnes());
  for (; it && it->IsValid(); it->Next()) {
    if (it->Target()->GetTypeId() == typeId) return it->Target();
  }
  return nullptr;
}

// The block writes the calling thread is inside, and whether one of them met data nested
// too deep: the outermost write then fails as a whole, whatever the entry writers between
// made of the inner failure.
thread_local unsigned gWriteDepth = 0;

class WriteLevel {
 public:
  WriteLevel() {
    if (gWriteDepth++ == 0) QvBNestingRefused() = false;
  }
  ~WriteLevel() { --gWriteDepth; }
  WriteLevel(const WriteLevel&) = delete;
  WriteLevel& operator=(const WriteLevel&) = delete;
  bool Outermost() const { return gWriteDepth == 1; }
};

// The entry writer's record, or false when it failed (or the data nests too deep).
bool WriteObjectRecord(QvWriteOneFxn& writer, const QvBaseData& entry,
                       QvBinaryIOHandlerBase& handler, std::string& record) {
  QvBNestingGuard guard;
  if (guard.TooDeep()) return false;
  QvBBodyStreamLease lease;
  QvBBodyStream& scratch = lease.Get();
  if (!writer.Write(scratch, entry, handler) || scratch.Failed()) return false;
  record.assign(reinterpret_cast<const char*>(scratch.Data()), scratch.Size());
  return true;
}

// The entry bytes of the block being written at each level of the calling thread, kept
// between blocks (up to kQvKeptScratchBytes) so that writing a block allocates nothing.
class EntriesScratch {
 public:
  EntriesScratch() {
    thread_local std::vector<std::unique_ptr<std::string>> levels;
    if (levels.size() < gWriteDepth) levels.resize(gWriteDepth);
    auto& level = levels[gWriteDepth - 1];
    if (!level) level = std::make_unique<std::string>();
    entries_ = level.get();
    entries_->clear();
  }
  ~EntriesScratch() { QvTrimScratch(*entries_); }
  EntriesScratch(const EntriesScratch&) = delete;
  EntriesScratch& operator=(const EntriesScratch&) = delete;
  std::string& Get() { return *entries_; }

 private:
  std::string* entries_;
};

void PutEntryTag(std::string& out, NameForm form, unsigned char singleByte, const char* name,
                 std::size_t length) {
  if (form == NameForm::SingleByte) {
    PutByte(out, singleByte);
  } else {
    PutTag(out, name, length);
  }
}

// ---- Reading ----

struct ByteOrder {
  bool swapIntegers;
  bool swapFloats;
};

using Cursor = QvBByteCursor;

template <class T>
void Append(QvBase& object, unsigned tag, T value) {
  object.AddData<T>(tag, std::move(value));
}

bool ReadLength(Cursor& in, uint64_t& length) {
  return QvBDecode::Length(in, kQvBMaxRecordLength, length);
}

template <class T>
QvBReturn ReadValue(Cursor& in, QvBase& object, unsigned tag, bool swap) {
  T value;
  if (in.read(&value, sizeof value) != sizeof value) return QvBReturn::IncorrectSize;
  if (swap) QvBSwapElements(&value, sizeof value, sizeof value);
  Append(object, tag, value);
  return QvBReturn::Success;
}

// Arrays refuse a length of 0; the element count is the length divided by the element
// size, and surplus bytes are dropped.
template <class T>
QvBReturn ReadArray(Cursor& in, QvBase& object, unsigned tag, bool swap) {
  uint64_t bytes = 0;
  if (!ReadLength(in, bytes) || bytes == 0 || bytes > in.Remaining()) {
    return QvBReturn::IncorrectSize;
  }
  const auto count = static_cast<unsigned>(bytes / sizeof(T));
  auto entry = std::make_unique<Array<T>>(tag, nullptr, count);
  if (count != 0) {
    std::memcpy(static_cast<void*>(entry->GetArray()), in.Position(), std::size_t{count} * sizeof(T));
    if (swap) QvBSwapElements(entry->GetArray(), std::size_t{count} * sizeof(T), sizeof(T));
  }
  in.skip(bytes);
  object.GetOrCreateImpl().Append(entry.release());
  return QvBReturn::Success;
}

template <class T>
QvBReturn ReadVector(Cursor& in, QvBase& object, unsigned tag, bool swap) {
  uint64_t bytes = 0;
  if (!ReadLength(in, bytes) || bytes % sizeof(T) != 0 || bytes > in.Remaining()) {
    return QvBReturn::IncorrectSize;
  }
  std::vector<T> values(bytes / sizeof(T));
  if (bytes != 0) {
    std::memcpy(static_cast<void*>(values.data()), in.Position(), bytes);
    if (swap) QvBSwapElements(values.data(), bytes, sizeof(T));
  }
  in.skip(bytes);
  Append(object, tag, std::move(values));
  return QvBReturn::Success;
}

// 16-bit values carry a byte-order flag of their own before the length.
template <class T>
QvBReturn ReadFlaggedArray(Cursor& in, QvBase& object, unsigned tag) {
  const int flag = in.get();
  if (flag < 0) return QvBReturn::IncorrectSize;
  return ReadArray<T>(in, object, tag, QvBByteOrderDiffers(static_cast<unsigned char>(flag)));
}

template <class T>
QvBReturn ReadFlaggedVector(Cursor& in, QvBase& object, unsigned tag) {
  const int flag = in.get();
  if (flag < 0) return QvBReturn::IncorrectSize;
  return ReadVector<T>(in, object, tag, QvBByteOrderDiffers(static_cast<unsigned char>(flag)));
}

QvBReturn ReadBoolArray(Cursor& in, QvBase& object, unsigned tag) {
  uint64_t count = 0;
  if (!ReadLength(in, count) || count > in.Remaining()) return QvBReturn::IncorrectSize;
  auto entry = std::make_unique<Array<bool>>(tag, nullptr, static_cast<unsigned>(count));
  for (uint64_t k = 0; k < count; ++k) entry->GetArray()[k] = in.Position()[k] != 0;
  in.skip(count);
  object.GetOrCreateImpl().Append(entry.release());
  return QvBReturn::Success;
}

QvBReturn ReadBoolVector(Cursor& in, QvBase& object, unsigned tag) {
  uint64_t count = 0;
  if (!ReadLength(in, count) || count > in.Remaining()) return QvBReturn::IncorrectSize;
  std::vector<bool> values(count);
  for (uint64_t k = 0; k < count; ++k) values[k] = in.Position()[k] != 0;
  in.skip(count);
  Append(object, tag, std::move(values));
  return QvBReturn::Success;
}

bool TakeString(Cursor& in, std::string& text) {
  uint64_t length = 0;
  if (!ReadLength(in, length) || length > in.Remaining()) return false;
  text.assign(reinterpret_cast<const char*>(in.Position()), length);
  in.skip(length);
  return true;
}

template <class Text>
QvBReturn ReadString(Cursor& in, QvBase& object, unsigned tag) {
  std::string text;
  if (!TakeString(in, text)) return QvBReturn::IncorrectSize;
  Append(object, tag, Text(std::move(text)));
  return QvBReturn::Success;
}

// Each string takes at least its one-byte length field, which bounds the count by the
// bytes that are really there.
QvBReturn ReadStringVector(Cursor& in, QvBase& object, unsigned tag) {
  uint64_t count = 0;
  if (!ReadLength(in, count) || count > in.Remaining()) return QvBReturn::IncorrectSize;
  std::vector<std::string> values(count);
  for (std::string& text : values)
    if (!TakeString(in, text)) return QvBReturn::IncorrectSize;
  Append(object, tag, std::move(values));
  return QvBReturn::Success;
}

// Names an unnamed code from 1 to 127 after its code; false for any other empty name.
bool NameUnnamedCode(char* name, unsigned char code) {
  if (name[0] != '\0') return true;
  if (code < 1 || code > 127) return false;
  std::snprintf(name, kQvBTagBufferSize, "%s%u", kUnknownEntryPrefix.data(), unsigned{code});
  return true;
}

QvBReturn ReadObjectRecord(const unsigned char* record, std::size_t size, QvBase& object,
                           QvBinaryIOHandlerBase& handler) {
  QvBNestingGuard guard;
  if (guard.TooDeep()) return QvBReturn::CheckFailed;
  Cursor in(record, size);
  char name[kQvBTagBufferSize];
  unsigned char code = 0;
  if (QvBDecode::Tag(in, name, code) != QvBDecode::TagRead::Ok || (name[0] == '\0' && code == 0)) {
    return QvBReturn::ReadTagFailed;
  }
  uint64_t bodyLength = 0;
  ReadLength(in, bodyLength);
  if (bodyLength == 0) return in.AtEnd() ? QvBReturn::EndOfFile : QvBReturn::ReadLengthFailed;

  if (QvReadFxn<QvBase>* reader = QvBFindReader<QvBase>(handler, name)) {
    QvBNestedStream body(in.Position(), in.Remaining());
    return reader->Read(body.Get(), object, bodyLength, handler);
  }

  // No reader: keep the whole record under the entry's name, which starts the body. A body
  // holding that tag field alone (an object written without content) is whole too.
  char entryName[kQvBTagBufferSize];
  unsigned char entryCode = 0;
  if (QvBDecode::Tag(in, entryName, entryCode) == QvBDecode::TagRead::Broken ||
      !NameUnnamedCode(entryName, entryCode)) {
    return QvBReturn::IncorrectHandlerType;
  }
  QvUnknownQvBData holder(std::vector<unsigned char>(record, record + size),
                          QvGetTypeId<QvBase>(), name, code);
  object.SetData<QvUnknownQvBData>(QvGetTag(entryName), holder);
  return QvBReturn::Success;
}

QvBReturn ReadObjectEntry(Cursor& in, bool secondHeaderRead, QvBase& object,
                          QvBinaryIOHandlerBase& handler) {
  if (!secondHeaderRead) {
    char name[kQvBTagBufferSize];
    unsigned char code = 0;
    if (QvBDecode::Tag(in, name, code) != QvBDecode::TagRead::Ok) return QvBReturn::ReadTagFailed;
    if (in.get() != QvBDataCode::CharVector) return QvBReturn::ReadTagFailed;
  }
  uint64_t length = 0;
  if (!ReadLength(in, length) || length > in.Remaining()) return QvBReturn::IncorrectSize;
  const unsigned char* record = in.Position();
  in.skip(length);
  return ReadObjectRecord(record, length, object, handler);
}

QvBReturn ReadEntry(Cursor& in, unsigned type, unsigned tag, bool secondHeaderRead,
                    ByteOrder order, QvBase& object, QvBinaryIOHandlerBase& handler) {
  switch (type) {
    case QvBDataCode::Int: return ReadValue<int>(in, object, tag, order.swapIntegers);
    case QvBDataCode::Bool: {
      const int byte = in.get();
      if (byte < 0) return QvBReturn::IncorrectSize;
      Append(object, tag, byte != 0);
      return QvBReturn::Success;
    }
    case QvBDataCode::BoolArray: return ReadBoolArray(in, object, tag);
    case QvBDataCode::Float: return ReadValue<float>(in, object, tag, order.swapFloats);
    case QvBDataCode::FloatArray: return ReadArray<float>(in, object, tag, order.swapFloats);
    case QvBDataCode::CharArray: return ReadArray<char>(in, object, tag, false);
    case QvBDataCode::UCharArray: return ReadArray<unsigned char>(in, object, tag, false);
    case QvBDataCode::Double: return ReadValue<double>(in, object, tag, order.swapFloats);
    case QvBDataCode::String: return ReadString<std::string>(in, object, tag);
    case QvBDataCode::StringVector: return ReadStringVector(in, object, tag);
    case QvBDataCode::JSONText: return ReadString<JSONString>(in, object, tag);
    case QvBDataCode::DoubleArray: return ReadArray<double>(in, object, tag, order.swapFloats);
    case QvBDataCode::HalfFloatArray: return ReadFlaggedArray<QvHalfFloat>(in, object, tag);
    case QvBDataCode::IntArray: return ReadArray<int>(in, object, tag, order.swapIntegers);
    case QvBDataCode::UIntArray: return ReadArray<unsigned>(in, object, tag, order.swapIntegers);
    case QvBDataCode::BoolVector: return ReadBoolVector(in, object, tag);
    case QvBDataCode::CharVector: return ReadVector<char>(in, object, tag, false);
    case QvBDataCode::UCharVector: return ReadVector<unsigned char>(in, object, tag, false);
    case QvBDataCode::ShortVector: return ReadFlaggedVector<short>(in, object, tag);
    case QvBDataCode::UShortVector: return ReadFlaggedVector<unsigned short>(in, object, tag);
    case QvBDataCode::IntVector: return ReadVector<int>(in, object, tag, order.swapIntegers);
    case QvBDataCode::UIntVector: return ReadVector<unsigned>(in, object, tag, order.swapIntegers);
    case QvBDataCode::FloatVector: return ReadVector<float>(in, object, tag, order.swapFloats);
    case QvBDataCode::DoubleVector: return ReadVector<double>(in, object, tag, order.swapFloats);
    case QvBDataCode::HalfFloatVector: return ReadFlaggedVector<QvHalfFloat>(in, object, tag);
    case QvBDataCode::Object: return ReadObjectEntry(in, secondHeaderRead, object, handler);
    default:
      // An unknown type byte stands alone; the next byte starts the next entry.
      return QvBReturn::Success;
  }
}

QvBReturn ReadBlock(const unsigned char* data, std::size_t size, bool complete, QvBase& object,
                    QvBinaryIOHandlerBase& handler) {
  Cursor in(data, size);
  const int flag = in.get();
  const int mark = in.get();
  if (flag < 0 || mark < 0 || !complete) return QvBReturn::IncorrectSize;
  const ByteOrder order{QvBByteOrderDiffers(static_cast<unsigned char>(flag)),
                        QvBFloatOrderDiffers(static_cast<unsigned char>(mark))};
  char name[kQvBTagBufferSize];
  while (!in.AtEnd()) {
    unsigned char code = 0;
    if (QvBDecode::Tag(in, name, code) != QvBDecode::TagRead::Ok || !NameUnnamedCode(name, code)) {
      return QvBReturn::ReadTagFailed;
    }
    int type = in.get();
    if (type < 0) return QvBReturn::IncorrectSize;
    const bool secondHeader = StartsWith(name, std::strlen(name), kHandledPrefix);
    if (secondHeader) type = QvBDataCode::Object;
    const QvBReturn result =
        ReadEntry(in, static_cast<unsigned>(type), type == QvBDataCode::Object ? 0 : QvGetTag(name),
                  secondHeader, order, object, handler);
    if (result != QvBReturn::Success) return result;
  }
  return QvBReturn::Success;
}

// The outermost write says why nothing was written; inner levels only fail.
bool NestedTooDeep(const WriteLevel& level, const char* name) {
  if (level.Outermost())
    QvErrorHandler::Warning("Generic data%s%s nests object entries too deep to be read back; "
                            "nothing written", name ? " of tag " : "", name ? name : "");
  return false;
}

}  // namespace

namespace {

// Names that do not fit a tag field cannot be written, nor names that a reader would take
// for a second header; they go like entries without a writer.
bool NameWritable(const char* name, std::size_t nameLength) {
  return nameLength != 0 && nameLength <= kQvBMaxTagLength &&
         !StartsWith(name, nameLength, kHandledPrefix);
}

// Vectors of the objects the JSON reader makes (containers, molecules, grids) have no binary
// form; they are refused rather than left out.
bool IsObjectVector(const QvBaseData& entry) {
  return Is<Vector<QvContainer>>(entry) ||
         QvGetJSONHandlerByVectorTypeId(entry.GetTypeId()) != nullptr;
}

bool FitsSecondHeader(std::size_t nameLength) {
  return kHandledPrefix.size() + nameLength <= kQvBMaxTagLength;
}

}  // namespace

bool QvBGenericDataEntryKept(const QvBaseData& entry, const QvBinaryIOHandlerBase& handler) {
  // The checks of the writer's loop that leave an entry out without a word; any entry that
  // may be written, or may make the writer fail or warn, is kept.
  const char* name = QvGetTagName(entry.GetTag());
  const std::size_t nameLength = name ? std::strlen(name) : 0;
  if (!NameWritable(name, nameLength)) return false;
  const bool fitsSecondHeader = FitsSecondHeader(nameLength);
  if (dynamic_cast<const QvBaseDataT<QvUnknownQvBData>*>(&entry) != nullptr)
    return !StartsWith(name, nameLength, kHolderPrefix) && fitsSecondHeader;
  const QvTypeId id = entry.GetTypeId();
  for (const KindCode& kind : KindCodes())
    if (kind.id == id) return true;
  if (FindWriteOne(handler, id) != nullptr) return fitsSecondHeader;
  return IsObjectVector(entry);
}

bool QvBWriteGenericData(QvPlatform::qvostream& out, const QvBase& object,
                         const std::string& tagName, QvBinaryIOHandlerBase& handler) {
  const QvBaseImpl* impl = object.GetImpl();
  if (impl == nullptr || impl->GetEntries().empty()) return true;
  const WriteLevel level;

  EntriesScratch scratch;
  std::string& entries = scratch.Get();
  std::string record;
  for (const QvBaseData* entry : impl->GetEntries()) {
    const char* name = QvGetTagName(entry->GetTag());
    const std::size_t nameLength = name ? std::strlen(name) : 0;
    if (!NameWritable(name, nameLength)) continue;
    const bool fitsSecondHeader = FitsSecondHeader(nameLength);

    if (const auto* held = dynamic_cast<const QvBaseDataT<QvUnknownQvBData>*>(entry)) {
      if (StartsWith(name, nameLength, kHolderPrefix) || !fitsSecondHeader) continue;
      const std::vector<unsigned char>& bytes = held->GetValue().GetBytes();
      PutTag(entries, name, nameLength);
      PutByte(entries, QvBDataCode::Object);
      PutHandledTag(entries, name, nameLength);
      PutByte(entries, QvBDataCode::CharVector);
      PutLength(entries, bytes.size());
      PutBytes(entries, bytes.data(), bytes.size());
      continue;
    }

    const unsigned char code = BuiltinCode(*entry);
    QvWriteOneFxn* writer = code == 0 ? FindWriteOne(handler, entry->GetTypeId()) : nullptr;
    if (code == 0 && writer == nullptr && IsObjectVector(*entry)) {
      // The JSON reader makes these; dropping one silently would lose data.
      QvErrorHandler::Warning("Cannot write the vector of %s of tag %s in binary form",
                              Is<Vector<QvContainer>>(*entry) ? "containers" : "objects", name);
      return false;
    }
    if (code == 0 && (writer == nullptr || !fitsSecondHeader)) continue;

    unsigned char singleByte = 0;
    const NameForm form = EntryNameForm(name, nameLength, singleByte);
    if (form == NameForm::Fail) return false;

    if (code != 0) {
      PutEntryTag(entries, form, singleByte, name, nameLength);
      PutByte(entries, code);
      PutPayload(entries, code, *entry);
      continue;
    }
    if (!WriteObjectRecord(*writer, *entry, handler, record) || record.size() > UINT32_MAX) {
      if (QvBNestingRefused()) return NestedTooDeep(level, name);
      QvErrorHandler::Warning("Warning: Failed to write QvBase data for tag %s.  Skipping...", name);
      continue;
    }
    PutEntryTag(entries, form, singleByte, name, nameLength);
    PutByte(entries, QvBDataCode::Object);
    PutHandledTag(entries, name, nameLength);
    PutByte(entries, QvBDataCode::CharVector);
    PutLength(entries, record.size());
    PutBytes(entries, record.data(), record.size());
  }

  // An entry writer may have dropped the refusal of a deeper level.
  if (QvBNestingRefused()) return NestedTooDeep(level, nullptr);
  if (entries.empty()) return true;
  const uint64_t bodySize = entries.size() + 2;
  if (bodySize > UINT32_MAX) return false;
  if (!tagName.empty()) {
    if (!QvBWriteTag(out, tagName.c_str())) return false;
    QvBWriteDataLength(out, static_cast<uint32_t>(bodySize));
  }
  const unsigned char head[2] = {QvBHostByteOrderFlag(), QvBHostFloatOrderMark()};
  out.write(head, sizeof head);
  out.write(entries.data(), entries.size());
  return true;
}

QvBReturn QvBReadGenericData(QvPlatform::qvistream& in, QvBase& object, uint64_t length,
                             QvBinaryIOHandlerBase& handler) {
  // Small blocks are read onto the stack; larger ones into a buffer that grows only with
  // the bytes that really arrive.
  const uint64_t stackLimit = QvGetStackAllocLimit() - kScratchHeaderBytes;
  if (length <= stackLimit) {
    QV_SCRATCH_ARRAY(unsigned char, bytes, length);
    const uint64_t got = length == 0 ? 0 : in.read(bytes, length);
    return ReadBlock(bytes, got, got == length, object, handler);
  }
  std::vector<unsigned char> bytes;
  bool complete = false;
  try {
    complete = QvBReadBytes(in, length, bytes);
  } catch (const std::exception&) {
    return QvBReturn::CheckFailed;
  }
  return ReadBlock(bytes.data(), bytes.size(), complete, object, handler);
}

QvBReturn QvBReadGenericData(QvPlatform::qvistream& in, QvBase& object, uint64_t length) {
  QvBinaryIOHandler empty;
  return QvBReadGenericData(in, object, length, empty);
}

}  // namespace QvSystem
