#include "chem/screens/atom_paths.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "chem/screens/screen_setter.h"
#include "chem/screens/screen_target.h"  // molecules with a screen target
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"
#include "foundation/kept_scratch.h"

namespace QvChem {

namespace {

// The two sides of every search: molecule atoms and bonds, or query atoms and bonds with
// their definite values. Marks are per call, by atom index.
struct MolSide {
  using Mol = QvMolBase;
  using Atom = QvAtomBase;
  using Bond = QvBondBase;
  bool lenient;
  static QvOwnedIter<Atom> Atoms(const Mol& mol) { return QvOwnedIter<Atom>(mol.GetAtoms()); }
  static QvOwnedIter<Bond> Bonds(const Atom& atom) { return QvOwnedIter<Bond>(atom.GetBonds()); }
  static Atom* Nbr(const Bond& bond, const Atom& atom) { return bond.GetNbr(&atom); }
  static bool IsElement(const Atom& atom, int element) {
    return static_cast<int>(atom.GetAtomicNum()) == element;
  }
  static bool InRing(const Bond& bond) { return bond.IsInRing(); }
  bool OrderMatches(const Bond& bond, int order) const {
    return order == 0 || static_cast<int>(bond.GetOrder()) == order ||
           (lenient && bond.IsAromatic());
  }
  // The first ring bond accepts an aromatic bond whatever the leniency.
  bool FirstRingOrderMatches(const Bond& bond, int order) const {
    return order == 0 || static_cast<int>(bond.GetOrder()) == order || bond.IsAromatic();
  }
  static bool StrictOrder(const Bond& bond, int order) {
    return order == 0 || static_cast<int>(bond.GetOrder()) == order;
  }
};

// A molecule as its screen target holds it: the same atoms, bonds and neighbour order, read
// from flat arrays.
struct TargetSide {
  QvScreenTarget& target;
  bool lenient;
  bool IsElement(unsigned atom, int element) const { return target.GetAtomicNum(atom) == element; }
  bool OrderMatches(unsigned bond, int order) const {
    return order == 0 || target.GetBondOrder(bond) == order ||
           (lenient && target.IsAromaticBond(bond));
  }
  bool FirstRingOrderMatches(unsigned bond, int order) const {
    return order == 0 || target.GetBondOrder(bond) == order || target.IsAromaticBond(bond);
  }
  bool StrictOrder(unsigned bond, int order) const {
    return order == 0 || target.GetBondOrder(bond) == order;
  }
};

// The marks and stacks of the target walks, kept by the thread: a screen asks dozens of paths
// and environments of each molecule. Marks are all clear between walks.
struct WalkScratch {
  std::vector<std::uint8_t> marks;
  std::vector<unsigned> atoms, next, taken;
  // The ring walks' own marks: an atom is on the walk when its entry is the walk's stamp, so
  // that no walk clears them.
  std::vector<std::uint32_t> ringStamps;
  std::uint32_t ringStamp = 0;

  auto ScratchParts() const { return std::tie(marks, atoms, next, taken, ringStamps); }
};

// Trims the walk scratch when a walk ends.
class WalkScratchScope {
 public:
  explicit WalkScratchScope(WalkScratch& s) : trim_(s) {}

