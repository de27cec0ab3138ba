// The one file that includes RapidJSON.

#include "records/json_value.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>
#include <vector>

namespace QvSystem {

namespace {

using Value = rapidjson::Value;
using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;

const Value& Of(const void* value) { return *static_cast<const Value*>(value); }

rapidjson::SizeType SizeOf(std::string_view text) {
  return static_cast<rapidjson::SizeType>(text.size());
}

// Whether any value lies deeper than maximum levels below the root. Walked without recursion:
// the document may have been made from hostile text.
bool NestedDeeperThan(const Value& root, unsigned maximum) {
  std::vector<std::pair<const Value*, unsigned>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (depth > maximum) return true;
    if (value->IsArray()) {
      for (const Value& element : value->GetArray()) pending.emplace_back(&element, depth + 1);
    } else if (value->IsObject()) {
      for (const auto& member : value->GetObject()) pending.emplace_back(&member.value, depth + 1);
    }
  }
  return false;
}

}  // namespace

// ---- Values ----

bool QvJSONValue::IsNull() const { return value_ && Of(value_).IsNull(); }
bool QvJSONValue::IsBool() const { return value_ && Of(value_).IsBool(); }
bool QvJSONValue::IsString() const { return value_ && Of(value_).IsString(); }
bool QvJSONValue::IsNumber() const { return value_ && Of(value_).IsNumber(); }
bool QvJSONValue::IsInt() const { return value_ && Of(value_).IsInt(); }
bool QvJSONValue::IsUint() const { return value_ && Of(value_).IsUint(); }
bool QvJSONValue::IsObject() const { return value_ && Of(value_).IsObject(); }
bool QvJSONValue::IsArray() const { return value_ && Of(value_).IsArray(); }

bool QvJSONValue::GetBool() const { return IsBool() && Of(value_).GetBool(); }

std::string_view QvJSONValue::GetString() const {
  if (!IsString()) return {};
  return {Of(value_).GetString(), Of(value_).GetStringLength()};
}

int32_t QvJSONValue::GetInt() const { return IsInt() ? Of(value_).GetInt() : 0; }
uint32_t QvJSONValue::GetUint() const { return IsUint() ? Of(value_).GetUint() : 0; }
double QvJSONValue::GetDouble() const { return IsNumber() ? Of(value_).GetDouble() : 0.0; }

unsigned QvJSONValue::Size() const {
  if (IsArray()) return Of(value_).Size();
  if (IsObject()) return Of(value_).MemberCount();
  return 0;
}

QvJSONValue QvJSONValue::operator[](unsigned index) const {
  if (!IsArray() || index >= Of(value_).Size()) return {};
  return QvJSONValue(&Of(value_)[index]);
}

std::string_view QvJSONValue::MemberName(unsigned index) const {
  if (!IsObject() || index >= Of(value_).MemberCount()) return {};
  const Value& name = (Of(value_).MemberBegin() + index)->name;
  return {name.GetString(), name.GetStringLength()};
}

QvJSONValue QvJSONValue::MemberValue(unsigned index) const {
  if (!IsObject() || index >= Of(value_).MemberCount()) return {};
  return QvJSONValue(&(Of(value_).MemberBegin() + index)->value);
}

QvJSONValue QvJSONValue::FindMember(std::string_view name) const {
  if (!IsObject()) return {};
  // Members are searched in order, so a repeated name finds its first member.
  for (auto it = Of(value_).MemberBegin(); it != Of(value_).MemberEnd(); ++it) {
    if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == name) {
      return QvJSONValue(&it->value);
    }
  }
  return {};
}

// ---- Documents ----

struct QvJSONDocument::State {
  rapidjson::Document document;
};

QvJSONDocument::QvJSONDocument() : state_(std::make_unique<State>()) {}
QvJSONDocument::~QvJSONDocument() = default;

QvJSONParseResult QvJSONDocument::Parse(std::string_view text) {
  QvJSONParseResult result;
  state_->document.Parse<kParseFlags>(text.data(), text.size());
  if (state_->document.HasParseError()) {
    result.errorOffset = state_->document.GetErrorOffset();
    result.errorText = rapidjson::GetParseError_En(state_->document.GetParseError());
    state_->document.SetNull();
    return result;
  }
  if (NestedDeeperThan(state_->document, kQvJSONMaxDepth)) {
    result.tooDeep = true;
    state_->document.SetNull();
    return result;
  }
  result.ok = true;
  return result;
}

QvJSONValue QvJSONDocument::Root() const { return QvJSONValue(&state_->document); }

// ---- Writer ----

struct QvJSONWriter::State {
  rapidjson::StringBuffer buffer;
  Writer writer{buffer};
};

QvJSONWriter::QvJSONWriter() : state_(std::make_unique<State>()) {}
QvJSONWriter::~QvJSONWriter() = default;

void QvJSONWriter::StartObject() { state_->writer.StartObject(); }
void QvJSONWriter::EndObject() { state_->writer.EndObject(); }
void QvJSONWriter::StartArray() { state_->writer.StartArray(); }
void QvJSONWriter::EndArray() { state_->writer.EndArray(); }
void QvJSONWriter::Key(std::string_view name) { state_->writer.Key(name.data(), SizeOf(name), true); }
void QvJSONWriter::String(std::string_view text) {
  state_->writer.String(text.data(), SizeOf(text), true);
}
void QvJSONWriter::Int(int32_t value) { state_->writer.Int(value); }
void QvJSONWriter::Uint(uint32_t value) { state_->writer.Uint(value); }
void QvJSONWriter::Double(double value) { state_->writer.Double(value); }
void QvJSONWriter::Bool(bool value) { state_->writer.Bool(value); }
void QvJSONWriter::Null() { state_->writer.Null(); }

void QvJSONWriter::RawValue(std::string_view json) {
  // The type only steers RapidJSON's bookkeeping of object keys; any non-string will do.
  state_->writer.RawValue(json.data(), json.size(), rapidjson::kObjectType);
}

void QvJSONWriter::Value(QvJSONValue value) {
  if (value.IsValid()) {
    Of(value.Raw()).Accept(state_->writer);
  } else {
    state_->writer.Null();
  }
}

std::string_view QvJSONWriter::GetText() const {
  return {state_->buffer.GetString(), state_->buffer.GetSize()};
}

std::string QvJSONValueToString(QvJSONValue value) {
  QvJSONWriter writer;
  writer.Value(value);
  return std::string(writer.GetText());
}

}  // namespace QvSystem
