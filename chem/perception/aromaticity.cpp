#include "chem/perception/aromaticity.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/graph_molecule.h"  // a graph molecule's atoms and bonds, read in place
#include "chem/perception/bond_graph.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"
#include "foundation/iterator.h"
#include "foundation/scratch_array.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

constexpr uint8_t kNotAromatic = 3;
constexpr unsigned kClassCount = 31;

// Electron codes per atom class (rows) and model 1 to 5 (columns).
constexpr uint8_t kElectronCode[kClassCount][5] = {
    {3, 3, 3, 3, 3},  //  0 none of the below
    {1, 1, 1, 1, 1},  //  1 C, one double bond, in the ring
    {1, 1, 3, 3, 3},  //  2 C, exocyclic double bond to carbon
    {0, 0, 3, 3, 3},  //  3 C, exocyclic double bond to a hetero atom
    {1, 1, 3, 3, 3},  //  4 C-, v 3, d 2
    {2, 2, 3, 3, 3},  //  5 C-, v 3, d 3
    {1, 1, 3, 3, 3},  //  6 C+, v 3, d 2
    {0, 0, 3, 3, 3},  //  7 C+, v 3, d 3
    {1, 1, 1, 1, 1},  //  8 N, v 3, d 2
    {2, 2, 3, 2, 3},  //  9 N, v 3, d 3
    {1, 1, 3, 3, 1},  // 10 N, v 5, d 3, exocyclic bond to O
    {1, 0, 3, 3, 3},  // 11 N+, d 3, v 4, exocyclic N=O
    {2, 2, 3, 2, 3},  // 12 N-, v 2
    {1, 1, 1, 1, 1},  // 13 N+, d 3, v 4
    {2, 2, 3, 2, 3},  // 14 O, v 2
    {1, 1, 3, 3, 3},  // 15 O+, v 3, d 2
    {2, 2, 3, 2, 3},  // 16 S, v 2
    {1, 1, 3, 3, 3},  // 17 S+, v 3, d 2
    {2, 2, 3, 3, 3},  // 18 S, d 3, v 4, exocyclic S=O
    {1, 1, 3, 3, 3},  // 19 P, v 3, d 2
    {2, 2, 3, 3, 3},  // 20 P, v 3, d 3
    {1, 1, 3, 3, 3},  // 21 P, v 5, d 3, exocyclic bond to O
    {1, 0, 3, 3, 3},  // 22 P+, d 3, v 4, exocyclic P=O
    {2, 2, 3, 3, 3},  // 23 P-, v 2
    {1, 1, 3, 3, 3},  // 24 P+, d 3, v 4
    {3, 3, 3, 3, 3},  // 25 unused
    {2, 2, 3, 3, 3},  // 26 Se, v 2
    {1, 1, 3, 3, 3},  // 27 Se+, v 3, d 2
    {3, 2, 3, 3, 3},  // 28 Te, v 2
    {3, 1, 3, 3, 3},  // 29 Te+, v 3, d 2
    {2, 2, 3, 3, 3},  // 30 As, v 3, d 3
};

// Cages whose larger-ring walks find nothing would otherwise enumerate paths without end;
// one call expands at most this many atoms in walks for rings of more than six atoms.
constexpr uint64_t kLargeRingWalkBudget = uint64_t{1} << 24;

// Search states of atoms.
enum SearchState : uint8_t {
  kUnseen = 0,
  kSeen = 1,
  kStartAtom = 2,
  kOnPath = 3,     // on the path in the small-ring walks; a new start in the later ones
  kOnLongPath = 4  // on the path in the larger-ring walks
};

struct BondRef {
  QvBondBase* bond;
  uint32_t bgn;  // atom indices; kNoAtom when an end is missing
  uint32_t end;
  uint32_t bondIdx;
};

constexpr uint32_t kNoAtom = 0xffffffffu;

// What the bonds of one atom show for its class.
struct BondSummary {
  unsigned doubleBonds = 0;
  bool doubleInRing = false;
  bool doubleToCarbon = false;
  bool exoBondToOxygen = false;
  bool exoDoubleToOxygen = false;
};

void AddBond(BondSummary& summary, unsigned order, bool ring, unsigned nbrNum) {
  if (order == 2) {
    ++summary.doubleBonds;
    summary.doubleInRing = ring;
    summary.doubleToCarbon = nbrNum == 6;
  }
  if (!ring && nbrNum == 8) {
    summary.exoBondToOxygen = true;
    if (order == 2) summary.exoDoubleToOxygen = true;
  }
}

BondSummary SummariseBonds(const QvAtomBase& atom) {
  BondSummary summary;
  const std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    if (bond == nullptr) continue;
    const QvAtomBase* nbr = bond->GetNbr(&atom);
    AddBond(summary, bond->GetOrder(), bond->IsInRing(), nbr ? nbr->GetAtomicNum() : 0);
  }
  return summary;
}

// Bond orders and flags by bond index, from one pass over the bonds (QvReadBondStates). This
// and BondsInPlace are held and passed by value: through a reference they would be read
// again after every store to a byte array.
struct IndexedBonds {
  static constexpr bool kInPlace = false;
  const uint8_t* order;
  uint8_t* flags;
  bool anyAromatic;  // whether any bond was aromatic when read
  // What the pass over a graph molecule's bonds saw; null for other molecules.
  const QvBondStateTally* tally;
  unsigned Order(const QvBondGraphEntry& entry) const { return order[entry.bondIdx]; }
  bool InRing(const QvBondGraphEntry& entry) const {
    return (flags[entry.bondIdx] & QvBondStateBits::Ring) != 0;
  }
  bool Aromatic(const QvBondGraphEntry& entry) const {
    return (flags[entry.bondIdx] & QvBondStateBits::Aromatic) != 0;
  }
};

// The same read where the bonds lie, for a small graph molecule whose bonds stay in cache.
struct BondsInPlace {
  static constexpr bool kInPlace = true;
  const std::vector<QvBondBase*>& list;  // the molecule's own bond list
  static const QvBondBaseImpl& State(const QvBondGraphEntry& entry) {
    return static_cast<const QvGraphBond*>(entry.bond)->GetState();
  }
  unsigned Order(const QvBondGraphEntry& entry) const { return State(entry).GetOrder(); }
  bool InRing(const QvBondGraphEntry& entry) const { return State(entry).IsInRing(); }
  bool Aromatic(const QvBondGraphEntry& entry) const { return State(entry).IsAromatic(); }
};

// What the atom classes read of an atom, asked of the atom itself.
class AtomFacts {
 public:
  explicit AtomFacts(const QvAtomBase& atom) : atom_(atom) {}
  bool InRing() const { return atom_.IsInRing(); }
  unsigned Degree() const { return atom_.GetDegree(); }
  unsigned Valence() const { return atom_.GetValence(); }
  int Charge() const { return atom_.GetFormalCharge(); }
  unsigned AtomicNum() const { return atom_.GetAtomicNum(); }
  BondSummary Bonds() const { return SummariseBonds(atom_); }

 private:
  const QvAtomBase& atom_;
};

