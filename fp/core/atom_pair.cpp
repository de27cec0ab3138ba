/*
 * Turns a molecule into pairs of atom codes at a shortest-path distance, then folds, counts or
 * spells those pairs into the different outputs. ForEachAtomPair is the common source: it builds
 * the graph and the atom codes, picks one of two breadth-first searches by molecule size and hands
 * each kept pair to a consumer. The consumers set bits directly, fill BaseSlotCounts for count
 * simulation, or collect identifiers in SortedKeyCounts. Options have to pass the Check functions
 * first, because later steps divide by the number of count bounds and pack the distance into five
 * bits. The profiling run repeats the folded path stage by stage with its own pair loop.
 */
#include "fp/core/atom_pair.h"

#include <algorithm>
#include <bit>  // std::countr_zero over the small-molecule search masks
#include <charconv>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>

#include "fp/core/count_simulation.h"
#include "fp/core/fast_modulus.h"
#include "fp/core/sorted_key_counts.h"
#include "fp/core/spec_parameters.h"
#include "fp/core/stereo_codes.h"
#include "fp/core/topological_atoms.h"

namespace QvFP {

namespace {

constexpr char kSimulationOverflow[] = "Atom Pair count simulation count exceeds uint32 storage.";

// A uint32 has at most ten decimal digits, so the conversion cannot run out of the 16 bytes and
// its error code needs no test. No terminator is written; the returned pointer marks the end of
// the text.
void AppendNumber(std::string& text, std::uint32_t value) {
  char digits[16];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The prefix shared by all four parameter texts. Callers chain their own fields onto it, so the
// distances come first in each of them.
ParameterText Distances(const AtomPairOptions& options) {
  ParameterText text;
  text.Number("min_distance", options.min_distance).Number("max_distance", options.max_distance);
  return text;
}

void CheckNumBits(const AtomPairOptions& options) {
  if (options.num_bits == 0)
    throw std::invalid_argument("Atom Pair num_bits must be greater than zero.");
}

// The distance occupies the low five bits of a raw pair code. Allowing 32 would spill into the
// field of the lower atom code, so the limit here and the shift of 5 in atom_pair_identifier have
// to change together.
void CheckDistances(const AtomPairOptions& options) {
  if (options.min_distance > options.max_distance)
    throw std::invalid_argument("Atom Pair min_distance cannot exceed max_distance.");
  if (options.max_distance >= 31)
    throw std::invalid_argument("Atom Pair max_distance must be smaller than 31.");
  if (!options.use_2d)
    throw std::invalid_argument(
        "Distance Atom Pair requires existing 3D coordinates and is not implemented yet.");
}

// Callers divide size by the number of bounds to get the base slots. Rejecting an empty list rules
// out a division by zero, and requiring fewer bounds than size keeps the quotient at least 1, so
// it can serve as a modulus. Without count simulation the bounds are not looked at.
void CheckCountBounds(const AtomPairOptions& options, std::uint64_t size, const char* size_message) {
  if (!options.count_simulation) return;
  if (options.count_bounds.empty())
    throw std::invalid_argument(
        "Atom Pair count_bounds cannot be empty when count simulation is enabled.");
  if (options.count_bounds.size() >= size) throw std::invalid_argument(size_message);
}

// The atom code of every atom by index, chirality included when asked for. Only atoms with
// stored tetrahedral stereo can have a CIP label, so CIP ranking is spent on them alone.
std::vector<std::uint32_t> AtomCodes(const PerceivedMolecule& perceived,
                                     const TopologicalGraph& graph, bool use_chirality) {
  // Sized by atom index, not by the number of present atoms, so graph indices address it directly.
  // Slots without a present atom stay 0 and are not read as pair members.
  std::vector<std::uint32_t> codes(graph.atoms.size(), 0);
  for (const std::uint32_t index : graph.present) {
    const QvChem::QvAtomBase& atom = *graph.atoms[index];
    std::uint32_t code = topological_atom_code(atom, perceived.IsSp3(atom));
    // The chirality code goes above the nine bits that a plain atom code has in the raw pair
    // layout. With chirality that layout widens the lower code's field from 9 to 11 bits, which
    // leaves two bits for this value.
    if (use_chirality && atom.HasStereoSpecified(QvChem::QvAtomStereo::Tetra))
      code |= atom_pair_chirality_code(cip_atom_stereo_code(perceived.Mol(), atom)) << 9;
    codes[index] = code;
  }
  return codes;
}

// Shortest path lengths from one atom, up to the largest kept distance: atoms further away
// form no kept pair, so the search stops there. The buffers live for the whole molecule.
class BoundedDistances {
 public:
  // Each atom enters reached_ at most once per run, so reserving one place per slot means the
  // searches do not reallocate.
  explicit BoundedDistances(std::size_t slots) : distance_(slots, kUnreached) {
    reached_.reserve(slots);
  }

  // reached_ is both the queue of this search and the list of entries to undo before the next one.
  // Only the distances touched last time are reset, so a short search in a large molecule does not
  // pay for clearing the whole array.
  void Run(const TopologicalGraph& graph, std::uint32_t source, std::uint32_t max_distance) {
    for (const std::uint32_t atom : reached_) distance_[atom] = kUnreached;
    reached_.clear();
    reached_.push_back(source);
    distance_[source] = 0;
    for (std::size_t head = 0; head < reached_.size(); ++head) {
      const std::uint32_t atom = reached_[head];
      const std::uint8_t next = static_cast<std::uint8_t>(distance_[atom] + 1);
      // Atoms are queued in order of distance, so one at the limit is kept as a pair member but
      // not expanded. For a limit of 2 on the chain 0-1-2-3, the search from 0 reaches 1 and 2 and
      // leaves 3 unreached.
      if (distance_[atom] >= max_distance) continue;
      const std::uint32_t* nbr = graph.neighbours.data() + graph.first[atom];
      for (std::uint32_t k = 0; k < graph.degree[atom]; ++k) {
        // The first visit gives the shortest distance; skipping later visits also keeps rings from
        // queueing an atom twice.
        if (distance_[nbr[k]] != kUnreached) continue;
        distance_[nbr[k]] = next;
        reached_.push_back(nbr[k]);
      }
    }
  }

  // Every kept pair (code of the source, code of a later atom, distance), the later atoms in
  // the order they were reached.
  template <class Consumer>
  void ForEachPair(std::uint32_t source, const std::vector<std::uint32_t>& codes,
                   std::uint32_t min_distance, Consumer&& consumer) const {
    // Run must have been called for the same source, since the distances are read from its result.
    // Position 0 holds the source itself and is skipped, so a min_distance of 0 does not pair an
    // atom with itself.
    for (std::size_t k = 1; k < reached_.size(); ++k) {
      const std::uint32_t atom = reached_[k];
      // Comparing indices keeps each unordered pair once when every present atom takes its turn as
      // source: atoms 3 and 7 are paired from 3 and passed over from 7.
      if (atom > source && distance_[atom] >= min_distance)
        consumer(codes[source], codes[atom], std::uint32_t{distance_[atom]});
    }
  }

 private:
  // Cannot be mistaken for a distance, because max_distance is at most 30 after CheckDistances.
  static constexpr std::uint8_t kUnreached = 0xFF;

  std::vector<std::uint8_t> distance_;
  std::vector<std::uint32_t> reached_;
};

// Kept pairs of a molecule of at most 64 atoms, by breadth-first search over bit sets: each
// layer of the search is the union of its predecessors' neighbour masks, so a search costs a
// few word operations per atom instead of a queue walk.
template <class Consumer>
void ForEachSmallMoleculePair(const TopologicalGraph& graph, const std::vector<std::uint32_t>& codes,
                              const AtomPairOptions& options, Consumer& consumer) {
  const std::size_t count = graph.present.size();
  std::uint64_t adjacency[64];
  std::uint32_t rankCodes[64];
  // Atom indices may have gaps and exceed 63, so atoms are renumbered by their position in present
  // to fit one bit each. Atoms outside present would keep rank 0, so the neighbours used below
  // must be listed in present too.
  std::vector<std::uint32_t> rank(graph.atoms.size());
  for (std::size_t r = 0; r < count; ++r) rank[graph.present[r]] = static_cast<std::uint32_t>(r);
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint32_t atom = graph.present[r];
    rankCodes[r] = codes[atom];
    adjacency[r] = 0;
    const std::uint32_t* nbr = graph.neighbours.data() + graph.first[atom];
    for (std::uint32_t k = 0; k < graph.degree[atom]; ++k) adjacency[r] |= std::uint64_t{1} << rank[nbr[k]];
  }
  // The last atom has no later partner, so it needs no search. Writing the test as source + 1 <
  // count also handles an empty molecule, where count - 1 would wrap around.
  for (std::size_t source = 0; source + 1 < count; ++source) {
    // Atoms of lower rank were paired with this one from their own search.
    const std::uint64_t later = ~std::uint64_t{0} << source << 1;
    std::uint64_t visited = std::uint64_t{1} << source;
    std::uint64_t frontier = visited;
    for (std::uint32_t distance = 1; distance <= options.max_distance; ++distance) {
      std::uint64_t next = 0;
      // Clearing the lowest set bit each time visits just the frontier's atoms: 0b1010 gives rank
      // 1, then 0b1000 gives rank 3.
      for (std::uint64_t f = frontier; f != 0; f &= f - 1) next |= adjacency[std::countr_zero(f)];
      // The union also contains the layer the search came from; removing visited atoms leaves
      // those whose shortest distance is exactly this one.
      next &= ~visited;
      // An empty layer means the fragment is used up, so larger distances cannot yield anything.
      // Atoms of other fragments are never reached and form no pairs.
      if (next == 0) break;
      visited |= next;
      frontier = next;
      // Tested only after visited and frontier have moved on: layers nearer than min_distance
      // yield no pairs, but the search still has to pass through them.
      if (distance < options.min_distance) continue;
      for (std::uint64_t kept = next & later; kept != 0; kept &= kept - 1)
        consumer(rankCodes[source], rankCodes[std::countr_zero(kept)], distance);
    }
  }
}

// Hands every kept pair of the molecule to consumer(codeA, codeB, distance). Each unordered
// pair of atoms in one fragment is considered once.
template <class Consumer>
void ForEachAtomPair(const QvChem::QvMolBase& mol, const AtomPairOptions& options,
                     Consumer&& consumer) {
  const PerceivedMolecule perceived(mol);
  const TopologicalGraph graph = build_topological_graph(perceived.Mol(), true);
  const std::vector<std::uint32_t> codes = AtomCodes(perceived, graph, options.use_chirality);
  // The limit is the width of the uint64 masks and of the arrays in the small-molecule search. The
  // two branches may deliver pairs in different orders, so consumers must not depend on order;
  // setting bits and counting do not.
  if (graph.present.size() <= 64) {
    ForEachSmallMoleculePair(graph, codes, options, consumer);
    return;
  }
  BoundedDistances distances(graph.atoms.size());
  for (const std::uint32_t source : graph.present) {
    distances.Run(graph, source, options.max_distance);
    distances.ForEachPair(source, codes, options.min_distance, consumer);
  }
}

// Every pair's identifier modulo the modulus, counted.
SortedKeyCounts<std::uint32_t> CollectIdentifiers(const QvChem::QvMolBase& mol,
                                                  const AtomPairOptions& options, unsigned mode,
                                                  std::uint32_t modulus) {
  // The modulus has to be non-zero, which the callers' checks ensure. In raw mode callers pass the
  // sparse size, 2^23 or 2^27 with chirality, and atom codes that fit their 9 or 11 bits give
  // identifiers below it, so folding leaves them unchanged.
  SortedKeyCounts<std::uint32_t> counter;
  const FastModulus fold(modulus);
  const std::uint64_t atoms = mol.NumAtoms();
  // An upper limit on the unordered pairs, before distance and fragment limits: 4 atoms reserve 6
  // places.
  counter.Reserve(atoms * (atoms - (atoms != 0)) / 2);
  ForEachAtomPair(mol, options, [&](std::uint32_t a, std::uint32_t b, std::uint32_t d) {
    counter.Add(fold(atom_pair_identifier(a, b, d, options.use_chirality, mode)));
  });
  return counter;
}

// Fills two parallel vectors, ids[i] occurring counts[i] times. The message is a parameter so that
// each output names itself when a count does not fit.
void CountIdentifiers(const QvChem::QvMolBase& mol, const AtomPairOptions& options,
                      unsigned mode, std::uint32_t modulus, const char* overflow_message,
                      std::vector<std::uint32_t>& ids, std::vector<std::uint32_t>& counts) {
  CollectIdentifiers(mol, options, mode, modulus).Finish(ids, counts, overflow_message);
}

// The size check comes first, so that a num_bits of 0 is reported as such and not as too many
// count bounds.
void ValidateFolded(const AtomPairOptions& options) {
  CheckNumBits(options);
  CheckDistances(options);
  CheckCountBounds(options, options.num_bits,
                   "Atom Pair count_bounds size must be smaller than num_bits.");
}

// Expects options that passed ValidateFolded; it divides by the number of bounds and by the base
// without testing them again. The specification is taken by value so that a generator can pass its
// stored one repeatedly.
QvFP FoldedFingerprint(const QvChem::QvMolBase& mol, const AtomPairOptions& options,
                       FingerprintSpec spec) {
  std::vector<std::uint64_t> words(DenseWordCount(options.num_bits), 0);
  if (!options.count_simulation) {
    const FastModulus fold(options.num_bits);
    ForEachAtomPair(mol, options, [&](std::uint32_t a, std::uint32_t b, std::uint32_t d) {
      const std::uint32_t bit = fold(atom_pair_identifier(a, b, d, options.use_chirality, kAtomPairHash));
      // Repeated identifiers set the same bit again, so no counting is needed here. Bit 130 lands
      // in word 2 at position 2.
      words[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    });
  } else {
    // Hashes are folded to fewer slots so that each has room for one bit per bound: 2048 bits with
    // 4 bounds give 512 slots. The division rounds down, so 3 bounds give 682 slots and use 2046
    // bits.
    const auto base = static_cast<std::uint32_t>(options.num_bits / options.count_bounds.size());
    BaseSlotCounts counts(base, kSimulationOverflow);
    const FastModulus fold(base);
    ForEachAtomPair(mol, options, [&](std::uint32_t a, std::uint32_t b, std::uint32_t d) {
      counts.Add(fold(atom_pair_identifier(a, b, d, options.use_chirality, kAtomPairHash)));
    });
    counts.SetBits(options.count_bounds, words.data());
  }
  return QvFP(std::move(spec), std::move(words));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

FingerprintSpec Spec(std::uint64_t size, FingerprintValueType type, std::string parameters) {
  return generator_spec(kAtomPairSourceName, kAtomPairSourceType, kAtomPairSourceVersion, size, type,
                        std::move(parameters));
}

}  // namespace

// The order of the calls is the order of the fields in the text, so moving one changes the
// specification of every fingerprint made with it.
std::string atom_pair_binary_parameters(const AtomPairOptions& options) {
  return Distances(options)
      .Number("num_bits", options.num_bits)
      .Flag("use_chirality", options.use_chirality)
      .CountSimulation(options.count_simulation, options.count_bounds)
      .Take();
}

// Leaves out num_bits because the sparse size follows from use_chirality alone.
std::string atom_pair_sparse_binary_parameters(const AtomPairOptions& options) {
  return Distances(options)
      .Flag("use_chirality", options.use_chirality)
      .CountSimulation(options.count_simulation, options.count_bounds)
      .Word("output", "sparse_binary")
      .Take();
}

std::string atom_pair_sparse_count_parameters(const AtomPairOptions& options) {
  return Distances(options).Flag("use_chirality", options.use_chirality).Word("output", "sparse_count").Take();
}

std::string atom_pair_descriptor_parameters(const AtomPairOptions& options) {
  return Distances(options).Flag("use_chirality", options.use_chirality).Word("output", "descriptors").Take();
}

FingerprintSpec atom_pair_binary_spec(const AtomPairOptions& options) {
  return Spec(options.num_bits, FingerprintValueType::Binary, atom_pair_binary_parameters(options));
}

FingerprintSpec atom_pair_sparse_binary_spec(const AtomPairOptions& options) {
  return Spec(atom_pair_sparse_size(options.use_chirality), FingerprintValueType::Binary,
              atom_pair_sparse_binary_parameters(options));
}

FingerprintSpec atom_pair_sparse_count_spec(const AtomPairOptions& options) {
  return Spec(atom_pair_sparse_size(options.use_chirality), FingerprintValueType::Counted,
              atom_pair_sparse_count_parameters(options));
}

// Validation reads options_, as the argument has already been moved from. A failed check throws
// before the specification is built, so a constructed generator always holds checked options.
AtomPairGenerator::AtomPairGenerator(AtomPairOptions options) : options_(std::move(options)) {
  ValidateOptions();
  spec_ = atom_pair_binary_spec(options_);
}

void AtomPairGenerator::ValidateOptions() const { ValidateFolded(options_); }

QvFP AtomPairGenerator::Fingerprint(const QvChem::QvMolBase& mol) const {
  return FoldedFingerprint(mol, options_, spec_);
}

// Validates and builds the specification on every call; for many molecules with the same options,
// one AtomPairGenerator does that work once.
QvFP MakeAtomPairFingerprint(const QvChem::QvMolBase& mol, const AtomPairOptions& options) {
  return AtomPairGenerator(options).Fingerprint(mol);
}

QvFPCount MakeAtomPairCountFingerprint(const QvChem::QvMolBase& mol,
                                       const AtomPairOptions& options) {
  CheckNumBits(options);
  CheckDistances(options);
  AtomPairOptions counted = options;
  // Switched off in a copy so that the specification describes what was done, whatever the caller
  // asked for. This is also why count_bounds is not checked here.
  counted.count_simulation = false;
  std::vector<std::uint32_t> slots;
  std::vector<std::uint32_t> counts;
  CountIdentifiers(mol, counted, kAtomPairHash, counted.num_bits,
                   "Atom Pair count fingerprint count exceeds uint32 storage.", slots, counts);
  return QvFPCount(Spec(counted.num_bits, FingerprintValueType::Counted, atom_pair_binary_parameters(counted)),
                   std::move(slots), std::move(counts));
}

QvFPSparse MakeAtomPairSparseFingerprint(const QvChem::QvMolBase& mol,
                                         const AtomPairOptions& options) {
  // Needed before the checks, because the bounds are measured against the sparse size and num_bits
  // plays no part in this output.
  const std::uint32_t size = atom_pair_sparse_size(options.use_chirality);
  CheckDistances(options);
  CheckCountBounds(options, size, "Atom Pair count_bounds size must be smaller than sparse fingerprint size.");
  std::vector<std::uint32_t> slots;
  std::vector<std::uint32_t> counts;
  if (!options.count_simulation) {
    // Without simulation only the presence of an identifier matters, so the counts are dropped.
    CollectIdentifiers(mol, options, kAtomPairHash, size).FinishKeys(slots);
    return QvFPSparse(atom_pair_sparse_binary_spec(options), std::move(slots));
  }
  // Four bounds on the plain size of 8388608 give 2097152 base slots. The counted slots are then
  // expanded into indices, one bound at a time, by the same bounds that set this divisor.
  const auto base = static_cast<std::uint32_t>(size / options.count_bounds.size());
  CountIdentifiers(mol, options, kAtomPairHash, base,
                   "Atom Pair sparse count simulation count exceeds uint32 storage.", slots, counts);
  return QvFPSparse(atom_pair_sparse_binary_spec(options),
                    count_simulated_indices(slots, counts, options.count_bounds));
}

// Uses raw codes instead of hashes, so different pairs keep different identifiers. Count
// simulation settings are ignored, hence no check of the bounds.
QvFPCount MakeAtomPairSparseCountFingerprint(const QvChem::QvMolBase& mol,
                                             const AtomPairOptions& options) {
  CheckDistances(options);
  std::vector<std::uint32_t> codes;
  std::vector<std::uint32_t> counts;
  CountIdentifiers(mol, options, kAtomPairRawCode, atom_pair_sparse_size(options.use_chirality),
                   "Atom Pair sparse count fingerprint count exceeds uint32 storage.", codes, counts);
  return QvFPCount(atom_pair_sparse_count_spec(options), std::move(codes), std::move(counts));
}

KeyTextCounts atom_pair_key_counts(const QvChem::QvMolBase& mol,
                                       const AtomPairOptions& options) {
  CheckDistances(options);
  // Counted by raw pair code, which spells the same three numbers as the key, then written
  // out once per distinct pair and put in byte order.
  std::vector<std::uint32_t> codes;
  std::vector<std::uint32_t> counts;
  CountIdentifiers(mol, options, kAtomPairRawCode, atom_pair_sparse_size(options.use_chirality),
                   "Atom Pair descriptor count exceeds uint32 storage.", codes, counts);
  // Mirrors the layout in atom_pair_identifier: five bits of distance, then the lower code, then
  // the higher one from bit 14, or 16 with chirality. The mask is 511 or 2047 accordingly.
  // Changing the layout there means changing it here.
  const unsigned hiShift = options.use_chirality ? 16 : 14;
  const std::uint32_t loMask = (std::uint32_t{1} << (hiShift - 5)) - 1;
  std::vector<std::pair<std::string, std::uint32_t>> keyed;
  keyed.reserve(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    std::string key;
    // The raw code 1066018 without chirality unpacks to 33, 2 and 65 and gives the key "33_2_65".
    // The shift binds tighter than the mask, so no parentheses are needed.
    AppendNumber(key, codes[i] >> 5 & loMask);
    key += '_';
    AppendNumber(key, codes[i] & 31);
    key += '_';
    AppendNumber(key, codes[i] >> hiShift);
    keyed.emplace_back(std::move(key), counts[i]);
  }
  // Numeric order of the codes is not byte order of the texts: "10_1_12" sorts before "9_1_12".
  return sorted_key_texts(std::move(keyed));
}

AtomPairGenerationProfile ProfileAtomPairFingerprintStages(const QvChem::QvMolBase& mol,
                                                           const AtomPairOptions& options) {
  using Clock = std::chrono::steady_clock;
  // Runs the same checks as the generator, ahead of the first timer, so validation and building
  // the specification are not part of any stage.
  ValidateFolded(options);
  AtomPairGenerationProfile profile;
  FingerprintSpec spec = atom_pair_binary_spec(options);
  // Same folding as FoldedFingerprint: base slots under count simulation, otherwise the full bit
  // size.
  const std::uint32_t modulus =
      options.count_simulation
          ? static_cast<std::uint32_t>(options.num_bits / options.count_bounds.size())
          : options.num_bits;

  Clock::time_point start = Clock::now();
  const PerceivedMolecule perceived(mol);
  profile.molecule_preparation_seconds = SecondsSince(start);

  start = Clock::now();
  const TopologicalGraph graph = build_topological_graph(perceived.Mol(), true);
  profile.graph_seconds = SecondsSince(start);
  profile.atom_count = perceived.Mol().NumAtoms();

  start = Clock::now();
  const std::vector<std::uint32_t> codes = AtomCodes(perceived, graph, options.use_chirality);
  profile.atom_code_seconds = SecondsSince(start);

  // Grown as pairs are kept: reserving every conceivable pair up front would ask for memory
  // quadratic in the atoms however few pairs lie within the distance range.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
  // Timing searches and pair loops apart needs the two-step BoundedDistances for every molecule
  // size, since ForEachSmallMoleculePair does both in one pass.
  BoundedDistances distances(graph.atoms.size());
  std::uint64_t eventCount = 0;
  for (const std::uint32_t source : graph.present) {
    start = Clock::now();
    distances.Run(graph, source, options.max_distance);
    // Added up over all sources, as the two stages alternate within the loop; the timer restarts
    // before each of them.
    profile.distance_seconds += SecondsSince(start);
    start = Clock::now();
    distances.ForEachPair(source, codes, options.min_distance,
                          [&](std::uint32_t a, std::uint32_t b, std::uint32_t d) {
                            const std::uint32_t hash =
                                atom_pair_identifier(a, b, d, options.use_chirality, kAtomPairHash);
                            // The hash and its folded slot are stored together, so hashing and the
                            // modulus are timed with pair enumeration, and the folding stage only
                            // reads slots.
                            events.emplace_back(hash, hash % modulus);
                            ++eventCount;
                          });
    profile.pair_enumeration_seconds += SecondsSince(start);
  }
  // Counted in 64 bits and capped at the uint32 maximum, so a huge molecule shows the limit and
  // not a wrapped, small number.
  profile.event_count = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(eventCount, std::numeric_limits<std::uint32_t>::max()));

  start = Clock::now();
  std::vector<std::uint64_t> words(DenseWordCount(options.num_bits), 0);
  if (!options.count_simulation) {
    for (const auto& event : events) words[event.second >> 6] |= std::uint64_t{1} << (event.second & 63);
  } else {
    BaseSlotCounts counts(modulus, kSimulationOverflow);
    for (const auto& event : events) counts.Add(event.second);
    counts.SetBits(options.count_bounds, words.data());
  }
  // The specification is moved only here, after its last use. Constructing the fingerprint counts
  // towards the folding time, while counting its bits does not.
  const QvFP fingerprint(std::move(spec), std::move(words));
  profile.bit_folding_seconds = SecondsSince(start);
  profile.on_bit_count = static_cast<std::uint32_t>(fingerprint.CountOnBits());
  return profile;
}

}  // namespace QvFP
