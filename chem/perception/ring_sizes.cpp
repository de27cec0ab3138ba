#include "chem/perception/ring_sizes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "chem/model/graph_atom.h"  // a graph atom's bond list, read in place
#include "chem/model/mol_base.h"
#include "foundation/iterator.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

using BondIter = QvSystem::QvIterBase<QvBondBase>;

const QvSystem::QvTypeId kGraphAtom = QvSystem::QvGetTypeId<QvGraphAtom>();

// The bonds of one atom in its bond order: a graph atom's own list read in place, since the
// iterator GetBonds makes costs more than a short search step; any other atom's through its
// iterator.
class BondCursor {
 public:
  void Open(const QvAtomBase* atom) {
    iter_ = nullptr;
    if (atom->GetTypeId() == kGraphAtom) {
      const QvAtomBaseImpl& state = static_cast<const QvGraphAtom*>(atom)->GetState();
      if (!state.HasDeletedBonds()) {
        next_ = state.GetBondList().begin();
        end_ = state.GetBondList().end();
        return;
      }
    }
    iter_ = atom->GetBonds();
  }
  void Close() {
    delete iter_;
    iter_ = nullptr;
  }
  bool IsValid() const { return iter_ != nullptr ? iter_->IsValid() : next_ != end_; }
  const QvBondBase* Target() const { return iter_ != nullptr ? iter_->Target() : *next_; }
  void Next() {
    if (iter_ != nullptr)
      iter_->Next();
    else
      ++next_;
  }

  // Trivial, so that search frames stay scratch elements: Open sets every field in use.
  QvBondBase* const* next_;
  QvBondBase* const* end_;
  BondIter* iter_;
};

// Owns a cursor's iterator for one scope.
class ScopedCursor : public BondCursor {
 public:
  explicit ScopedCursor(const QvAtomBase* atom) { Open(atom); }
  ~ScopedCursor() { Close(); }
  ScopedCursor(const ScopedCursor&) = delete;
  ScopedCursor& operator=(const ScopedCursor&) = delete;
};

constexpr uint32_t kUntouched = 0xffffffffu;
constexpr unsigned kFirstPassCutoff = 7;

enum PathMark : uint8_t { kFree = 0, kOnPath = 1, kStart = 2 };

// One atom of an explicit search path. Searches are iterative so that ring systems of any
// size cannot exhaust the call stack.
struct SearchFrame {
  const QvAtomBase* atom;
  BondCursor bonds;
  const QvBondBase* reachedBy;
  unsigned value;  // the bound of the smallest-ring search, the remaining count of the exact one
};

// Owns the bond cursors of the frames on the path.
class FrameStack {
 public:
  explicit FrameStack(SearchFrame* frames) : frames_(frames) {}
  ~FrameStack() {
    while (size_ != 0) Pop();
  }
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;

  void Push(const QvAtomBase* atom, const QvBondBase* reachedBy, unsigned value) {
    frames_[size_] = SearchFrame{atom, BondCursor{}, reachedBy, value};
    ++size_;
    frames_[size_ - 1].bonds.Open(atom);
  }
  void Pop() {
    --size_;
    frames_[size_].bonds.Close();
  }
  SearchFrame& Top() { return frames_[size_ - 1]; }
  unsigned Size() const { return size_; }

 private:
  SearchFrame* frames_;
  unsigned size_ = 0;
};

// The next ring bond of the frame's atom other than the one it was reached by, with the
// neighbour across it; false when the atom has no more.
bool NextRingBond(SearchFrame& frame, unsigned atomIdxCount, const QvBondBase*& bond,
                  const QvAtomBase*& nbr) {
  for (; frame.bonds.IsValid(); frame.bonds.Next()) {
    const QvBondBase* candidate = frame.bonds.Target();
    if (candidate == nullptr || candidate == frame.reachedBy || !candidate->IsInRing()) continue;
    const QvAtomBase* other = candidate->GetNbr(frame.atom);
    if (other == nullptr || other->GetIdx() >= atomIdxCount) continue;
    bond = candidate;
    nbr = other;
    frame.bonds.Next();
    return true;
  }
  return false;
}

