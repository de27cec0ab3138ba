// Number text as a returned std::string, and the fixed-form messages of range-tested
// narrowing ("(int)200 is greater than the maximum (char)127"). Nothing here prints: callers
// hand the messages to the error handler with their own prefix and skip the store.

#ifndef QV_FOUNDATION_NUMBER_TEXT_H
#define QV_FOUNDATION_NUMBER_TEXT_H

#include <cstdint>
#include <string>

namespace QvSystem {

// The digits of the out-parameter conversions of string_utils.h; "" for a base outside 2..36.
std::string QvUIntToString(unsigned int value, unsigned base);
std::string QvUIntToString(std::uint64_t value, unsigned base);
std::string QvIntToString(int value, unsigned base);
// Widened with its sign, so -1 gives "-1" and not the digits of 65535.
std::string QvIntToString(short value, unsigned base);

// QvDoubleToString of the value widened to double; "" for a letter other than e f g E F G.
std::string QvFloatToString(float value, char conversion, unsigned precision);

// "(S)value is greater than the maximum (T)bound" and "(S)value is less than the minimum
// (T)bound", the bound first converted to T. Instances (S, T): (int, char), (int, signed char),
// (unsigned int, signed char), (unsigned int, short), (std::uint64_t, short) for the maximum;
// (int, char), (int, signed char) for the minimum. Plain char is taken as signed.
template <class S, class T>
std::string QvGreaterThanMaxMessage(int bound, S value);
template <class S, class T>
std::string QvLessThanMinMessage(int bound, S value);

// True when value fits T; otherwise message is replaced by the matching range message and
// the result is false. The value is never stored: narrow it only after a true result.
template <class T>
bool QvCheckRange(int value, std::string& message);
template <>
bool QvCheckRange<char>(int value, std::string& message);

extern template std::string QvGreaterThanMaxMessage<int, char>(int, int);
extern template std::string QvGreaterThanMaxMessage<int, signed char>(int, int);
extern template std::string QvGreaterThanMaxMessage<unsigned int, signed char>(int, unsigned int);
extern template std::string QvGreaterThanMaxMessage<unsigned int, short>(int, unsigned int);
extern template std::string QvGreaterThanMaxMessage<std::uint64_t, short>(int, std::uint64_t);
extern template std::string QvLessThanMinMessage<int, char>(int, int);
extern template std::string QvLessThanMinMessage<int, signed char>(int, int);

}  // namespace QvSystem

#endif
