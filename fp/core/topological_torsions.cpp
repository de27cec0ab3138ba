/*
 * Turns a molecule into Topological Torsions identifiers: atoms are perceived and given position
 * codes, the bonded paths of the requested length are walked, and each path's codes go in
 * canonical order to a callback. Two routes follow from there. One hashes the codes and folds the
 * hash by a modulus, for the dense, counted and sparse binary outputs; the other packs them
 * unhashed into 64 bits, for the raw counts and descriptor keys. Options must be validated before
 * a walk, because its fixed arrays, the shifts and the divisions rely on those limits.
 */
#include "fp/core/topological_torsions.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <utility>

#include "fp/core/count_simulation.h"
#include "fp/core/fast_modulus.h"
#include "fp/core/hash_combine.h"
#include "fp/core/spec_parameters.h"
#include "fp/core/stereo_codes.h"
#include "fp/core/topological_atoms.h"

namespace QvFP {

namespace {

// Seven 9-bit codes take 63 bits, so a path still packs into 64; an eighth atom would need 72. The
// arrays of the walk and of the key unpacking are sized by this limit.
constexpr unsigned kMaxPathAtoms = 7;

void AppendNumber(std::string& text, std::uint64_t value) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

ParameterText PathLength(const TopologicalTorsionsOptions& options) {
  ParameterText text;
  text.Number("torsion_atom_count", options.torsion_atom_count);
  return text;
}

// Callers divide size by the number of bounds to get a base modulus. Requiring fewer bounds than
// size keeps that quotient at one or more, and refusing an empty list avoids a division by zero.
void CheckCountBounds(const TopologicalTorsionsOptions& options, std::uint64_t size,
                      const char* size_message) {
  if (!options.count_simulation) return;
  if (options.count_bounds.empty())
    throw std::invalid_argument(
        "Topological Torsions count_bounds cannot be empty when count simulation is enabled.");
  if (options.count_bounds.size() >= size) throw std::invalid_argument(size_message);
}

void CheckNumBits(const TopologicalTorsionsOptions& options) {
  if (options.num_bits == 0)
    throw std::invalid_argument("Topological Torsions num_bits must be greater than zero.");
}

// Position codes by atom index: at the two ends of a path and inside it. The atom code less
// two takes the path's own bonds out of the degree part, wrapping below zero as unsigned.
struct PositionCodes {
  std::vector<std::uint32_t> end;
  std::vector<std::uint32_t> inner;
};

// In butane an end carbon has degree 1 and class 1, so its atom code is 33, less two 31, and its
// end code 32. An inner carbon has degree 2, atom code 34 and inner code 32. The one added at an
// end makes up for the path having a single bond there.
PositionCodes MakePositionCodes(const PerceivedMolecule& perceived, const TopologicalGraph& graph,
                                bool use_chirality) {
  PositionCodes codes;
  codes.end.assign(graph.atoms.size(), 0);
  codes.inner.assign(graph.atoms.size(), 0);
  for (const std::uint32_t index : graph.present) {
    const QvChem::QvAtomBase& atom = *graph.atoms[index];
    const std::uint32_t stored = topological_atom_code(atom, perceived.IsSp3(atom)) - 2;
    std::uint32_t chirality = 0;
    // Only atoms with stored tetrahedral stereo can have a CIP label.
    if (use_chirality && atom.HasStereoSpecified(QvChem::QvAtomStereo::Tetra))
      chirality = atom_pair_chirality_code(cip_atom_stereo_code(perceived.Mol(), atom)) << 9;
    // The remainder is at most 510, so even the end code with its added one fits in bits 0-8 and
    // leaves the bits from 9 up to chirality. The remainder is taken before the merge, as % binds
    // tighter than |.
    codes.inner[index] = stored % 511 | chirality;
    codes.end[index] = (stored % 511 + 1) | chirality;
  }
  return codes;
}

// Depth-first walk over the paths of n atoms from every atom in ascending index order. A
// chain is taken from its lower-indexed end and a ring of n - 1 atoms from its lowest-indexed
// atom in one direction, which is exactly once each: the chain's reverse and the ring's other
// rotations and direction cover the same bonds. A walk that returns to an inner atom of its
// path is dropped. The sink gets the canonical position codes of every path taken.
template <class Sink>
class TorsionWalk {
 public:
  TorsionWalk(const TopologicalGraph& graph, const PositionCodes& codes, unsigned path_atoms,
              Sink& sink)
      : graph_(graph), codes_(codes), n_(path_atoms), sink_(sink) {}

