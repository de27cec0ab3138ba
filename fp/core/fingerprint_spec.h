// The size-and-provenance header every fingerprint value, batch and generator carries.
// Two fingerprints may be combined exactly when their specs are equal field by field;
// nothing ever parses a spec back into settings.

#ifndef QV_FP_CORE_FINGERPRINT_SPEC_H
#define QV_FP_CORE_FINGERPRINT_SPEC_H

#include <cstdint>
#include <string>

namespace QvFP {

enum class FingerprintValueType : std::int32_t {
  Binary = 0,   // dense QvFP, sparse QvFPSparse and their batches
  Counted = 1,  // QvFPCount, QvFPCount64 and QvFPCountBatch
};

struct FingerprintSpec {
  std::uint64_t size_bits = 0;  // folded size, or the identifier domain of raw-id containers
  // Not checked here: the containers that receive the spec refuse values they cannot hold.
  FingerprintValueType value_type = FingerprintValueType::Binary;
  std::string source_name;
  std::string source_type;
  std::string source_version;
  std::string parameters;  // "key=value;key=value", written by the producer
  bool has_source_type_id = false;
  std::uint32_t source_type_id = 0;  // meaningful only while has_source_type_id is set
};

// Scalars are compared before any string, so the common mismatch costs no string scan.
inline bool operator==(const FingerprintSpec& a, const FingerprintSpec& b) {
  return a.size_bits == b.size_bits && a.value_type == b.value_type &&
         a.source_name == b.source_name && a.source_type == b.source_type &&
         a.source_version == b.source_version && a.parameters == b.parameters &&
         a.has_source_type_id == b.has_source_type_id &&
         (!a.has_source_type_id || a.source_type_id == b.source_type_id);
}

inline bool operator!=(const FingerprintSpec& a, const FingerprintSpec& b) { return !(a == b); }

}  // namespace QvFP

#endif
