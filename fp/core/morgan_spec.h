// What every Morgan output says about where it came from: the fingerprint specifications and
// their exact parameter texts. Specifications compare field by field, so outputs made with
// options that differ in any item of their text never compare equal.

#ifndef QV_FP_CORE_MORGAN_SPEC_H
#define QV_FP_CORE_MORGAN_SPEC_H

#include <string>

#include "fp/core/fingerprint_spec.h"
#include "fp/core/morgan_options.h"

namespace QvFP {

inline constexpr char kMorganSourceName[] = "RDKit-compatible";
inline constexpr char kMorganSourceType[] = "Morgan";
inline constexpr char kMorganSourceVersion[] = "Morgan-2026.03.1";

// "radius=...;num_bits=...;...;count_simulation=...;count_bounds=1,2,4,8"
std::string morgan_binary_parameters(const MorganOptions& options);
// Without num_bits and the count simulation items, ending in the output kind.
std::string morgan_sparse_binary_parameters(const MorganOptions& options);
std::string morgan_sparse_count_parameters(const MorganOptions& options);
std::string morgan_descriptor_parameters(const MorganOptions& options);

// The folded spec (size num_bits) of the given value type, with the binary text.
FingerprintSpec morgan_binary_spec(const MorganOptions& options, FingerprintValueType type);
// Raw-id specs: every 32-bit id is a valid index.
FingerprintSpec morgan_sparse_binary_spec(const MorganOptions& options);
FingerprintSpec morgan_sparse_count_spec(const MorganOptions& options);

}  // namespace QvFP

#endif
