#include "fp/core/morgan_environments.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "chem/model/mol_base.h"
#include "fp/core/dense_fingerprint.h"  // DenseWordCount
#include "fp/core/hash_combine.h"
#include "fp/core/morgan_graph.h"
#include "fp/core/stereo_codes.h"

namespace QvFP {

namespace {

// 16 MB of events; a list that needs more grows as it fills.
constexpr std::uint64_t kMaxEventReservation = std::uint64_t{1} << 20;

// Adds the time since the last lap to a profile field; free when no profile is kept.
class StageClock {
 public:
  explicit StageClock(MorganGenerationProfile* profile) : on_(profile != nullptr) {
    if (on_) last_ = std::chrono::steady_clock::now();
  }
  void Lap(double& field) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    field += std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count() / 1e9;
    last_ = now;
  }
  void Restart() {
    if (on_) last_ = std::chrono::steady_clock::now();
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point last_;
};

// Bond sets already recorded, in an open-addressing table over copies of their rows. A
// recorded set is never empty (its centre's own bonds are in it), so an all-zero key marks
// a free slot of the one-word table.
class SeenBondSets {
 public:
  SeenBondSets(std::size_t words, std::size_t expected) : words_(words) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.assign(capacity, 0);
  }

  // The slot the row occupies or would occupy; found tells which.
  std::size_t Find(const std::uint64_t* row, bool& found) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = Hash(row) & mask;; slot = (slot + 1) & mask) {
      const std::uint64_t entry = slots_[slot];
      if (entry == 0) return found = false, slot;
      if (words_ == 1 ? entry == row[0]
                      : std::equal(row, row + words_, &rows_[(entry - 1) * words_]))
        return found = true, slot;
    }
  }

  // Records the row at the free slot Find returned; may move every entry.
  void Insert(std::size_t slot, const std::uint64_t* row) {
    if (words_ == 1) {
      slots_[slot] = row[0];
    } else {
      rows_.insert(rows_.end(), row, row + words_);
      slots_[slot] = rows_.size() / words_;
    }
    if (++size_ * 2 > slots_.size()) Grow();
  }

 private:
  std::size_t Hash(const std::uint64_t* row) const {
    std::uint64_t h = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      h = (h ^ row[w]) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }

  void Grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t entry : old) {
      if (entry == 0) continue;
      const std::uint64_t* row = words_ == 1 ? &entry : &rows_[(entry - 1) * words_];
      std::size_t slot = Hash(row) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = entry;
    }
  }

  std::size_t words_;
  std::size_t size_ = 0;
  std::vector<std::uint64_t> slots_;  // the set itself (one word) or row number + 1
  std::vector<std::uint64_t> rows_;   // recorded rows, when they span several words
};

struct NeighbourPair {
  std::int32_t bond;
  std::uint32_t atom;
};

struct Candidate {
  std::uint64_t topWord;  // the highest word of the bond set, the first thing sorted on
  std::uint32_t invariant;
  std::uint32_t position;
};

