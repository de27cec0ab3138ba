/*
 * Returns number text by value on top of the out-parameter conversions, and builds the range
 * messages from that text. RangeMessage joins the type names and digits supplied by the RangeType
 * specialisations, and QvCheckRange decides which message applies. A source type needs ValueText
 * and a target type BoundText, so a pair lacking either does not compile.
 */
#include "foundation/number_text.h"

#include "foundation/string_utils.h"

namespace QvSystem {

namespace {

// The fixed type names of the range messages and the decimal text of values of each type.
template <class T>
struct RangeType;

template <>
struct RangeType<char> {
  static constexpr const char* name = "char";
  // The messages treat plain char as signed on every platform.
  static std::string BoundText(int bound) {
    return QvIntToString(static_cast<int>(static_cast<signed char>(bound)), 10);
  }
};

template <>
struct RangeType<signed char> {
  static constexpr const char* name = "signed char";
  static std::string BoundText(int bound) {
    return QvIntToString(static_cast<int>(static_cast<signed char>(bound)), 10);
  }
};

template <>
struct RangeType<short> {
  static constexpr const char* name = "short";
  static std::string BoundText(int bound) {
    // The cast also selects the short overload, which widens back with the sign; a bound of 40000
    // would wrap and read -25536.
    return QvIntToString(static_cast<short>(bound), 10);
  }
};

template <>
struct RangeType<int> {
  static constexpr const char* name = "int";
  static std::string ValueText(int value) { return QvIntToString(value, 10); }
};

template <>
struct RangeType<unsigned int> {
  static constexpr const char* name = "unsigned int";
  static std::string ValueText(unsigned int value) { return QvUIntToString(value, 10); }
};

template <>
struct RangeType<std::uint64_t> {
  static constexpr const char* name = "unsigned __int64";
  static std::string ValueText(std::uint64_t value) { return QvUIntToString(value, 10); }
};

// For example, S unsigned int, T short, bound 32767 and value 40000 give "(unsigned int)40000 is
// greater than the maximum (short)32767"; relation brings its own spaces.
template <class S, class T>
std::string RangeMessage(const char* relation, int bound, S value) {
  std::string message = "(";
  message += RangeType<S>::name;
  message += ")";
  message += RangeType<S>::ValueText(value);
  message += relation;
  message += "(";
  message += RangeType<T>::name;
  message += ")";
  message += RangeType<T>::BoundText(bound);
  return message;
}

}  // namespace

std::string QvUIntToString(unsigned int value, unsigned base) {
  return QvUIntToString(static_cast<std::uint64_t>(value), base);
}

std::string QvUIntToString(std::uint64_t value, unsigned base) {
  std::string text;
  // On failure a fresh empty string is returned, so anything already written to text is dropped.
  if (!QvUIntToString(value, text, base)) return std::string();
  return text;
}

std::string QvIntToString(int value, unsigned base) {
  std::string text;
  if (!QvIntToString(value, text, base)) return std::string();
  return text;
}

std::string QvIntToString(short value, unsigned base) {
  return QvIntToString(static_cast<int>(value), base);
}

std::string QvFloatToString(float value, char conversion, unsigned precision) {
  std::string text;
  // Every float is exact as a double, so widening adds no rounding, but extra digits show the
  // stored value: 0.1f is about 0.10000000149.
  if (!QvDoubleToString(static_cast<double>(value), text, conversion, precision))
    return std::string();
  return text;
}

template <class S, class T>
std::string QvGreaterThanMaxMessage(int bound, S value) {
  return RangeMessage<S, T>(" is greater than the maximum ", bound, value);
}

template <class S, class T>
std::string QvLessThanMinMessage(int bound, S value) {
  return RangeMessage<S, T>(" is less than the minimum ", bound, value);
}

// Compares while the value is still an int, before narrowing could wrap it: 127 and -128 pass, 128
// and -129 fail. On success message keeps its old content.
template <>
bool QvCheckRange<char>(int value, std::string& message) {
  if (value >= 128) {
    message = QvGreaterThanMaxMessage<int, char>(127, value);
    return false;
  }
  if (value < -128) {
    message = QvLessThanMinMessage<int, char>(-128, value);
    return false;
  }
  return true;
}

// The template bodies are visible only here, so callers elsewhere link against these instances; a
// new pair needs a line here and an extern declaration in the header.
template std::string QvGreaterThanMaxMessage<int, char>(int, int);
template std::string QvGreaterThanMaxMessage<int, signed char>(int, int);
template std::string QvGreaterThanMaxMessage<unsigned int, signed char>(int, unsigned int);
template std::string QvGreaterThanMaxMessage<unsigned int, short>(int, unsigned int);
template std::string QvGreaterThanMaxMessage<std::uint64_t, short>(int, std::uint64_t);
template std::string QvLessThanMinMessage<int, char>(int, int);
template std::string QvLessThanMinMessage<int, signed char>(int, int);

}  // namespace QvSystem