// The same facts of a graph atom from its fields, and from the snapshot's entries with the
// bonds' orders and flags as BondStates reads them when the entries hold all of its bonds, in
// its order. Other atoms are asked.
template <class BondStates>
class GraphFacts {
 public:
  GraphFacts(const QvBondGraph& graph, uint32_t idx, BondStates bonds)
      : graph_(graph),
        atom_(*graph.atoms[idx]),
        state_(graph.GraphState(idx)),
        first_(graph.first[idx]),
        last_(graph.last[idx]),
        bonds_(bonds) {
    complete_ = state_ != nullptr && !state_->HasDeletedBonds() &&
                last_ - first_ == state_->GetBondList().size();
  }
  bool InRing() const { return state_ != nullptr ? state_->IsInRing() : atom_.IsInRing(); }
  unsigned Degree() const {
    return complete_ ? last_ - first_ + state_->GetImplicitHCount() : atom_.GetDegree();
  }
  unsigned Valence() const {
    if (!complete_) return atom_.GetValence();
    unsigned valence = state_->GetImplicitHCount();
    for (uint32_t e = first_; e < last_; ++e) valence += bonds_.Order(graph_.entries[e]);
    return valence;
  }
  int Charge() const {
    return state_ != nullptr ? state_->GetFormalCharge() : atom_.GetFormalCharge();
  }
  unsigned AtomicNum() const {
    return state_ != nullptr ? state_->GetAtomicNum() : atom_.GetAtomicNum();
  }
  BondSummary Bonds() const {
    if (!complete_) return SummariseBonds(atom_);
    BondSummary summary;
    // Locals: the snapshot's members would be read again for every entry.
    const QvBondGraphEntry* const entries = graph_.entries;
    const uint8_t* const atomicNum = graph_.atomicNum;
    for (uint32_t e = first_; e < last_; ++e) {
      const QvBondGraphEntry& entry = entries[e];
      const unsigned nbrNum = atomicNum != nullptr ? atomicNum[entry.nbr]
                                                   : graph_.atoms[entry.nbr]->GetAtomicNum();
      AddBond(summary, bonds_.Order(entry), bonds_.InRing(entry), nbrNum);
    }
    return summary;
  }

 private:
  const QvBondGraph& graph_;
  const QvAtomBase& atom_;
  const QvAtomBaseImpl* state_;
  uint32_t first_, last_;
  const BondStates bonds_;
  bool complete_;
};

// Orders are compared with small numbers only, so the snapshot's saturated ones serve too.
template <class Facts>
unsigned ClassOf(const Facts& atom) {
  if (!atom.InRing()) return 0;
  const unsigned d = atom.Degree();
  if (d > 3) return 0;
  const unsigned v = atom.Valence();
  const int q = atom.Charge();
  switch (atom.AtomicNum()) {
    case 6: {
      if (q == 0) {
        const BondSummary bonds = atom.Bonds();
        if (bonds.doubleBonds != 1) return 0;
        if (bonds.doubleInRing) return 1;
        return bonds.doubleToCarbon ? 2 : 3;
      }
      if (v != 3) return 0;
      if (q == -1) return d == 2 ? 4 : d == 3 ? 5 : 0;
      if (q == 1) return d == 2 ? 6 : d == 3 ? 7 : 0;
      return 0;
    }
    case 7: {
      if (q == 0) {
        if (v == 3 && d == 2) return 8;
        if (v == 3 && d == 3) return 9;
        if (v == 5 && d == 3 && atom.Bonds().exoBondToOxygen) return 10;
        return 0;
      }
      if (q == 1 && d == 3 && v == 4) return atom.Bonds().exoDoubleToOxygen ? 11 : 13;
      if (q == -1 && v == 2) return 12;
      return 0;
    }
    case 8:
      if (q == 0 && v == 2) return 14;
      if (q == 1 && v == 3 && d == 2) return 15;
      return 0;
    case 16:
      if (q == 0 && v == 2) return 16;
      if (q == 1 && v == 3 && d == 2) return 17;
      if (q == 0 && d == 3 && v == 4 && atom.Bonds().exoDoubleToOxygen) return 18;
      return 0;
    case 15:
      if (q == 0 && v == 3 && d == 2) return 19;
      if (q == 0 && v == 3 && d == 3) return 20;
      if (q == 0 && v == 5 && d == 3 && atom.Bonds().exoBondToOxygen) return 21;
      if (q == 1 && d == 3 && v == 4) return atom.Bonds().exoDoubleToOxygen ? 22 : 24;
      if (q == -1 && v == 2) return 23;
      return 0;
    case 34:
      if (q == 0 && v == 2) return 26;
      if (q == 1 && v == 3 && d == 2) return 27;
      return 0;
    case 52:
      if (q == 0 && v == 2) return 28;
      if (q == 1 && v == 3 && d == 2) return 29;
      return 0;
    case 33: return (q == 0 && v == 3 && d == 3) ? 30 : 0;
    default: return 0;
  }
}

// One atom of a ring walk's explicit path.
struct WalkFrame {
  uint32_t atom;
  uint32_t next;       // next snapshot entry of the atom to try
  uint32_t enterBond;  // bond index the atom was reached by
  uint32_t electrons;  // sum of the codes of the atoms before this one
  uint32_t budget;     // further steps allowed
  uint8_t savedState;
  bool anySuccess;
};

unsigned EffectiveMaxRingSize(const QvMolBase& mol, const QvBondGraph& graph, const BondRef* bonds,
                              uint32_t bondCount, const uint8_t* ringBond, unsigned maxRingSize,
                              unsigned ringAtomCount);

// The place of value in the count ascending values of sorted, searched outward from place
// from, where it is expected near; count when it is not there. A ring atom's ring neighbours
// lie a few places from it in a structure's ring atom list.
uint32_t PlaceNear(const uint32_t* sorted, uint32_t count, uint32_t from, uint32_t value) {
  // Most lie within a few places, which are looked at one by one first.
  constexpr uint32_t kNearPlaces = 4;
  if (sorted[from] < value) {
    for (uint32_t at = from + 1, end = std::min(count - from - 1, kNearPlaces) + at; at < end; ++at)
      if (sorted[at] >= value) return sorted[at] == value ? at : count;
  } else {
    for (uint32_t at = from + 1, end = at - std::min(from + 1, kNearPlaces + 1); at-- > end;)
      if (sorted[at] <= value) return sorted[at] == value ? at : count;
  }
  uint32_t lo, hi;  // value, when present, lies in [lo, hi)
  if (sorted[from] < value) {
    uint32_t step = 1;
    lo = from + 1;
    while (uint64_t{from} + step < count && sorted[from + step] < value) {
      lo = from + step + 1;
      step *= 2;
    }
    hi = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{from} + step + 1, count));
  } else {
    uint32_t step = 1;
    hi = from + 1;
    while (step <= from && sorted[from - step] >= value) {
      hi = from - step + 1;
      step *= 2;
    }
    lo = step <= from ? from - step + 1 : 0;
  }
  const uint32_t* at = std::lower_bound(sorted + lo, sorted + hi, value);
  return at != sorted + hi && *at == value ? static_cast<uint32_t>(at - sorted) : count;
}

// The ring atoms and ring bonds the walks step over, as the snapshot holds them: atoms by
// their index, every entry tested for its ring flag.
struct SnapshotRings {
  static constexpr bool kCompact = false;
  using Entry = QvBondGraphEntry;
  const QvBondGraph& graph;
  const uint32_t* ringAtoms;
  const uint8_t* ringBond;
  uint32_t Atom(uint32_t k) const { return ringAtoms[k]; }
  uint32_t GraphIdx(uint32_t atom) const { return atom; }
  uint32_t Begin(uint32_t atom) const { return graph.first[atom]; }
  uint32_t End(uint32_t atom) const { return graph.last[atom]; }
  const Entry& At(uint32_t e) const { return graph.entries[e]; }
  bool Follows(const Entry& entry) const { return ringBond[entry.bondIdx] != 0; }
};

// One ring bond of a ring atom in CompactRings: the far atom by its place in the ring atoms.
struct RingEntry {
  uint32_t nbr;
  uint32_t bondIdx;
};