// The layers of the walk over a built graph. FixedWords is the number of words of a bond set
// when it is known at compile time (molecules of up to 64 bonds), else 0.
template <std::size_t FixedWords, class Emit>
void GrowEnvironments(const QvChem::QvMolBase& mol, const MorganGraph& graph,
                      const MorganOptions& options, MorganGenerationProfile* profile,
                      StageClock& clock, Emit& emit) {
  const std::size_t atomCount = graph.atoms.size();

  // Working state in three blocks: initial, current and next invariants; the previous and
  // the current layer's bond sets (one row of words per atom); the dead and
  // chirality-included flags.
  std::vector<std::uint32_t> invariants(3 * atomCount);
  std::uint32_t* const initial = invariants.data();
  std::uint32_t* current = initial + atomCount;
  std::uint32_t* next = current + atomCount;
  if (options.use_features) {
    const std::vector<std::uint32_t> features = morgan_feature_invariants(mol, graph);
    std::copy(features.begin(), features.end(), initial);
  } else {
    for (std::size_t p = 0; p < atomCount; ++p)
      initial[p] = morgan_atom_invariant(graph.atoms[p], options);
  }
  std::copy(initial, initial + atomCount, current);
  const std::size_t words = FixedWords != 0 ? FixedWords : DenseWordCount(graph.bonds.size());
  std::vector<std::uint64_t> bondSets(2 * atomCount * words, 0);
  std::uint64_t* const previousSets = bondSets.data();
  std::uint64_t* const layerSets = previousSets + atomCount * words;
  std::vector<std::uint8_t> flags(2 * atomCount, 0);
  std::uint8_t* const dead = flags.data();
  std::uint8_t* const chiralityIncluded = dead + atomCount;
  std::size_t maxDegree = 0;
  for (const MorganGraphAtom& atom : graph.atoms) maxDegree = std::max(maxDegree, atom.bonds.size());
  std::vector<NeighbourPair> pairs;
  pairs.reserve(maxDegree);
  std::vector<Candidate> candidates;
  candidates.reserve(atomCount);
  // Each live atom records at most one set per layer; sized for two layers, grown beyond.
  SeenBondSets seen(words, options.include_redundant_environments
                               ? 0
                               : atomCount * std::min<std::size_t>(options.radius, 2));
  if (profile != nullptr) clock.Lap(profile->invariant_seconds);

  const bool onlyNonzero = options.only_nonzero_invariants;
  const auto emits = [&](std::size_t p) { return !onlyNonzero || initial[p] != 0; };
  for (std::size_t p = 0; p < atomCount; ++p)
    if (emits(p)) emit(graph.atoms[p].index, 0, initial[p]);
  if (profile != nullptr) clock.Lap(profile->radius_zero_seconds);

  // Stops early once no atom that could still emit is live: later layers would only hash
  // invariants that reach no output.
  const auto anyEmitterLive = [&] {
    for (std::size_t p = 0; p < atomCount; ++p)
      if (!dead[p] && emits(p)) return true;
    return false;
  };
  for (std::uint32_t layer = 0; layer < options.radius && anyEmitterLive(); ++layer) {
    clock.Restart();
    candidates.clear();
    for (std::uint32_t L = 0; L < atomCount; ++L) {
      if (dead[L]) continue;
      const std::vector<std::uint32_t>& atomBonds = graph.atoms[L].bonds;
      if (atomBonds.empty()) {
        dead[L] = 1;
        continue;
      }
      // The row still holds L's set of the previous layer, which the new one contains.
      std::uint64_t* row = &layerSets[L * words];
      pairs.clear();
      for (const std::uint32_t b : atomBonds) {
        const MorganGraphBond& bond = graph.bonds[b];
        const std::uint32_t other = bond.begin == L ? bond.end : bond.begin;
        row[bond.bit / 64] |= std::uint64_t{1} << (bond.bit % 64);
        const std::uint64_t* otherRow = &previousSets[other * words];
        for (std::size_t w = 0; w < words; ++w) row[w] |= otherRow[w];
        pairs.push_back({bond.invariant, current[other]});
      }
      std::sort(pairs.begin(), pairs.end(), [](const NeighbourPair& a, const NeighbourPair& b) {
        return a.bond != b.bond ? a.bond < b.bond : a.atom < b.atom;
      });

      const std::uint8_t chirality = graph.atoms[L].chirality_code;
      bool looksChiral = options.use_chirality && chirality != 0;
      std::uint32_t invariant = hash_combine(layer, current[L]);
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (looksChiral && !chiralityIncluded[L] &&
            (pairs[k].bond != 1 || (k > 0 && pairs[k].atom == pairs[k - 1].atom)))
          looksChiral = false;
        invariant = hash_combine(invariant, hash_pair(static_cast<std::uint32_t>(pairs[k].bond),
                                                      pairs[k].atom));
      }
      if (looksChiral) {
        chiralityIncluded[L] = 1;
        invariant = hash_combine(invariant, morgan_chirality_code(chirality));
      }
      next[L] = invariant;
      candidates.push_back({row[words - 1], invariant, L});
    }
    if (profile != nullptr) clock.Lap(profile->neighborhood_seconds);

    // The first of the environments sharing a bond set survives: bond sets compare as
    // binary numbers (highest word first), then raw ids, then positions.
    const auto setOf = [&](const Candidate& c) { return &layerSets[c.position * words]; };
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
      if (a.topWord != b.topWord) return a.topWord < b.topWord;
      const std::uint64_t* rowA = setOf(a);
      const std::uint64_t* rowB = setOf(b);
      for (std::size_t w = words - 1; w-- > 0;)
        if (rowA[w] != rowB[w]) return rowA[w] < rowB[w];
      return a.invariant != b.invariant ? a.invariant < b.invariant : a.position < b.position;
    });
    for (const Candidate& c : candidates) {
      if (options.include_redundant_environments) {
        if (emits(c.position)) emit(graph.atoms[c.position].index, layer + 1, c.invariant);
        continue;
      }
      bool found = false;
      const std::size_t slot = seen.Find(setOf(c), found);
      if (found) {
        dead[c.position] = 1;
        continue;
      }
      if (!emits(c.position)) continue;
      emit(graph.atoms[c.position].index, layer + 1, c.invariant);
      seen.Insert(slot, setOf(c));
    }
    if (profile != nullptr) clock.Lap(profile->duplicate_seconds);

    std::swap(current, next);
    std::fill(next, next + atomCount, 0);
    std::copy(layerSets, layerSets + atomCount * words, previousSets);
  }
}