 private:
  QvSystem::QvScratchScope<WalkScratch> trim_;
};

WalkScratch& TakeWalkScratch(unsigned maxAtomIdx) {
  thread_local WalkScratch scratch;
  if (scratch.marks.size() < maxAtomIdx) scratch.marks.resize(maxAtomIdx, 0);
  return scratch;
}

// Whether the target has as many atoms of each element as the elements list names (a path's
// or an environment's atoms are distinct): most screens' paths name an element some molecule
// lacks, which rules them out before any walk.
bool HasElementsFor(const QvScreenTarget& target, const int* elements, std::size_t count,
                    std::size_t stride) {
  for (std::size_t k = 0; k < count; ++k) {
    const int element = elements[k * stride];
    if (element < 0) return false;
    unsigned needed = 0;
    for (std::size_t j = 0; j < count; ++j) needed += elements[j * stride] == element;
    if (target.CountAtomsOfElement(static_cast<unsigned>(element)) < needed) return false;
  }
  return true;
}

// What the shape searches ask of a target's atoms, worked out once per molecule: by atom, how
// many neighbours of carbon, nitrogen, oxygen and sulfur (the elements every screen's shapes
// name) it has across any bond, a single bond and a double bond, and how many of them are ring
// atoms. A path of one or two steps and an environment are then told from the counts at one
// atom, and longer walks leave out atoms that cannot go on.
constexpr unsigned kShapeElements = 4;
enum ShapeBond : unsigned { kAnyBond, kSingleBond, kDoubleBond, kAnyBondToRingAtom };

int ShapeElement(int atomicNum) {
  switch (atomicNum) {
    case 6: return 0;
    case 7: return 1;
    case 8: return 2;
    case 16: return 3;
    default: return -1;
  }
}

// An atom's counts as 16 four-bit cells, the cell of (bond, element) at bit 4 * (4 * bond +
// element). Counts stay below 8, so that one subtraction compares every cell with a need.
constexpr std::uint64_t kCellHighBits = 0x8888888888888888ull;
constexpr unsigned kMostCounted = 7;

unsigned CellShift(ShapeBond bond, int element) {
  return 4 * (static_cast<unsigned>(bond) * kShapeElements + static_cast<unsigned>(element));
}

// Whether every cell holds at least what needs (cells of at most kMostCounted) asks.
bool MeetsNeeds(std::uint64_t cells, std::uint64_t needs) {
  return (((cells | kCellHighBits) - needs) & kCellHighBits) == kCellHighBits;
}

struct KeptShapeFacts : QvScreenTarget::Kept {
  // False when a bond joins an atom to itself, two bonds join the same atoms or an atom has
  // more than kMostCounted neighbours: the counts then do not tell, and only the walks answer.
  bool counted = false;
  std::vector<std::uint64_t> cells;  // by atom index
  std::vector<unsigned> atomsOf[kShapeElements];  // in atom order
  std::vector<unsigned> centresOf[kShapeElements];  // those with more than two heavy neighbours
  std::vector<unsigned> seen;  // the making's scratch: the last atom (+ 1) met as neighbour
};

const KeptShapeFacts& ShapeFactsOf(QvScreenTarget& target) {
  static const unsigned slot = QvScreenTarget::NewSlots(1);
  bool known = false;
  KeptShapeFacts& facts = target.Keep<KeptShapeFacts>(slot, known);
  if (known) return facts;
  const unsigned maxIdx = target.GetMaxAtomIdx();
  facts.counted = true;
  facts.cells.assign(maxIdx, 0);
  facts.seen.assign(maxIdx, 0);
  for (unsigned e = 0; e < kShapeElements; ++e) {
    facts.atomsOf[e].clear();
    facts.centresOf[e].clear();
  }
  for (unsigned idx : target.GetAtomOrder()) {
    const int element = ShapeElement(target.GetAtomicNum(idx));
    if (element >= 0) {
      facts.atomsOf[element].push_back(idx);
      if (target.GetHvyDegree(idx) > 2) facts.centresOf[element].push_back(idx);
    }
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = target.GetNeighbours(idx, count);
    if (count > kMostCounted) facts.counted = false;
    std::uint64_t cells = 0;
    for (unsigned k = 0; k < count; ++k) {
      const unsigned nbr = nbrs[k].nbr;
      if (nbr == idx || facts.seen[nbr] == idx + 1) facts.counted = false;
      facts.seen[nbr] = idx + 1;
      const int nbrElement = ShapeElement(target.GetAtomicNum(nbr));
      if (nbrElement < 0) continue;
      const std::uint64_t one = std::uint64_t{1} << CellShift(kAnyBond, nbrElement);
      const int order = target.GetBondOrder(nbrs[k].bond);
      cells += one;
      if (order == 1) cells += one << CellShift(kSingleBond, 0);
      if (order == 2) cells += one << CellShift(kDoubleBond, 0);
      if (target.IsRingAtom(nbr)) cells += one << CellShift(kAnyBondToRingAtom, 0);
    }
    facts.cells[idx] = cells;
  }
  return facts;
}

// A shape told by the counts: some atom of a list (the atoms of an element, or the centres of
// one) whose cells meet the needs.
struct CountedShape {
  bool centres;
  int element;
  std::uint64_t needs;
};

bool FoundByCounts(const KeptShapeFacts& facts, const CountedShape& shape) {
  const auto& atoms = (shape.centres ? facts.centresOf : facts.atomsOf)[shape.element];
  for (unsigned atom : atoms)
    if (MeetsNeeds(facts.cells[atom], shape.needs)) return true;
  return false;
}

// The cell of a bond order (0: any) leading to an element, false where no cell holds it:
// a lenient order also takes aromatic bonds, which the cells do not count apart.
bool StepShift(int order, int element, bool lenient, unsigned& shift) {
  const int shapeElement = ShapeElement(element);
  if (shapeElement < 0 || order < 0 || order > 2 || (lenient && order != 0)) return false;
  shift = CellShift(static_cast<ShapeBond>(order), shapeElement);
  return true;
}

// A path of at most two steps as counts at its first or middle atom. Distinct neighbours with
// one bond each fall into disjoint cells by order; both ends in one cell need two of it.
bool CountPath(const std::vector<int>& path, bool lenient, CountedShape& shape) {
  const std::size_t steps = path.size() / 2;
  const int first = ShapeElement(path[0]);
  if (steps > 2 || first < 0) return false;
  shape = {false, first, 0};
  unsigned shift = 0;
  if (steps == 1) {
    if (!StepShift(path[1], path[2], lenient, shift)) return false;
    shape.needs = std::uint64_t{1} << shift;
  } else if (steps == 2) {
    unsigned other = 0;
    shape.element = ShapeElement(path[2]);
    if (shape.element < 0 || !StepShift(path[1], path[0], lenient, shift) ||
        !StepShift(path[3], path[4], lenient, other))
      return false;
    shape.needs = (std::uint64_t{1} << shift) + (std::uint64_t{1} << other);
  }
  return true;
}

// An environment as counts at its centre: ordered pairs in their cells, and any-bond pairs
// among what the ordered ones leave of their element.
bool CountEnvironment(int element, const std::vector<int>& environment, bool ringOnly,
                      CountedShape& shape) {
  shape = {true, ShapeElement(element), 0};
  if (shape.element < 0) return false;
  unsigned all[kShapeElements] = {};
  for (std::size_t k = 0; k + 1 < environment.size(); k += 2) {
    const int order = environment[k];
    const int pairElement = ShapeElement(environment[k + 1]);
    if (pairElement < 0 || order < 0 || order > 2 || (ringOnly && order != 0)) return false;
    if (order != 0)
      shape.needs += std::uint64_t{1} << CellShift(static_cast<ShapeBond>(order), pairElement);
    if (++all[pairElement] > kMostCounted) return false;
  }
  for (unsigned e = 0; e < kShapeElements; ++e)
    shape.needs += std::uint64_t{all[e]}
                   << CellShift(ringOnly ? kAnyBondToRingAtom : kAnyBond, static_cast<int>(e));
  return true;
}

bool TargetHasPath(TargetSide side, const std::vector<int>& path) {
  const std::size_t steps = path.size() / 2;
  const KeptShapeFacts& facts = ShapeFactsOf(side.target);
  CountedShape counted;
  if (facts.counted && CountPath(path, side.lenient, counted)) return FoundByCounts(facts, counted);
  if (!HasElementsFor(side.target, path.data(), steps + 1, 2)) return false;
  // The cell of each step, where one holds it: an atom placed before a step with no neighbour
  // in that cell ends no path.
  constexpr std::size_t kLookedAhead = 16;
  unsigned stepShifts[kLookedAhead + 1];
  bool ahead[kLookedAhead + 1] = {};
  for (std::size_t step = 1; step <= steps && step <= kLookedAhead; ++step)
    ahead[step] = StepShift(path[2 * step - 1], path[2 * step], side.lenient, stepShifts[step]);
  // Cells past kMostCounted spill into their neighbours: such molecules are walked in full.
  const auto canGoOn = [&](unsigned atom, std::size_t nextStep) {
    return !facts.counted || nextStep > kLookedAhead || !ahead[nextStep] ||
           ((facts.cells[atom] >> stepShifts[nextStep]) & 0xf) != 0;
  };
  WalkScratch& scratch = TakeWalkScratch(side.target.GetMaxAtomIdx());
  const WalkScratchScope trim(scratch);
  std::vector<std::uint8_t>& marks = scratch.marks;
  // The same depth-first walk as PathSearch, with an explicit stack of neighbour positions.
  std::vector<unsigned>& atoms = scratch.atoms;
  std::vector<unsigned>& next = scratch.next;
  // A path found leaves its atoms marked: cleared on the way out.
  const auto found = [&] {
    for (unsigned atom : atoms) marks[atom] = 0;
    return true;
  };
  for (unsigned start : side.target.GetAtomOrder()) {
    if (!side.IsElement(start, path[0])) continue;
    if (steps == 0) return true;
    if (!canGoOn(start, 1)) continue;
    atoms.assign(1, start);
    next.assign(1, 0);
    marks[start] = 1;
    while (!atoms.empty()) {
      const std::size_t step = atoms.size() - 1;
      unsigned count = 0;
      const QvScreenTarget::Adjacent* nbrs = side.target.GetNeighbours(atoms.back(), count);
      bool extended = false;
      while (next.back() < count) {
        const QvScreenTarget::Adjacent& bond = nbrs[next.back()++];
        if (marks[bond.nbr] || !side.IsElement(bond.nbr, path[2 * step + 2]) ||
            !side.OrderMatches(bond.bond, path[2 * step + 1]))
          continue;
        if (step + 1 == steps) return found();
        if (!canGoOn(bond.nbr, step + 2)) continue;
        atoms.push_back(bond.nbr);
        next.push_back(0);
        marks[bond.nbr] = 1;
        extended = true;
        break;
      }
      if (extended) continue;
      marks[atoms.back()] = 0;
      atoms.pop_back();
      next.pop_back();
    }
  }
  return false;
}

bool TargetHasRingSequence(TargetSide side, const std::vector<int>& sequence,
                           const std::vector<bool>& mask) {
  const std::size_t size = sequence.size() / 2;
  const unsigned maxIdx = side.target.GetMaxAtomIdx();
  WalkScratch& scratch = TakeWalkScratch(0);
  const WalkScratchScope trim(scratch);
  std::vector<std::uint32_t>& onWalk = scratch.ringStamps;
  if (onWalk.size() < maxIdx) onWalk.resize(maxIdx, 0);
  if (++scratch.ringStamp == 0) {
    std::fill(onWalk.begin(), onWalk.end(), 0);
    scratch.ringStamp = 1;
  }
  const std::uint32_t stamp = scratch.ringStamp;
  // Atoms outside the mask are barred as if on the walk.
  const auto barred = [&](unsigned atom) {
    return onWalk[atom] == stamp || atom >= mask.size() || !mask[atom];
  };
  // Whether the atom can take the position: the last position closes on the start.
  const auto takes = [&](unsigned atom, std::size_t position, unsigned start) {
    if (position == size) return atom == start;
    return side.IsElement(atom, sequence[2 * position]) && !barred(atom);
  };
  // Extend as RingSearch::Extend does, trying only the neighbours that can take the next
  // position.
  auto extend = [&](auto& self, unsigned atom, std::size_t position, unsigned start) -> bool {
    if (position == size) return true;
    const int order = sequence[2 * position + 1];
    onWalk[atom] = stamp;
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = side.target.GetNeighbours(atom, count);
    for (unsigned k = 0; k < count; ++k) {
      if (!side.target.IsRingBond(nbrs[k].bond) || !side.OrderMatches(nbrs[k].bond, order) ||
          !takes(nbrs[k].nbr, position + 1, start))
        continue;
      if (self(self, nbrs[k].nbr, position + 1, start)) return true;
    }
    onWalk[atom] = 0;
    return false;
  };
  for (unsigned start : side.target.GetAtomOrder()) {
    if (!side.IsElement(start, sequence[0]) || barred(start)) continue;
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = side.target.GetNeighbours(start, count);
    for (unsigned k = 0; k < count; ++k) {
      if (!side.target.IsRingBond(nbrs[k].bond) ||
          !side.FirstRingOrderMatches(nbrs[k].bond, sequence[1]))
        continue;
      onWalk[start] = stamp;
      if (takes(nbrs[k].nbr, 1, start) && extend(extend, nbrs[k].nbr, 1, start)) return true;
      onWalk[start] = 0;
    }
  }
  return false;
}

bool TargetHasEnvironment(TargetSide side, int element, const std::vector<int>& environment,
                          bool ringOnly) {
  const KeptShapeFacts& facts = ShapeFactsOf(side.target);
  CountedShape counted;
  if (facts.counted && CountEnvironment(element, environment, ringOnly, counted))
    return FoundByCounts(facts, counted);
  // The centre and the environment's elements, each atom once.
  int elements[16];
  std::size_t named = 0;
  elements[named++] = element;
  for (std::size_t k = 1; k < environment.size() && named < 16; k += 2)
    elements[named++] = environment[k];
  if (named < 16 && !HasElementsFor(side.target, elements, named, 1)) return false;
  WalkScratch& scratch = TakeWalkScratch(0);
  const WalkScratchScope trim(scratch);
  std::vector<unsigned>& taken = scratch.taken;
  for (unsigned centre : side.target.GetAtomOrder()) {
    if (!side.IsElement(centre, element) || side.target.GetHvyDegree(centre) <= 2) continue;
    // AssignEnvironment on the target's arrays.
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = side.target.GetNeighbours(centre, count);
    taken.clear();
    bool assigned = true;
    for (int pass = 0; pass < 2 && assigned; ++pass) {
      for (std::size_t k = 0; k + 1 < environment.size() && assigned; k += 2) {
        const int order = environment[k];
        const int wanted = environment[k + 1];
        if ((order != 0) != (pass == 0)) continue;
        bool found = false;
        for (unsigned j = 0; j < count && !found; ++j) {
          const unsigned nbr = nbrs[j].nbr;
          if (std::find(taken.begin(), taken.end(), nbr) == taken.end() &&
              side.IsElement(nbr, wanted) && (!ringOnly || side.target.IsRingAtom(nbr)) &&
              side.StrictOrder(nbrs[j].bond, order)) {
            taken.push_back(nbr);
            found = true;
          }
        }
        assigned = found;
      }
    }
    if (assigned) return true;
  }
  return false;
}

struct QuerySide {
  using Mol = QvQMolBase;
  using Atom = QvQAtomBase;
  using Bond = QvQBondBase;
  bool lenient;
  static QvOwnedIter<Atom> Atoms(const Mol& mol) { return QvOwnedIter<Atom>(mol.GetQAtoms()); }
  static QvOwnedIter<Bond> Bonds(const Atom& atom) { return QvOwnedIter<Bond>(atom.GetQBonds()); }
  static Atom* Nbr(const Bond& bond, const Atom& atom) {
    return dynamic_cast<Atom*>(bond.GetNbr(&atom));
  }
  static bool IsElement(const Atom& atom, int element) {
    return QvQueryAtomIsElement(atom, element);
  }
  static bool InRing(const Bond& bond) { return bond.IsInRing(); }
  bool OrderMatches(const Bond& bond, int order) const {
    return QvQueryBondMatchesOrder(&bond, order, lenient);
  }
  bool FirstRingOrderMatches(const Bond& bond, int order) const {
    return QvQueryBondMatchesOrder(&bond, order, lenient);
  }
  static bool StrictOrder(const Bond& bond, int order) {
    return order == 0 || QvQueryBondMatchesOrder(&bond, order, false);
  }
};

template <class Side>
class PathSearch {
 public:
  PathSearch(const Side& side, const std::vector<int>& path, unsigned maxAtomIdx)
      : side_(side), path_(path), steps_(path.size() / 2), marks_(maxAtomIdx, 0) {}