// The pruned smallest-ring step run on atom at depth, reached by reachedBy, under bound:
// returns the new bound. depths[start] is 0; atoms reached again by a shorter path are
// searched again from there. frames needs room for bound entries.
unsigned SmallestRingStep(const QvAtomBase* atom, unsigned depth, const QvBondBase* reachedBy,
                          unsigned bound, uint32_t* depths, unsigned atomIdxCount,
                          SearchFrame* frameArray) {
  FrameStack frames(frameArray);
  unsigned result = bound;
  // Applies the step to one atom; true when the atom must be expanded.
  auto enter = [&](const QvAtomBase* at, unsigned d, const QvBondBase* by, unsigned b) {
    const uint32_t seen = depths[at->GetIdx()];
    if (d < seen) {
      depths[at->GetIdx()] = d;
      if (d + 1 < b) {
        frames.Push(at, by, b);
        return true;
      }
      result = b;
    } else {
      result = (seen == 0 && d >= 3) ? d : b;
    }
    return false;
  };

  if (!enter(atom, depth, reachedBy, bound)) return result;
  unsigned baseDepth = depth;
  for (;;) {
    SearchFrame& top = frames.Top();
    const QvBondBase* bond = nullptr;
    const QvAtomBase* nbr = nullptr;
    if (NextRingBond(top, atomIdxCount, bond, nbr)) {
      const unsigned nbrDepth = baseDepth + frames.Size();
      if (!enter(nbr, nbrDepth, bond, top.value)) top.value = std::min(top.value, result);
      continue;
    }
    result = top.value;
    frames.Pop();
    if (frames.Size() == 0) return result;
    frames.Top().value = std::min(frames.Top().value, result);
  }
}

// Rings up to this size are searched without a mark per atom index: the path is short
// enough to scan, and a search then costs nothing in proportion to the molecule.
constexpr unsigned kScannedPathSize = 16;

// The exact-size step: true when a path of remaining more bonds from atom closes at the
// start atom (mark kStart). When path is given, the atom at depth k is written to path[k].
// Without marks, the start and the atoms on the path are told by scanning the frames.
bool ExactSizeStep(const QvAtomBase* start, const QvAtomBase* atom, const QvBondBase* reachedBy,
                   unsigned remaining, uint8_t* marks, unsigned atomIdxCount,
                   SearchFrame* frameArray, QvAtomBase** path, unsigned size) {
  FrameStack frames(frameArray);
  bool found = false;
  const auto markOf = [&](const QvAtomBase* at) -> uint8_t {
    if (marks != nullptr) return marks[at->GetIdx()];
    if (at == start) return kStart;
    for (unsigned k = 0; k < frames.Size(); ++k)
      if (frameArray[k].atom == at) return kOnPath;
    return kFree;
  };
  auto enter = [&](const QvAtomBase* at, const QvBondBase* by, unsigned r) {
    const uint8_t mark = markOf(at);
    if (r == 0) {
      found = mark == kStart;
      return false;
    }
    found = false;
    if (mark != kFree) return false;
    if (marks != nullptr) marks[at->GetIdx()] = kOnPath;
    if (path != nullptr) path[size - r] = const_cast<QvAtomBase*>(at);
    frames.Push(at, by, r);
    return true;
  };

  if (!enter(atom, reachedBy, remaining)) return found;
  for (;;) {
    SearchFrame& top = frames.Top();
    const QvBondBase* bond = nullptr;
    const QvAtomBase* nbr = nullptr;
    if (NextRingBond(top, atomIdxCount, bond, nbr)) {
      if (!enter(nbr, bond, top.value - 1) && found) return true;
      continue;
    }
    if (marks != nullptr) marks[top.atom->GetIdx()] = kFree;
    frames.Pop();
    if (frames.Size() == 0) return false;
  }
}

// Marks for an exact-size search from start over atomIdxCount indices, or null when the
// ring is short enough to scan its path; block has atomIdxCount entries or is null.
uint8_t* StartMarks(uint8_t* block, const QvAtomBase* start, unsigned atomIdxCount) {
  if (block == nullptr) return nullptr;
  std::fill(block, block + atomIdxCount, uint8_t{kFree});
  block[start->GetIdx()] = kStart;
  return block;
}

// The ring bonds of atom except the last one in bond order: every ring through the atom
// uses two of its ring bonds, so starting from all but one still meets every ring.
template <class Visit>
bool ForRingBondsButLast(const QvAtomBase* atom, Visit visit) {
  unsigned ringBondCount = 0;
  {
    ScopedCursor bonds(atom);
    for (; bonds.IsValid(); bonds.Next())
      if (bonds.Target() != nullptr && bonds.Target()->IsInRing()) ++ringBondCount;
  }
  ScopedCursor bonds(atom);
  bool stop = false;
  unsigned visited = 0;
  for (; bonds.IsValid() && visited + 1 < ringBondCount && !stop; bonds.Next()) {
    const QvBondBase* bond = bonds.Target();
    if (bond == nullptr || !bond->IsInRing()) continue;
    ++visited;
    const QvAtomBase* nbr = bond->GetNbr(atom);
    if (nbr != nullptr) stop = visit(bond, nbr);
  }
  return stop;
}

