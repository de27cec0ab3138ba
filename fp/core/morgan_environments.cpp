#include "fp/core/morgan_environments.h"

#include <algorithm>
#include <chrono>
#include <functional>  // std::greater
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

// An open-addressing hash set of recorded bond sets, over keys that the store behind it hashes
// and compares. Slot value 0 is free; stored keys are never 0.
template <class Keys>
class SeenTable {
 public:
  explicit SeenTable(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.assign(capacity, 0);
  }

  // The slot the set occupies or would occupy; found tells which.
  template <class Set>
  std::size_t Find(const Keys& keys, const Set& set, bool& found) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = keys.Hash(set) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == 0) return found = false, slot;
      if (keys.Equal(slots_[slot], set)) return found = true, slot;
    }
  }

  std::uint64_t KeyAt(std::size_t slot) const { return slots_[slot]; }

  // Stores the key at the free slot Find returned; may move every entry.
  void Insert(const Keys& keys, std::size_t slot, std::uint64_t key) {
    slots_[slot] = key;
    if (++size_ * 2 <= slots_.size()) return;
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t entry : old) {
      if (entry == 0) continue;
      std::size_t free = keys.HashKey(entry) & mask;
      while (slots_[free] != 0) free = (free + 1) & mask;
      slots_[free] = entry;
    }
  }

 private:
  std::size_t size_ = 0;
  std::vector<std::uint64_t> slots_;
};

