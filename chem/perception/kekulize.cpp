#include "chem/perception/kekulize.h"

#include <algorithm>  // component bonds are searched in index order
#include <memory>     // owned molecule iterators
#include <vector>     // the search's arrays, sized by the largest set searched

#include "chem/model/mol_base.h"
#include "foundation/error_handler.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

constexpr unsigned char kNoAromaticBond = 0xFF;
constexpr unsigned kNoAtom = 0xFFFFFFFFu;

// Backtracking steps allowed per open bond before a connected set is given up. Benzenoid and
// drug-like systems need about one step per bond; the cap keeps a pathological or
// contradictory sheet of thousands of atoms from running for ever.
constexpr unsigned long long kBacktracksPerBond = 256;
constexpr unsigned long long kMinBacktracks = 1u << 16;

// The valence an atom on an aromatic bond must reach, or -1 when it needs no double bond
// whatever its valence.
int TargetValence(unsigned atomicNum, int charge, unsigned valence) {
  switch (atomicNum) {
    case 5: case 13: case 31: case 49: case 53: case 81:
      return charge == 0 ? 3 : -1;
    case 6: case 14: case 32: case 50: case 82:
      return charge == 0 ? 4 : (charge == 1 || charge == -1) ? 3 : -1;
    case 7: case 15: case 51: case 83:
      if (charge == 0) return valence < 4 ? 3 : 5;
      return charge == 1 ? 4 : charge == -1 ? 2 : -1;
    case 8:
      return charge == 0 ? 2 : charge == 1 ? 3 : -1;
    case 16: case 34: case 52: case 84:
      if (charge == 0) return valence < 3 ? 2 : valence < 5 ? 4 : 6;
      return (charge == 1 || charge == -1) ? 3 : -1;
    case 33:
      return (charge == 0 || charge == 1) ? 3 : charge == -1 ? 2 : -1;
    default:
      return -1;
  }
}

bool NeedsDoubleBond(const QvAtomBase& atom, unsigned valence) {
  const int target = TargetValence(atom.GetAtomicNum(), atom.GetFormalCharge(), valence);
  return target >= 0 && static_cast<int>(valence) < target;
}

// An array of the search that starts in the caller's work memory, when that has room for it,
// and otherwise grows on the heap to the largest size a search asks of it.
struct SearchArray {
  unsigned* data = nullptr;
  std::size_t capacity = 0;
  std::vector<unsigned> grown;

  void Place(unsigned* at, std::size_t size) { data = at, capacity = size; }
  void Ensure(std::size_t size) {
    if (size <= capacity) return;
    const std::size_t want = std::max(size, 2 * capacity + 16);
    if (data != grown.data()) {
      std::vector<unsigned> fresh(want);
      if (capacity != 0) std::copy(data, data + capacity, fresh.begin());
      grown.swap(fresh);
    } else {
      grown.resize(want);
    }
    data = grown.data(), capacity = want;
  }
};

// The backtracking search with unit propagation over the open bonds. Marks changed by a trial
// are logged on a trail so that undoing it restores exactly what it and the levels below it
// set. Both the search and the propagation keep explicit stacks: a sheet of thousands of
// aromatic atoms would otherwise nest one call per bond.
class KekuleSolver {
 public:
  KekuleSolver(unsigned char* atomSatisfied, unsigned atomCount, unsigned char* bondFixed,
               unsigned char* orders, unsigned* work)
      : satisfied_(atomSatisfied), atomCount_(atomCount), fixed_(bondFixed), orders_(orders),
        work_(work) {}