// The same as a graph of its own: ring atom k of the list is atom k, and its entries are its
// ring entries alone. A large structure's ring atoms are a few in a hundred, spread over the
// snapshot: the walks over them then step through a block that stays in cache, and their
// arrays by atom hold the ring atoms only.
struct CompactRings {
  static constexpr bool kCompact = true;
  using Entry = RingEntry;
  const uint32_t* offset;  // entries of atom k: offset[k] up to offset[k + 1]
  const RingEntry* entries;
  const uint32_t* ringAtoms;  // the snapshot index of each, ascending
  uint32_t Atom(uint32_t k) const { return k; }
  uint32_t GraphIdx(uint32_t atom) const { return ringAtoms[atom]; }
  uint32_t Begin(uint32_t atom) const { return offset[atom]; }
  uint32_t End(uint32_t atom) const { return offset[atom + 1]; }
  const Entry& At(uint32_t e) const { return entries[e]; }
  static bool Follows(const Entry&) { return true; }
};

// The walks over the ring atoms of a snapshot, with atoms and entries as Rings gives them.
// Chain atoms are never candidates, so every pass over atoms visits the ring atoms only, in
// molecule order; the molecule's bond list and the largest ring size are looked at only when
// a walk for larger rings is to start. code, atomMark and state are by Rings' atom.
template <class Rings>
class AromaticSearch {
 public:
  AromaticSearch(const QvMolBase& mol, const QvBondGraph& graph, const Rings& rings,
                 uint32_t ringAtomCount, uint32_t atomSpace, uint8_t* ringBond, uint8_t* code,
                 uint8_t* atomMark, uint8_t* bondMark, uint8_t* state, WalkFrame* frames)
      : mol_(mol),
        graph_(graph),
        rings_(rings),
        ringAtomCount_(ringAtomCount),
        atomSpace_(atomSpace),
        ringBond_(ringBond),
        code_(code),
        atomMark_(atomMark),
        bondMark_(bondMark),
        state_(state),
        frames_(frames) {}

  // The size asked for (0 for no limit), which EffectiveMaxRingSize turns into the limit.
  void SetMaxRingSize(unsigned requested);
  void Prune();
  void Run();
  // Drops atoms that keep a double bond outside the aromatic rings; true when any was found.
  template <class BondStates>
  bool DropUnresolvedDoubleBonds(BondStates bonds);

 private:
  using Entry = typename Rings::Entry;
  void ClearMarks();
  void PickStartAtoms();
  void SmallRings();
  // Whether PickNewStarts would pick an atom, asked of the ring atoms' bonds.
  bool AnyNewStart() const;
  void ListBonds();
  // The bonds PickNewStarts looks at, in the molecule's order, ends by Rings' atom.
  void ListStartBonds();
  unsigned MaxRingSize();
  bool PickNewStarts();
  bool LargerRingPass(unsigned budget);
  bool FirstRingWalks(uint32_t start, unsigned budget);
  // A walk from atom (reached by enterBond) that must close at start. allRings marks every
  // closing bond; otherwise it stops at the first ring found.
  bool Walk(uint32_t start, uint32_t atom, uint32_t enterBond, unsigned electrons, unsigned budget,
            uint8_t onPath, bool allRings);

  const QvMolBase& mol_;
  const QvBondGraph& graph_;
  const Rings rings_;
  uint32_t ringAtomCount_;
  uint32_t atomSpace_;  // entries of the arrays by atom
  uint8_t* ringBond_;
  uint8_t* code_;
  uint8_t* atomMark_;
  uint8_t* bondMark_;
  uint8_t* state_;
  WalkFrame* frames_;
  // The molecule's bonds in its own order, listed on first need.
  std::vector<BondRef> bonds_;
  bool bondsListed_ = false;
  // The ring bonds between ring atoms in the molecule's order, for CompactRings.
  std::vector<BondRef> ringBonds_;
  bool startBondsListed_ = false;
  unsigned requestedMaxSize_ = 0;
  unsigned maxSize_ = 0;
  bool maxSizeKnown_ = false;
  uint64_t largeWalkBudget_ = kLargeRingWalkBudget;
  bool countSteps_ = false;
};

template <class Rings>
void AromaticSearch<Rings>::SetMaxRingSize(unsigned requested) {
  requestedMaxSize_ = requested;
  unsigned size = requested == 0 ? mol_.NumAtoms() : requested;
  if (size >= 50) size = std::min(size, ringAtomCount_);
  // Beyond this the limit depends on the ring count, which costs a pass over the molecule;
  // it stays open while no walk needs it, known to be above 10 in every outcome.
  maxSizeKnown_ = size < 50;
  maxSize_ = size;
}

template <class Rings>
unsigned AromaticSearch<Rings>::MaxRingSize() {
  if (!maxSizeKnown_) {
    ListBonds();
    maxSize_ =
        EffectiveMaxRingSize(mol_, graph_, bonds_.data(), static_cast<uint32_t>(bonds_.size()),
                             ringBond_, requestedMaxSize_, ringAtomCount_);
    maxSizeKnown_ = true;
  }
  return maxSize_;
}

template <class Rings>
void AromaticSearch<Rings>::ListBonds() {
  if (bondsListed_) return;
  bondsListed_ = true;
  const uint32_t capacity = mol_.NumBonds();
  bonds_.reserve(capacity);
  const std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> iter(mol_.GetBonds());
  for (; iter->IsValid() && bonds_.size() < capacity; iter->Next()) {
    QvBondBase* bond = iter->Target();
    if (bond->GetIdx() >= graph_.bondIdxCount) continue;
    auto indexOf = [&](const QvAtomBase* atom) {
      if (atom == nullptr || atom->GetIdx() >= graph_.atomIdxCount ||
          graph_.atoms[atom->GetIdx()] != atom)
        return kNoAtom;
      return static_cast<uint32_t>(atom->GetIdx());
    };
    bonds_.push_back(
        BondRef{bond, indexOf(bond->GetBgn()), indexOf(bond->GetEnd()), bond->GetIdx()});
    // Flags of bonds between chain atoms, never read by the walks, count for the limit.
    ringBond_[bond->GetIdx()] = bond->IsInRing();
  }
}

template <class Rings>
void AromaticSearch<Rings>::ListStartBonds() {
  if constexpr (!Rings::kCompact) {
    ListBonds();
  } else {
    // PickNewStarts skips every bond with an end that is no candidate, as chain atoms never
    // are: the ring bonds between ring atoms, which CompactRings holds, are all it can pick,
    // here in bond index order, which is the list's. Which end is which is read only here.
    for (uint32_t atom = 0; atom < ringAtomCount_; ++atom) {
      const uint32_t idx = rings_.GraphIdx(atom);
      const QvAtomBase* const self = graph_.atoms[idx];
      for (uint32_t e = graph_.first[idx]; e < graph_.last[idx]; ++e) {
        const QvBondGraphEntry& entry = graph_.entries[e];
        if (!ringBond_[entry.bondIdx] || entry.nbr <= idx) continue;
        const uint32_t nbr = PlaceNear(rings_.ringAtoms, ringAtomCount_, atom, entry.nbr);
        const bool fromHere =
            static_cast<const QvGraphBond*>(entry.bond)->GetState().GetBgn() == self;
        ringBonds_.push_back(
            BondRef{entry.bond, fromHere ? atom : nbr, fromHere ? nbr : atom, entry.bondIdx});
      }
    }
    std::sort(ringBonds_.begin(), ringBonds_.end(),
              [](const BondRef& a, const BondRef& b) { return a.bondIdx < b.bondIdx; });
  }
}

