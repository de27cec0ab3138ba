// The one file that includes RapidJSON.

#include "records/json_value.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>   // std::clamp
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

// Passes the reader's events to the document's own builder, converting numbers here and
// refusing nesting deeper than the cap while parsing, so that nothing later walks a deeper
// tree recursively.
class Builder {
 public:
  Builder(rapidjson::Document& document, bool finiteOnly)
      : document_(document), finiteOnly_(finiteOnly) {}

  bool Null() { return document_.Null(); }
  bool Bool(bool value) { return document_.Bool(value); }
  bool Int(int value) { return document_.Int(value); }
  bool Uint(unsigned value) { return document_.Uint(value); }
  bool Int64(int64_t value) { return document_.Int64(value); }
  bool Uint64(uint64_t value) { return document_.Uint64(value); }
  bool Double(double value) { return document_.Double(value); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    // Plain unsigned integers, by far the most common numbers, skip the general conversion;
    // 19 digits always fit 64 bits.
    if (length <= 19) {
      uint64_t value = 0;
      rapidjson::SizeType at = 0;
      for (; at < length && static_cast<unsigned char>(text[at] - '0') < 10; ++at)
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
      if (at == length) return document_.Uint64(value);
    }
    const Value number = NumberValue({text, length});
    if (number.IsUint64()) return document_.Uint64(number.GetUint64());
    if (number.IsInt64()) return document_.Int64(number.GetInt64());
    if (finiteOnly_ && !std::isfinite(number.GetDouble())) {
      tooBig_ = true;
      return false;
    }
    return document_.Double(number.GetDouble());
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return document_.String(text, length, true);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    return document_.Key(text, length, true);
  }
  bool StartObject() { return Open() && document_.StartObject(); }
  bool StartArray() { return Open() && document_.StartArray(); }
  bool EndObject(rapidjson::SizeType memberCount) {
    --depth_;
    return document_.EndObject(memberCount);
  }
  bool EndArray(rapidjson::SizeType elementCount) {
    --depth_;
    return document_.EndArray(elementCount);
  }

  bool TooDeep() const { return tooDeep_; }
  bool TooBig() const { return tooBig_; }

 private:
  bool Open() {
    if (++depth_ > kQvJSONMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    return true;
  }

  rapidjson::Document& document_;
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
  State() = default;
  explicit State(std::size_t stackBytes) : document(nullptr, stackBytes) {}
  rapidjson::Document document;
};

namespace {

// Values wait on the builder's stack until their array or object closes: at most one value
// of 16 bytes per two bytes of text ("0,"). Reserving that up front saves growing the stack
// by copying it; the pages are touched only as far as they are used.
std::size_t StackBytesFor(std::size_t textSize) {
  constexpr std::size_t kDefault = 1024, kMost = std::size_t{1} << 26;
  return std::clamp(textSize * 8, kDefault, kMost);
}

}  // namespace

QvJSONDocument::QvJSONDocument() : state_(std::make_unique<State>()) {}
QvJSONDocument::~QvJSONDocument() = default;

QvJSONParseResult QvJSONDocument::Parse(std::string_view text, QvJSONNumbers numbers) {
  state_ = std::make_unique<State>(StackBytesFor(text.size()));  // a fresh allocator for every text
  QvJSONParseResult result;
  rapidjson::MemoryStream bytes(text.data(), text.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
  const bool finiteOnly = numbers == QvJSONNumbers::FiniteOnly;
  Builder builder(state_->document, finiteOnly);
  rapidjson::ParseResult parsed;
  // The document keeps the root only when the whole text parsed.
  auto generate = [&](rapidjson::Document&) {
    rapidjson::Reader reader;
    parsed = finiteOnly ? reader.Parse<kFiniteParseFlags>(in, builder)
                        : reader.Parse<kParseFlags>(in, builder);
    return !parsed.IsError();
  };
  state_->document.Populate(generate);
  if (builder.TooDeep()) {
    result.tooDeep = true;
  } else if (builder.TooBig()) {
    result.errorOffset = parsed.Offset();
    result.errorText = rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig);
  } else if (parsed.IsError()) {
    result.errorOffset = parsed.Offset();
    result.errorText = rapidjson::GetParseError_En(parsed.Code());
  } else {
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

void QvJSONWriter::UintArray(const uint32_t* values, std::size_t count) {
  state_->writer.StartArray();
  // The elements go straight into the buffer: the writer's own state only needs to know
  // that an array is open, and it closes it.
  constexpr std::size_t kMostPerValue = 11;  // ten digits and a comma
  if (count != 0) {
    char* const start = state_->buffer.Push(count * kMostPerValue);
    char* at = rapidjson::internal::u32toa(values[0], start);
    for (std::size_t k = 1; k < count; ++k) {
      *at++ = ',';
      at = rapidjson::internal::u32toa(values[k], at);
    }
    state_->buffer.Pop(static_cast<std::size_t>(start + count * kMostPerValue - at));
  }
  state_->writer.EndArray();
}

void QvJSONWriter::Reserve(std::size_t bytes) { state_->buffer.Reserve(bytes); }

std::string_view QvJSONWriter::GetText() const {
  return {state_->buffer.GetString(), state_->buffer.GetSize()};
}

std::string QvJSONValueToString(QvJSONValue value) {
  QvJSONWriter writer;
  writer.Value(value);
  return std::string(writer.GetText());
}

}  // namespace QvSystem