  // Work memory (words) of the search's own arrays at their largest: a trail entry per atom
  // and bond, a level, a queued atom and a position per open bond.
  static std::size_t SearchWords(unsigned atomCount, unsigned bondCount, unsigned openCount) {
    return std::size_t(atomCount) + bondCount + 3 * std::size_t(openCount) + openCount + 1 +
           openCount;
  }
  // Small work memory holds the search's arrays too; in large work memory they are sized by the
  // sets searched, one at a time, instead of by all open bonds.
  static bool HoldsSearch(unsigned atomCount, unsigned bondCount, unsigned openCount) {
    constexpr std::size_t kSmallSearchWords = std::size_t{1} << 14;
    return SearchWords(atomCount, bondCount, openCount) <= kSmallSearchWords;
  }
  // Words of work memory for bondCount bond indices of which openCount are open; without the
  // copy of the bonds' ends when the caller's are used as they stand.
  static std::size_t WorkWords(unsigned atomCount, unsigned bondCount, unsigned openCount,
                               bool ownEnds) {
    return std::size_t(atomCount) + 1 + 4 * std::size_t(openCount) +
           (ownEnds ? 2 * std::size_t(bondCount) : 0) +
           (HoldsSearch(atomCount, bondCount, openCount)
                ? SearchWords(atomCount, bondCount, openCount)
                : 0);
  }

  // Lays out the work memory and indexes the open bonds by atom. False when an open bond has
  // an end outside the atom count; such bonds are dropped from the open set. Ends is a
  // BondPointerEnds or an IndexedEnds.
  template <class Ends>
  bool Build(const Ends& ends, unsigned bondCount, unsigned openCount) {
    bool valid = true;
    unsigned* next = work_;
    start_ = next, next += atomCount_ + 1;
    slotBond_ = next, next += 2 * openCount;
    slotNbr_ = next, next += 2 * openCount;
    // Ends that are all open and valid are read where the caller keeps them.
    const unsigned* bgnGiven = nullptr;
    const unsigned* endGiven = nullptr;
    if (ends.AllValid(bondCount, atomCount_, bgnGiven, endGiven)) {
      bgn_ = bgnGiven, end_ = endGiven;
      std::fill(start_, start_ + atomCount_ + 1, 0u);
      for (unsigned i = 0; i < bondCount; ++i) ++start_[bgn_[i] + 1], ++start_[end_[i] + 1];
    } else {
      unsigned* bgn = next;
      next += bondCount;
      unsigned* end = next;
      next += bondCount;
      bgn_ = bgn, end_ = end;
      valid = CopyEnds(ends, bondCount, bgn, end);
    }
    if (HoldsSearch(atomCount_, bondCount, openCount)) {
      trail_.Place(next, std::size_t(atomCount_) + bondCount), next += atomCount_ + bondCount;
      framePos_.Place(next, openCount), next += openCount;
      frameSave_.Place(next, openCount), next += openCount;
      framePhase_.Place(next, openCount), next += openCount;
      worklist_.Place(next, std::size_t(openCount) + 1), next += openCount + 1;
      positions_.Place(next, openCount);
    }

    for (unsigned a = 0; a < atomCount_; ++a) start_[a + 1] += start_[a];
    const unsigned slotCount = start_[atomCount_];
    // Filling from the back keeps each atom's bonds in index order and leaves start_[a + 1]
    // at atom a's first slot; one shift then puts every start where it belongs.
    for (unsigned i = bondCount; i-- > 0;) {
      if (bgn_[i] == kNoAtom) continue;
      const unsigned b = bgn_[i], e = end_[i];
      const unsigned sb = --start_[b + 1], se = --start_[e + 1];
      slotBond_[sb] = i, slotNbr_[sb] = e;
      slotBond_[se] = i, slotNbr_[se] = b;
    }
    for (unsigned a = 0; a < atomCount_; ++a) start_[a] = start_[a + 1];
    start_[atomCount_] = slotCount;
    trailSize_ = 0;
    return valid;
  }

  // The open bonds' ends into bgn and end (kNoAtom for the others), counted per atom in start_;
  // false when an open bond has an end outside the atom count, which is dropped.
  template <class Ends>
  bool CopyEnds(const Ends& ends, unsigned bondCount, unsigned* bgn, unsigned* end) {
    bool valid = true;
    std::fill(start_, start_ + atomCount_ + 1, 0u);
    for (unsigned i = 0; i < bondCount; ++i) {
      bgn[i] = end[i] = kNoAtom;
      unsigned b = 0, e = 0;
      if (!ends.Get(i, b, e)) continue;
      if (b >= atomCount_ || e >= atomCount_ || b == e) {
        ends.Drop(i);
        valid = false;
        continue;
      }
      bgn[i] = b, end[i] = e;
      ++start_[b + 1], ++start_[e + 1];
    }
    return valid;
  }