  bool Run(const typename Side::Mol& mol) {
    for (auto atom = Side::Atoms(mol); atom->IsValid(); atom->Next()) {
      const typename Side::Atom& start = *atom->Target();
      if (!Side::IsElement(start, path_[0])) continue;
      Mark(start, 1);
      const bool found = Extend(start, 0);
      Mark(start, 0);
      if (found) return true;
    }
    return false;
  }

 private:
  bool Extend(const typename Side::Atom& from, std::size_t step) {
    if (step == steps_) return true;
    const int order = path_[2 * step + 1];
    const int element = path_[2 * step + 2];
    for (auto bond = Side::Bonds(from); bond->IsValid(); bond->Next()) {
      const typename Side::Atom* next = Side::Nbr(*bond->Target(), from);
      if (!next || IsMarked(*next) || !Side::IsElement(*next, element) ||
          !side_.OrderMatches(*bond->Target(), order))
        continue;
      Mark(*next, 1);
      const bool found = Extend(*next, step + 1);
      Mark(*next, 0);
      if (found) return true;
    }
    return false;
  }

  bool IsMarked(const QvAtomBase& atom) const {
    return atom.GetIdx() >= marks_.size() || marks_[atom.GetIdx()];
  }
  void Mark(const QvAtomBase& atom, std::uint8_t value) {
    if (atom.GetIdx() < marks_.size()) marks_[atom.GetIdx()] = value;
  }

