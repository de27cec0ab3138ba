/*
 * Builds parameter texts through chained calls and fills specifications with them. Each adder ends
 * up in Key, which places the separators, so items appear in call order and the first has no
 * semicolon before it.
 */
#include "fp/core/spec_parameters.h"

#include <charconv>

#include "fp/core/count_simulation.h"

namespace QvFP {

void ParameterText::Key(const char* key) {
  if (!text_.empty()) text_ += ';';
  text_ += key;
  text_ += '=';
}

ParameterText& ParameterText::Number(const char* key, std::uint64_t value) {
  Key(key);
  // A 64-bit value has at most 20 decimal digits, so the conversion cannot run out of room.
  // to_chars writes no terminator, so the returned end pointer sets the length.
  char digits[24];
  text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  return *this;
}

ParameterText& ParameterText::Flag(const char* key, bool value) { return Word(key, value ? "true" : "false"); }

ParameterText& ParameterText::Word(const char* key, const char* value) {
  Key(key);
  text_ += value;
  return *this;
}

ParameterText& ParameterText::CountSimulation(bool on, const std::vector<std::uint32_t>& bounds) {
  Flag("count_simulation", on);
  Key("count_bounds");
  text_ += count_bounds_text(bounds);
  return *this;
}

FingerprintSpec generator_spec(const char* source_name, const char* source_type,
                               const char* source_version, std::uint64_t size,
                               FingerprintValueType type, std::string parameters) {
  FingerprintSpec spec;
  spec.size_bits = size;
  spec.value_type = type;
  spec.source_name = source_name;
  spec.source_type = source_type;
  spec.source_version = source_version;
  spec.parameters = std::move(parameters);
  return spec;
}

}  // namespace QvFP