template <class Rings>
void AromaticSearch<Rings>::Prune() {
  for (uint32_t k = 0; k < ringAtomCount_; ++k) {
    uint32_t atom = rings_.Atom(k);
    while (code_[atom] != kNotAromatic) {
      unsigned candidates = 0;
      uint32_t lastCandidate = 0;
      for (uint32_t e = rings_.Begin(atom), end = rings_.End(atom); e < end; ++e) {
        const Entry& entry = rings_.At(e);
        if (!rings_.Follows(entry) || code_[entry.nbr] == kNotAromatic) continue;
        ++candidates;
        lastCandidate = entry.nbr;
      }
      if (candidates >= 2) break;
      code_[atom] = kNotAromatic;
      if (candidates == 0) break;
      atom = lastCandidate;
    }
  }
}

template <class Rings>
void AromaticSearch<Rings>::ClearMarks() {
  std::fill(atomMark_, atomMark_ + atomSpace_, uint8_t{0});
  std::fill(bondMark_, bondMark_ + graph_.bondIdxCount, uint8_t{0});
}

// A depth-first walk over ring bonds (all atoms, candidates or not) that makes one end of
// every closure between two candidate atoms a start atom, so every candidate ring holds one.
template <class Rings>
void AromaticSearch<Rings>::PickStartAtoms() {
  std::fill(state_, state_ + atomSpace_, uint8_t{kUnseen});
  for (uint32_t k = 0; k < ringAtomCount_; ++k) {
    const uint32_t root = rings_.Atom(k);
    if (state_[root] != kUnseen) continue;
    uint32_t depth = 0;
    state_[root] = kSeen;
    frames_[0] = WalkFrame{root, rings_.Begin(root), kNoAtom, 0, 0, 0, false};
    for (;;) {
      WalkFrame& frame = frames_[depth];
      const uint32_t x = frame.atom;
      if (frame.next == rings_.End(x)) {
        if (depth == 0) break;
        --depth;
        continue;
      }
      const Entry& entry = rings_.At(frame.next++);
      if (!rings_.Follows(entry) || entry.bondIdx == frame.enterBond) continue;
      const uint32_t y = entry.nbr;
      if (state_[y] == kUnseen) {
        state_[y] = kSeen;
        ++depth;
        frames_[depth] = WalkFrame{y, rings_.Begin(y), entry.bondIdx, 0, 0, 0, false};
      } else if (state_[y] == kSeen && code_[x] != kNotAromatic && code_[y] != kNotAromatic &&
                 state_[x] != kStartAtom) {
        state_[y] = kStartAtom;
      }
    }
  }
}

template <class Rings>
bool AromaticSearch<Rings>::Walk(uint32_t start, uint32_t atom, uint32_t enterBond,
                                 unsigned electrons, unsigned budget, uint8_t onPath,
                                 bool allRings) {
  // 1 closed an aromatic ring, 0 failed, 2 pushed a frame to explore.
  auto enter = [&](uint32_t at, uint32_t by, unsigned e, unsigned k, uint32_t depth) -> int {
    if (at == start) return e % 4 == 2 ? 1 : 0;
    if (k == 0 || code_[at] == kNotAromatic || state_[at] == onPath) return 0;
    if (countSteps_) {
      if (largeWalkBudget_ == 0) return 0;
      --largeWalkBudget_;
    }
    frames_[depth] = WalkFrame{at, rings_.Begin(at), by, e, k, state_[at], false};
    state_[at] = onPath;
    return 2;
  };

  const int first = enter(atom, enterBond, electrons, budget, 0);
  if (first != 2) return first == 1;
  uint32_t depth = 0;
  for (;;) {
    WalkFrame& frame = frames_[depth];
    const uint32_t c = frame.atom;
    bool exhausted = !allRings && frame.anySuccess;
    while (!exhausted) {
      if (frame.next == rings_.End(c)) {
        exhausted = true;
        break;
      }
      const Entry& entry = rings_.At(frame.next++);
      if (!rings_.Follows(entry) || entry.bondIdx == frame.enterBond) continue;
      const int result =
          enter(entry.nbr, entry.bondIdx, frame.electrons + code_[c], frame.budget - 1, depth + 1);
      if (result == 2) break;
      if (result == 1) {
        bondMark_[entry.bondIdx] = 1;
        frame.anySuccess = true;
        if (!allRings) exhausted = true;
      }
    }
    if (!exhausted) {
      ++depth;
      continue;
    }
    state_[c] = frame.savedState;
    const bool success = frame.anySuccess;
    if (success) atomMark_[c] = 1;
    if (depth == 0) return success;
    --depth;
    if (success) {
      WalkFrame& parent = frames_[depth];
      bondMark_[rings_.At(parent.next - 1).bondIdx] = 1;
      parent.anySuccess = true;
    }
  }
}

template <class Rings>
void AromaticSearch<Rings>::SmallRings() {
  for (uint32_t k = 0; k < ringAtomCount_; ++k) {
    const uint32_t start = rings_.Atom(k);
    if (state_[start] != kStartAtom) continue;
    bool any = false;
    bool firstRingBond = true;
    for (uint32_t e = rings_.Begin(start), end = rings_.End(start); e < end; ++e) {
      const Entry& entry = rings_.At(e);
      if (!rings_.Follows(entry)) continue;
      // A ring through the start uses two of its bonds; one of them is enough.
      if (firstRingBond) {
        firstRingBond = false;
        continue;
      }
      if (Walk(start, entry.nbr, entry.bondIdx, code_[start], 5, kOnPath, true)) {
        bondMark_[entry.bondIdx] = 1;
        any = true;
      }
    }
    if (any) atomMark_[start] = 1;
  }
}

template <class Rings>
bool AromaticSearch<Rings>::AnyNewStart() const {
  for (uint32_t k = 0; k < ringAtomCount_; ++k) {
    const uint32_t atom = rings_.Atom(k);
    if (code_[atom] == kNotAromatic || state_[atom] == kOnPath) continue;
    const bool atomChosen = atomMark_[atom] || state_[atom] == kStartAtom;
    for (uint32_t e = rings_.Begin(atom), end = rings_.End(atom); e < end; ++e) {
      const Entry& entry = rings_.At(e);
      if (!rings_.Follows(entry) || bondMark_[entry.bondIdx]) continue;
      const uint32_t nbr = entry.nbr;
      if (code_[nbr] == kNotAromatic || state_[nbr] == kOnPath) continue;
      if (atomChosen || atomMark_[nbr] || state_[nbr] == kStartAtom) return true;
    }
  }
  return false;
}

template <class Rings>
bool AromaticSearch<Rings>::PickNewStarts() {
  if (!startBondsListed_) {
    if (!AnyNewStart()) return false;
    ListStartBonds();
    startBondsListed_ = true;
  }
  const std::vector<BondRef>& bonds = Rings::kCompact ? ringBonds_ : bonds_;
  bool picked = false;
  for (uint32_t b = 0; b < bonds.size(); ++b) {
    const BondRef& ref = bonds[b];
    if (ref.bgn == kNoAtom || ref.end == kNoAtom) continue;
    if (!ringBond_[ref.bondIdx] || bondMark_[ref.bondIdx]) continue;
    if (code_[ref.bgn] == kNotAromatic || code_[ref.end] == kNotAromatic) continue;
    if (state_[ref.bgn] == kOnPath || state_[ref.end] == kOnPath) continue;
    uint32_t chosen = kNoAtom;
    if (atomMark_[ref.bgn])
      chosen = ref.bgn;
    else if (atomMark_[ref.end])
      chosen = ref.end;
    else if (state_[ref.bgn] == kStartAtom)
      chosen = ref.bgn;
    else if (state_[ref.end] == kStartAtom)
      chosen = ref.end;
    if (chosen == kNoAtom) continue;
    state_[chosen] = kOnPath;
    picked = true;
  }
  return picked;
}