  const Side& side_;
  const std::vector<int>& path_;
  std::size_t steps_;
  std::vector<std::uint8_t> marks_;
};

template <class Side>
class RingSearch {
 public:
  RingSearch(const Side& side, const std::vector<int>& sequence, const std::vector<bool>& mask,
             unsigned maxAtomIdx)
      : side_(side), sequence_(sequence), size_(sequence.size() / 2), marks_(maxAtomIdx, 0) {
    for (unsigned idx = 0; idx < maxAtomIdx; ++idx)
      marks_[idx] = idx < mask.size() && mask[idx] ? 0 : 1;
  }

  bool Run(const typename Side::Mol& mol) {
    for (auto atom = Side::Atoms(mol); atom->IsValid(); atom->Next()) {
      const typename Side::Atom& start = *atom->Target();
      if (IsMarked(start) || !Side::IsElement(start, sequence_[0])) continue;
      for (auto bond = Side::Bonds(start); bond->IsValid(); bond->Next()) {
        const typename Side::Bond& first = *bond->Target();
        if (!Side::InRing(first) || !side_.FirstRingOrderMatches(first, sequence_[1])) continue;
        const typename Side::Atom* next = Side::Nbr(first, start);
        if (!next) continue;
        Mark(start, 1);
        if (Extend(*next, 1, start)) return true;
        Mark(start, 0);
      }
    }
    return false;
  }