  void Run() {
    for (const std::uint32_t start : graph_.present) {
      path_[0] = start;
      Extend(1);
    }
  }

 private:
  bool OnPath(std::uint32_t atom, unsigned length) const {
    for (unsigned i = 0; i < length; ++i)
      if (path_[i] == atom) return true;
    return false;
  }

  // Grows path_[0] .. path_[length - 1] by one neighbour per level. A chain is reached from both
  // of its ends, so the comparison at full length keeps one: 3-5-8-9 is emitted, 9-8-5-3 is not.
  // With one atom both ends are the same entry and the comparison would reject it, hence the n_ ==
  // 1 case.
  void Extend(unsigned length) {
    if (length == n_) {
      if (n_ == 1 || path_[0] < path_[n_ - 1]) Emit();
      return;
    }
    const std::uint32_t last = path_[length - 1];
    const std::uint32_t* nbr = graph_.neighbours.data() + graph_.first[last];
    for (std::uint32_t k = 0; k < graph_.degree[last]; ++k) {
      const std::uint32_t next = nbr[k];
      if (!OnPath(next, length)) {
        path_[length] = next;
        Extend(length + 1);
      } else if (length == n_ - 1 && length >= 3 && next == path_[0]) {
        // A ring is emitted here directly, because Extend would compare path_[0] with itself and
        // drop it. The minimum length of 3 matters for three-atom paths, where stepping back over
        // the bond just taken would otherwise pass for a ring.
        path_[length] = next;
        if (IsRingStart()) Emit();
      }
    }
  }

  // The closed path path_[0] .. path_[n - 2], path_[0] is the one taken for its ring.
  bool IsRingStart() const {
    for (unsigned i = 1; i + 1 < n_; ++i)
      if (path_[i] < path_[0]) return false;
    // A ring is walked both ways from its lowest atom. With n_ = 4 and the ring 2, 5, 7 the walk
    // 2-5-7-2 is kept and 2-7-5-2 is dropped.
    return path_[1] < path_[n_ - 2];
  }

  // In a closed ring the first atom fills both end positions, so it contributes its end code twice
  // and its inner code not at all.
  void Emit() {
    std::uint32_t codes[kMaxPathAtoms];
    for (unsigned i = 0; i < n_; ++i)
      codes[i] = i == 0 || i == n_ - 1 ? codes_.end[path_[i]] : codes_.inner[path_[i]];
    // Read from the end whose code is smaller at the first position where the two ends differ.
    for (unsigned i = 0, j = n_ - 1; i < j; ++i, --j) {
      // Codes 32, 40, 33, 32 tie at the ends, then 40 > 33 reverses them to 32, 33, 40, 32, which
      // is also what the opposite reading gives. A palindrome stays as it is.
      if (codes[i] == codes[j]) continue;
      if (codes[i] > codes[j]) std::reverse(codes, codes + n_);
      break;
    }
    sink_(static_cast<const std::uint32_t*>(codes), n_);
  }

