// The public face of the Morgan fingerprint: a reusable generator of folded binary
// fingerprints, and one free function per output kind (folded, count-simulated, counted,
// sparse, sparse counted, each also with its bit provenance) plus a stage profile. Every
// call validates its options first and keeps nothing between calls.

#ifndef QV_FP_CORE_MORGAN_GENERATOR_H
#define QV_FP_CORE_MORGAN_GENERATOR_H

#include <cstdint>
#include <vector>

#include "fp/core/bit_mapping.h"
#include "fp/core/dense_fingerprint.h"
#include "fp/core/fingerprint_spec.h"
#include "fp/core/morgan_environments.h"
#include "fp/core/morgan_options.h"
#include "fp/core/sparse_fingerprint.h"

namespace QvChem {
class QvMolBase;
}

namespace QvFP {

// Immutable once built, so one generator may serve many threads at once.
class MorganGenerator {
 public:
  // Throws what validate_morgan_options throws.
  explicit MorganGenerator(MorganOptions options);

  // Folded binary, count-simulated when the options ask for it; does not validate again.
  QvFP Fingerprint(const QvChem::QvMolBase& mol) const;
  const MorganOptions& Options() const { return options_; }
  const FingerprintSpec& Spec() const { return spec_; }

 private:
  MorganOptions options_;
  FingerprintSpec spec_;
};

// Molecules are read as they stand: aromaticity, rings, hydrogens and stereo must already be
// perceived (as QvSmilesToMol leaves them). The counted, sparse and descriptor outputs refuse
// count simulation with std::invalid_argument.
QvFP MakeMorganFingerprint(const QvChem::QvMolBase& mol, const MorganOptions& options);
// Without count simulation every set bit maps the environments folded onto it; with it, each
// set bit of a group maps every environment of its folded id.
MorganFingerprintResult MakeMorganFingerprintWithMapping(const QvChem::QvMolBase& mol,
                                                         const MorganOptions& options);
// Counts of raw ids folded by num_bits.
QvFPCount MakeMorganCountFingerprint(const QvChem::QvMolBase& mol, const MorganOptions& options);
MorganCountFingerprintResult MakeMorganCountFingerprintWithMapping(const QvChem::QvMolBase& mol,
                                                                   const MorganOptions& options);
// Raw ids, independent of num_bits.
QvFPSparse MakeMorganSparseFingerprint(const QvChem::QvMolBase& mol, const MorganOptions& options);
MorganSparseFingerprintResult MakeMorganSparseFingerprintWithMapping(const QvChem::QvMolBase& mol,
                                                                     const MorganOptions& options);
QvFPCount MakeMorganSparseCountFingerprint(const QvChem::QvMolBase& mol,
                                           const MorganOptions& options);
MorganSparseCountFingerprintResult MakeMorganSparseCountFingerprintWithMapping(
    const QvChem::QvMolBase& mol, const MorganOptions& options);
// Times one folded binary generation through the event list; the fingerprint is dropped.
MorganGenerationProfile ProfileMorganFingerprintStages(const QvChem::QvMolBase& mol,
                                                       const MorganOptions& options);

// The building blocks the entry points share.
QvFP morgan_dense_fingerprint(const QvChem::QvMolBase& mol, const MorganGenerator& generator);
QvFP morgan_count_simulated_fingerprint(const QvChem::QvMolBase& mol, const MorganOptions& options);
// Throws std::invalid_argument when the options ask for count simulation.
void morgan_refuse_count_simulation(const MorganOptions& options);
// The distinct folded ids of the events, ascending, appended to ids with their counts to
// counts; a count past 4294967295 throws std::overflow_error(overflow_message).
void morgan_count_ids(const std::vector<MorganEnvironmentEvent>& events, const char* overflow_message,
                      std::vector<std::uint32_t>& ids, std::vector<std::uint32_t>& counts);
// Counts per folded id, with the overflow rule of morgan_count_ids.
QvFPCount morgan_count_fingerprint(FingerprintSpec spec,
                                   const std::vector<MorganEnvironmentEvent>& events,
                                   const char* overflow_message);
// Row 0, keyed by each event's folded id, in event order.
QvFPMappingSet morgan_mapping_from_events(const std::vector<MorganEnvironmentEvent>& events);

}  // namespace QvFP

#endif
