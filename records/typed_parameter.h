// Parameters with typed values: QvTypedParameter<T> keeps the values and defaults as T
// beside their texts; QvPODParameter<T> reads and writes plain values (bool, integers,
// floating point), judges them by the legal and illegal values and ranges, reads a value
// list from one text, and stores the typed values in a compact binary form.

#ifndef QV_RECORDS_TYPED_PARAMETER_H
#define QV_RECORDS_TYPED_PARAMETER_H

#include <charconv>  // integer and floating-point texts
#include <cstddef>
#include <cstdint>
#include <cstring>   // element bytes of the binary form
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/error_handler.h"
#include "foundation/stl_iterator.h"
#include "foundation/string_utils.h"
#include "foundation/type_id.h"
#include "records/parameter.h"

namespace QvSystem {

template <class T>
class QvTypedParameter;

}  // namespace QvSystem

template <class T>
struct QvSystem::QvTypeName<QvSystem::QvTypedParameter<T>> {
  static constexpr std::string Text() {
    const std::string argument = QvTypeName<T>::Text();
    return "class QvSystem::QvTypedParameter<" + argument + QvTypeNameText::Close(argument);
  }
};

namespace QvSystem {

template <class T>
class QvTypedParameter : public QvParameter {
 public:
  explicit QvTypedParameter(const std::string& nameText) : QvParameter(nameText) {}

  // The text forms of the base stay visible beside the typed ones.
  using QvParameter::AddDefault;
  using QvParameter::AddValue;
  using QvParameter::GetDefault;
  using QvParameter::IsLegal;
  using QvParameter::SetDefault;
  using QvParameter::SetValue;

  bool ClearValues() override {
    typedValues_.clear();
    return QvParameter::ClearValues();
  }
  bool ClearDefaults() override {
    typedDefaults_.clear();
    return QvParameter::ClearDefaults();
  }
  bool SyncValues() override { return Rebuild(typedValues_, values_); }
  bool SyncDefaults() override { return Rebuild(typedDefaults_, defaults_); }
  bool HasValue(unsigned index) const override { return index < typedValues_.size(); }
  bool HasDefault(unsigned index) const override { return index < typedDefaults_.size(); }
  QvTypeId GetValueTypeId() const override { return QvGetTypeId<QvTypedParameter<T>>(); }

  // The typed operations, after those of the base in the virtual order.
  virtual bool GetValue(unsigned index, T& out) const {
    if (!HasValue(index)) return false;
    out = typedValues_[index];
    return true;
  }
  virtual bool GetDefault(unsigned index, T& out) const {
    if (!HasDefault(index)) return false;
    out = typedDefaults_[index];
    return true;
  }
  // The value, or the default when there is no value at index.
  virtual bool Get(unsigned index, T& out) const {
    return GetValue(index, out) || GetDefault(index, out);
  }
  // The typed setters refuse a value the typed rule refuses, and keep text and value
  // together.
  virtual bool AddValue(const T& value) { return Store(value, false, false); }
  virtual bool AddDefault(const T& value) { return Store(value, true, false); }
  virtual bool SetValue(const T& value) { return Store(value, false, true); }
  virtual bool SetDefault(const T& value) { return Store(value, true, true); }
  // New iterators, owned by the caller.
  virtual QvIterBase<const T>* GetValues() const { return IterOver(typedValues_); }
  virtual QvIterBase<const T>* GetDefaults() const { return IterOver(typedDefaults_); }
  virtual QvIterBase<const T>* GetValuesOrDefaults() const {
    QvIterBase<const T>* values = GetValues();
    if (values->IsValid()) return values;
    delete values;
    return GetDefaults();
  }
  virtual bool IsLegal(const T& value) const = 0;
  virtual bool FromString(T& out, const std::string& text) const = 0;
  virtual bool ToString(std::string& out, const T& value) const = 0;
  virtual QvTypeId GetClassTypeId() const = 0;

 protected:
  QvTypedParameter(const QvTypedParameter&) = default;

  std::deque<T> typedValues_;
  std::deque<T> typedDefaults_;

 private:
  static QvIterBase<const T>* IterOver(const std::deque<T>& sequence) {
    return new QvSTLIter<ConstIterGuts<std::deque<T>>>(sequence);
  }

  bool Rebuild(std::deque<T>& typed, const std::vector<std::string>& texts) {
    typed.clear();
    for (const std::string& text : texts) {
      T value{};
      if (!FromString(value, text)) {
        typed.clear();
        return false;
      }
      typed.push_back(value);
    }
    return true;
  }