template <class Rings>
bool AromaticSearch<Rings>::FirstRingWalks(uint32_t start, unsigned budget) {
  bool any = false;
  for (uint32_t e = rings_.Begin(start), end = rings_.End(start); e < end; ++e) {
    const Entry& entry = rings_.At(e);
    if (!rings_.Follows(entry) || bondMark_[entry.bondIdx]) continue;
    if (Walk(start, entry.nbr, entry.bondIdx, code_[start], budget, kOnLongPath, false)) {
      bondMark_[entry.bondIdx] = 1;
      any = true;
    }
  }
  if (any) atomMark_[start] = 1;
  return any;
}

// One pass over the new start atoms; false when nothing was picked or nothing found.
template <class Rings>
bool AromaticSearch<Rings>::LargerRingPass(unsigned budget) {
  bool any = false;
  for (uint32_t k = 0; k < ringAtomCount_; ++k) {
    const uint32_t start = rings_.Atom(k);
    if (state_[start] != kOnPath) continue;
    if (FirstRingWalks(start, budget)) any = true;
    state_[start] = kStartAtom;
  }
  return any;
}

template <class Rings>
void AromaticSearch<Rings>::Run() {
  PickStartAtoms();
  SmallRings();
  countSteps_ = true;
  if (!maxSizeKnown_ || maxSize_ > 10) {
    for (;;) {
      if (!PickNewStarts()) return;
      if (!LargerRingPass(9)) break;
    }
  }
  if (!maxSizeKnown_ || maxSize_ >= 7) {
    for (;;) {
      if (!PickNewStarts()) return;
      if (!LargerRingPass(MaxRingSize() - 1)) break;
    }
  }
}

template <class Rings>
template <class BondStates>
bool AromaticSearch<Rings>::DropUnresolvedDoubleBonds(BondStates bonds) {
  bool found = false;
  for (uint32_t k = 0; k < ringAtomCount_ && !found; ++k) {
    const uint32_t atom = rings_.Atom(k);
    if (!atomMark_[atom]) continue;
    const uint32_t idx = rings_.GraphIdx(atom);
    for (uint32_t e = graph_.first[idx]; e < graph_.last[idx]; ++e) {
      const QvBondGraphEntry& entry = graph_.entries[e];
      if (!bondMark_[entry.bondIdx] && bonds.Order(entry) == 2) {
        found = true;
        break;
      }
    }
  }
  if (!found) return false;
  for (uint32_t k = 0; k < ringAtomCount_; ++k) {
    const uint32_t atom = rings_.Atom(k);
    const uint32_t idx = rings_.GraphIdx(atom);
    bool drop = !atomMark_[atom];
    for (uint32_t e = graph_.first[idx]; e < graph_.last[idx] && !drop; ++e) {
      const QvBondGraphEntry& entry = graph_.entries[e];
      drop = !bondMark_[entry.bondIdx] && bonds.Order(entry) == 2;
    }
    if (drop) code_[atom] = kNotAromatic;
  }
  Prune();
  ClearMarks();
  return true;
}

bool HasRingAtom(const QvMolBase& mol) {
  const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (atoms->Target()->IsInRing()) return true;
  return false;
}

void SetAllFlags(QvMolBase& mol, bool aromatic) {
  // A graph molecule without deleted atoms or bonds lists them all in place.
  static const QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();
  if (mol.GetTypeId() == kGraphMolecule) {
    const QvGraphMolState& state = static_cast<const QvGraphMolecule&>(mol).GetState();
    if (state.GetAtomVector().size() == mol.NumAtoms() &&
        state.GetBondVector().size() == mol.NumBonds()) {
      for (QvAtomBase* atom : state.GetAtomVector()) atom->SetAromatic(aromatic);
      for (QvBondBase* bond : state.GetBondVector()) bond->SetAromatic(aromatic);
      return;
    }
  }
  const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) atoms->Target()->SetAromatic(aromatic);
  const std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) bonds->Target()->SetAromatic(aromatic);
}

// True for cage-like ring networks, where walks for larger rings are cut to 30 atoms.
bool IsDenseRingNetwork(const QvMolBase& mol, const QvBondGraph& graph, const BondRef* bonds,
                        uint32_t bondCount, const uint8_t* ringBond, unsigned ringAtomCount) {
  unsigned ringBondCount = 0;
  for (uint32_t b = 0; b < bondCount; ++b)
    if (ringBond[bonds[b].bondIdx]) ++ringBondCount;
  const double ratio = static_cast<double>(ringBondCount) / ringAtomCount;
  if (ratio >= 1.3) return true;
  if (ratio < 1.2) return false;
  std::vector<uint32_t> systemOf(graph.atomIdxCount);
  const unsigned systems = QvDetermineRingSystems(mol, systemOf.data());
  if (systems <= 1) return false;
  std::vector<uint32_t> atomsIn(systems + 1, 0), bondsIn(systems + 1, 0);
  for (uint32_t k = 0; k < graph.atomCount; ++k) ++atomsIn[systemOf[graph.order[k]]];
  for (uint32_t b = 0; b < bondCount; ++b)
    if (ringBond[bonds[b].bondIdx] && bonds[b].bgn != kNoAtom) ++bondsIn[systemOf[bonds[b].bgn]];
  for (unsigned s = 1; s <= systems; ++s)
    if (atomsIn[s] != 0 && static_cast<double>(bondsIn[s]) / atomsIn[s] >= 1.3) return true;
  return false;
}

unsigned EffectiveMaxRingSize(const QvMolBase& mol, const QvBondGraph& graph, const BondRef* bonds,
                              uint32_t bondCount, const uint8_t* ringBond, unsigned maxRingSize,
                              unsigned ringAtomCount) {
  if (maxRingSize == 0) maxRingSize = mol.NumAtoms();
  if (maxRingSize < 50) return maxRingSize;
  maxRingSize = std::min(maxRingSize, ringAtomCount);
  if (maxRingSize < 50) return maxRingSize;
  QV_SCRATCH_ARRAY(uint32_t, components, graph.atomIdxCount);
  const int64_t ringCount = static_cast<int64_t>(QvDetermineComponents(graph, components)) +
                            mol.NumBonds() - static_cast<int64_t>(mol.NumAtoms());
  if (ringCount >= 15) maxRingSize = 50;
  if (ringCount >= 30 && IsDenseRingNetwork(mol, graph, bonds, bondCount, ringBond, ringAtomCount))
    maxRingSize = 30;
  return maxRingSize;
}

void AssignAromaticFlags(QvMolBase& mol, unsigned model, bool overwrite, unsigned maxRingSize,
                         bool iterate, const QvBondGraph* shared, const QvAtomFlagCensus* census);
void AssignFlags(QvMolBase& mol, const QvBondGraph& graph, unsigned model, bool overwrite,
                 unsigned maxRingSize, bool iterate, const QvAtomFlagCensus* census);

}  // namespace

unsigned QvGetAromaticAtomClass(const QvAtomBase& atom) { return ClassOf(AtomFacts(atom)); }

unsigned QvGetAromaticElectronCode(unsigned model, unsigned atomClass) {
  if (model < 1 || model > QvAromaticityModel::MaxModel || atomClass >= kClassCount)
    return kNotAromatic;
  return kElectronCode[atomClass][model - 1];
}

unsigned QvGetAromaticityModel(const QvMolBase& mol) {
  return mol.GetData<unsigned int>(QvSystem::QvFixedTag::AromaticityModel);
}

void QvClearAromaticFlags(QvMolBase& mol) {
  SetAllFlags(mol, false);
  mol.SetData<unsigned int>(QvSystem::QvFixedTag::AromaticityModel, QvAromaticityModel::None);
}

void QvAssignAromaticFlags(QvMolBase& mol, unsigned model, bool overwrite, unsigned maxRingSize,
                           bool iterate) {
  AssignAromaticFlags(mol, model, overwrite, maxRingSize, iterate, nullptr, nullptr);
}

