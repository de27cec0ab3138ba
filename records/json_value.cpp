// The one file that includes RapidJSON.

#include "records/json_value.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <locale.h>
#include <algorithm>  // std::clamp, std::copy, std::sort
#include <charconv>   // numbers from their text, whatever the process locale
#include <clocale>
#include <cmath>       // std::isfinite: documents that refuse overflowing numbers
#include <cstdlib>     // strtod_l for numbers out of range
#include <functional>  // std::less: packed arrays by address
#include <memory>      // the document's copy of the text
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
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
// The text is parsed in a copy the document keeps (in situ): numbers are handed over where
// they stand instead of being copied out first, and strings are views into the copy.
constexpr unsigned kFiniteParseFlags = rapidjson::kParseIterativeFlag |
                                       rapidjson::kParseInsituFlag |
                                       rapidjson::kParseNumbersAsStringsFlag;
constexpr unsigned kParseFlags = kFiniteParseFlags | rapidjson::kParseNanAndInfFlag;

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

// One array kept apart from the document: its numbers are values[start, start + size) of the
// packed numbers; ordinal counts the document's empty arrays before it, in document order.
struct PackedRecord {
  std::size_t ordinal;
  std::size_t start;
  std::size_t size;
};

// Passes the reader's events to the document's own builder, converting numbers here and
// refusing nesting deeper than the cap while parsing, so that nothing later walks a deeper
// tree recursively. When packing, the numbers of the innermost open array go to the packed
// numbers for as long as they are all plain digits below 2^32; the first other element moves
// them into the document, and the array is built as any other.
class Builder {
 public:
  Builder(rapidjson::Document& document, bool finiteOnly, rapidjson::InsituStringStream& in,
          std::vector<uint32_t>* packed, std::vector<PackedRecord>* records)
      : document_(document), finiteOnly_(finiteOnly), in_(in), packed_(packed), records_(records) {}

  bool Null() { return Unpack() && document_.Null(); }
  bool Bool(bool value) { return Unpack() && document_.Bool(value); }
  bool Int(int value) { return Unpack() && document_.Int(value); }
  bool Uint(unsigned value) { return Unpack() && document_.Uint(value); }
  bool Int64(int64_t value) { return Unpack() && document_.Int64(value); }
  bool Uint64(uint64_t value) { return Unpack() && document_.Uint64(value); }
  bool Double(double value) { return Unpack() && document_.Double(value); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    // Plain unsigned integers, by far the most common numbers, skip the general conversion;
    // 19 digits always fit 64 bits.
    if (length <= 19) {
      uint64_t value = 0;
      rapidjson::SizeType at = 0;
      for (; at < length && static_cast<unsigned char>(text[at] - '0') < 10; ++at)
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
      if (at == length) {
        if (packing_ && value <= UINT32_MAX) {
          packed_->push_back(static_cast<uint32_t>(value));
          return true;
        }
        return Unpack() && document_.Uint64(value);
      }
    }
    Unpack();
    const Value number = NumberValue({text, length});
    if (number.IsUint64()) return document_.Uint64(number.GetUint64());
    if (number.IsInt64()) return document_.Int64(number.GetInt64());
    if (finiteOnly_ && !std::isfinite(number.GetDouble())) {
      tooBig_ = true;
      return false;
    }
    return document_.Double(number.GetDouble());
  }
  // Strings stay in the document's copy of the text.
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return Unpack() && document_.String(text, length, false);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    return document_.Key(text, length, false);
  }
  bool StartObject() { return Unpack() && Open() && document_.StartObject(); }
  bool StartArray() {
    if (!Unpack() || !Open() || !document_.StartArray()) return false;
    passed_[depth_] = 0;
    if (packed_ != nullptr) {
      packing_ = true;
      packStart_ = packed_->size();
      PassNumbers();
    }
    return true;
  }
  bool EndObject(rapidjson::SizeType memberCount) {
    --depth_;
    return document_.EndObject(memberCount);
  }
  bool EndArray(rapidjson::SizeType elementCount) {
    // The reader counted only the elements it saw itself.
    elementCount += passed_[depth_--];
    if (packing_) {
      packing_ = false;
      const std::size_t size = packed_->size() - packStart_;
      if (size != 0) {
        records_->push_back({emptyArrays_, packStart_, size});
        elementCount = 0;
      }
    }
    if (elementCount == 0) ++emptyArrays_;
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

  // Takes the leading numbers of a packing array straight from the text, each written as plain
  // digits and followed by a comma and the next number's first digit, leaving the reader at
  // the last number's first digit: whatever follows, errors included, the reader sees as it
  // would have. The reader calls StartArray before it takes the '[', so the stream is left on
  // the last comma passed over, which the reader then takes in its stead.
  void PassNumbers() {
    const char* at = in_.src_;
    if (*at != '[') return;
    const char* comma = nullptr;
    std::size_t count = 0;
    for (++at;; ++count) {
      const char* end = at;
      uint64_t value = 0;
      if (*end == '0') {
        ++end;  // no leading zeros
      } else {
        for (; end - at < 10 && static_cast<unsigned char>(*end - '0') < 10; ++end)
          value = value * 10 + static_cast<unsigned>(*end - '0');
      }
      if (end == at || *end != ',' || static_cast<unsigned char>(end[1] - '0') >= 10 ||
          value > UINT32_MAX)
        break;
      packed_->push_back(static_cast<uint32_t>(value));
      comma = end;
      at = end + 1;
    }
    if (count == 0) return;
    passed_[depth_] = count;
    in_.src_ = const_cast<char*>(comma);
  }

  // An element that is no packed number: the numbers packed so far become the array's first
  // elements in the document.
  bool Unpack() {
    if (!packing_) return true;
    packing_ = false;
    for (std::size_t k = packStart_; k < packed_->size(); ++k) document_.Uint64((*packed_)[k]);
    packed_->resize(packStart_);
    return true;
  }

  rapidjson::Document& document_;
  unsigned depth_ = 0;
  bool tooDeep_ = false;
  bool finiteOnly_;
  bool tooBig_ = false;
  rapidjson::InsituStringStream& in_;
  std::vector<uint32_t>* packed_;  // null when not packing
  std::vector<PackedRecord>* records_;
  bool packing_ = false;
  std::size_t packStart_ = 0;
  std::size_t emptyArrays_ = 0;
  // By depth: the elements of the open array passed over before the reader saw them.
  std::size_t passed_[kQvJSONMaxDepth + 1] = {};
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
  // The parsed copy of the text, NUL-terminated; the document's strings point into it.
  std::unique_ptr<char[]> text;
  rapidjson::Document document;
  // Packed arrays: their numbers, and the document's empty array standing for each, by
  // address.
  std::vector<uint32_t> packed;
  std::vector<std::pair<const Value*, PackedRecord>> packedArrays;
};