  static unsigned long long FullBudget(unsigned count) {
    return std::max(kMinBacktracks, kBacktracksPerBond * count);
  }

  // One search over the listed bonds, in the given (index) order, giving up after the
  // budget of backtracking steps.
  bool Search(const unsigned* positions, unsigned count, unsigned long long budget) {
    Reserve(count);
    unsigned depth = 0;
    unsigned from = 0;
    for (;;) {
      unsigned pos = from;
      while (pos < count && fixed_[positions[pos]]) ++pos;
      if (pos == count) return true;
      const unsigned bond = positions[pos];
      FixBond(bond, 2);
      framePos_.data[depth] = pos;
      frameSave_.data[depth] = trailSize_;
      framePhase_.data[depth] = 2;
      ++depth;
      SatisfyAtom(bgn_[bond]);
      SatisfyAtom(end_[bond]);
      bool ok = Propagate(bgn_[bond]) && Propagate(end_[bond]);
      while (!ok) {
        if (depth == 0 || budget-- == 0) return false;
        const unsigned top = depth - 1;
        if (framePhase_.data[top] == 2) {
          const unsigned retried = positions[framePos_.data[top]];
          Undo(frameSave_.data[top]);
          framePhase_.data[top] = 1;
          orders_[retried] = 1;
          ok = Propagate(bgn_[retried]) && Propagate(end_[retried]);
        } else {
          --depth;  // both trials failed: the level above fails with its current trial
        }
      }
      from = framePos_.data[depth - 1] + 1;
    }
  }

  // Searches every connected set of open, unfixed bonds on its own; true when all succeed.
  bool SolveComponents(unsigned bondCount, unsigned char* collected, unsigned char* atomSeen) {
    bool result = true;
    std::fill(collected, collected + bondCount, static_cast<unsigned char>(0));
    std::fill(atomSeen, atomSeen + atomCount_, static_cast<unsigned char>(0));
    for (unsigned i = 0; i < bondCount; ++i) {
      if (bgn_[i] == kNoAtom || fixed_[i] || collected[i]) continue;
      unsigned count = 0;
      AddPosition(count, i);
      collected[i] = 1;
      for (unsigned head = 0; head < count; ++head) {
        const unsigned bond = positions_.data[head];
        for (unsigned atom : {bgn_[bond], end_[bond]}) {
          for (unsigned s = start_[atom]; s < start_[atom + 1]; ++s) {
            const unsigned other = slotBond_[s];
            if (fixed_[other] || collected[other]) continue;
            collected[other] = 1;
            AddPosition(count, other);
          }
        }
      }
      unsigned* const positions = positions_.data;
      std::sort(positions, positions + count);
      // Each double bond satisfies two atoms, so an odd number of atoms that still need one
      // cannot be solved: search only briefly, for a best-effort assignment.
      unsigned needing = 0;
      for (unsigned k = 0; k < count; ++k)
        for (unsigned atom : {bgn_[positions[k]], end_[positions[k]]})
          if (!atomSeen[atom]) atomSeen[atom] = 1, needing += satisfied_[atom] ? 0 : 1;
      trailSize_ = 0;
      const bool solvable = needing % 2 == 0;
      result = Search(positions, count, solvable ? FullBudget(count) : count) && solvable &&
               result;
    }
    return result;
  }

  // Appends a bond to the positions of one search, count of them so far.
  void AddPosition(unsigned& count, unsigned bond) {
    positions_.Ensure(std::size_t(count) + 1);
    positions_.data[count++] = bond;
  }
  const unsigned* Positions() const { return positions_.data; }
  // True for a bond Build took as open.
  bool IsOpen(unsigned bond) const { return bgn_[bond] != kNoAtom; }