 private:
  bool Extend(const typename Side::Atom& atom, std::size_t position,
              const typename Side::Atom& start) {
    if (position == size_) return &atom == &start;
    if (IsMarked(atom) || !Side::IsElement(atom, sequence_[2 * position])) return false;
    const int order = sequence_[2 * position + 1];
    Mark(atom, 1);
    for (auto bond = Side::Bonds(atom); bond->IsValid(); bond->Next()) {
      const typename Side::Bond& next = *bond->Target();
      if (!Side::InRing(next) || !side_.OrderMatches(next, order)) continue;
      const typename Side::Atom* nbr = Side::Nbr(next, atom);
      if (nbr && Extend(*nbr, position + 1, start)) return true;
    }
    Mark(atom, 0);
    return false;
  }

  bool IsMarked(const QvAtomBase& atom) const {
    return atom.GetIdx() >= marks_.size() || marks_[atom.GetIdx()];
  }
  void Mark(const QvAtomBase& atom, std::uint8_t value) {
    if (atom.GetIdx() < marks_.size()) marks_[atom.GetIdx()] = value;
  }

  const Side& side_;
  const std::vector<int>& sequence_;
  std::size_t size_;
  std::vector<std::uint8_t> marks_;
};

// Greedy assignment of the environment's pairs to distinct neighbours of centre: pairs with
// an order first, then the any-bond pairs. Candidates of one pair are interchangeable, so the
// greedy choice finds an assignment whenever one exists.
template <class Side>
bool AssignEnvironment(const typename Side::Atom& centre, const std::vector<int>& environment,
                       bool ringOnly, std::vector<const QvAtomBase*>& taken) {
  taken.clear();
  auto isTaken = [&](const QvAtomBase* atom) {
    for (const QvAtomBase* other : taken)
      if (other == atom) return true;
    return false;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k + 1 < environment.size(); k += 2) {
      const int order = environment[k];
      const int element = environment[k + 1];
      if ((order != 0) != (pass == 0)) continue;
      const typename Side::Atom* found = nullptr;
      for (auto bond = Side::Bonds(centre); bond->IsValid() && !found; bond->Next()) {
        const typename Side::Atom* nbr = Side::Nbr(*bond->Target(), centre);
        if (nbr && !isTaken(nbr) && Side::IsElement(*nbr, element) &&
            (!ringOnly || nbr->IsInRing()) && Side::StrictOrder(*bond->Target(), order))
          found = nbr;
      }
      if (!found) return false;
      taken.push_back(found);
    }
  }
  return true;
}

template <class Test>
bool TrueForEveryAlternative(const QvQMolBase& query, Test test, bool& result) {
  std::vector<const QvQMolBase*> alternatives;
  if (QvGetRecursiveOrAlternatives(alternatives, query) == 0) return false;
  result = true;
  for (const QvQMolBase* alternative : alternatives)
    if (!test(*alternative)) {
      result = false;
      break;
    }
  return true;
}

}  // namespace