void QvAssignAromaticFlags(QvMolBase& mol, const QvBondGraph& graph, unsigned model, bool overwrite,
                           unsigned maxRingSize, bool iterate, const QvAtomFlagCensus* census) {
  AssignAromaticFlags(mol, model, overwrite, maxRingSize, iterate, &graph, census);
}

namespace {

void AssignAromaticFlags(QvMolBase& mol, unsigned model, bool overwrite, unsigned maxRingSize,
                         bool iterate, const QvBondGraph* shared, const QvAtomFlagCensus* census) {
  if (model > QvAromaticityModel::MaxModel) {
    QvSystem::QvErrorHandler::Error(
        "QvAssignAromaticFlags() called with an invalid aromaticity model value: %u", model);
    return;
  }
  if (mol.HasPerceived(QvPerceived::Aromaticity) && QvGetAromaticityModel(mol) == model) return;
  if (model == QvAromaticityModel::None) {
    QvClearAromaticFlags(mol);
    return;
  }
  mol.SetPerceived(QvPerceived::Aromaticity, true);
  mol.SetData<unsigned int>(QvSystem::QvFixedTag::AromaticityModel, model);
  mol.SetPerceived(QvPerceived::Chirality | QvPerceived::Hybridization, false);
  // Rings still to find share one snapshot with the search below: on a large molecule each
  // snapshot costs as much as the searches.
  if (mol.HasPerceived(QvPerceived::Rings) || mol.NumBonds() == 0) {
    QvPerceiveRings(mol);
    if (mol.GetMaxAtomIdx() == 0) return;
    if (!HasRingAtom(mol)) {
      SetAllFlags(mol, false);
      return;
    }
  }

  if (shared == nullptr) {
    QV_BOND_GRAPH(graph, mol);
    AssignFlags(mol, graph, model, overwrite, maxRingSize, iterate, nullptr);
  } else {
    AssignFlags(mol, *shared, model, overwrite, maxRingSize, iterate, census);
  }
}

// Sets the flags of the bonds the chain-atom pass has not set: those between ring atoms
// (every bond, from the molecule's list, when the snapshot did not hold them all). bonds reads
// the bonds' flags as they stand; with graphBonds a bond that already holds its flag is left
// untouched.
template <class BondStates>
void WriteBondFlags(const QvMolBase& mol, const QvBondGraph& graph, const uint32_t* ringAtoms,
                    uint32_t ringAtomCount, const uint8_t* inRing, const uint8_t* bondMark,
                    BondStates bonds, bool graphBonds, bool overwrite, bool chainBondsSet) {
  if (!overwrite) {
    for (uint32_t k = 0; k < ringAtomCount; ++k) {
      const uint32_t idx = ringAtoms[k];
      for (uint32_t e = graph.first[idx]; e < graph.last[idx]; ++e)
        if (bondMark[graph.entries[e].bondIdx]) graph.entries[e].bond->SetAromatic(true);
    }
    return;
  }
  if (chainBondsSet) {
    const uint32_t* const first = graph.first;
    const uint32_t* const last = graph.last;
    const QvBondGraphEntry* const entries = graph.entries;
    for (uint32_t k = 0; k < ringAtomCount; ++k) {
      const uint32_t idx = ringAtoms[k];
      for (uint32_t e = first[idx], end = last[idx]; e < end; ++e) {
        const QvBondGraphEntry& entry = entries[e];
        if (entry.nbr < idx || !inRing[entry.nbr]) continue;
        const bool aromatic = bondMark[entry.bondIdx] != 0;
        if (!graphBonds || bonds.Aromatic(entry) != aromatic) entry.bond->SetAromatic(aromatic);
      }
    }
    return;
  }
  const std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> iter(mol.GetBonds());
  for (; iter->IsValid(); iter->Next()) {
    QvBondBase* bond = iter->Target();
    if (bond->GetIdx() < graph.bondIdxCount) bond->SetAromatic(bondMark[bond->GetIdx()] != 0);
  }
}

// inRing bits of an atom index: a ring atom, and one that was aromatic before the search.
constexpr uint8_t kRingAtom = 1;
constexpr uint8_t kWasAromatic = 2;

// The electron code of a ring atom under the model.
template <class BondStates>
uint8_t RingAtomCode(const QvBondGraph& graph, uint32_t idx, BondStates bonds, unsigned model) {
  return kElectronCode[ClassOf(GraphFacts<BondStates>(graph, idx, bonds))][model - 1];
}

// Atoms of the chain-atom pass ahead of the one read that are fetched.
constexpr uint32_t kAtomsAhead = 16;

// Where the chain-atom pass copies the ring entries of the ring atoms, as CompactRings holds
// them but with the far atom by its snapshot index: capacity entries at most, count in all.
struct RingEntryCopy {
  RingEntry* entries;
  uint32_t* offset;  // by place in the ring atom list, and one more
  uint32_t capacity;
  uint32_t count = 0;
};

// The chain-atom pass of AssignFlagsWith: clears chain atoms (and, with chainBondsSet, the
// bonds at them), marks the ring atoms in inRing, lists them and gives each its code, by its
// place in the list; returns how many. A ring atom's fields are read here, while its cache
// line is in from the ring test: read again later, each would be a miss of its own. So are
// its entries, which also set the ring flags of its bonds in ringBond when that is given,
// counting the ring ones in ringEntries, and copy the ring ones to copy when that is given
// too. Apart from the search, so that its loop keeps its values in registers.
// The atoms visited are the snapshot's visitCount atoms of visit, in that order: every atom,
// or the ring atoms alone when the chain atoms are known to be cleared.
template <class BondStates>
[[gnu::noinline]] uint32_t ClearChainAtoms(const QvBondGraph& graph, BondStates bonds,
                                           bool graphBonds, bool overwrite, bool chainBondsSet,
                                           unsigned model, const uint32_t* visit,
                                           uint32_t visitCount, uint8_t* inRing,
                                           uint32_t* ringAtoms, uint8_t* code, uint8_t* ringBond,
                                           uint64_t& ringEntries, RingEntryCopy* copy) {
  uint32_t ringAtomCount = 0;
  uint64_t ringEntryCount = 0;
  RingEntry* const copied = copy != nullptr ? copy->entries : nullptr;
  uint32_t* const copiedFrom = copy != nullptr ? copy->offset : nullptr;
  const uint32_t copyCapacity = copy != nullptr ? copy->capacity : 0;
  uint32_t copyCount = 0;
  // Locals, not members: the calls to atoms and bonds would make members be read again.
  QvAtomBase* const* const atoms = graph.atoms;
  const uint32_t* const order = visit;
  const uint32_t* const first = graph.first;
  const uint32_t* const last = graph.last;
  const QvBondGraphEntry* const entries = graph.entries;
  const bool graphAtoms = graph.graphAtoms;
  // Ring atoms alone lie far apart, as do their places in the snapshot's arrays.
  const bool sparse = visit != graph.order;
  for (uint32_t k = 0, count = visitCount; k < count; ++k) {
    // A large molecule's atoms are fetched a few ahead: each is a miss of its own, and the
    // ring atoms' classes keep the loop from running far enough ahead to overlap them. Apart,
    // their slots in the snapshot's arrays are fetched first, as far ahead again, and then
    // their entries.
    if constexpr (!BondStates::kInPlace) {
      if (k + kAtomsAhead < count) {
        const uint32_t ahead = order[k + kAtomsAhead];
        QvPrefetchAtomFlags(atoms[ahead]);
        if (sparse) __builtin_prefetch(entries + first[ahead]);
      }
      if (sparse && k + 2 * kAtomsAhead < count) {
        const uint32_t further = order[k + 2 * kAtomsAhead];
        __builtin_prefetch(atoms + further);
        __builtin_prefetch(first + further);
      }
    }
    const uint32_t idx = order[k];
    QvAtomBase* atom = atoms[idx];
    const QvAtomBaseImpl* state =
        graphAtoms ? &static_cast<const QvGraphAtom*>(atom)->GetState() : nullptr;
    if (state != nullptr ? state->IsInRing() : atom->IsInRing()) {
      inRing[idx] = state != nullptr && state->IsAromatic() ? kRingAtom | kWasAromatic : kRingAtom;
      code[ringAtomCount] = RingAtomCode(graph, idx, bonds, model);
      if (copied != nullptr) copiedFrom[ringAtomCount] = copyCount;
      ringAtoms[ringAtomCount++] = idx;
      if (ringBond != nullptr) {
        for (uint32_t e = first[idx], end = last[idx]; e < end; ++e) {
          const bool ring = bonds.InRing(entries[e]);
          ringBond[entries[e].bondIdx] = ring;
          ringEntryCount += ring;
          if (copied != nullptr && ring) {
            if (copyCount < copyCapacity) copied[copyCount] = {entries[e].nbr, entries[e].bondIdx};
            ++copyCount;
          }
        }
      }
      continue;
    }
    if (overwrite && (state == nullptr || state->IsAromatic())) atom->SetAromatic(false);
    if (chainBondsSet && !graphBonds) {
      for (uint32_t e = first[idx], end = last[idx]; e < end; ++e)
        entries[e].bond->SetAromatic(false);
    }
  }
  // A graph bond is cleared only when aromatic. Read in place, the molecule's own list holds
  // each bond once and only the few aromatic ones are asked for their ends, as are those the
  // pass over the bonds listed when read by index; without that list, a bond has a chain end
  // exactly when one of its two entries leads to a chain atom, so one sweep over the entries
  // finds them all, and none is needed when no bond was aromatic.
  if constexpr (BondStates::kInPlace) {
    if (chainBondsSet) {
      const uint32_t atomIdxCount = graph.atomIdxCount;
      for (QvBondBase* bond : bonds.list) {
        if (!static_cast<const QvGraphBond*>(bond)->GetState().IsAromatic()) continue;
        const unsigned bgn = bond->GetBgnIdx(), end = bond->GetEndIdx();
        if (bgn < atomIdxCount && end < atomIdxCount && inRing[bgn] && inRing[end]) continue;
        bond->SetAromatic(false);
      }
    }
  } else if (chainBondsSet && graphBonds && bonds.tally != nullptr) {
    // Every bond has its two entries, so both ends are atoms of the snapshot, and when the
    // ring atoms hold two ring entries per ring bond, every ring bond joins two ring atoms:
    // only the other aromatic bonds are then asked for their ends, each a miss of its own.
    const bool ringBondsAtRingAtoms =
        ringBond != nullptr && ringEntryCount == 2 * uint64_t{bonds.tally->ringBonds};
    const auto clearAtChainEnd = [&](QvBondBase* bond) {
      const QvBondBaseImpl& state = static_cast<const QvGraphBond*>(bond)->GetState();
      const auto indexOf = [](const QvAtomBase* atom) {
        return static_cast<const QvGraphAtom*>(atom)->GetState().GetIdx();
      };
      if (inRing[indexOf(state.GetBgn())] && inRing[indexOf(state.GetEnd())]) return;
      bond->SetAromatic(false);
      bonds.flags[state.GetIdx()] &= uint8_t(~QvBondStateBits::Aromatic);
    };
    if (!ringBondsAtRingAtoms)
      for (QvBondBase* bond : bonds.tally->aromaticRingBonds) clearAtChainEnd(bond);
    for (QvBondBase* bond : bonds.tally->aromaticChainBonds) clearAtChainEnd(bond);
  } else {
    if (chainBondsSet && graphBonds && bonds.anyAromatic) {
      for (uint32_t e = 0, end = graph.EntryCount(); e < end; ++e) {
        uint8_t& bondFlag = bonds.flags[entries[e].bondIdx];
        if ((bondFlag & QvBondStateBits::Aromatic) == 0 || inRing[entries[e].nbr]) continue;
        entries[e].bond->SetAromatic(false);
        bondFlag &= uint8_t(~QvBondStateBits::Aromatic);
      }
    }
  }
  ringEntries = ringEntryCount;
  if (copied != nullptr) {
    copiedFrom[ringAtomCount] = copyCount;
    copy->count = copyCount;
  }
  return ringAtomCount;
}

// The walks over the rings as rings gives them, and the atom flags they find; atomSpace is the
// count of rings' atoms, code holds their codes, and bondMark is left with the aromatic bonds.
template <class Rings, class BondStates>
void SearchRingAtoms(QvMolBase& mol, const QvBondGraph& graph, const Rings& rings,
                     uint32_t atomSpace, const uint32_t* ringAtoms, uint32_t ringAtomCount,
                     const uint8_t* inRing, uint8_t* ringBond, uint8_t* code, uint8_t* bondMark,
                     BondStates bonds, bool overwrite, unsigned maxRingSize, bool iterate) {
  QV_SCRATCH_ARRAY(uint8_t, atomMark, atomSpace);
  QV_SCRATCH_ARRAY(uint8_t, state, atomSpace);
  // Walk paths and the start-atom search never hold an atom twice.
  QV_SCRATCH_ARRAY(WalkFrame, frames, atomSpace + std::size_t{1});
  AromaticSearch<Rings> search(mol, graph, rings, ringAtomCount, atomSpace, ringBond, code,
                               atomMark, bondMark, state, frames);
  search.SetMaxRingSize(maxRingSize);
  search.Prune();
  std::fill(atomMark, atomMark + atomSpace, uint8_t{0});
  std::fill(bondMark, bondMark + graph.bondIdxCount, uint8_t{0});
  search.Run();
  if (iterate) {
    while (search.DropUnresolvedDoubleBonds(bonds)) search.Run();
  }

  for (uint32_t k = 0; k < ringAtomCount; ++k) {
    const uint32_t idx = ringAtoms[k];
    const bool aromatic = atomMark[rings.Atom(k)] != 0;
    if (!overwrite && !aromatic) continue;
    // A graph atom's flag as the chain-atom pass read it, which nothing has set since.
    if (!graph.graphAtoms || ((inRing[idx] & kWasAromatic) != 0) != aromatic)
      graph.atoms[idx]->SetAromatic(aromatic);
  }
}

// Calls visit with the index of every set bit of words, in ascending order.
template <class Visit>
void ForEachBit(const std::vector<uint64_t>& words, Visit visit) {
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
      visit(static_cast<uint32_t>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits))));
  }
}