  bool Store(const T& value, bool isDefault, bool replace) {
    if (!IsLegal(value)) return false;
    if (replace) {
      if (isDefault) {
        ClearDefaults();
      } else {
        ClearValues();
      }
    }
    (isDefault ? typedDefaults_ : typedValues_).push_back(value);
    std::string text;
    if (ToString(text, value)) {
      const std::string& stored = text;  // the text overloads, not the typed ones
      if (isDefault) {
        replace ? SetDefault(stored) : AddDefault(stored);
      } else {
        replace ? SetValue(stored) : AddValue(stored);
      }
    }
    return true;
  }
};

namespace detail {

// Text and element conversions of the plain value types.
template <class T>
bool FromText(T& out, const std::string& text) {
  if constexpr (std::is_same_v<T, bool>) {
    return QvStringToBool(text, out);
  } else {
    static_assert(std::is_arithmetic_v<T>, "plain parameters hold bool, integers or floating point");
    const char* first = text.data();
    const char* last = first + text.size();
    T value{};
    const std::from_chars_result read = std::from_chars(first, last, value);
    if (read.ec != std::errc() || read.ptr != last || text.empty()) return false;
    out = value;
    return true;
  }
}

template <class T>
bool ToText(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out = QvBoolToString(value);
    return true;
  } else {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    if (written.ec != std::errc()) return false;
    out.assign(text, written.ptr);
    return true;
  }
}

// Bytes of one element in the binary form: a byte per bool, the value's own size otherwise.
template <class T>
constexpr std::size_t kElementSize = std::is_same_v<T, bool> ? 1 : sizeof(T);

constexpr unsigned char kBlockHeader = 0x01;
constexpr unsigned char kBigEndianFlag = 0x40;
constexpr std::size_t kBlockHead = 5;  // header byte and 32-bit count

inline bool IsBlockHeader(unsigned char byte) { return (byte & 0x1F) == 1; }

// Little-endian unless bigEndian.
inline void PutBytes(unsigned char* out, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline std::uint64_t GetBytes(const unsigned char* in, std::size_t size, bool bigEndian) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = in[bigEndian ? size - 1 - i : i];
    value |= static_cast<std::uint64_t>(byte) << (8 * i);
  }
  return value;
}

template <class T>
void PutElement(unsigned char* out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    *out = value ? 1 : 0;
  } else {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    PutBytes(out, bits, sizeof(T));
  }
}

template <class T>
T GetElement(const unsigned char* in, bool bigEndian) {
  if constexpr (std::is_same_v<T, bool>) {
    return *in != 0;
  } else {
    const std::uint64_t bits = GetBytes(in, sizeof(T), bigEndian);
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
  }
}

// One block as it lies in a buffer, checked to lie within it.
struct BlockView {
  bool bigEndian = false;
  std::uint64_t count = 0;
  const unsigned char* elements = nullptr;
  std::size_t bytes = 0;  // header, count and elements
};

// False when the block does not fit in size bytes.
inline bool ReadBlock(const unsigned char* data, std::size_t size, std::size_t elementSize,
                      BlockView& block) {
  if (size < kBlockHead) return false;
  block.bigEndian = (data[0] & kBigEndianFlag) != 0;
  block.count = GetBytes(data + 1, 4, block.bigEndian);
  if (block.count > (size - kBlockHead) / elementSize) return false;
  block.elements = data + kBlockHead;
  block.bytes = kBlockHead + static_cast<std::size_t>(block.count) * elementSize;
  return true;
}

// Where a range starts and ends; an open end is unbounded.
template <class T>
struct Extent {
  bool hasLow = false;
  bool hasHigh = false;
  T low{};
  T high{};
  bool Holds(const T& value) const {
    return (!hasLow || !(value < low)) && (!hasHigh || !(high < value));
  }
};

}  // namespace detail

template <class T>
class QvPODParameter : public QvTypedParameter<T> {
  using Base = QvTypedParameter<T>;

 public:
  explicit QvPODParameter(const std::string& nameText) : Base(nameText) {}

  using Base::IsLegal;

  // Tokens at blanks, commas, tabs and line feeds; all of them must read and be legal, or
  // nothing changes.
  bool SetValues(const std::string& list) override {
    std::vector<std::string> tokens;
    QvTokenize(tokens, list, " ,\t\n", true);
    if (tokens.empty()) return false;
    std::deque<T> read;
    for (const std::string& token : tokens) {
      T value{};
      if (!FromString(value, token)) return false;
      read.push_back(value);
    }
    for (const T& value : read) {
      if (!IsLegal(value)) return false;
    }
    Base::SetValue(read.front());
    for (std::size_t i = 1; i < read.size(); ++i) Base::AddValue(read[i]);
    return true;
  }

  bool IsLegal(const std::string& text) const override {
    T value{};
    return FromString(value, text) && IsLegal(value);
  }

  bool IsSetTo(const std::string& text) const override {
    T value{};
    if (!FromString(value, text)) return false;
    const std::deque<T>& set = this->typedValues_.empty() ? this->typedDefaults_ : this->typedValues_;
    for (const T& element : set) {
      if (element == value) return true;
    }
    return false;
  }

  std::size_t Serialize(unsigned char* buffer, std::size_t capacity) const override {
    const std::size_t size = GetSerializedSize();
    if (buffer == nullptr || capacity < size || this->typedValues_.size() > 0xFFFFFFFFu ||
        this->typedDefaults_.size() > 0xFFFFFFFFu) {
      return 0;
    }
    unsigned char* out = WriteBlock(buffer, this->typedValues_);
    WriteBlock(out, this->typedDefaults_);
    return size;
  }

