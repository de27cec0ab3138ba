// Fingerprint specifications for the metric and kernel tests.

#ifndef QV_TESTS_FP_DESCRIPTORS_FINGERPRINT_TEST_UTIL_H
#define QV_TESTS_FP_DESCRIPTORS_FINGERPRINT_TEST_UTIL_H

#include <cstdint>

#include "fp/core/fingerprint_spec.h"

namespace QvDescriptorTest {

// Each spec gets the same source name, so two specs built here with equal bits and type agree on
// the fields set below.
inline QvFP::FingerprintSpec FingerprintSpecOf(
    std::uint64_t bits, QvFP::FingerprintValueType type = QvFP::FingerprintValueType::Binary) {
  QvFP::FingerprintSpec spec;
  spec.size_bits = bits;
  spec.value_type = type;
  spec.source_name = "test";
  return spec;
}

}  // namespace QvDescriptorTest

#endif