// Turns the far atoms of the copied ring entries into places in the ring atom list; false,
// with the copy spoilt, when the list is out of index order or a far atom is no ring atom or
// the atom itself.
bool RenumberRingEntries(const RingEntryCopy& copy, const uint32_t* ringAtoms,
                         uint32_t ringAtomCount) {
  for (uint32_t k = 1; k < ringAtomCount; ++k)
    if (ringAtoms[k - 1] >= ringAtoms[k]) return false;
  for (uint32_t k = 0; k < ringAtomCount; ++k) {
    for (uint32_t e = copy.offset[k], end = copy.offset[k + 1]; e < end; ++e) {
      const uint32_t nbr = PlaceNear(ringAtoms, ringAtomCount, k, copy.entries[e].nbr);
      if (nbr == ringAtomCount || nbr == k) return false;
      copy.entries[e].nbr = nbr;
    }
  }
  return true;
}

// The search, with the bonds' orders and flags read as bonds reads them.
template <class BondStates>
void AssignFlagsWith(QvMolBase& mol, const QvBondGraph& graph, BondStates bonds, bool graphBonds,
                     unsigned model, bool overwrite, unsigned maxRingSize, bool iterate,
                     const QvAtomFlagCensus* census) {
  // Chain atoms are never aromatic: one pass clears them and lists the ring atoms, and the
  // search looks at nothing else.
  QV_SCRATCH_ARRAY(uint8_t, inRing, graph.atomIdxCount);
  QV_SCRATCH_ARRAY(uint32_t, ringAtoms, graph.atomCount);
  std::fill(inRing, inRing + graph.atomIdxCount, uint8_t{0});
  // A bond at a chain atom is never aromatic either, so it is cleared here too when the
  // snapshot holds every bond.
  const bool chainBondsSet = overwrite && graph.EntryCount() == 2 * uint64_t{mol.NumBonds()};
  // The ring atoms' codes by their place in ringAtoms.
  QV_SCRATCH_ARRAY(uint8_t, ringCode, graph.atomCount);
  QV_SCRATCH_ARRAY(uint8_t, ringBond, graph.bondIdxCount);
  // With every bond in the snapshot twice and the ring bonds counted, the chain-atom pass sets
  // the ring atoms' bond flags from the entries it reads anyway: a ring bond at a chain atom
  // leaves fewer ring entries at ring atoms than twice the ring bonds.
  const QvBondStateTally* tally = nullptr;
  if constexpr (!BondStates::kInPlace) tally = bonds.tally;
  const bool tallied = tally != nullptr && chainBondsSet;
  // A large graph molecule's walks run over a copy of the ring entries (CompactRings), which
  // the same pass makes; it lists the bonds between ring atoms in bond index order, which
  // must be the molecule's order.
  const bool mayCompact = tallied && tally->listInIndexOrder && tally->ringBonds < (1u << 30);
  const uint32_t copyCapacity = mayCompact ? 2 * tally->ringBonds : 0;
  QV_SCRATCH_ARRAY(RingEntry, ringEntryCopy, copyCapacity);
  QV_SCRATCH_ARRAY(uint32_t, ringEntryOffset, mayCompact ? graph.atomCount + std::size_t{1} : 0);
  RingEntryCopy copy{ringEntryCopy, ringEntryOffset, copyCapacity};
  uint64_t ringEntries = 0;
  if (tallied) std::fill(ringBond, ringBond + graph.bondIdxCount, uint8_t{0});
  // With the flags an earlier pass read, only the aromatic chain atoms are asked of the rest.
  const std::size_t censusWords = (std::size_t{graph.atomIdxCount} + 63) / 64;
  const bool counted = census != nullptr && census->complete && graph.graphAtoms && graphBonds &&
                       census->ringAtoms.size() == censusWords &&
                       census->aromaticChainAtoms.size() == censusWords &&
                       census->ringAtomCount <= graph.atomCount;
  QV_SCRATCH_ARRAY(uint32_t, countedRingAtoms, counted ? census->ringAtomCount : 0);
  if (counted) {
    uint32_t listed = 0;
    ForEachBit(census->ringAtoms, [&](uint32_t idx) { countedRingAtoms[listed++] = idx; });
    if (overwrite)
      ForEachBit(census->aromaticChainAtoms,
                 [&](uint32_t idx) { graph.atoms[idx]->SetAromatic(false); });
  }
  const uint32_t ringAtomCount = ClearChainAtoms(
      graph, bonds, graphBonds, overwrite, chainBondsSet, model,
      counted ? countedRingAtoms : graph.order, counted ? census->ringAtomCount : graph.atomCount,
      inRing, ringAtoms, ringCode, tallied ? ringBond : nullptr, ringEntries,
      mayCompact ? &copy : nullptr);
  if (ringAtomCount == 0) {
    SetAllFlags(mol, false);
    return;
  }
  if (!tallied) std::fill(ringBond, ringBond + graph.bondIdxCount, uint8_t{0});
  bool ringBondToChain = tallied && ringEntries != 2 * uint64_t{tally->ringBonds};
  for (uint32_t k = 0; k < ringAtomCount && !tallied; ++k) {
    const uint32_t idx = ringAtoms[k];
    for (uint32_t e = graph.first[idx]; e < graph.last[idx]; ++e) {
      const QvBondGraphEntry& entry = graph.entries[e];
      const bool ring = bonds.InRing(entry);
      ringBond[entry.bondIdx] = ring;
      ringBondToChain = ringBondToChain || (ring && !inRing[entry.nbr]);
    }
  }
  if (ringBondToChain) {
    // Flags set by hand: the start-atom search may pass chain atoms joined by ring bonds.
    for (uint32_t e = 0, end = graph.EntryCount(); e < end; ++e)
      ringBond[graph.entries[e].bondIdx] = bonds.InRing(graph.entries[e]);
  }

  QV_SCRATCH_ARRAY(uint8_t, bondMark, graph.bondIdxCount);
  bool searched = false;
  if (mayCompact && !ringBondToChain && copy.count <= copyCapacity) {
    if (RenumberRingEntries(copy, ringAtoms, ringAtomCount)) {
      const CompactRings rings{ringEntryOffset, ringEntryCopy, ringAtoms};
      SearchRingAtoms(mol, graph, rings, ringAtomCount, ringAtoms, ringAtomCount, inRing, ringBond,
                      ringCode, bondMark, bonds, overwrite, maxRingSize, iterate);
      searched = true;
    }
  }
  if (!searched) {
    QV_SCRATCH_ARRAY(uint8_t, code, graph.atomIdxCount);
    std::fill(code, code + graph.atomIdxCount, kNotAromatic);
    for (uint32_t k = 0; k < ringAtomCount; ++k) code[ringAtoms[k]] = ringCode[k];
    const SnapshotRings rings{graph, ringAtoms, ringBond};
    SearchRingAtoms(mol, graph, rings, graph.atomIdxCount, ringAtoms, ringAtomCount, inRing,
                    ringBond, code, bondMark, bonds, overwrite, maxRingSize, iterate);
  }
  WriteBondFlags(mol, graph, ringAtoms, ringAtomCount, inRing, bondMark, bonds, graphBonds,
                 overwrite, chainBondsSet);
}