inline std::uint64_t MixWord(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// Bond sets as rows of 64-bit words over the bond bits, one row per atom in each of two
// tables (the previous layer's and this layer's): a neighbour's set merges with a word-wise
// OR. FixedWords is the row length when known at compile time (up to 64 bonds), else 0.
template <std::size_t FixedWords>
class BondSetRows {
 public:
  BondSetRows(std::size_t atom_count, std::size_t bond_count, std::size_t expected_records)
      : words_(FixedWords != 0 ? FixedWords : std::max<std::size_t>(1, DenseWordCount(bond_count))),
        tables_(2 * atom_count * words_, 0),
        previous_(tables_.data()),
        layer_(previous_ + atom_count * words_),
        seen_(expected_records) {}

  // The row still holds the atom's set of the previous layer, which the new one contains.
  void BeginAtom(std::uint32_t atom) { row_ = layer_ + atom * words_; }
  void AddBond(const MorganGraphBond& bond, std::uint32_t other) {
    row_[bond.bit / 64] |= std::uint64_t{1} << (bond.bit % 64);
    const std::uint64_t* otherRow = previous_ + other * words_;
    for (std::size_t w = 0; w < words_; ++w) row_[w] |= otherRow[w];
  }
  void EndAtom(std::uint32_t) {}

  // Sets compare as binary numbers in which bond bit n weighs 2^n: highest word first.
  std::uint64_t SortKey(std::uint32_t atom) const { return Row(atom)[words_ - 1]; }
  int CompareBelowKey(std::uint32_t a, std::uint32_t b) const {
    const std::uint64_t* rowA = Row(a);
    const std::uint64_t* rowB = Row(b);
    for (std::size_t w = words_ - 1; w-- > 0;)
      if (rowA[w] != rowB[w]) return rowA[w] < rowB[w] ? -1 : 1;
    return 0;
  }

  // Whether the atom's set of this layer was recorded before; Record then records it.
  bool Seen(std::uint32_t atom) {
    bool found = false;
    pending_slot_ = seen_.Find(*this, Row(atom), found);
    return found;
  }
  void Record(std::uint32_t atom) {
    const std::uint64_t* row = Row(atom);
    std::uint64_t key = row[0];
    if (words_ > 1) {
      recorded_.insert(recorded_.end(), row, row + words_);
      key = recorded_.size() / words_;  // row number + 1
    }
    seen_.Insert(*this, pending_slot_, key);
  }

  void EndLayer(std::size_t atom_count) {
    std::copy(layer_, layer_ + atom_count * words_, previous_);
  }

  // Keys of the seen table: the set itself when it is one word (never 0, since a centre's
  // own bonds are in it), else the number of its copy in recorded_ plus 1.
  std::size_t Hash(const std::uint64_t* row) const {
    std::uint64_t h = 0;
    for (std::size_t w = 0; w < words_; ++w) h = MixWord(h, row[w]);
    return static_cast<std::size_t>(h);
  }
  std::size_t HashKey(std::uint64_t key) const { return Hash(KeyRow(key, &key)); }
  bool Equal(std::uint64_t key, const std::uint64_t* row) const {
    return std::equal(row, row + words_, KeyRow(key, &key));
  }

 private:
  const std::uint64_t* Row(std::uint32_t atom) const { return layer_ + atom * words_; }
  const std::uint64_t* KeyRow(std::uint64_t key, const std::uint64_t* single) const {
    return words_ == 1 ? single : &recorded_[(key - 1) * words_];
  }

  std::size_t words_;
  std::vector<std::uint64_t> tables_;
  std::uint64_t* previous_;
  std::uint64_t* layer_;
  std::uint64_t* row_ = nullptr;
  std::vector<std::uint64_t> recorded_;
  SeenTable<BondSetRows> seen_;
  std::size_t pending_slot_ = 0;
};

// Bond sets as lists of bond bits, highest first, for large molecules at moderate radius:
// rows would make time and memory grow with atoms times bonds, lists grow with the
// environments themselves. The lists of the previous layer and of this one live in two
// arenas that trade places every layer; a recorded set is copied to a third, kept arena,
// and an atom that dies by a duplicate takes that kept copy as its final set.
class BondSetLists {
 public:
  BondSetLists(std::size_t atom_count, std::size_t, std::size_t expected_records)
      : previous_(atom_count), layer_(atom_count), seen_(expected_records) {}

  void BeginAtom(std::uint32_t atom) {
    scratch_.clear();
    Append(previous_[atom], previous_bits_);
  }
  void AddBond(const MorganGraphBond& bond, std::uint32_t other) {
    scratch_.push_back(bond.bit);
    Append(previous_[other], previous_bits_);
  }
  void EndAtom(std::uint32_t atom) {
    std::sort(scratch_.begin(), scratch_.end(), std::greater<std::uint32_t>());
    scratch_.erase(std::unique(scratch_.begin(), scratch_.end()), scratch_.end());
    layer_[atom] = {layer_bits_.size(), scratch_.size(), false};
    layer_bits_.insert(layer_bits_.end(), scratch_.begin(), scratch_.end());
  }

  // Lists taken highest bit first compare as the binary numbers they stand for: at the first
  // difference the larger bit wins, and a list that is a prefix of another is the smaller.
  std::uint64_t SortKey(std::uint32_t atom) const { return std::uint64_t{LayerList(atom)[0]} + 1; }
  int CompareBelowKey(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t* listA = LayerList(a);
    const std::uint32_t* listB = LayerList(b);
    const std::size_t lengthA = layer_[a].length;
    const std::size_t lengthB = layer_[b].length;
    for (std::size_t k = 1; k < std::min(lengthA, lengthB); ++k)
      if (listA[k] != listB[k]) return listA[k] < listB[k] ? -1 : 1;
    return lengthA == lengthB ? 0 : lengthA < lengthB ? -1 : 1;
  }

  bool Seen(std::uint32_t atom) {
    bool found = false;
    pending_slot_ = seen_.Find(*this, Probe{LayerList(atom), layer_[atom].length}, found);
    if (found) layer_[atom] = recorded_[seen_.KeyAt(pending_slot_) - 1];  // the same set, kept for good
    return found;
  }
  void Record(std::uint32_t atom) {
    const std::uint32_t* list = LayerList(atom);
    recorded_.push_back({kept_bits_.size(), layer_[atom].length, true});
    kept_bits_.insert(kept_bits_.end(), list, list + layer_[atom].length);
    seen_.Insert(*this, pending_slot_, recorded_.size());
  }

  void EndLayer(std::size_t) {
    previous_ = layer_;
    previous_bits_.swap(layer_bits_);
    layer_bits_.clear();
  }

  // Keys of the seen table are recorded-set numbers plus 1.
  struct Probe {
    const std::uint32_t* list;
    std::size_t length;
  };
  std::size_t Hash(const Probe& probe) const {
    std::uint64_t h = probe.length;
    for (std::size_t k = 0; k < probe.length; ++k) h = MixWord(h, probe.list[k]);
    return static_cast<std::size_t>(h);
  }
  std::size_t HashKey(std::uint64_t key) const {
    const Span& span = recorded_[key - 1];
    return Hash(Probe{&kept_bits_[span.offset], span.length});
  }
  bool Equal(std::uint64_t key, const Probe& probe) const {
    const Span& span = recorded_[key - 1];
    return span.length == probe.length &&
           std::equal(probe.list, probe.list + probe.length, kept_bits_.data() + span.offset);
  }

 private:
  struct Span {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool kept = true;  // in keptBits_, else in the layer arena it was built in
  };

  const std::uint32_t* LayerList(std::uint32_t atom) const {
    const Span& span = layer_[atom];
    return (span.kept ? kept_bits_.data() : layer_bits_.data()) + span.offset;
  }
  void Append(const Span& span, const std::vector<std::uint32_t>& arena) {
    const std::uint32_t* list = (span.kept ? kept_bits_.data() : arena.data()) + span.offset;
    scratch_.insert(scratch_.end(), list, list + span.length);
  }

  std::vector<Span> previous_;  // per atom, its set of the previous layer
  std::vector<Span> layer_;     // per atom, its set of this layer
  std::vector<Span> recorded_;
  std::vector<std::uint32_t> previous_bits_;
  std::vector<std::uint32_t> layer_bits_;
  std::vector<std::uint32_t> kept_bits_;
  std::vector<std::uint32_t> scratch_;
  SeenTable<BondSetLists> seen_;
  std::size_t pending_slot_ = 0;
};

struct NeighbourPair {
  std::int32_t bond;
  std::uint32_t atom;
};

struct Candidate {
  std::uint64_t sort_key;  // the store's leading part of the bond set, sorted on first
  std::uint32_t invariant;
  std::uint32_t position;
};

// The layers of the walk over a built graph, with bond sets held by a Store.
template <class Store, class Emit>
void GrowEnvironments(const QvChem::QvMolBase& mol, const MorganGraph& graph,
                      const MorganOptions& options, MorganGenerationProfile* profile,
                      StageClock& clock, Emit& emit) {
  const std::size_t atomCount = graph.atoms.size();

  // Working state in two blocks: initial, current and next invariants; the dead and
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
  Store sets(atomCount, graph.bonds.size(),
             options.include_redundant_environments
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
      sets.BeginAtom(L);
      pairs.clear();
      for (const std::uint32_t b : atomBonds) {
        const MorganGraphBond& bond = graph.bonds[b];
        const std::uint32_t other = bond.begin == L ? bond.end : bond.begin;
        sets.AddBond(bond, other);
        pairs.push_back({bond.invariant, current[other]});
      }
      sets.EndAtom(L);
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
      candidates.push_back({sets.SortKey(L), invariant, L});
    }
    if (profile != nullptr) clock.Lap(profile->neighborhood_seconds);

    // The first of the environments sharing a bond set survives: bond sets compare as
    // binary numbers, then raw ids, then positions.
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
      if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;
      if (const int order = sets.CompareBelowKey(a.position, b.position); order != 0) return order < 0;
      return a.invariant != b.invariant ? a.invariant < b.invariant : a.position < b.position;
    });
    for (const Candidate& c : candidates) {
      if (options.include_redundant_environments) {
        if (emits(c.position)) emit(graph.atoms[c.position].index, layer + 1, c.invariant);
        continue;
      }
      if (sets.Seen(c.position)) {
        dead[c.position] = 1;
        continue;
      }
      if (!emits(c.position)) continue;
      emit(graph.atoms[c.position].index, layer + 1, c.invariant);
      sets.Record(c.position);
    }
    if (profile != nullptr) clock.Lap(profile->duplicate_seconds);

    std::swap(current, next);
    std::fill(next, next + atomCount, 0);
    sets.EndLayer(atomCount);
  }
}