bool QvSequenceAllowsAromaticBonds(const std::vector<int>& sequence) {
  bool anyBond = false;
  for (std::size_t k = 1; k < sequence.size(); k += 2) {
    if (sequence[k] == 3) return false;
    anyBond = anyBond || sequence[k] == 0;
  }
  return anyBond;
}

bool QvHasAtomPath(const QvMolBase& mol, const std::vector<int>& path) {
  if (path.size() % 2 == 0) return false;
  if (QvScreenTarget* target = QvScreenTarget::Find(mol))
    return TargetHasPath({*target, QvSequenceAllowsAromaticBonds(path)}, path);
  const MolSide side{QvSequenceAllowsAromaticBonds(path)};
  return PathSearch<MolSide>(side, path, mol.GetMaxAtomIdx()).Run(mol);
}

bool QvQueryHasAtomPath(const QvQMolBase& query, const std::vector<int>& path) {
  bool result = false;
  auto self = [&](const QvQMolBase& part) { return QvQueryHasAtomPath(part, path); };
  if (TrueForEveryAlternative(query, self, result)) return result;
  if (path.size() % 2 == 0 || path.size() / 2 >= query.NumAtoms()) return false;
  const QuerySide side{QvSequenceAllowsAromaticBonds(path)};
  return PathSearch<QuerySide>(side, path, query.GetMaxAtomIdx()).Run(query);
}