void AssignFlags(QvMolBase& mol, const QvBondGraph& graph, unsigned model, bool overwrite,
                 unsigned maxRingSize, bool iterate, const QvAtomFlagCensus* census) {
  // A census read before the ring search would hold flags the search may change.
  if (!mol.HasPerceived(QvPerceived::Rings)) census = nullptr;
  QvPerceiveRings(mol, graph);
  // Graph bonds take their flags as plain fields: one that holds its flag is not set again.
  const std::vector<QvBondBase*>* bondList = QvGraphBondList(mol);
  const bool graphBonds = bondList != nullptr;
  if (graphBonds && graph.bondIdxCount <= kQvBondsReadInPlace) {
    AssignFlagsWith(mol, graph, BondsInPlace{*bondList}, true, model, overwrite, maxRingSize,
                    iterate, census);
    return;
  }
  // The bonds' orders and flags in one pass over the bonds: entry by entry, a large
  // structure's bonds would be read far apart.
  QV_SCRATCH_ARRAY(uint8_t, bondOrder, graph.bondIdxCount);
  QV_SCRATCH_ARRAY(uint8_t, bondFlags, graph.bondIdxCount);
  QvBondStateTally tally;
  const bool anyAromatic =
      QvReadBondStates(graph, bondOrder, bondFlags, graphBonds ? &tally : nullptr);
  AssignFlagsWith(mol, graph,
                  IndexedBonds{bondOrder, bondFlags, anyAromatic, graphBonds ? &tally : nullptr},
                  graphBonds, model, overwrite, maxRingSize, iterate, census);
}

}  // namespace

}  // namespace QvChem