bool Indexed(const QvAtomBase* atom, unsigned atomIdxCount) {
  return atom != nullptr && atom->GetIdx() < atomIdxCount;
}

unsigned AtomSmallestRingPass(const QvAtomBase* atom, unsigned cutoff, uint32_t* depths,
                              unsigned atomIdxCount, SearchFrame* frames) {
  std::fill(depths, depths + atomIdxCount, kUntouched);
  depths[atom->GetIdx()] = 0;
  unsigned bound = cutoff;
  ForRingBondsButLast(atom, [&](const QvBondBase* bond, const QvAtomBase* nbr) {
    if (nbr->GetIdx() < atomIdxCount)
      bound = std::min(bound, SmallestRingStep(nbr, 1, bond, bound, depths, atomIdxCount, frames));
    return false;
  });
  return bound;
}

// Sizes the frame array of a search bounded by bound atoms.
unsigned FrameCount(unsigned bound, unsigned atomIdxCount) {
  return std::min(bound, atomIdxCount) + 1;
}

// The exact-size start shared by the atom forms: true when a ring of size atoms runs
// through atom. path, when given, has size entries.
bool AtomInRingOfSize(const QvAtomBase* atom, unsigned size, QvAtomBase** path) {
  const QvMolBase* mol = atom->GetParent();
  if (mol == nullptr || !atom->IsInRing() || size < 3 || size > mol->NumAtoms()) return false;
  const unsigned atomIdxCount = mol->GetMaxAtomIdx();
  if (!Indexed(atom, atomIdxCount)) return false;
  QV_SCRATCH_ARRAY(uint8_t, block, size > kScannedPathSize ? atomIdxCount : 0);
  QV_SCRATCH_ARRAY(SearchFrame, frames, FrameCount(size, atomIdxCount));
  uint8_t* const marks = StartMarks(size > kScannedPathSize ? block : nullptr, atom, atomIdxCount);
  return ForRingBondsButLast(atom, [&](const QvBondBase* bond, const QvAtomBase* nbr) {
    return nbr->GetIdx() < atomIdxCount &&
           ExactSizeStep(atom, nbr, bond, size - 1, marks, atomIdxCount, frames, path, size);
  });
}

}  // namespace

unsigned QvAtomGetSmallestRingSize(const QvAtomBase* atom) {
  if (atom == nullptr || !atom->IsInRing()) return 0;
  const QvMolBase* mol = atom->GetParent();
  if (mol == nullptr) return 0;
  const unsigned atomIdxCount = mol->GetMaxAtomIdx();
  if (!Indexed(atom, atomIdxCount)) return 0;
  const unsigned atomCount = mol->NumAtoms();
  QV_SCRATCH_ARRAY(uint32_t, depths, atomIdxCount);
  QV_SCRATCH_ARRAY(SearchFrame, frames,
                   FrameCount(std::max(atomCount, kFirstPassCutoff), atomIdxCount));
  const unsigned small = AtomSmallestRingPass(atom, kFirstPassCutoff, depths, atomIdxCount, frames);
  if (small < kFirstPassCutoff) return small;
  return AtomSmallestRingPass(atom, atomCount, depths, atomIdxCount, frames);
}

unsigned QvBondGetSmallestRingSize(const QvBondBase* bond) {
  if (bond == nullptr || !bond->IsInRing()) return 0;
  const QvMolBase* mol = bond->GetParent();
  if (mol == nullptr) return 0;
  const unsigned atomIdxCount = mol->GetMaxAtomIdx();
  const QvAtomBase* bgn = bond->GetBgn();
  const QvAtomBase* end = bond->GetEnd();
  if (!Indexed(bgn, atomIdxCount) || !Indexed(end, atomIdxCount)) return 0;
  const unsigned atomCount = mol->NumAtoms();
  QV_SCRATCH_ARRAY(uint32_t, depths, atomIdxCount);
  QV_SCRATCH_ARRAY(SearchFrame, frames,
                   FrameCount(std::max(atomCount, kFirstPassCutoff), atomIdxCount));
  unsigned result = kFirstPassCutoff;
  for (const unsigned cutoff : {kFirstPassCutoff, atomCount}) {
    std::fill(depths, depths + atomIdxCount, kUntouched);
    depths[bgn->GetIdx()] = 0;
    result = SmallestRingStep(end, 1, bond, cutoff, depths, atomIdxCount, frames);
    if (result < kFirstPassCutoff) break;
  }
  return result;
}