 private:
  // Room for a search over count bonds: a level per bond. The trail and the propagation queue
  // grow as they fill: a set searched after one that failed may still fix that one's bonds.
  void Reserve(unsigned count) {
    framePos_.Ensure(count);
    frameSave_.Ensure(count);
    framePhase_.Ensure(count);
  }

  void Log(unsigned entry) {
    trail_.Ensure(std::size_t(trailSize_) + 1);
    trail_.data[trailSize_++] = entry;
  }

  void Queue(unsigned& pending, unsigned atom) {
    worklist_.Ensure(std::size_t(pending) + 1);
    worklist_.data[pending++] = atom;
  }

  void SatisfyAtom(unsigned atom) {
    if (satisfied_[atom]) return;
    satisfied_[atom] = 1;
    Log(atom << 1);
  }

  void FixBond(unsigned bond, unsigned char order) {
    orders_[bond] = order;
    if (fixed_[bond]) return;
    fixed_[bond] = 1;
    Log((bond << 1) | 1u);
  }

  void Undo(unsigned savedSize) {
    while (trailSize_ > savedSize) {
      const unsigned entry = trail_.data[--trailSize_];
      if (entry & 1u)
        fixed_[entry >> 1] = 0;
      else
        satisfied_[entry >> 1] = 0;
    }
  }

  // Unit propagation from one atom: a satisfied atom makes its open bonds single, an
  // unsatisfied atom with one open bond makes it double.
  bool Propagate(unsigned from) {
    unsigned pending = 0;
    Queue(pending, from);
    while (pending > 0) {
      const unsigned atom = worklist_.data[--pending];
      unsigned unfixed = 0, lastSlot = 0;
      for (unsigned s = start_[atom]; s < start_[atom + 1]; ++s)
        if (!fixed_[slotBond_[s]]) ++unfixed, lastSlot = s;
      if (unfixed == 0) {
        if (!satisfied_[atom]) return false;
        continue;
      }
      if (satisfied_[atom]) {
        for (unsigned s = start_[atom]; s < start_[atom + 1]; ++s) {
          if (fixed_[slotBond_[s]]) continue;
          FixBond(slotBond_[s], 1);
          Queue(pending, slotNbr_[s]);
        }
        continue;
      }
      if (unfixed > 1) continue;
      SatisfyAtom(atom);
      FixBond(slotBond_[lastSlot], 2);
      const unsigned other = slotNbr_[lastSlot];
      if (satisfied_[other]) return false;
      SatisfyAtom(other);
      Queue(pending, other);
    }
    return true;
  }

  unsigned char* satisfied_;
  unsigned atomCount_;
  unsigned char* fixed_;
  unsigned char* orders_;
  unsigned* work_;

  unsigned* start_ = nullptr;     // first adjacency slot of each atom; atomCount + 1 entries
  unsigned* slotBond_ = nullptr;  // open bond of each slot
  unsigned* slotNbr_ = nullptr;   // atom at the far end of each slot's bond
  const unsigned* bgn_ = nullptr;  // end atoms of open bonds, kNoAtom for the others
  const unsigned* end_ = nullptr;
  SearchArray trail_;        // atom << 1 or bond << 1 | 1, in the order marks were set
  unsigned trailSize_ = 0;
  SearchArray framePos_;     // per search level: position of its bond, trail size after
  SearchArray frameSave_;    //   fixing it, and the order being tried
  SearchArray framePhase_;
  SearchArray worklist_;     // atoms waiting for propagation
  SearchArray positions_;    // bonds of the set being searched
};

// Bond ends read from the bonds themselves; a bond with an end outside the atom count is
// dropped from the caller's array too.
struct BondPointerEnds {
  QvBondBase** openBonds;
  bool Get(unsigned i, unsigned& b, unsigned& e) const {
    if (openBonds[i] == nullptr) return false;
    b = openBonds[i]->GetBgnIdx(), e = openBonds[i]->GetEndIdx();
    return true;
  }
  void Drop(unsigned i) const { openBonds[i] = nullptr; }
  bool AllValid(unsigned, unsigned, const unsigned*&, const unsigned*&) const { return false; }
};