bool QvHasRingSequence(const QvMolBase& mol, const std::vector<int>& sequence,
                       const std::vector<bool>& atomMask) {
  const std::size_t size = sequence.size() / 2;
  if (size == 0 || mol.NumAtoms() < size) return false;
  if (QvScreenTarget* target = QvScreenTarget::Find(mol))
    return TargetHasRingSequence({*target, QvSequenceAllowsAromaticBonds(sequence)}, sequence,
                                 atomMask);
  const MolSide side{QvSequenceAllowsAromaticBonds(sequence)};
  return RingSearch<MolSide>(side, sequence, atomMask, mol.GetMaxAtomIdx()).Run(mol);
}

bool QvQueryHasRingSequence(const QvQMolBase& query, const std::vector<int>& sequence,
                            const std::vector<bool>& atomMask) {
  const std::size_t size = sequence.size() / 2;
  if (size == 0 || query.NumAtoms() < size) return false;
  const QuerySide side{QvSequenceAllowsAromaticBonds(sequence)};
  return RingSearch<QuerySide>(side, sequence, atomMask, query.GetMaxAtomIdx()).Run(query);
}

bool QvHasAtomEnvironment(const QvMolBase& mol, int element, const std::vector<int>& environment,
                          bool ringOnly) {
  if (QvScreenTarget* target = QvScreenTarget::Find(mol))
    return TargetHasEnvironment({*target, false}, element, environment, ringOnly);
  std::vector<const QvAtomBase*> taken;
  for (QvOwnedIter<QvAtomBase> atom(mol.GetAtoms()); atom->IsValid(); atom->Next()) {
    const QvAtomBase& centre = *atom->Target();
    if (MolSide::IsElement(centre, element) && centre.GetHvyDegree() > 2 &&
        AssignEnvironment<MolSide>(centre, environment, ringOnly, taken))
      return true;
  }
  return false;
}