bool QvBondIsInRingOfAtMost(const QvBondBase* bond, unsigned size) {
  if (bond == nullptr || !bond->IsInRing() || size < 3) return false;
  const QvMolBase* mol = bond->GetParent();
  const QvAtomBase* bgn = bond->GetBgn();
  const QvAtomBase* end = bond->GetEnd();
  if (mol == nullptr || bgn == nullptr || end == nullptr) return false;
  // Where no ring closes, the smallest size reads as the atom count, which only the full
  // search knows; that matters only for molecules no larger than the bound.
  if (mol->NumAtoms() <= size) return QvBondGetSmallestRingSize(bond) <= size;
  // The breadth-first queue doubles as the visited list: searched in place while short (no
  // allocation for ordinary molecules), through a hash set once it grows.
  constexpr unsigned kInline = 64;
  const QvAtomBase* inlineQueue[kInline];
  std::vector<const QvAtomBase*> spilled;
  std::unordered_set<const QvAtomBase*> seen;
  const QvAtomBase** queue = inlineQueue;
  unsigned count = 0;
  auto push = [&](const QvAtomBase* atom) {
    if (count < kInline && spilled.empty()) {
      if (std::find(inlineQueue, inlineQueue + count, atom) != inlineQueue + count) return;
      inlineQueue[count++] = atom;
      return;
    }
    if (spilled.empty()) {
      spilled.assign(inlineQueue, inlineQueue + count);
      seen.insert(spilled.begin(), spilled.end());
    }
    if (!seen.insert(atom).second) return;
    spilled.push_back(atom);
    queue = spilled.data();
    ++count;
  };
  push(bgn);
  unsigned levelBegin = 0, levelEnd = 1;
  // A path of depth bonds from bgn to end closes a ring of depth + 1 atoms.
  for (unsigned depth = 1; depth < size && levelBegin < levelEnd; ++depth) {
    for (unsigned k = levelBegin; k < levelEnd; ++k) {
      const QvAtomBase* atom = queue[k];
      std::unique_ptr<BondIter> bonds(atom->GetBonds());
      for (; bonds->IsValid(); bonds->Next()) {
        const QvBondBase* ringBond = bonds->Target();
        if (ringBond == nullptr || ringBond == bond || !ringBond->IsInRing()) continue;
        const QvAtomBase* nbr = ringBond->GetNbr(atom);
        if (nbr == nullptr) continue;
        if (nbr == end) {
          if (depth >= 2) return true;
          continue;
        }
        push(nbr);
        queue = spilled.empty() ? inlineQueue : spilled.data();
      }
    }
    levelBegin = levelEnd;
    levelEnd = count;
  }
  return false;
}

bool QvAtomIsInRingSize(const QvAtomBase* atom, unsigned size) {
  return atom != nullptr && AtomInRingOfSize(atom, size, nullptr);
}

bool QvBondIsInRingSize(const QvBondBase* bond, unsigned size) {
  if (bond == nullptr || !bond->IsInRing() || size < 3) return false;
  const QvMolBase* mol = bond->GetParent();
  if (mol == nullptr || size > mol->NumAtoms()) return false;
  const unsigned atomIdxCount = mol->GetMaxAtomIdx();
  const QvAtomBase* bgn = bond->GetBgn();
  const QvAtomBase* end = bond->GetEnd();
  if (!Indexed(bgn, atomIdxCount) || !Indexed(end, atomIdxCount)) return false;
  QV_SCRATCH_ARRAY(uint8_t, block, size > kScannedPathSize ? atomIdxCount : 0);
  QV_SCRATCH_ARRAY(SearchFrame, frames, FrameCount(size, atomIdxCount));
  uint8_t* const marks = StartMarks(size > kScannedPathSize ? block : nullptr, bgn, atomIdxCount);
  return ExactSizeStep(bgn, end, bond, size - 1, marks, atomIdxCount, frames, nullptr, size);
}

bool QvGetAtomRingOfSize(const QvAtomBase* atom, unsigned size, std::vector<QvAtomBase*>& ring) {
  ring.clear();
  if (atom == nullptr || size < 3) return false;
  const QvMolBase* mol = atom->GetParent();
  if (mol == nullptr || size > mol->NumAtoms()) return false;
  ring.assign(size, nullptr);
  ring[0] = const_cast<QvAtomBase*>(atom);
  if (AtomInRingOfSize(atom, size, ring.data())) return true;
  ring.clear();
  return false;
}

}  // namespace QvChem
