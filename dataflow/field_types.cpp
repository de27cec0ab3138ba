/*
 * Turns field values into stored bytes, stored bytes into JSON text and JSON text back into bytes,
 * and finds the handler of a type by its name. Numbers and sequences pass through the archive
 * writer and reader, and the sequences of primitives share one decoding loop. Where a type has a
 * JSON form, empty bytes read as "null", and damaged bytes give the same text plus a warning.
 * Built-in names are answered from a fixed table of static handlers; other names go to a registry
 * that owns its handlers and keeps one per name, chosen by priority.
 */
#include "dataflow/field_types.h"

#include <charconv>
#include <cstring>
#include <stdexcept>  // the archive reader's length error

#include "foundation/byte_archive.h"
#include "foundation/error_handler.h"
#include "records/json_helpers.h"
#include "records/json_value.h"

namespace QvDataFlow {

namespace {

using QvSystem::QvArchiveReader;
using QvSystem::QvArchiveWriter;

// The text of bytes that cannot be decoded, after a warning naming the type.
std::string Undecodable(const char* typeName) {
  QvSystem::QvErrorHandler::Warning("%s: stored bytes are truncated or malformed", typeName);
  // This is the same text as for a field without a value, so only the warning tells damage from
  // absence.
  return "null";
}

// The result is a view into the caller's characters and is valid only as long as they are. Text of
// nothing but white space gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool ParseInt64(std::string_view text, long long& value) {
  text = Trim(text);
  if (text.empty()) return false;
  // from_chars skips no white space, hence the trim, and stops at the first character it cannot
  // use, hence the test of end: "4.5" stores 4, stops at the point and is refused. A number beyond
  // 64 bits is refused through error. On failure value may already have changed.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// A compact integer that is not the null marker and not cut short.
bool ReadInteger(QvArchiveReader& reader, long long& value) {
  bool null = false;
  value = reader.ReadInt64(null);
  return !null && !reader.IsTruncated();
}

// The element count of a counted sequence, bounded by the bytes left at minimum bytes each.
bool ReadCount(QvArchiveReader& reader, std::size_t minimumBytes, std::size_t& count) {
  long long value = 0;
  if (!ReadInteger(reader, value) || value < 0) return false;
  // Dividing avoids the overflow a product could have. With 20 bytes left and 8 per element the
  // limit is 2, so a count of 3 is refused before any element is read. The sign is tested first
  // because a negative count would turn into a huge unsigned one, and minimumBytes must not be 0.
  if (static_cast<unsigned long long>(value) > reader.GetRemaining() / minimumBytes) return false;
  count = static_cast<std::size_t>(value);
  return true;
}

// Parses a whole text whose root is an array.
bool ParseArray(QvSystem::QvJSONDocument& document, const std::string& text,
                QvSystem::QvJSONValue& array) {
  // The caller supplies the document, which thus stays alive while the caller walks the array.
  if (!document.Parse(text).ok) return false;
  array = document.Root();
  return array.IsArray();
}

std::string HexText(const QvBytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

// Reads two digits at a time and accepts upper case as well, though HexText writes lower case
// only. Both characters must be used up: "1f" gives 31, while "1g" stops after one digit and is
// refused. An empty text succeeds with an empty block; after a failure bytes holds the pairs
// decoded so far.
bool HexBytes(std::string_view text, QvBytes& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2) return false;
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

// Decodes a counted sequence of elements with read (false when an element is malformed),
// each writing its JSON into the array.
template <class Read>
std::string DecodeSequence(const QvBytes& bytes, const char* typeName, std::size_t minimumBytes,
                           Read read) {
  // No bytes at all means no value. A sequence of zero elements is different: its count is still
  // stored, and it decodes to "[]".
  if (bytes.empty()) return "null";
  QvArchiveReader reader(bytes);
  QvSystem::QvJSONWriter writer;
  writer.StartArray();
  // The reader can throw on a bad length, also from inside an element. Catching that here gives it
  // the same outcome as other damage; other exceptions pass through.
  try {
    std::size_t count = 0;
    if (!ReadCount(reader, minimumBytes, count)) return Undecodable(typeName);
    for (std::size_t i = 0; i < count; ++i) {
      if (!read(reader, writer)) return Undecodable(typeName);
    }
  } catch (const std::length_error&) {
    return Undecodable(typeName);
  }
  // The elements must use up the bytes exactly: anything left over after the last one counts as
  // damage, just as a cut does.
  if (!reader.AtEnd() || reader.IsTruncated()) return Undecodable(typeName);
  writer.EndArray();
  return std::string(writer.GetText());
}

}  // namespace

QvBytes QvFieldTypeHandler::FromJSON(const std::string& text) const {
  std::optional<QvBytes> bytes = ParseJSON(text);
  // A failed parse becomes empty bytes, which read back as a missing value. A caller that must
  // tell a refused text from an empty encoding has to use ParseJSON.
  return bytes ? std::move(*bytes) : QvBytes();
}

// ---- Numbers, flags, texts and byte blocks ----

std::string QvFieldCodec<long long>::Name() { return "Int"; }
bool QvFieldCodec<long long>::IsObject() { return false; }
bool QvFieldCodec<long long>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<long long>::Encode(const long long& value) {
  QvArchiveWriter writer;
  writer.WriteInt64(static_cast<std::int64_t>(value));
  return writer.TakeData();
}
std::string QvFieldCodec<long long>::ToJSON(const QvBytes& bytes) {
  if (bytes.empty()) return "null";
  QvArchiveReader reader(bytes);
  long long value = 0;
  // A stored null marker is refused here too, because a missing Int is expressed by having no
  // bytes, not by the marker. Bytes after the integer are also an error.
  if (!ReadInteger(reader, value) || !reader.AtEnd()) return Undecodable("Int");
  return std::to_string(value);
}
std::optional<QvBytes> QvFieldCodec<long long>::FromJSON(const std::string& text) {
  long long value = 0;
  // Only a plain decimal integer passes. "null", "1.5" and "1e3" are refused, so a missing value
  // cannot be entered through this function.
  if (!ParseInt64(text, value)) return std::nullopt;
  return Encode(value);
}

std::string QvFieldCodec<double>::Name() { return "Float"; }
bool QvFieldCodec<double>::IsObject() { return false; }
bool QvFieldCodec<double>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<double>::Encode(const double& value) {
  QvArchiveWriter writer;
  writer.WriteDouble(value);
  return writer.TakeData();
}
std::string QvFieldCodec<double>::ToJSON(const QvBytes& bytes) {
  if (bytes.empty()) return "null";
  // A double has a fixed width, so this one test covers both cut and overlong input and the read
  // below needs no check of its own.
  if (bytes.size() != 8) return Undecodable("Float");
  QvArchiveReader reader(bytes);
  QvSystem::QvJSONWriter writer;
  writer.Double(reader.ReadDouble());
  return std::string(writer.GetText());
}
std::optional<QvBytes> QvFieldCodec<double>::FromJSON(const std::string& text) {
  QvSystem::QvJSONDocument document;
  if (!document.Parse(text).ok || !document.Root().IsNumber()) return std::nullopt;
  return Encode(document.Root().GetDouble());
}

std::string QvFieldCodec<bool>::Name() { return "Bool"; }
bool QvFieldCodec<bool>::IsObject() { return false; }
bool QvFieldCodec<bool>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<bool>::Encode(const bool& value) { return QvBytes(1, value ? 1 : 0); }
std::string QvFieldCodec<bool>::ToJSON(const QvBytes& bytes) {
  if (bytes.empty()) return "null";
  // Bytes above 1 are refused rather than taken as true, so each flag has exactly one stored form.
  if (bytes.size() != 1 || bytes[0] > 1) return Undecodable("Bool");
  return bytes[0] != 0 ? "true" : "false";
}
std::optional<QvBytes> QvFieldCodec<bool>::FromJSON(const std::string& text) {
  const std::string_view trimmed = Trim(text);
  if (trimmed == "true") return Encode(true);
  if (trimmed == "false") return Encode(false);
  return std::nullopt;
}

// Texts, blocks and the value types without members keep the forms older records have: no
// JSON form at the level of the handler.
#define QV_DATAFLOW_NO_JSON(Tag)                                                      \
  std::string QvFieldCodec<Tag>::ToJSON(const QvBytes&) { return std::string(); }    \
  std::optional<QvBytes> QvFieldCodec<Tag>::FromJSON(const std::string&) { return std::nullopt; }

std::string QvFieldCodec<std::string>::Name() { return "String"; }
bool QvFieldCodec<std::string>::IsObject() { return false; }
bool QvFieldCodec<std::string>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<std::string>::Encode(const std::string& value) {
  // The characters are stored bare, with no length in front, so the block's own size is the only
  // record of the text's length. Inside a StringVec each text carries its length instead.
  return QvBytes(value.begin(), value.end());
}
QV_DATAFLOW_NO_JSON(std::string)

std::string QvFieldCodec<QvBytes>::Name() { return "Blob"; }
bool QvFieldCodec<QvBytes>::IsObject() { return false; }
bool QvFieldCodec<QvBytes>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<QvBytes>::Encode(const QvBytes& value) { return value; }
QV_DATAFLOW_NO_JSON(QvBytes)

#define QV_DATAFLOW_EMPTY_TYPE(Tag, TypeName)                               \
  std::string QvFieldCodec<Tag>::Name() { return TypeName; }               \
  bool QvFieldCodec<Tag>::IsObject() { return false; }                     \
  bool QvFieldCodec<Tag>::IsPrimitive() { return false; }                  \
  QvBytes QvFieldCodec<Tag>::Encode(const Tag&) { return QvBytes(); }      \
  QV_DATAFLOW_NO_JSON(Tag)

QV_DATAFLOW_EMPTY_TYPE(QvRange, "Range")
QV_DATAFLOW_EMPTY_TYPE(QvJSONObject, "JSONObject")
QV_DATAFLOW_EMPTY_TYPE(QvLinkObject, "Link")

// ---- Primitive sequences: cint(count), then each element ----

std::string QvFieldCodec<QvVectorOf<long long>>::Name() { return "IntVec"; }
bool QvFieldCodec<QvVectorOf<long long>>::IsObject() { return false; }
bool QvFieldCodec<QvVectorOf<long long>>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<QvVectorOf<long long>>::Encode(const Value& values) {
  QvArchiveWriter writer;
  // The count is written even when it is 0, which keeps an empty sequence distinct from a missing
  // one. The other primitive sequences below do the same.
  writer.WriteInt64(values.size());
  for (const long long value : values) writer.WriteInt64(static_cast<std::int64_t>(value));
  return writer.TakeData();
}
std::string QvFieldCodec<QvVectorOf<long long>>::ToJSON(const QvBytes& bytes) {
  return DecodeSequence(bytes, "IntVec", 1, [](QvArchiveReader& reader, QvSystem::QvJSONWriter& writer) {
    long long value = 0;
    if (!ReadInteger(reader, value)) return false;
    // The digits go out as text, so the whole 64-bit range stays exact; as a double, integers
    // above 2^53 could be rounded.
    writer.RawValue(std::to_string(value));
    return true;
  });
}
std::optional<QvBytes> QvFieldCodec<QvVectorOf<long long>>::FromJSON(const std::string& text) {
  QvSystem::QvJSONDocument document;
  QvSystem::QvJSONValue array;
  if (!ParseArray(document, text, array)) return std::nullopt;
  Value values;
  for (unsigned i = 0; i < array.Size(); ++i) {
    long long value = 0;
    // The number is turned back into text and parsed as an integer, so large values do not pass
    // through a double and 1.5 is refused instead of cut to 1. One bad element refuses the whole
    // array; the other sequences treat theirs alike.
    if (!array[i].IsNumber() || !ParseInt64(QvSystem::QvJSONValueToString(array[i]), value)) {
      return std::nullopt;
    }
    values.push_back(value);
  }
  return Encode(values);
}

std::string QvFieldCodec<QvVectorOf<double>>::Name() { return "FloatVec"; }
bool QvFieldCodec<QvVectorOf<double>>::IsObject() { return false; }
bool QvFieldCodec<QvVectorOf<double>>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<QvVectorOf<double>>::Encode(const Value& values) {
  QvArchiveWriter writer;
  writer.WriteInt64(values.size());
  for (const double value : values) writer.WriteDouble(value);
  return writer.TakeData();
}
std::string QvFieldCodec<QvVectorOf<double>>::ToJSON(const QvBytes& bytes) {
  return DecodeSequence(bytes, "FloatVec", 8, [](QvArchiveReader& reader, QvSystem::QvJSONWriter& writer) {
    // The value is written before the truncation test. That does no harm, since a false result
    // makes DecodeSequence abandon everything the writer holds.
    writer.Double(reader.ReadDouble());
    return !reader.IsTruncated();
  });
}
std::optional<QvBytes> QvFieldCodec<QvVectorOf<double>>::FromJSON(const std::string& text) {
  QvSystem::QvJSONDocument document;
  QvSystem::QvJSONValue array;
  if (!ParseArray(document, text, array)) return std::nullopt;
  Value values;
  for (unsigned i = 0; i < array.Size(); ++i) {
    if (!array[i].IsNumber()) return std::nullopt;
    values.push_back(array[i].GetDouble());
  }
  return Encode(values);
}

std::string QvFieldCodec<QvVectorOf<std::string>>::Name() { return "StringVec"; }
bool QvFieldCodec<QvVectorOf<std::string>>::IsObject() { return false; }
bool QvFieldCodec<QvVectorOf<std::string>>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<QvVectorOf<std::string>>::Encode(const Value& values) {
  QvArchiveWriter writer;
  writer.WriteInt64(values.size());
  for (const std::string& value : values) writer.WriteString(value);
  return writer.TakeData();
}
std::string QvFieldCodec<QvVectorOf<std::string>>::ToJSON(const QvBytes& bytes) {
  // The minimum is one byte because even an empty text stores its length. It only bounds the
  // count; whether each text is complete is tested after its read.
  return DecodeSequence(bytes, "StringVec", 1, [](QvArchiveReader& reader, QvSystem::QvJSONWriter& writer) {
    bool null = false;
    const QvBytes text = reader.ReadBytes(null);
    // A null element is refused, while an empty text is kept as an empty string. Without this test
    // the two would look the same in the JSON.
    if (null || reader.IsTruncated()) return false;
    writer.String(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    return true;
  });
}
std::optional<QvBytes> QvFieldCodec<QvVectorOf<std::string>>::FromJSON(const std::string& text) {
  QvSystem::QvJSONDocument document;
  QvSystem::QvJSONValue array;
  if (!ParseArray(document, text, array)) return std::nullopt;
  Value values;
  for (unsigned i = 0; i < array.Size(); ++i) {
    if (!array[i].IsString()) return std::nullopt;
    values.emplace_back(array[i].GetString());
  }
  return Encode(values);
}

std::string QvFieldCodec<QvVectorOf<bool>>::Name() { return "BoolVec"; }
bool QvFieldCodec<QvVectorOf<bool>>::IsObject() { return false; }
bool QvFieldCodec<QvVectorOf<bool>>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<QvVectorOf<bool>>::Encode(const Value& values) {
  QvArchiveWriter writer;
  writer.WriteInt64(values.size());
  for (const bool value : values) writer.WriteBool(value);
  return writer.TakeData();
}
std::string QvFieldCodec<QvVectorOf<bool>>::ToJSON(const QvBytes& bytes) {
  return DecodeSequence(bytes, "BoolVec", 1, [](QvArchiveReader& reader, QvSystem::QvJSONWriter& writer) {
    const QvBytes byte = reader.ReadRaw(1);
    // The size test catches a missing byte, so no separate truncation test is needed.
    if (byte.size() != 1 || byte[0] > 1) return false;
    writer.Bool(byte[0] != 0);
    return true;
  });
}
std::optional<QvBytes> QvFieldCodec<QvVectorOf<bool>>::FromJSON(const std::string& text) {
  QvSystem::QvJSONDocument document;
  QvSystem::QvJSONValue array;
  if (!ParseArray(document, text, array)) return std::nullopt;
  Value values;
  for (unsigned i = 0; i < array.Size(); ++i) {
    if (!array[i].IsBool()) return std::nullopt;
    values.push_back(array[i].GetBool());
  }
  return Encode(values);
}

// Byte blocks travel in JSON as lower-case hexadecimal strings.
std::string QvFieldCodec<QvVectorOf<QvBytes>>::Name() { return "BlobVec"; }
bool QvFieldCodec<QvVectorOf<QvBytes>>::IsObject() { return false; }
bool QvFieldCodec<QvVectorOf<QvBytes>>::IsPrimitive() { return true; }
QvBytes QvFieldCodec<QvVectorOf<QvBytes>>::Encode(const Value& values) {
  QvArchiveWriter writer;
  writer.WriteInt64(values.size());
  for (const QvBytes& value : values) writer.WriteBytes(value);
  return writer.TakeData();
}
std::string QvFieldCodec<QvVectorOf<QvBytes>>::ToJSON(const QvBytes& bytes) {
  return DecodeSequence(bytes, "BlobVec", 1, [](QvArchiveReader& reader, QvSystem::QvJSONWriter& writer) {
    bool null = false;
    const QvBytes block = reader.ReadBytes(null);
    if (null || reader.IsTruncated()) return false;
    writer.String(HexText(block));
    return true;
  });
}
std::optional<QvBytes> QvFieldCodec<QvVectorOf<QvBytes>>::FromJSON(const std::string& text) {
  QvSystem::QvJSONDocument document;
  QvSystem::QvJSONValue array;
  if (!ParseArray(document, text, array)) return std::nullopt;
  Value values;
  for (unsigned i = 0; i < array.Size(); ++i) {
    QvBytes block;
    // An element that is no string, has an odd number of digits or holds a character that is not
    // hexadecimal refuses the whole array. Empty strings are accepted as empty blocks.
    if (!array[i].IsString() || !HexBytes(array[i].GetString(), block)) return std::nullopt;
    values.push_back(std::move(block));
  }
  return Encode(values);
}

// ---- Records ----

std::string QvFieldCodec<QvRecord>::Name() { return "Record"; }
bool QvFieldCodec<QvRecord>::IsObject() { return true; }
bool QvFieldCodec<QvRecord>::IsPrimitive() { return false; }
QvBytes QvFieldCodec<QvRecord>::Encode(const QvRecord& record) {
  QvRecord copy(record);  // writing flushes, and the value passed in is only read
  return copy.ToBytes();
}
QV_DATAFLOW_NO_JSON(QvRecord)

std::string QvFieldCodec<QvVectorOf<QvRecord>>::Name() { return "RecordVec"; }
bool QvFieldCodec<QvVectorOf<QvRecord>>::IsObject() { return false; }
bool QvFieldCodec<QvVectorOf<QvRecord>>::IsPrimitive() { return false; }
QvBytes QvFieldCodec<QvVectorOf<QvRecord>>::Encode(const Value& records) {
  // The layout is decided by the called function, so a change to the count-then-elements form used
  // above does not carry over to record vectors by itself.
  return QvEncodeOptionalRecords(records);
}
QV_DATAFLOW_NO_JSON(QvVectorOf<QvRecord>)

// ---- Built-in lookup and the registry ----

const std::vector<std::string>& QvBuiltinFieldTypeNames() {
  // This list decides which names count as built-in, and the table in QvGetBuiltinFieldType
  // supplies the handlers, so a new type needs an entry in both. "Range", "JSONObject" and "Link"
  // are listed here without a handler there, and looking them up gives null.
  static const std::vector<std::string> names{
      "Int",      "String",  "Float",  "Blob",      "Bool",  "IntVec",     "StringVec", "FloatVec",
      "BlobVec",  "BoolVec", "Record", "RecordVec", "Range", "JSONObject", "Link"};
  return names;
}

bool QvIsBuiltinFieldTypeName(const std::string& name) {
  for (const std::string& builtin : QvBuiltinFieldTypeNames()) {
    if (builtin == name) return true;
  }
  return false;
}

const QvFieldTypeHandler* QvGetBuiltinFieldType(const std::string& name) {
  // The handlers are built on the first call and last until the program ends. Callers share them
  // and must not delete them.
  static const QvFieldType<long long> intType;
  static const QvFieldType<std::string> stringType;
  static const QvFieldType<double> floatType;
  static const QvFieldType<bool> boolType;
  static const QvFieldType<QvBytes> blobType;
  static const QvFieldType<QvRecord> recordType;
  static const QvVectorFieldType<long long> intVecType;
  static const QvVectorFieldType<std::string> stringVecType;
  static const QvVectorFieldType<double> floatVecType;
  static const QvVectorFieldType<bool> boolVecType;
  static const QvVectorFieldType<QvBytes> blobVecType;
  static const QvVectorFieldType<QvRecord> recordVecType;
  struct Entry {
    const char* name;
    const QvFieldTypeHandler* handler;
  };
  static const Entry entries[] = {
      {"Int", &intType},         {"String", &stringType},        {"Float", &floatType},
      {"Bool", &boolType},       {"Blob", &blobType},            {"Record", &recordType},
      {"IntVec", &intVecType},   {"StringVec", &stringVecType},  {"FloatVec", &floatVecType},
      {"BoolVec", &boolVecType}, {"BlobVec", &blobVecType},      {"RecordVec", &recordVecType},
  };
  for (const Entry& entry : entries) {
    if (name == entry.name) return entry.handler;
  }
  return nullptr;
}

const QvFieldTypeHandler* QvFindFieldType(const std::string& name) {
  // A built-in name never reaches the registry, even when the table has no handler for it. A
  // handler registered under such a name is therefore not found through this function, only
  // through Find.
  return QvIsBuiltinFieldTypeName(name) ? QvGetBuiltinFieldType(name)
                                        : QvFieldTypeRegistry::Instance().Find(name);
}

void QvRegisterObjectFieldTypes(QvFieldTypeRegistry& registry);  // object_field_types.cpp

// The first call fills the registry, once, before any caller sees it. The filling function is
// handed the registry because calling Instance from inside it would re-enter the initialisation of
// filled, which is undefined behaviour.
QvFieldTypeRegistry& QvFieldTypeRegistry::Instance() {
  static QvFieldTypeRegistry registry;
  static const bool filled = (QvRegisterObjectFieldTypes(registry), true);
  (void)filled;
  return registry;
}

QvFieldTypeRegistry::~QvFieldTypeRegistry() {
  for (auto& [name, handler] : handlers_) delete handler;
}

// Takes ownership of the handler in every case, so the caller must not use the pointer afterwards
// unless Find returns it. Equal priority keeps the handler already held: after a registration at
// 0, another at 0 is deleted and one at 1 replaces the first. An unknown name counts as -1, so a
// new name needs a priority of at least 0.
void QvFieldTypeRegistry::Register(QvFieldTypeHandler* handler, int priority) {
  if (handler == nullptr) return;
  // The name is copied out before the handler can be deleted.
  const std::string name = handler->GetTypeName();
  if (priority <= GetPriority(name)) {
    delete handler;
    return;
  }
  // For a new name the slot starts as null, and deleting null does nothing. For a known one the
  // old handler is destroyed here, so pointers to it from earlier Find calls must no longer be
  // used.
  QvFieldTypeHandler*& held = handlers_[name];
  delete held;
  held = handler;
  priorities_[name] = priority;
}

const QvFieldTypeHandler* QvFieldTypeRegistry::Find(const std::string& name) const {
  const auto found = handlers_.find(name);
  return found == handlers_.end() ? nullptr : found->second;
}

int QvFieldTypeRegistry::GetPriority(const std::string& name) const {
  const auto found = priorities_.find(name);
  return found == priorities_.end() ? -1 : found->second;
}

}  // namespace QvDataFlow