// Bond ends given as atom numbers.
struct IndexedEnds {
  const unsigned* bgn;
  const unsigned* end;
  const unsigned char* open;
  bool Get(unsigned i, unsigned& b, unsigned& e) const {
    if (!open[i]) return false;
    b = bgn[i], e = end[i];
    return true;
  }
  void Drop(unsigned) const {}
  // True, with the caller's arrays, when every bond is open with two different ends below
  // atomCount.
  bool AllValid(unsigned bondCount, unsigned atomCount, const unsigned*& bgnOut,
                const unsigned*& endOut) const {
    for (unsigned i = 0; i < bondCount; ++i)
      if (!open[i] || bgn[i] >= atomCount || end[i] >= atomCount || bgn[i] == end[i]) return false;
    bgnOut = bgn, endOut = end;
    return true;
  }
};

// The solver over the open bonds: one search over all of them first when wholeFirst is set,
// then (or only) one search per connected set.
template <class Ends>
bool SolveOpenBonds(const Ends& ends, unsigned openCount, unsigned char* atomSatisfied,
                    unsigned atomCount, unsigned char* bondFixed, unsigned bondCount,
                    unsigned char* orders, bool wholeFirst) {
  if (openCount == 0) return true;

  const unsigned* givenBgn = nullptr;
  const unsigned* givenEnd = nullptr;
  const bool ownEnds = !ends.AllValid(bondCount, atomCount, givenBgn, givenEnd);
  QV_SCRATCH_ARRAY(unsigned, work,
                   KekuleSolver::WorkWords(atomCount, bondCount, openCount, ownEnds));
  QV_SCRATCH_ARRAY(unsigned char, collected, bondCount);
  QV_SCRATCH_ARRAY(unsigned char, atomSeen, atomCount);
  KekuleSolver solver(atomSatisfied, atomCount, bondFixed, orders, work);
  bool result = solver.Build(ends, bondCount, openCount);
  if (wholeFirst) {
    unsigned count = 0;
    for (unsigned i = 0; i < bondCount; ++i)
      if (solver.IsOpen(i)) solver.AddPosition(count, i);
    if (solver.Search(solver.Positions(), count, KekuleSolver::FullBudget(count))) return result;
    solver.SolveComponents(bondCount, collected, atomSeen);
    return false;
  }
  return solver.SolveComponents(bondCount, collected, atomSeen) && result;
}

bool SolveOpenBonds(QvBondBase** openBonds, unsigned char* atomSatisfied, unsigned atomCount,
                    unsigned char* bondFixed, unsigned bondCount, unsigned char* orders,
                    bool wholeFirst) {
  unsigned openCount = 0;
  for (unsigned i = 0; i < bondCount; ++i)
    if (openBonds[i] != nullptr) ++openCount;
  return SolveOpenBonds(BondPointerEnds{openBonds}, openCount, atomSatisfied, atomCount, bondFixed,
                        bondCount, orders, wholeFirst);
}

}  // namespace

bool QvKekulizeBondSet(QvBondBase** openBonds, unsigned char* atomSatisfied,
                       unsigned atomCount, unsigned char* bondFixed, unsigned bondCount,
                       unsigned char* orders) {
  if (openBonds == nullptr || atomSatisfied == nullptr || bondFixed == nullptr ||
      orders == nullptr)
    return bondCount == 0;
  return SolveOpenBonds(openBonds, atomSatisfied, atomCount, bondFixed, bondCount, orders,
                        false);
}

bool QvKekulizeIndexedBondSet(const unsigned* bgn, const unsigned* end, const unsigned char* open,
                              unsigned char* atomSatisfied, unsigned atomCount,
                              unsigned char* bondFixed, unsigned bondCount, unsigned char* orders) {
  if (bgn == nullptr || end == nullptr || open == nullptr || atomSatisfied == nullptr ||
      bondFixed == nullptr || orders == nullptr)
    return bondCount == 0;
  unsigned openCount = 0;
  for (unsigned i = 0; i < bondCount; ++i) openCount += open[i] ? 1 : 0;
  return SolveOpenBonds(IndexedEnds{bgn, end, open}, openCount, atomSatisfied, atomCount, bondFixed,
                        bondCount, orders, false);
}

