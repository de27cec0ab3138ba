// The topological Atom Pair fingerprint: every pair of atoms in one fragment with the length
// of the shortest bond path between them, each atom reduced to a small code (element class,
// explicit degree, pi electrons and, on request, CIP chirality). Folded, count-simulated,
// counted and sparse outputs, their specifications and a timed run of the folded output.
// The descriptor row is in fp/descriptors/atom_pair_torsion_descriptors.h.

#ifndef QV_FP_CORE_ATOM_PAIR_H
#define QV_FP_CORE_ATOM_PAIR_H

#include <cstdint>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/core/dense_fingerprint.h"
#include "fp/core/fingerprint_spec.h"
#include "fp/core/hash_combine.h"
#include "fp/core/sorted_key_counts.h"  // KeyTextCounts
#include "fp/core/sparse_fingerprint.h"

namespace QvFP {

struct AtomPairOptions {
  std::uint32_t min_distance = 1;
  std::uint32_t max_distance = 30;  // at most 30: the distance has five bits of the pair code
  std::uint32_t num_bits = 2048;
  bool use_chirality = false;  // CIP code at bit 9 of each atom code
  bool use_2d = true;          // false asks for 3D distances, which are not provided
  bool count_simulation = true;
  std::vector<std::uint32_t> count_bounds{1, 2, 4, 8};  // tested in this order, unsorted
};

inline constexpr char kAtomPairSourceName[] = "RDKit-compatible";
inline constexpr char kAtomPairSourceType[] = "TopologicalAtomPair";
inline constexpr char kAtomPairSourceVersion[] = "TopologicalAtomPair-1.1.0";

// The raw pair codes' domain, the size of the sparse outputs.
constexpr std::uint32_t atom_pair_sparse_size(bool use_chirality) {
  return use_chirality ? std::uint32_t{1} << 27 : std::uint32_t{1} << 23;
}

// Identifier modes: the raw pair code, or (any other value) the pair hash.
inline constexpr unsigned kAtomPairRawCode = 1;
inline constexpr unsigned kAtomPairHash = 0;

// The identifier of two atom codes at distance d; the order of the two codes does not matter.
constexpr std::uint32_t atom_pair_identifier(std::uint32_t code_a, std::uint32_t code_b,
                                             std::uint32_t distance, bool use_chirality,
                                             unsigned mode) {
  const std::uint32_t lo = code_a < code_b ? code_a : code_b;
  const std::uint32_t hi = code_a < code_b ? code_b : code_a;
  if (mode == kAtomPairRawCode) return distance | lo << 5 | hi << (use_chirality ? 16 : 14);
  return hash_combine(hash_combine(hash_combine(0, lo), distance), hi);
}

// "min_distance=1;max_distance=30;num_bits=2048;use_chirality=false;count_simulation=true;
// count_bounds=1,2,4,8"
std::string atom_pair_binary_parameters(const AtomPairOptions& options);
// Without num_bits, ending ";output=sparse_binary".
std::string atom_pair_sparse_binary_parameters(const AtomPairOptions& options);
// Distances and chirality only, ending ";output=sparse_count".
std::string atom_pair_sparse_count_parameters(const AtomPairOptions& options);
// The same, ending ";output=descriptors".
std::string atom_pair_descriptor_parameters(const AtomPairOptions& options);

FingerprintSpec atom_pair_binary_spec(const AtomPairOptions& options);
FingerprintSpec atom_pair_sparse_binary_spec(const AtomPairOptions& options);
FingerprintSpec atom_pair_sparse_count_spec(const AtomPairOptions& options);

// A reusable folded generator, constant after construction; any number of threads may call
// Fingerprint at once. The molecule is only read.
class AtomPairGenerator {
 public:
  // Throws std::invalid_argument with the first failed check of ValidateOptions.
  explicit AtomPairGenerator(AtomPairOptions options);

  void ValidateOptions() const;
  QvFP Fingerprint(const QvChem::QvMolBase& mol) const;
  const AtomPairOptions& Options() const { return options_; }

 private:
  AtomPairOptions options_;
  FingerprintSpec spec_;
};

QvFP MakeAtomPairFingerprint(const QvChem::QvMolBase& mol, const AtomPairOptions& options);
// Pair hashes modulo num_bits with their counts; count simulation is not applied.
QvFPCount MakeAtomPairCountFingerprint(const QvChem::QvMolBase& mol,
                                       const AtomPairOptions& options);
// Pair hashes modulo the sparse size, count-simulated when the options say so.
QvFPSparse MakeAtomPairSparseFingerprint(const QvChem::QvMolBase& mol,
                                         const AtomPairOptions& options);
// Raw pair codes with their counts.
QvFPCount MakeAtomPairSparseCountFingerprint(const QvChem::QvMolBase& mol,
                                             const AtomPairOptions& options);

// Descriptor keys "lo_distance_hi" in byte order with their counts, for the descriptor row.
KeyTextCounts atom_pair_key_counts(const QvChem::QvMolBase& mol,
                                       const AtomPairOptions& options);

struct AtomPairGenerationProfile {
  double molecule_preparation_seconds = 0.0;
  double graph_seconds = 0.0;
  double atom_code_seconds = 0.0;
  double distance_seconds = 0.0;          // all breadth-first searches
  double pair_enumeration_seconds = 0.0;  // all pair loops
  double bit_folding_seconds = 0.0;
  std::uint32_t atom_count = 0;
  std::uint32_t event_count = 0;  // kept pairs
  std::uint32_t on_bit_count = 0;

  double TotalSeconds() const {
    return molecule_preparation_seconds + graph_seconds + atom_code_seconds +
           distance_seconds + pair_enumeration_seconds + bit_folding_seconds;
  }
};

// Times the stages of MakeAtomPairFingerprint on the molecule; the fingerprint is dropped.
AtomPairGenerationProfile ProfileAtomPairFingerprintStages(const QvChem::QvMolBase& mol,
                                                           const AtomPairOptions& options);

}  // namespace QvFP

#endif