  const TopologicalGraph& graph_;
  const PositionCodes& codes_;
  const unsigned n_;
  Sink& sink_;
  std::uint32_t path_[kMaxPathAtoms + 1];
};

// Hands every path's canonical position codes to sink(codes, count).
template <class Sink>
void VisitTorsionPaths(const QvChem::QvMolBase& mol, const TopologicalTorsionsOptions& options,
                       Sink&& sink) {
  // The graph holds pointers to the atoms of the perceived molecule, so perceived has to be built
  // first and live until the walk ends. Bonds to hydrogen are left out, so no path can step onto a
  // hydrogen.
  const PerceivedMolecule perceived(mol);
  const TopologicalGraph graph = build_topological_graph(perceived.Mol(), false);
  const PositionCodes codes = MakePositionCodes(perceived, graph, options.use_chirality);
  TorsionWalk<std::remove_reference_t<Sink>> walk(graph, codes, options.torsion_atom_count, sink);
  walk.Run();
}

// Folds before counting, so different paths whose hashes agree modulo the modulus share one count.
// The modulus must not be zero.
SortedKeyCounts<std::uint32_t> CollectHashes(const QvChem::QvMolBase& mol,
                                             const TopologicalTorsionsOptions& options,
                                             std::uint32_t modulus) {
  SortedKeyCounts<std::uint32_t> counter;
  const FastModulus fold(modulus);
  VisitTorsionPaths(mol, options, [&](const std::uint32_t* codes, std::size_t count) {
    counter.Add(fold(torsion_path_hash(codes, count)));
  });
  return counter;
}

// Nothing is folded here, so paths are counted together only when their whole canonical code
// sequences are equal.
SortedKeyCounts<std::uint64_t> CollectPackedCodes(const QvChem::QvMolBase& mol,
                                                  const TopologicalTorsionsOptions& options) {
  SortedKeyCounts<std::uint64_t> counter;
  const unsigned width = torsion_code_width(options.use_chirality);
  VisitTorsionPaths(mol, options, [&](const std::uint32_t* codes, std::size_t count) {
    counter.Add(torsion_path_packed_code(codes, count, width));
  });
  return counter;
}

FingerprintSpec Spec(std::uint64_t size, FingerprintValueType type, std::string parameters) {
  return generator_spec(kTopologicalTorsionsSourceName, kTopologicalTorsionsSourceType,
                        kTopologicalTorsionsSourceVersion, size, type, std::move(parameters));
}

}  // namespace

// Has to pass before any walk or shift. Chirality widens a code to 11 bits, so five atoms take 55
// bits and pass, while six would take 66 and are refused.
void validate_topological_torsions_options(const TopologicalTorsionsOptions& options) {
  if (options.torsion_atom_count == 0)
    throw std::invalid_argument(
        "Topological Torsions torsion_atom_count must be greater than zero.");
  if (options.torsion_atom_count > kMaxPathAtoms)
    throw std::invalid_argument("Topological Torsions torsion_atom_count must be smaller than 8.");
  if (options.use_chirality && options.torsion_atom_count * 11 > 64)
    throw std::invalid_argument(
        "Topological Torsions chirality requires torsion_atom_count small enough that "
        "torsion_atom_count * 11 does not exceed 64 bits.");
}

std::uint64_t topological_torsions_raw_domain(const TopologicalTorsionsOptions& options) {
  return std::uint64_t{1} << (torsion_code_width(options.use_chirality) * options.torsion_atom_count);
}

// Three atoms without chirality give 2^27 = 134217728, used as it is; four give 2^36 and are
// capped. The cap is 2^32 - 1 and not 2^32, so that the size itself fits the 32-bit modulus.
std::uint32_t topological_torsions_sparse_size(const TopologicalTorsionsOptions& options) {
  const std::uint64_t domain = topological_torsions_raw_domain(options);
  constexpr std::uint32_t kCap = std::numeric_limits<std::uint32_t>::max();
  return domain < kCap ? static_cast<std::uint32_t>(domain) : kCap;
}

std::uint32_t torsion_path_hash(const std::uint32_t* codes, std::size_t count) {
  // With chirality the code's bits 9-10 enter as 512 = 1 modulo 511: added to the low bits.
  std::uint32_t hash = 0;
  // A code of 544, which is 512 + 32, enters as 33, and an end code of 511 enters as 0.
  for (std::size_t i = 0; i < count; ++i) hash = hash_combine(hash, codes[i] % 511);
  return hash;
}

// The first code takes the lowest bits: 32 and 32 at width 9 give 32 + 32 * 512 = 16416. Each code
// must be below 2^width, or it would run into the next one. Widening comes before the shift
// because the fourth code already reaches past bit 31.
std::uint64_t torsion_path_packed_code(const std::uint32_t* codes, std::size_t count,
                                       unsigned width) {
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < count; ++i) packed |= std::uint64_t{codes[i]} << (width * i);
  return packed;
}