  // The values block, then the defaults block when the next byte opens one. The texts are
  // rebuilt from what was read, so a later Synchronize keeps it.
  std::size_t Deserialize(const unsigned char* data, std::size_t size) override {
    using namespace detail;
    constexpr std::size_t width = kElementSize<T>;
    if (data == nullptr || size == 0) return 0;
    if (!IsBlockHeader(data[0])) return 1;
    BlockView values;
    if (!ReadBlock(data, size, width, values)) return 0;
    const std::size_t rest = size - values.bytes;
    BlockView defaults;
    const bool hasDefaults = rest > 0 && IsBlockHeader(data[values.bytes]);
    if (hasDefaults && !ReadBlock(data + values.bytes, rest, width, defaults)) return 0;

    Load(values, this->typedValues_, this->values_);
    if (!hasDefaults) return rest > 0 ? values.bytes + 1 : values.bytes;
    Load(defaults, this->typedDefaults_, this->defaults_);
    return values.bytes + defaults.bytes;
  }

  std::size_t GetSerializedSize() const override {
    return 2 * detail::kBlockHead +
           (this->typedValues_.size() + this->typedDefaults_.size()) *
               detail::kElementSize<T>;
  }

  bool IsConvertible(const std::string& text) const override {
    T value{};
    return FromString(value, text);
  }

  // Illegal values and ranges refuse; then, when any legal value or range is given, the
  // value must be one of them. Rule texts that do not read are reported at the error level.
  bool IsLegal(const T& value) const override {
    if (Applies(value, this->illegalValues_, this->illegalRanges_, "illegal") != Rule::None) {
      return false;
    }
    if (this->legalValues_.empty() && this->legalRanges_.empty()) return true;
    return Applies(value, this->legalValues_, this->legalRanges_, "legal") == Rule::Holds;
  }

  bool FromString(T& out, const std::string& text) const override {
    return detail::FromText(out, text);
  }
  bool ToString(std::string& out, const T& value) const override {
    return detail::ToText(out, value);
  }

 protected:
  QvPODParameter(const QvPODParameter&) = default;

 private:
  static unsigned char* WriteBlock(unsigned char* out, const std::deque<T>& sequence) {
    using namespace detail;
    out[0] = kBlockHeader;
    PutBytes(out + 1, sequence.size(), 4);
    out += kBlockHead;
    for (const T& value : sequence) {
      PutElement(out, value);
      out += kElementSize<T>;
    }
    return out;
  }

  void Load(const detail::BlockView& block, std::deque<T>& typed,
            std::vector<std::string>& texts) const {
    constexpr std::size_t width = detail::kElementSize<T>;
    typed.clear();
    texts.clear();
    for (std::uint64_t i = 0; i < block.count; ++i) {
      const T value = detail::GetElement<T>(block.elements + i * width, block.bigEndian);
      typed.push_back(value);
      std::string text;
      if (ToString(text, value)) texts.push_back(std::move(text));
    }
  }

  enum class Rule { None, Holds, Invalid };

  // Whether one of the values or ranges holds the value. A value text that does not read
  // matches nothing; a range that does not read ends the rule.
  Rule Applies(const T& value, const std::vector<std::string>& texts,
               const std::vector<QvParameterRange>& ranges, const char* kind) const {
    const char* name = this->name_.c_str();
    for (const std::string& text : texts) {
      T listed{};
      if (!FromString(listed, text)) {
        QvErrorHandler::Error("Cannot interpret %s value %s, of parameter %s", kind, text.c_str(),
                              name);
        continue;
      }
      if (value == listed) return Rule::Holds;
    }
    for (const QvParameterRange& range : ranges) {
      detail::Extent<T> extent;
      if (!ReadExtent(range, extent)) {
        QvErrorHandler::Error("Invalid %s range for parameter %s is (%s to %s)", kind, name,
                              range.first.c_str(), range.second.c_str());
        return Rule::Invalid;
      }
      if (extent.Holds(value)) return Rule::Holds;
    }
    return Rule::None;
  }

  // "inf" and "-inf" stand for an open end; two open ends, or a bound that does not read,
  // make no range. Two finite bounds may come in either order.
  bool ReadExtent(const QvParameterRange& range, detail::Extent<T>& extent) const {
    const auto open = [](const std::string& text) { return text == "inf" || text == "-inf"; };
    const std::string& first = range.first;
    const std::string& second = range.second;
    if (open(first) && open(second)) return false;
    if (open(first) || open(second)) {
      const std::string& bound = open(first) ? second : first;
      const std::string& end = open(first) ? first : second;
      T value{};
      if (!FromString(value, bound)) return false;
      // (inf, x) and (x, inf) hold x and above; (-inf, x) and (x, -inf) x and below.
      if (end == "inf") {
        extent.hasLow = true;
        extent.low = value;
      } else {
        extent.hasHigh = true;
        extent.high = value;
      }
      return true;
    }
    T a{};
    T b{};
    if (!FromString(a, first) || !FromString(b, second)) return false;
    extent.hasLow = extent.hasHigh = true;
    extent.low = b < a ? b : a;
    extent.high = b < a ? a : b;
    return true;
  }
};

}  // namespace QvSystem

#endif