bool QvQueryHasAtomEnvironment(const QvQMolBase& query, int element,
                               const std::vector<int>& environment, bool ringOnly) {
  bool result = false;
  auto self = [&](const QvQMolBase& part) {
    return QvQueryHasAtomEnvironment(part, element, environment, ringOnly);
  };
  if (TrueForEveryAlternative(query, self, result)) return result;
  std::vector<const QvAtomBase*> taken;
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    const QvQAtomBase& centre = *atom->Target();
    if (centre.GetHvyDegree() >= 3 && (!ringOnly || centre.IsInRing()) &&
        QuerySide::IsElement(centre, element) &&
        AssignEnvironment<QuerySide>(centre, environment, ringOnly, taken))
      return true;
  }
  return false;
}

bool QvQueryBondMatchesOrder(const QvQBondBase* bond, int order, bool lenient) {
  if (!bond) return false;
  if (order == 0) return true;
  const QvExprBase* expr = QvGetQueryExpr(*bond);
  int deducedOrder = 0;
  bool aromatic = false;
  const QvExprTriState orderState = QvGetExprBondOrder(expr, deducedOrder);
  if (!lenient) return orderState == QvExprTrue && deducedOrder == order;
  if (orderState == QvExprFalse) return false;
  if (orderState == QvExprTrue) return deducedOrder == order;
  const QvExprTriState aromaticState = QvGetExprAromaticity(expr, aromatic);
  return aromaticState == QvExprUndetermined && aromatic && deducedOrder == order;
}

}  // namespace QvChem
