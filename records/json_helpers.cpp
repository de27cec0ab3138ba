#include "records/json_helpers.h"

#include <cmath>
#include <cstring>

#include "foundation/error_handler.h"

namespace QvSystem {

bool QvJSONParseDocument(QvJSONDocument& document, std::string_view text) {
  const QvJSONParseResult result = document.Parse(text);
  if (result.tooDeep) {
    QvErrorHandler::Warning("JSON: document nested more than %u levels deep", kQvJSONMaxDepth);
    return false;
  }
  if (!result.ok) {
    QvErrorHandler::Warning("JSON: parse error offset %zu: %s", result.errorOffset,
                            result.errorText.c_str());
    return false;
  }
  if (!document.Root().IsObject()) {
    QvErrorHandler::Warning("JSON: Top level document must be an object");
    return false;
  }
  return true;
}

bool QvJSONParseDocument(QvJSONDocument& document, const char* text) {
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
  result.found = true;
  return member;
}

template <class T>
void WrongType(QvJSONValueResult<T>& result, const char* typeName, const char* key) {
  QvErrorHandler::Warning("JSON: expects type of: %s, key: %s", typeName, key);
  result.error = true;
}

}  // namespace

QvJSONValueResult<std::string> QvJSONGetString(QvJSONValue object, const char* key, bool required) {
  QvJSONValueResult<std::string> result;
  const QvJSONValue member = Lookup(object, key, required, result);
  if (!result.found) return result;
  if (member.IsString()) {
    result.value = std::string(member.GetString());
  } else {
    WrongType(result, "string", key);
  }
  return result;
}

QvJSONValueResult<bool> QvJSONGetBool(QvJSONValue object, const char* key, bool required) {
  QvJSONValueResult<bool> result;
  const QvJSONValue member = Lookup(object, key, required, result);
  if (!result.found) return result;
  if (member.IsBool()) {
    result.value = member.GetBool();
  } else {
    WrongType(result, "boolean", key);
  }
  return result;
}

QvJSONValueResult<int32_t> QvJSONGetInt(QvJSONValue object, const char* key, bool required) {
  QvJSONValueResult<int32_t> result;
  const QvJSONValue member = Lookup(object, key, required, result);
  if (!result.found) return result;
  if (member.IsInt()) {
    result.value = member.GetInt();
  } else {
    WrongType(result, "integer", key);
  }
  return result;
}

QvJSONValueResult<uint32_t> QvJSONGetUnsigned(QvJSONValue object, const char* key, bool required) {
  QvJSONValueResult<uint32_t> result;
  const QvJSONValue member = Lookup(object, key, required, result);
  if (!result.found) return result;
  if (member.IsUint()) {
    result.value = member.GetUint();
  } else {
    WrongType(result, "unsigned", key);
  }
  return result;
}

QvJSONValueResult<double> QvJSONGetDouble(QvJSONValue object, const char* key, bool required) {
  QvJSONValueResult<double> result;
  const QvJSONValue member = Lookup(object, key, required, result);
  if (!result.found) return result;
  if (member.IsNumber()) {
    result.value = member.GetDouble();
  } else {
    QvErrorHandler::Warning("JSON: expects type of: Double, key: %s", key);
    result.error = true;
  }
  return result;
}

QvJSONValueResult<QvJSONValue> QvJSONGetArray(QvJSONValue object, const char* key, bool required) {
  QvJSONValueResult<QvJSONValue> result;
  const QvJSONValue member = Lookup(object, key, required, result);
  if (!result.found) return result;
  if (member.IsArray()) {
    result.value = member;
  } else {
    QvErrorHandler::Warning("JSON: must be an array type, key: %s", key);
    result.error = true;
  }
  return result;
}

QvJSONValueResult<QvJSONValue> QvJSONGetObject(QvJSONValue object, const char* key, bool required) {
  QvJSONValueResult<QvJSONValue> result;
  const QvJSONValue member = Lookup(object, key, required, result);
  if (!result.found) return result;
  if (member.IsObject()) {
    result.value = member;
  } else {
    QvErrorHandler::Warning("JSON: must be an object type, key: %s", key);
    result.error = true;
  }
  return result;
}

bool QvJSONCheckVersion(const std::string& version) {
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
  text.swap(escaped);
  return text;
}

double QvRoundToPrecision(double value, int scale) {
  if (scale < 1) return value;
  const double scaled = value * scale;
  // From 2^52 on a double holds no fraction, and adding a half could only round it wrongly
  // (or overflow to infinity).
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return value;
  return std::floor(scaled + 0.5) / scale;
}

}  // namespace QvSystem