std::string torsion_path_key(const std::uint32_t* codes, std::size_t count) {
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) key += '_';
    AppendNumber(key, codes[i]);
  }
  return key;
}

std::string topological_torsions_binary_parameters(const TopologicalTorsionsOptions& options) {
  return PathLength(options)
      .Number("num_bits", options.num_bits)
      .Flag("use_chirality", options.use_chirality)
      .CountSimulation(options.count_simulation, options.count_bounds)
      .Take();
}

std::string topological_torsions_sparse_binary_parameters(const TopologicalTorsionsOptions& options) {
  return PathLength(options)
      .Flag("use_chirality", options.use_chirality)
      .CountSimulation(options.count_simulation, options.count_bounds)
      .Word("output", "sparse_binary")
      .Take();
}

std::string topological_torsions_sparse_count_parameters(const TopologicalTorsionsOptions& options) {
  return PathLength(options).Flag("use_chirality", options.use_chirality).Word("output", "sparse_count").Take();
}

std::string topological_torsions_descriptor_parameters(const TopologicalTorsionsOptions& options) {
  return PathLength(options).Flag("use_chirality", options.use_chirality).Word("output", "descriptors").Take();
}

FingerprintSpec topological_torsions_binary_spec(const TopologicalTorsionsOptions& options) {
  return Spec(options.num_bits, FingerprintValueType::Binary, topological_torsions_binary_parameters(options));
}

FingerprintSpec topological_torsions_sparse_binary_spec(const TopologicalTorsionsOptions& options) {
  return Spec(topological_torsions_sparse_size(options), FingerprintValueType::Binary,
              topological_torsions_sparse_binary_parameters(options));
}

FingerprintSpec topological_torsions_sparse_count_spec(const TopologicalTorsionsOptions& options) {
  return Spec(topological_torsions_raw_domain(options), FingerprintValueType::Counted,
              topological_torsions_sparse_count_parameters(options));
}

TopologicalTorsionsGenerator::TopologicalTorsionsGenerator(TopologicalTorsionsOptions options)
    : options_(std::move(options)) {
  validate_topological_torsions_options(options_);
  CheckNumBits(options_);
  CheckCountBounds(options_, options_.num_bits,
                   "Topological Torsions count_bounds size must be smaller than num_bits.");
  spec_ = topological_torsions_binary_spec(options_);
}

