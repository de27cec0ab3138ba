// JSON documents, read-only views of their values, and the compact writer, over RapidJSON.
// RapidJSON's headers stay inside json_value.cpp: everything else sees only these classes.

#ifndef QV_RECORDS_JSON_VALUE_H
#define QV_RECORDS_JSON_VALUE_H

#include <cstddef>
#include <cstdint>
#include <memory>  // the document and writer own their RapidJSON state
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace QvSystem {

// A view of one value inside a document, valid while the document lives and is unchanged.
// A default view refers to nothing: every test on it is false and every getter gives 0 or "".
class QvJSONValue {
 public:
  QvJSONValue() = default;

  bool IsValid() const { return value_ != nullptr; }
  bool IsNull() const;
  bool IsBool() const;
  bool IsString() const;
  bool IsNumber() const;
  // Numbers written without fraction or exponent that fit the type.
  bool IsInt() const;
  bool IsUint() const;
  bool IsObject() const;
  bool IsArray() const;

  bool GetBool() const;
  // All bytes of the string, embedded zeros included.
  std::string_view GetString() const;
  int32_t GetInt() const;
  uint32_t GetUint() const;
  // Any number as a double.
  double GetDouble() const;

  // Arrays: elements; objects: members, in document order.
  unsigned Size() const;
  QvJSONValue operator[](unsigned index) const;
  std::string_view MemberName(unsigned index) const;
  QvJSONValue MemberValue(unsigned index) const;
  // The first member of that name, or an invalid view.
  QvJSONValue FindMember(std::string_view name) const;

  // Wraps a RapidJSON value; for json_value.cpp.
  explicit QvJSONValue(const void* value) : value_(value) {}
  const void* Raw() const { return value_; }

 private:
  const void* value_ = nullptr;
};

// Documents nested deeper than this are refused: writing one out again, and the readers
// of what it holds, walk it recursively.
constexpr unsigned kQvJSONMaxDepth = 512;

// Whether a parse admits NaN, Inf and Infinity and numbers beyond the double range. Documents
// that other programs must read (molecules) take FiniteOnly, as plain JSON does.
enum class QvJSONNumbers { NonFiniteAllowed, FiniteOnly };

// Whether a parse keeps every non-empty array whose elements are all numbers written as
// plain digits below 2^32 apart from the document, as packed numbers (see
// QvJSONDocument::PackedArray), for readers of long index lists.
enum class QvJSONArrays { Values, PackUnsigned };

// The result of parsing one text.
struct QvJSONParseResult {
  bool ok = false;
  // The text was well-formed but nested deeper than kQvJSONMaxDepth.
  bool tooDeep = false;
  std::size_t errorOffset = 0;
  // RapidJSON's English text for a syntax error ("The document is empty.").
  std::string errorText;
};

class QvJSONDocument {
 public:
  QvJSONDocument();
  ~QvJSONDocument();
  QvJSONDocument(const QvJSONDocument&) = delete;
  QvJSONDocument& operator=(const QvJSONDocument&) = delete;

  // Strict JSON that also admits NaN, Inf and Infinity (optionally negative) as numbers,
  // parsed without recursion; one value followed only by white space. The document keeps a
  // copy of the text, which its strings are views into.
  // With FiniteOnly those spellings, and numbers too large for a double, are syntax errors.
  // With PackUnsigned, each packed array is an empty array in the document.
  QvJSONParseResult Parse(std::string_view text,
                          QvJSONNumbers numbers = QvJSONNumbers::NonFiniteAllowed,
                          QvJSONArrays arrays = QvJSONArrays::Values);
  QvJSONValue Root() const;
  // The numbers of an array the last parse packed; nothing for any other value.
  std::optional<std::span<const uint32_t>> PackedArray(QvJSONValue array) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The compact writer: no white space, doubles in the shortest form that reads back to the same
// value, non-finite doubles as NaN, Infinity and -Infinity.
class QvJSONWriter {
 public:
  QvJSONWriter();
  ~QvJSONWriter();
  QvJSONWriter(const QvJSONWriter&) = delete;
  QvJSONWriter& operator=(const QvJSONWriter&) = delete;

  void StartObject();
  void EndObject();
  void StartArray();
  void EndArray();
  void Key(std::string_view name);
  void String(std::string_view text);
  void Int(int32_t value);
  void Uint(uint32_t value);
  void Double(double value);
  void Bool(bool value);
  void Null();
  // Writes one value as it is; the caller guarantees it is a single, complete JSON value.
  void RawValue(std::string_view json);
  // Writes a value of a document.
  void Value(QvJSONValue value);
  // An array of count unsigned numbers, written in one step.
  void UintArray(const uint32_t* values, std::size_t count);
  // Room for at least that many more bytes, for a caller that knows roughly how much follows.
  void Reserve(std::size_t bytes);

  // Everything written so far.
  std::string_view GetText() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The compact text of a value.
std::string QvJSONValueToString(QvJSONValue value);

}  // namespace QvSystem

#endif
