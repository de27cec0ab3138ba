// The one file that includes RapidJSON.

#include "records/json_value.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>    // numbers from their text, whatever the process locale
#include <cmath>       // std::isfinite: documents that refuse overflowing numbers
#include <system_error>
#include <clocale>
#include <cstdlib>     // strtod_l for numbers out of range
#include <locale.h>
#include <string_view>
#include <utility>
#include <vector>

namespace QvSystem {

namespace {

using Value = rapidjson::Value;
using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

// Numbers arrive as text and are converted here: RapidJSON's own conversion either misses
// the nearest double by a unit in the last place (so the shortest text the writer makes for
// a double would not read back to it) or, in its full-precision mode, turns a zero written
// with an exponent ("0E44") into a tiny non-zero value.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;
constexpr unsigned kFiniteParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

const Value& Of(const void* value) { return *static_cast<const Value*>(value); }

rapidjson::SizeType SizeOf(std::string_view text) {
  return static_cast<rapidjson::SizeType>(text.size());
}

double ToDouble(std::string_view text) {
  double value = 0;
  const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && ptr == text.data() + text.size()) return value;
  // Out of range (or a spelling from_chars does not take): the C library decides between an
  // infinity, zero and a subnormal value.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  const std::string terminated(text);
  return strtod_l(terminated.c_str(), nullptr, cLocale);
}

// A number written as an integer keeps the narrowest integer kind that holds it, as
// RapidJSON's own reader would; anything else is a double.
Value NumberValue(std::string_view text) {
  if (text.find_first_of(".eEnNiI") == std::string_view::npos) {
    const char* end = text.data() + text.size();
    if (text.front() == '-') {
      int64_t value = 0;
      const auto [ptr, error] = std::from_chars(text.data(), end, value);
      if (error == std::errc() && ptr == end) return Value(value);
    } else {
      uint64_t value = 0;
      const auto [ptr, error] = std::from_chars(text.data(), end, value);
      if (error == std::errc() && ptr == end) return Value(value);
    }
  }
  return Value(ToDouble(text));
}

// Builds the document from the reader's events, refusing nesting deeper than the cap while
// parsing, so that nothing later walks a deeper tree recursively.
class Builder {
 public:
  Builder(rapidjson::Document::AllocatorType& allocator, bool finiteOnly)
      : allocator_(allocator), finiteOnly_(finiteOnly) {}

  bool Null() { return Push(Value()); }
  bool Bool(bool value) { return Push(Value(value)); }
  bool Int(int value) { return Push(Value(value)); }
  bool Uint(unsigned value) { return Push(Value(value)); }
  bool Int64(int64_t value) { return Push(Value(value)); }
  bool Uint64(uint64_t value) { return Push(Value(value)); }
  bool Double(double value) { return Push(Value(value)); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    Value number = NumberValue({text, length});
    if (finiteOnly_ && number.IsDouble() && !std::isfinite(number.GetDouble())) {
      tooBig_ = true;
      return false;
    }
    return Push(std::move(number));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return Push(Value(text, length, allocator_));
  }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) { return String(text, length, copy); }
  bool StartObject() { return Open(); }
  bool StartArray() { return Open(); }

  bool EndObject(rapidjson::SizeType memberCount) {
    Value object(rapidjson::kObjectType);
    const std::size_t first = stack_.size() - 2 * std::size_t{memberCount};
    for (std::size_t at = first; at < stack_.size(); at += 2) {
      object.AddMember(stack_[at], stack_[at + 1], allocator_);
    }
    stack_.resize(first);
    --depth_;
    return Push(std::move(object));
  }

  bool EndArray(rapidjson::SizeType elementCount) {
    Value array(rapidjson::kArrayType);
    array.Reserve(elementCount, allocator_);
    const std::size_t first = stack_.size() - elementCount;
    for (std::size_t at = first; at < stack_.size(); ++at) array.PushBack(stack_[at], allocator_);
    stack_.resize(first);
    --depth_;
    return Push(std::move(array));
  }

  bool TooDeep() const { return tooDeep_; }
  bool TooBig() const { return tooBig_; }
  Value& Root() { return stack_.back(); }

 private:
  bool Push(Value&& value) {
    stack_.push_back(std::move(value));
    return true;
  }
  bool Open() {
    if (++depth_ > kQvJSONMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    return true;
  }

  rapidjson::Document::AllocatorType& allocator_;
  std::vector<Value> stack_;
  unsigned depth_ = 0;
  bool tooDeep_ = false;
  bool finiteOnly_;
  bool tooBig_ = false;
};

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

QvJSONParseResult QvJSONDocument::Parse(std::string_view text, QvJSONNumbers numbers) {
  state_ = std::make_unique<State>();  // a fresh allocator for every text
  QvJSONParseResult result;
  rapidjson::MemoryStream bytes(text.data(), text.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
  const bool finiteOnly = numbers == QvJSONNumbers::FiniteOnly;
  Builder builder(state_->document.GetAllocator(), finiteOnly);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = finiteOnly ? reader.Parse<kFiniteParseFlags>(in, builder)
                                                   : reader.Parse<kParseFlags>(in, builder);
  if (builder.TooDeep()) {
    result.tooDeep = true;
  } else if (builder.TooBig()) {
    result.errorOffset = parsed.Offset();
    result.errorText = rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig);
  } else if (parsed.IsError()) {
    result.errorOffset = parsed.Offset();
    result.errorText = rapidjson::GetParseError_En(parsed.Code());
  } else {
    static_cast<Value&>(state_->document).Swap(builder.Root());
    result.ok = true;
  }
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