// Without count simulation a path sets the bit of its folded hash, so repeats change nothing. With
// it, 2048 bits and four bounds give 2048 / 4 = 512 base slots; the counts are turned into bits
// only after the walk, when they are final.
QvFP TopologicalTorsionsGenerator::Fingerprint(const QvChem::QvMolBase& mol) const {
  std::vector<std::uint64_t> words(DenseWordCount(options_.num_bits), 0);
  if (!options_.count_simulation) {
    const FastModulus fold(options_.num_bits);
    VisitTorsionPaths(mol, options_, [&](const std::uint32_t* codes, std::size_t count) {
      const std::uint32_t bit = fold(torsion_path_hash(codes, count));
      words[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    });
  } else {
    const auto base = static_cast<std::uint32_t>(options_.num_bits / options_.count_bounds.size());
    BaseSlotCounts counts(base, "Topological Torsions count simulation count exceeds uint32 storage.");
    const FastModulus fold(base);
    VisitTorsionPaths(mol, options_, [&](const std::uint32_t* codes, std::size_t count) {
      counts.Add(fold(torsion_path_hash(codes, count)));
    });
    counts.SetBits(options_.count_bounds, words.data());
  }
  return QvFP(spec_, std::move(words));
}

QvFP MakeTopologicalTorsionsFingerprint(const QvChem::QvMolBase& mol,
                                        const TopologicalTorsionsOptions& options) {
  return TopologicalTorsionsGenerator(options).Fingerprint(mol);
}

QvFPCount MakeTopologicalTorsionsCountFingerprint(const QvChem::QvMolBase& mol,
                                                  const TopologicalTorsionsOptions& options) {
  validate_topological_torsions_options(options);
  CheckNumBits(options);
  TopologicalTorsionsOptions counted = options;
  // The parameters are built from this copy, so the specification records count simulation as off,
  // in line with the plain counts returned.
  counted.count_simulation = false;
  std::vector<std::uint32_t> slots;
  std::vector<std::uint32_t> counts;
  CollectHashes(mol, counted, counted.num_bits)
      .Finish(slots, counts, "Topological Torsions count fingerprint count exceeds uint32 storage.");
  return QvFPCount(Spec(counted.num_bits, FingerprintValueType::Counted,
                        topological_torsions_binary_parameters(counted)),
                   std::move(slots), std::move(counts));
}

QvFPSparse MakeTopologicalTorsionsSparseFingerprint(const QvChem::QvMolBase& mol,
                                                    const TopologicalTorsionsOptions& options) {
  validate_topological_torsions_options(options);
  const std::uint32_t size = topological_torsions_sparse_size(options);
  CheckCountBounds(options, size,
                   "Topological Torsions count_bounds size must be smaller than sparse fingerprint size.");
  std::vector<std::uint32_t> slots;
  if (!options.count_simulation) {
    CollectHashes(mol, options, size).FinishKeys(slots);
    return QvFPSparse(topological_torsions_sparse_binary_spec(options), std::move(slots));
  }
  // Four bounds and the capped size give 4294967295 / 4 = 1073741823. Paths are hashed into this
  // smaller range first, and their counts are expanded into indices afterwards.
  const auto base = static_cast<std::uint32_t>(size / options.count_bounds.size());
  std::vector<std::uint32_t> counts;
  CollectHashes(mol, options, base)
      .Finish(slots, counts,
              "Topological Torsions sparse count simulation count exceeds uint32 storage.");
  return QvFPSparse(topological_torsions_sparse_binary_spec(options),
                    count_simulated_indices(slots, counts, options.count_bounds));
}

QvFPCount64 MakeTopologicalTorsionsSparseCountFingerprint(const QvChem::QvMolBase& mol,
                                                          const TopologicalTorsionsOptions& options) {
  validate_topological_torsions_options(options);
  std::vector<std::uint64_t> codes;
  std::vector<std::uint32_t> counts;
  CollectPackedCodes(mol, options)
      .Finish(codes, counts,
              "Topological Torsions sparse count fingerprint count exceeds uint32 storage.");
  return QvFPCount64(topological_torsions_sparse_count_spec(options), std::move(codes),
                     std::move(counts));
}

KeyTextCounts topological_torsions_key_counts(const QvChem::QvMolBase& mol,
                                              const TopologicalTorsionsOptions& options) {
  validate_topological_torsions_options(options);
  // Counted by packed code, which holds the same codes as the key, then written out once per
  // distinct path and put in byte order.
  std::vector<std::uint64_t> packed;
  std::vector<std::uint32_t> counts;
  CollectPackedCodes(mol, options)
      .Finish(packed, counts, "Topological Torsions descriptor count exceeds uint32 storage.");
  const unsigned width = torsion_code_width(options.use_chirality);
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  std::vector<std::pair<std::string, std::uint32_t>> keyed;
  keyed.reserve(packed.size());
  std::uint32_t codes[kMaxPathAtoms];
  for (std::size_t i = 0; i < packed.size(); ++i) {
    // Undoes torsion_path_packed_code. The number of codes has to come from the options, since a
    // last code of 0 leaves no trace in the packed value.
    for (unsigned k = 0; k < options.torsion_atom_count; ++k)
      codes[k] = static_cast<std::uint32_t>(packed[i] >> (width * k) & mask);
    keyed.emplace_back(torsion_path_key(codes, options.torsion_atom_count), counts[i]);
  }
  // Packed values order by number with the last code highest, while byte order puts "100" before
  // "32", so the texts need a sort of their own. Distinct packed values give distinct texts, so
  // nothing has to be merged.
  return sorted_key_texts(std::move(keyed));
}

}  // namespace QvFP