namespace {

// Values wait on the builder's stack until their array or object closes: at most one value
// of 16 bytes per two bytes of text ("0,"). Reserving that up front saves growing the stack
// by copying it; the pages are touched only as far as they are used.
std::size_t StackBytesFor(std::size_t textSize) {
  constexpr std::size_t kDefault = 1024, kMost = std::size_t{1} << 26;
  return std::clamp(textSize * 8, kDefault, kMost);
}

// Finds the empty arrays that stand for the records (ordered by ordinal), walking the
// document in document order without recursion.
std::vector<std::pair<const Value*, PackedRecord>> LocatePacked(
    const Value& root, const std::vector<PackedRecord>& records) {
  std::vector<std::pair<const Value*, PackedRecord>> located;
  located.reserve(records.size());
  std::vector<const Value*> pending{&root};
  std::size_t ordinal = 0;
  while (!pending.empty() && located.size() < records.size()) {
    const Value* value = pending.back();
    pending.pop_back();
    if (value->IsArray()) {
      if (value->Empty()) {
        if (records[located.size()].ordinal == ordinal)
          located.emplace_back(value, records[located.size()]);
        ++ordinal;
      }
      for (auto it = value->End(); it != value->Begin();) pending.push_back(--it);
    } else if (value->IsObject()) {
      for (auto it = value->MemberEnd(); it != value->MemberBegin();)
        pending.push_back(&(--it)->value);
    }
  }
  std::sort(located.begin(), located.end(),
            [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  return located;
}

}  // namespace

QvJSONDocument::QvJSONDocument() : state_(std::make_unique<State>()) {}
QvJSONDocument::~QvJSONDocument() = default;

QvJSONParseResult QvJSONDocument::Parse(std::string_view text, QvJSONNumbers numbers,
                                        QvJSONArrays arrays) {
  state_ = std::make_unique<State>(StackBytesFor(text.size()));  // a fresh allocator for every text
  QvJSONParseResult result;
  state_->text = std::make_unique_for_overwrite<char[]>(text.size() + 1);
  char* const copy = state_->text.get();
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = '\0';
  rapidjson::InsituStringStream in(copy);
  // The bytes of a UTF-8 byte order mark are passed over one by one, as they would be by a
  // UTF-8 stream over the bytes; offsets still count from the text's first byte.
  for (const unsigned char mark : {0xEFu, 0xBBu, 0xBFu})
    if (static_cast<unsigned char>(*in.src_) == mark) ++in.src_;
  const bool finiteOnly = numbers == QvJSONNumbers::FiniteOnly;
  std::vector<PackedRecord> records;
  const bool pack = arrays == QvJSONArrays::PackUnsigned;
  // At most one number per two bytes of text.
  if (pack) state_->packed.reserve(text.size() / 2 + 1);
  Builder builder(state_->document, finiteOnly, in, pack ? &state_->packed : nullptr, &records);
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
    if (!records.empty()) state_->packedArrays = LocatePacked(state_->document, records);
  }
  return result;
}

QvJSONValue QvJSONDocument::Root() const { return QvJSONValue(&state_->document); }

std::optional<std::span<const uint32_t>> QvJSONDocument::PackedArray(QvJSONValue array) const {
  const auto& located = state_->packedArrays;
  const auto* value = static_cast<const Value*>(array.Raw());
  const auto it = std::lower_bound(
      located.begin(), located.end(), value,
      [](const auto& entry, const Value* v) { return std::less<>()(entry.first, v); });
  if (it == located.end() || it->first != value) return std::nullopt;
  return std::span<const uint32_t>(state_->packed.data() + it->second.start, it->second.size);
}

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
