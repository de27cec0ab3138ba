/*
 * Copies the value's bits into an integer and tests whether all exponent bits are set, as only
 * infinities and NaN have.
 */
#include "foundation/non_finite.h"

#include <cstdint>
#include <cstring>  // bit copies

namespace QvSystem {

bool QvIsNonFinite(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7F800000u) == 0x7F800000u;
}

bool QvIsNonFinite(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

}  // namespace QvSystem
