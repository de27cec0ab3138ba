// What every JSON reader and writer shares: parsing a text whose root is an object, typed
// member lookups with uniform warnings, the document version rule, escaping of angle
// brackets and rounding before writing. Messages are warnings beginning "JSON: ".

#ifndef QV_RECORDS_JSON_HELPERS_H
#define QV_RECORDS_JSON_HELPERS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "records/json_value.h"

namespace QvSystem {

// The version that molecule, grid and container documents carry, and that readers accept in
// its major part.
constexpr const char* kQvJSONVersion = "0.91";

// A typed member lookup: found when the member exists (whatever its type); error when a
// warning was issued (a required member is missing, or the member has the wrong type). The
// value keeps its initial value unless the member was found with the right type.
template <class T>
struct QvJSONValueResult {
  bool found = false;
  bool error = false;
  T value{};
};

// Parses a NUL-terminated text (or the given bytes); false after a warning for a syntax
// error, a document nested deeper than kQvJSONMaxDepth, or a root that is no object.
bool QvJSONParseDocument(QvJSONDocument& document, const char* text);
bool QvJSONParseDocument(QvJSONDocument& document, std::string_view text);
bool QvJSONParseDocument(QvJSONDocument& document, std::string_view text, QvJSONNumbers numbers);

QvJSONValueResult<std::string> QvJSONGetString(QvJSONValue object, const char* key, bool required);
QvJSONValueResult<bool> QvJSONGetBool(QvJSONValue object, const char* key, bool required);
// A number written without fraction or exponent, within the type's range.
QvJSONValueResult<int32_t> QvJSONGetInt(QvJSONValue object, const char* key, bool required);
QvJSONValueResult<uint32_t> QvJSONGetUnsigned(QvJSONValue object, const char* key, bool required);
// Any number.
QvJSONValueResult<double> QvJSONGetDouble(QvJSONValue object, const char* key, bool required);
// Views into the document.
QvJSONValueResult<QvJSONValue> QvJSONGetArray(QvJSONValue object, const char* key, bool required);
QvJSONValueResult<QvJSONValue> QvJSONGetObject(QvJSONValue object, const char* key, bool required);

// True when the major part (the text before the first '.') is exactly "0".
bool QvJSONCheckVersion(const std::string& version);

// Replaces every '<' by "&lt;" and every '>' by "&gt;"; '&' is left alone.
std::string& QvEscapeAngleBrackets(std::string& text);

// floor(value * scale + 0.5) / scale: halves round up. Values too large to have a fraction
// at that scale, non-finite values and a scale below 1 leave the value unchanged.
double QvRoundToPrecision(double value, int scale);

}  // namespace QvSystem

#endif
