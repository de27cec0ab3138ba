/*
 * Turns JSON text into a document whose root must be an object, then reads its members by key and
 * expected type. The parse overloads end in the one taking a QvJSONNumbers, which reports failures
 * as warnings. The typed getters hand a type test and an extractor to Typed, which finds the
 * member through Lookup and records the outcome in the result's flags. The remaining functions
 * work on plain strings and numbers and need no document.
 */
#include "records/json_helpers.h"

#include <cmath>
#include <cstring>

#include "foundation/error_handler.h"

namespace QvSystem {

// With NonFiniteAllowed a number such as 1e999 becomes infinity; under FiniteOnly it fails the
// parse.
bool QvJSONParseDocument(QvJSONDocument& document, std::string_view text) {
  return QvJSONParseDocument(document, text, QvJSONNumbers::NonFiniteAllowed);
}

bool QvJSONParseDocument(QvJSONDocument& document, std::string_view text, QvJSONNumbers numbers) {
  const QvJSONParseResult result = document.Parse(text, numbers);
  // Tested before ok because Parse gives no offset or error text for this case.
  if (result.tooDeep) {
    QvErrorHandler::Warning("JSON: document nested more than %u levels deep", kQvJSONMaxDepth);
    return false;
  }
  if (!result.ok) {
    QvErrorHandler::Warning("JSON: parse error offset %zu: %s", result.errorOffset,
                            result.errorText.c_str());
    return false;
  }
  // The document keeps its parsed root even when this check fails, so callers must go by the
  // return value.
  if (!document.Root().IsObject()) {
    QvErrorHandler::Warning("JSON: Top level document must be an object");
    return false;
  }
  return true;
}

bool QvJSONParseDocument(QvJSONDocument& document, const char* text) {
  // Null becomes an empty text, which fails as a parse error.
  return QvJSONParseDocument(document, std::string_view(text ? text : ""));
}

namespace {

// Finds the member, warning when a required one is missing.
template <class T>
QvJSONValue Lookup(QvJSONValue object, const char* key, bool required, QvJSONValueResult<T>& result) {
  const QvJSONValue member = object.FindMember(key);
  if (!member.IsValid()) {
    if (required) {
      QvErrorHandler::Warning("JSON: missing required attribute, key: %s", key);
      result.error = true;
    }
    return member;
  }
  // A member holding null counts as found, so even an optional one then fails the type test and
  // sets error.
  result.found = true;
  return member;
}

// A lookup that accepts members passing test, taking their value with get; a member of
// another type gives warning (with the key).
template <class T, class Test, class Get>
QvJSONValueResult<T> Typed(QvJSONValue object, const char* key, bool required, Test test, Get get,
                           const char* warning, const char* typeName = nullptr) {
  QvJSONValueResult<T> result;
  const QvJSONValue member = Lookup(object, key, required, result);
  if (!result.found) return result;
  if (test(member)) {
    result.value = get(member);
  } else {
    // The format must match the arguments: with typeName it takes the type and then the key,
    // otherwise the key alone.
    if (typeName) {
      QvErrorHandler::Warning(warning, typeName, key);
    } else {
      QvErrorHandler::Warning(warning, key);
    }
    result.error = true;
  }
  return result;
}

constexpr const char* kExpectsType = "JSON: expects type of: %s, key: %s";

}  // namespace

QvJSONValueResult<std::string> QvJSONGetString(QvJSONValue object, const char* key, bool required) {
  // The string is copied, so the result outlives the document.
  return Typed<std::string>(
      object, key, required, [](QvJSONValue v) { return v.IsString(); },
      [](QvJSONValue v) { return std::string(v.GetString()); }, kExpectsType, "string");
}

QvJSONValueResult<bool> QvJSONGetBool(QvJSONValue object, const char* key, bool required) {
  return Typed<bool>(
      object, key, required, [](QvJSONValue v) { return v.IsBool(); },
      [](QvJSONValue v) { return v.GetBool(); }, kExpectsType, "boolean");
}

QvJSONValueResult<int32_t> QvJSONGetInt(QvJSONValue object, const char* key, bool required) {
  // 7 passes but 7.0 is stored as a double and fails; 3000000000 fails here yet passes
  // QvJSONGetUnsigned.
  return Typed<int32_t>(
      object, key, required, [](QvJSONValue v) { return v.IsInt(); },
      [](QvJSONValue v) { return v.GetInt(); }, kExpectsType, "integer");
}

QvJSONValueResult<uint32_t> QvJSONGetUnsigned(QvJSONValue object, const char* key, bool required) {
  return Typed<uint32_t>(
      object, key, required, [](QvJSONValue v) { return v.IsUint(); },
      [](QvJSONValue v) { return v.GetUint(); }, kExpectsType, "unsigned");
}

QvJSONValueResult<double> QvJSONGetDouble(QvJSONValue object, const char* key, bool required) {
  return Typed<double>(
      object, key, required, [](QvJSONValue v) { return v.IsNumber(); },
      [](QvJSONValue v) { return v.GetDouble(); }, "JSON: expects type of: Double, key: %s");
}

QvJSONValueResult<QvJSONValue> QvJSONGetArray(QvJSONValue object, const char* key, bool required) {
  // The handle is valid only until the document is parsed again or destroyed. In a document parsed
  // with PackUnsigned, a packed array looks empty here and its numbers come from PackedArray.
  return Typed<QvJSONValue>(
      object, key, required, [](QvJSONValue v) { return v.IsArray(); },
      [](QvJSONValue v) { return v; }, "JSON: must be an array type, key: %s");
}

QvJSONValueResult<QvJSONValue> QvJSONGetObject(QvJSONValue object, const char* key, bool required) {
  return Typed<QvJSONValue>(
      object, key, required, [](QvJSONValue v) { return v.IsObject(); },
      [](QvJSONValue v) { return v; }, "JSON: must be an object type, key: %s");
}

bool QvJSONCheckVersion(const std::string& version) {
  // Without a '.', find gives npos and substr keeps the whole text, so "0" passes while "" and
  // "00.9" fail.
  if (version.substr(0, version.find('.')) == "0") return true;
  QvErrorHandler::Warning("JSON: document version %s, not compatible with current reader version: %s",
                          version.c_str(), kQvJSONVersion);
  return false;
}

std::string& QvEscapeAngleBrackets(std::string& text) {
  if (text.find_first_of("<>") == std::string::npos) return text;
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else {
      escaped += c;
    }
  }
  // The result holds no angle brackets, so escaping it again changes nothing.
  text.swap(escaped);
  return text;
}

double QvRoundToPrecision(double value, int scale) {
  // Also keeps the division below from dividing by zero.
  if (scale < 1) return value;
  const double scaled = value * scale;
  // From 2^52 on a double holds no fraction, and adding a half could only round it wrongly
  // (or overflow to infinity).
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return value;
  // At scale 100, 1.256 becomes 125.6, then floor(126.1) = 126, giving 1.26; at scale 1, -2.5
  // gives -2.
  return std::floor(scaled + 0.5) / scale;
}

}  // namespace QvSystem