bool QvKekulize(QvMolBase& mol) {
  const unsigned atomCount = mol.GetMaxAtomIdx();
  const unsigned bondCount = mol.GetMaxBondIdx();
  QV_SCRATCH_ARRAY(QvBondBase*, open, bondCount);
  QV_SCRATCH_ARRAY(unsigned char, fixed, bondCount);
  QV_SCRATCH_ARRAY(unsigned char, orders, bondCount);
  QV_SCRATCH_ARRAY(unsigned char, satisfied, atomCount);
  QV_SCRATCH_ARRAY(unsigned, valence, atomCount);
  std::fill(open, open + bondCount, nullptr);
  std::fill(fixed, fixed + bondCount, static_cast<unsigned char>(0));
  std::fill(orders, orders + bondCount, static_cast<unsigned char>(0));
  std::fill(satisfied, satisfied + atomCount, kNoAromaticBond);
  std::fill(valence, valence + atomCount, 0u);

  bool anyAromatic = false;
  {
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(mol.GetBonds());
    for (; bonds && bonds->IsValid(); bonds->Next()) {
      QvBondBase* bond = bonds->Target();
      const int type = bond->GetIntType();
      if (type < 1 || type > 5) {
        QvSystem::QvErrorHandler::Warning("QvKekulize invalid integer bond type!");
        return false;
      }
      const unsigned idx = bond->GetIdx();
      const unsigned bgn = bond->GetBgnIdx(), end = bond->GetEndIdx();
      const bool endsKnown = bgn < atomCount && end < atomCount && bgn != end;
      const unsigned order = type == 5 ? 1u : static_cast<unsigned>(type);
      bond->SetOrder(order);
      if (endsKnown) valence[bgn] += order, valence[end] += order;
      if (idx >= bondCount) continue;
      orders[idx] = static_cast<unsigned char>(order);
      // An aromatic bond with a missing end cannot take part; it stays single.
      if (type == 5 && endsKnown) {
        open[idx] = bond;
        satisfied[bgn] = satisfied[end] = 0;
        anyAromatic = true;
      } else {
        fixed[idx] = 1;
      }
    }
  }
  if (!anyAromatic) return true;

  {
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms && atoms->IsValid(); atoms->Next()) {
      const QvAtomBase* atom = atoms->Target();
      const unsigned idx = atom->GetIdx();
      if (idx >= atomCount) continue;
      if (satisfied[idx] == kNoAromaticBond) {
        satisfied[idx] = 1;
      } else {
        const unsigned current = valence[idx] + atom->GetImplicitHCount();
        satisfied[idx] = NeedsDoubleBond(*atom, current) ? 0 : 1;
      }
    }
  }
  // Atoms the molecule did not list (a foreign index space) need nothing.
  for (unsigned a = 0; a < atomCount; ++a)
    if (satisfied[a] == kNoAromaticBond) satisfied[a] = 1;

  for (unsigned i = 0; i < bondCount; ++i) {
    if (open[i] == nullptr) continue;
    if (satisfied[open[i]->GetBgnIdx()] || satisfied[open[i]->GetEndIdx()]) {
      open[i] = nullptr;
      fixed[i] = 1;
      orders[i] = 1;
    }
  }

  // Small molecules are searched whole; larger ones set by set, so that backtracking in one
  // ring system never revisits another.
  bool result =
      SolveOpenBonds(open, satisfied, atomCount, fixed, bondCount, orders, atomCount <= 255);

  // An atom whose aromatic neighbours all needed nothing never reaches the search, yet it
  // did not get its double bond either: that is no Kekule structure.
  for (unsigned a = 0; a < atomCount && result; ++a)
    if (satisfied[a] == 0) result = false;

  for (unsigned i = 0; i < bondCount; ++i)
    if (open[i] != nullptr) open[i]->SetOrder(orders[i]);
  return result;
}

}  // namespace QvChem