// The whole walk, handing each surviving environment to emit(atom index, radius, raw id).
template <class Emit>
void WalkEnvironments(const QvChem::QvMolBase& mol, const MorganOptions& options,
                      MorganGenerationProfile* profile, Emit&& emit) {
  StageClock clock(profile);
  const MorganGraph graph = build_morgan_graph(mol, options);
  if (profile != nullptr) {
    clock.Lap(profile->graph_seconds);
    profile->atom_count = mol.NumAtoms();
    profile->bond_count = mol.NumBonds();
  }
  if (graph.bonds.size() <= 64)
    GrowEnvironments<1>(mol, graph, options, profile, clock, emit);
  else
    GrowEnvironments<0>(mol, graph, options, profile, clock, emit);
}

std::uint32_t Fold(std::uint32_t rawId, std::uint32_t modulus) {
  return modulus == 0 ? rawId : rawId % modulus;
}

}  // namespace

void morgan_environment_events(const QvChem::QvMolBase& mol, const MorganOptions& options,
                               std::uint32_t modulus, std::vector<MorganEnvironmentEvent>& events,
                               MorganGenerationProfile* profile) {
  WalkEnvironments(mol, options, profile,
                   [&](std::uint32_t atomIndex, std::uint32_t radius, std::uint32_t rawId) {
                     events.push_back({atomIndex, radius, rawId, Fold(rawId, modulus)});
                     if (profile != nullptr) ++profile->event_count;
                   });
}

void set_morgan_bits(const QvChem::QvMolBase& mol, const MorganOptions& options,
                     std::uint32_t modulus, std::span<std::uint64_t> words,
                     MorganGenerationProfile* profile) {
  if (modulus == 0) throw std::invalid_argument("Morgan bit modulus must be greater than zero.");
  if (words.size() < DenseWordCount(modulus))
    throw std::invalid_argument("Morgan bit array is too small for the modulus.");
  std::uint64_t* data = words.data();
  WalkEnvironments(mol, options, profile,
                   [&](std::uint32_t, std::uint32_t, std::uint32_t rawId) {
                     const std::uint32_t bit = rawId % modulus;
                     data[bit / 64] |= std::uint64_t{1} << (bit % 64);
                     if (profile != nullptr) ++profile->event_count;
                   });
}

std::size_t morgan_event_reservation(const QvChem::QvMolBase& mol, const MorganOptions& options) {
  std::uint64_t layers = options.radius;
  if (!options.include_redundant_environments) layers = std::min<std::uint64_t>(layers, mol.NumBonds());
  const std::uint64_t events = std::uint64_t{mol.NumAtoms()} * (layers + 1);
  return static_cast<std::size_t>(std::min(events, kMaxEventReservation));
}

std::vector<MorganEnvironmentEvent> collect_morgan_events(const QvChem::QvMolBase& mol,
                                                          const MorganOptions& options,
                                                          std::uint32_t modulus) {
  std::vector<MorganEnvironmentEvent> events;
  events.reserve(morgan_event_reservation(mol, options));
  morgan_environment_events(mol, options, modulus, events);
  return events;
}

}  // namespace QvFP