// Rows stay cheaper up to this many bonds (16 words a row). Beyond, lists take over while the
// radius keeps environments well below the molecule's size; sets of a large radius fill rows
// densely, and a list spends 32 bits on each bond where a row spends one.
constexpr std::size_t kMaxBondsForRows = 1024;

bool PreferLists(std::size_t bonds, std::uint32_t radius) {
  return bonds > kMaxBondsForRows && radius < bonds / 64;
}

// The whole walk, handing each surviving environment to emit(atom index, radius, raw id).
template <class Emit>
void WalkEnvironments(const QvChem::QvMolBase& mol, const MorganOptions& options,
                      MorganGenerationProfile* profile, detail::BondSetLayout layout,
                      Emit&& emit) {
  StageClock clock(profile);
  const MorganGraph graph = build_morgan_graph(mol, options);
  if (profile != nullptr) {
    clock.Lap(profile->graph_seconds);
    profile->atom_count = mol.NumAtoms();
    profile->bond_count = mol.NumBonds();
  }
  const std::size_t bonds = graph.bonds.size();
  if (layout == detail::BondSetLayout::Automatic)
    layout = PreferLists(bonds, options.radius) ? detail::BondSetLayout::Lists : detail::BondSetLayout::Rows;
  if (layout == detail::BondSetLayout::Lists)
    GrowEnvironments<BondSetLists>(mol, graph, options, profile, clock, emit);
  else if (bonds <= 64)
    GrowEnvironments<BondSetRows<1>>(mol, graph, options, profile, clock, emit);
  else
    GrowEnvironments<BondSetRows<0>>(mol, graph, options, profile, clock, emit);
}

std::uint32_t Fold(std::uint32_t raw_id, std::uint32_t modulus) {
  return modulus == 0 ? raw_id : raw_id % modulus;
}

}  // namespace

void morgan_environment_events(const QvChem::QvMolBase& mol, const MorganOptions& options,
                               std::uint32_t modulus, std::vector<MorganEnvironmentEvent>& events,
                               MorganGenerationProfile* profile) {
  detail::morgan_environment_events(mol, options, modulus, events, profile,
                                    detail::BondSetLayout::Automatic);
}

void detail::morgan_environment_events(const QvChem::QvMolBase& mol, const MorganOptions& options,
                                       std::uint32_t modulus,
                                       std::vector<MorganEnvironmentEvent>& events,
                                       MorganGenerationProfile* profile, BondSetLayout layout) {
  WalkEnvironments(mol, options, profile, layout,
                   [&](std::uint32_t atom_index, std::uint32_t radius, std::uint32_t raw_id) {
                     events.push_back({atom_index, radius, raw_id, Fold(raw_id, modulus)});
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
  WalkEnvironments(mol, options, profile, detail::BondSetLayout::Automatic,
                   [&](std::uint32_t, std::uint32_t, std::uint32_t raw_id) {
                     const std::uint32_t bit = raw_id % modulus;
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
