// The Topological Torsions fingerprint: every chain of torsion_atom_count bonded non-hydrogen
// atoms (and every ring of one atom fewer, closed at its lowest-indexed atom), each atom
// reduced to a position code (element class, explicit neighbours off the path, pi electrons
// and, on request, CIP chirality) and the codes read in a canonical direction. Folded,
// count-simulated, counted, sparse and raw packed-code outputs and their specifications.
// The descriptor row is in fp/descriptors/atom_pair_torsion_descriptors.h.

#ifndef QV_FP_CORE_TOPOLOGICAL_TORSIONS_H
#define QV_FP_CORE_TOPOLOGICAL_TORSIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/core/dense_fingerprint.h"
#include "fp/core/fingerprint_spec.h"
#include "fp/core/sorted_key_counts.h"  // KeyTextCounts
#include "fp/core/sparse_fingerprint.h"

namespace QvFP {

struct TopologicalTorsionsOptions {
  std::uint32_t torsion_atom_count = 4;  // 1 to 7; at most 5 with chirality
  std::uint32_t num_bits = 2048;
  bool use_chirality = false;  // CIP code at bits 9-10 of every position code
  bool count_simulation = true;
  std::vector<std::uint32_t> count_bounds{1, 2, 4, 8};  // tested in this order, unsorted
};

inline constexpr char kTopologicalTorsionsSourceName[] = "RDKit-compatible";
inline constexpr char kTopologicalTorsionsSourceType[] = "TopologicalTorsions";
inline constexpr char kTopologicalTorsionsSourceVersion[] = "TopologicalTorsions-1.0.0";

// The path-length checks every output runs first; std::invalid_argument on failure.
void validate_topological_torsions_options(const TopologicalTorsionsOptions& options);

// Bits per position code in a packed code: 9, or 11 with chirality.
constexpr unsigned torsion_code_width(bool use_chirality) { return use_chirality ? 11 : 9; }
// 2^(width * torsion_atom_count), the packed codes' domain, for validated options.
std::uint64_t topological_torsions_raw_domain(const TopologicalTorsionsOptions& options);
// The raw domain capped at 4294967295: the size of the sparse binary outputs.
std::uint32_t topological_torsions_sparse_size(const TopologicalTorsionsOptions& options);

// Canonical position codes of one path to its identifiers.
std::uint32_t torsion_path_hash(const std::uint32_t* codes, std::size_t count);
std::uint64_t torsion_path_packed_code(const std::uint32_t* codes, std::size_t count,
                                       unsigned width);
std::string torsion_path_key(const std::uint32_t* codes, std::size_t count);  // "32_32_32_32"

// "torsion_atom_count=4;num_bits=2048;use_chirality=false;count_simulation=true;
// count_bounds=1,2,4,8"
std::string topological_torsions_binary_parameters(const TopologicalTorsionsOptions& options);
// Without num_bits, ending ";output=sparse_binary".
std::string topological_torsions_sparse_binary_parameters(const TopologicalTorsionsOptions& options);
// Path length and chirality only, ending ";output=sparse_count".
std::string topological_torsions_sparse_count_parameters(const TopologicalTorsionsOptions& options);
// The same, ending ";output=descriptors".
std::string topological_torsions_descriptor_parameters(const TopologicalTorsionsOptions& options);

FingerprintSpec topological_torsions_binary_spec(const TopologicalTorsionsOptions& options);
FingerprintSpec topological_torsions_sparse_binary_spec(const TopologicalTorsionsOptions& options);
FingerprintSpec topological_torsions_sparse_count_spec(const TopologicalTorsionsOptions& options);

// A reusable folded generator, constant after construction; any number of threads may call
// Fingerprint at once. The molecule is only read.
class TopologicalTorsionsGenerator {
 public:
  // Throws std::invalid_argument: path length first, then num_bits, then the bounds.
  explicit TopologicalTorsionsGenerator(TopologicalTorsionsOptions options);

  QvFP Fingerprint(const QvChem::QvMolBase& mol) const;
  const TopologicalTorsionsOptions& Options() const { return options_; }

 private:
  TopologicalTorsionsOptions options_;
  FingerprintSpec spec_;
};

QvFP MakeTopologicalTorsionsFingerprint(const QvChem::QvMolBase& mol,
                                        const TopologicalTorsionsOptions& options);
// Path hashes modulo num_bits with their counts; count simulation is not applied.
QvFPCount MakeTopologicalTorsionsCountFingerprint(const QvChem::QvMolBase& mol,
                                                  const TopologicalTorsionsOptions& options);
// Path hashes modulo the sparse size, count-simulated when the options say so.
QvFPSparse MakeTopologicalTorsionsSparseFingerprint(const QvChem::QvMolBase& mol,
                                                    const TopologicalTorsionsOptions& options);
// Packed codes with their counts.
QvFPCount64 MakeTopologicalTorsionsSparseCountFingerprint(const QvChem::QvMolBase& mol,
                                                          const TopologicalTorsionsOptions& options);

// Descriptor keys (the path's position codes joined by "_") in byte order with their counts,
// for the descriptor row.
KeyTextCounts topological_torsions_key_counts(const QvChem::QvMolBase& mol,
                                                 const TopologicalTorsionsOptions& options);

}  // namespace QvFP

#endif
