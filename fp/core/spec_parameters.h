// The provenance texts of generator outputs: "key=value;key=value" parameter strings with plain
// decimal numbers and true/false flags, and the FingerprintSpec that carries them.

#ifndef QV_FP_CORE_SPEC_PARAMETERS_H
#define QV_FP_CORE_SPEC_PARAMETERS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fp/core/fingerprint_spec.h"

namespace QvFP {

class ParameterText {
 public:
  ParameterText& Number(const char* key, std::uint64_t value);
  ParameterText& Flag(const char* key, bool value);
  ParameterText& Word(const char* key, const char* value);
  // ";count_simulation=...;count_bounds=1,2,4,8", the bounds in their stored order.
  ParameterText& CountSimulation(bool on, const std::vector<std::uint32_t>& bounds);
  std::string Take() { return std::move(text_); }

 private:
  void Key(const char* key);
  std::string text_;
};

FingerprintSpec generator_spec(const char* source_name, const char* source_type,
                               const char* source_version, std::uint64_t size,
                               FingerprintValueType type, std::string parameters);

}  // namespace QvFP

#endif
