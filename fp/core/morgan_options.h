// The plain values of the Morgan generator: its options and their check, the stage timings
// of a profiled run, and the results that pair a Morgan fingerprint with its bit provenance.

#ifndef QV_FP_CORE_MORGAN_OPTIONS_H
#define QV_FP_CORE_MORGAN_OPTIONS_H

#include <cstdint>
#include <utility>
#include <vector>

#include "fp/core/bit_mapping.h"
#include "fp/core/dense_fingerprint.h"
#include "fp/core/sparse_fingerprint.h"

namespace QvFP {

struct MorganOptions {
  std::uint32_t radius = 2;       // radius 0 is always produced, then one layer per unit
  std::uint32_t num_bits = 2048;  // folded size
  bool use_chirality = false;
  bool use_features = false;   // feature invariants instead of connectivity invariants
  bool use_bond_types = true;  // when false every bond has invariant 1
  bool only_nonzero_invariants = false;
  bool include_ring_membership = true;
  bool include_redundant_environments = false;
  bool count_simulation = false;  // one output bit per count bound
  std::vector<std::uint32_t> count_bounds{1, 2, 4, 8};
};

// Throws std::invalid_argument on the first failed check. num_bits is checked even for
// outputs it does not shape, so every Morgan call accepts the same option values.
void validate_morgan_options(const MorganOptions& options);

struct MorganGenerationProfile {
  double graph_seconds = 0.0;
  double invariant_seconds = 0.0;
  double radius_zero_seconds = 0.0;
  double neighborhood_seconds = 0.0;  // summed over the layers
  double duplicate_seconds = 0.0;     // summed over the layers
  double bit_folding_seconds = 0.0;
  std::uint32_t atom_count = 0;
  std::uint32_t bond_count = 0;
  std::uint32_t event_count = 0;  // environments emitted, all radii
  std::uint32_t on_bit_count = 0;

  double TotalSeconds() const {
    return invariant_seconds + graph_seconds + radius_zero_seconds + neighborhood_seconds +
           duplicate_seconds + bit_folding_seconds;
  }
};

namespace detail {

// A fingerprint with the mapping set of its bits; both are handed out as copies.
template <class Fp>
class MappedFingerprint {
 public:
  MappedFingerprint() = default;
  MappedFingerprint(Fp fingerprint, QvFPMappingSet mapping)
      : fingerprint_(std::move(fingerprint)), mapping_(std::move(mapping)) {}

  Fp Fingerprint() const { return fingerprint_; }
  QvFPMappingSet Mapping() const { return mapping_; }

 private:
  Fp fingerprint_;
  QvFPMappingSet mapping_;
};

}  // namespace detail

// Keys are folded bit numbers (after count simulation when it is on).
class MorganFingerprintResult : public detail::MappedFingerprint<QvFP> {
 public:
  using MappedFingerprint::MappedFingerprint;
};

// Keys are raw environment ids.
class MorganSparseFingerprintResult : public detail::MappedFingerprint<QvFPSparse> {
 public:
  using MappedFingerprint::MappedFingerprint;
};

// Keys are folded count ids (raw id modulo num_bits).
class MorganCountFingerprintResult : public detail::MappedFingerprint<QvFPCount> {
 public:
  using MappedFingerprint::MappedFingerprint;
};

// A count fingerprint keyed by raw environment ids, as are its mapping keys.
class MorganSparseCountFingerprintResult : public detail::MappedFingerprint<QvFPCount> {
 public:
  using MappedFingerprint::MappedFingerprint;
};

}  // namespace QvFP

#endif
