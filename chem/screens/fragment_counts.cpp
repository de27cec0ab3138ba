/*
 * Computes the size features of molecules and queries: the largest connected set of atoms that
 * pass an atom and a bond test, and counts of the atoms within a number of bonds of each atom.
 * Where QvScreenTarget::Find gives a target, the work runs on its index arrays; otherwise it walks
 * the atom and bond objects, and both routes have to agree. NeighbourhoodsOf fills one
 * KeptNeighbourhoods per target molecule, which the neighbourhood functions share for radii below
 * kKeptRadii. Query functions first mark the atoms and bonds that are certain to qualify, then
 * flood over those masks.
 */
#include "chem/screens/fragment_counts.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "chem/perception/rings.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/screen_setter.h"
#include "chem/screens/screen_target.h"  // molecules with a screen target keep their neighbourhoods
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"
#include "foundation/kept_scratch.h"

namespace QvChem {

namespace {

// An index past the end reads as unmarked, so a short or empty mask excludes atoms or bonds
// instead of being read out of range.
bool Marked(const std::vector<bool>& mask, unsigned idx) { return idx < mask.size() && mask[idx]; }

class AnyAtom : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase&) const override { return true; }
  AnyAtom* CreateCopy() const override { return new AnyAtom(*this); }
};
class AnyBond : public QvBondPred {
 public:
  bool operator()(const QvBondBase&) const override { return true; }
  AnyBond* CreateCopy() const override { return new AnyBond(*this); }
};
// Object form of the atom test that QvGetLargestCarbonRingFragment writes as a lambda for targets;
// a change to one condition needs the same change in the other.
class CarbonRingAtom : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase& atom) const override {
    return atom.IsCarbon() && atom.IsInRing();
  }
  CarbonRingAtom* CreateCopy() const override { return new CarbonRingAtom(*this); }
};

// Depth first without recursion, so a long chain cannot exhaust the stack; marks are by atom
// index, so membership costs no search.
unsigned CollectFragment(const QvAtomBase& start, std::vector<const QvAtomBase*>& fragment,
                         std::vector<std::uint8_t>& marks, const QvAtomPred& atomPred,
                         const QvBondPred& bondPred) {
  // The marks grow on demand because QvCollectFragment may hand in an empty or short vector; the
  // added entries are 0, which means not visited.
  auto mark = [&](const QvAtomBase& atom) {
    if (atom.GetIdx() >= marks.size()) marks.resize(atom.GetIdx() + 1, 0);
    marks[atom.GetIdx()] = 1;
  };
  auto isMarked = [&](const QvAtomBase& atom) {
    return atom.GetIdx() < marks.size() && marks[atom.GetIdx()];
  };
  // The two vectors run in parallel: stack holds the bond iterator of each open atom, atoms the
  // atom whose bonds it lists. They have to be pushed and popped together, or GetNbr below would
  // be asked about the wrong atom.
  std::vector<QvOwnedIter<QvBondBase>> stack;
  std::vector<const QvAtomBase*> atoms;
  // The start is taken without asking atomPred, so a caller that needs it to qualify tests it
  // first, as QvGetLargestFragmentSize does.
  fragment.push_back(&start);
  mark(start);
  stack.emplace_back(start.GetBonds());
  atoms.push_back(&start);
  while (!stack.empty()) {
    QvSystem::QvIterBase<QvBondBase>& bond = *stack.back();
    if (!bond.IsValid()) {
      stack.pop_back();
      atoms.pop_back();
      continue;
    }
    const QvBondBase& current = *bond.Target();
    // The iterator moves on before the walk descends, so that on return to this atom it resumes
    // with the next bond.
    bond.Next();
    const QvAtomBase* next = current.GetNbr(atoms.back());
    // A neighbour turned down here is left unmarked, because it may still be reached over another
    // bond that bondPred accepts, for example the other way round a ring.
    if (!next || isMarked(*next) || !atomPred(*next) || !bondPred(current)) continue;
    fragment.push_back(next);
    mark(*next);
    stack.emplace_back(next->GetBonds());
    atoms.push_back(next);
  }
  // This counts whatever the fragment held on entry too; only an empty fragment gives the size of
  // the new piece alone.
  return static_cast<unsigned>(fragment.size());
}

// True only if every reading of the atom is hetero, tried from the narrowest demand to the widest.
// An atom that must be nitrogen passes the first test, while one that may be nitrogen or oxygen
// has no single atomic number and is settled by the element set. An atom that could also be carbon
// must fail, or the query count would exceed that of a matching molecule.
bool QueryAtomIsHetero(const QvQAtomBase& atom) {
  static const QvSystem::QvBitVector hetero = QvMakeHeteroElementSet();
  const QvExprBase* expr = QvGetQueryExpr(atom);
  int element = 0;
  return (QvGetExprAtomicNum(expr, element) == QvExprTrue && element != 6) ||
         QvQueryAtomDemandsHalogen(expr) == QvExprTrue ||
         QvQueryAtomInElementSet(atom, hetero);
}

// What each atom has within each radius up to kKeptRadii - 1, worked out in one walk per
// molecule with a screen target: the atoms, the atoms other than carbon, the ring atoms, by
// atom index. The walk's marks stay with the target for the next molecule.
constexpr unsigned kKeptRadii = 4;

// Storage that stays with the target from one molecule to the next, so NeighbourhoodsOf has to
// reset whatever it reads. Larger targets fill byRadius for each radius at once using stamp,
// frontier and next; small ones fill reached first and byRadius only on request.
struct KeptNeighbourhoods : QvScreenTarget::Kept {
  struct Counts {
    std::vector<unsigned> within, hetero, ring;
  };
  Counts byRadius[kKeptRadii];
  std::vector<unsigned> stamp, frontier, next;
  // On a small target the atoms within each radius of each atom (itself left out) as words,
  // and the counts of a radius made from them when it is first asked: most screens ask one.
  bool small = false;
  // Indexed by radius, then by atom; bit i of a word stands for atom index i. The entry for radius
  // 0 is never filled.
  std::vector<std::uint64_t> reached[kKeptRadii];
  // Masks over the whole molecule, intersected with a reached word to count its hetero or ring
  // atoms.
  std::uint64_t hetero = 0, ring = 0;
  // Used on small targets only: whether byRadius of that radius has been made from the words for
  // the present molecule.
  bool counted[kKeptRadii] = {};
};

// The atoms within radius r + 1 of an atom (at most 64 on a small target) are those within r
// and their neighbours.
void SmallNeighbourhoods(const QvScreenTarget& target, KeptNeighbourhoods& kept) {
  // Each atom index has to be below 64 here, since it serves both as array index and as bit
  // position.
  std::uint64_t neighbours[64] = {};
  kept.hetero = 0;
  kept.ring = 0;
  for (unsigned atom : target.GetAtomOrder()) {
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = target.GetNeighbours(atom, count);
    for (unsigned k = 0; k < count; ++k) neighbours[atom] |= std::uint64_t{1} << nbrs[k].nbr;
    if (target.GetAtomicNum(atom) != 6) kept.hetero |= std::uint64_t{1} << atom;
    if (target.IsRingAtom(atom)) kept.ring |= std::uint64_t{1} << atom;
  }
  // The zeros that NeighbourhoodsOf assigned are already the right counts for radius 0, and
  // marking it done keeps CountSmallNeighbourhoods away from the unfilled words of that radius.
  kept.counted[0] = true;  // nothing lies within radius 0 but the atom
  for (unsigned step = 1; step < kKeptRadii; ++step) {
    kept.reached[step].assign(target.GetMaxAtomIdx(), 0);
    // The flags may still be set from the previous molecule; left so, its counts would be taken
    // for this one's.
    kept.counted[step] = false;
  }
  for (unsigned start : target.GetAtomOrder()) {
    const std::uint64_t self = std::uint64_t{1} << start;
    std::uint64_t reached = self, frontier = self;
    // On a chain 0-1-2-3 with start 0, step 1 finds atom 1 and stores binary 10. Step 2 expands
    // atom 1, finds atoms 0 and 2, keeps only 2 as the new frontier and stores 110, which is two
    // atoms within radius 2.
    for (unsigned step = 1; step < kKeptRadii; ++step) {
      std::uint64_t next = 0;
      // Clearing the lowest set bit each time visits the frontier atoms one by one; the loop
      // condition also keeps __builtin_ctzll from being called with 0, for which its result is
      // undefined.
      for (std::uint64_t rest = frontier; rest != 0; rest &= rest - 1)
        next |= neighbours[__builtin_ctzll(rest)];
      // The new frontier has to be taken before reached absorbs next; in the other order it would
      // come out empty and the walk would stop after one step.
      frontier = next & ~reached;
      reached |= next;
      kept.reached[step][start] = reached & ~self;
    }
  }
}

// Turns the words of one radius into counts. It needs SmallNeighbourhoods to have run for this
// molecule and a radius from 1 to kKeptRadii - 1.
void CountSmallNeighbourhoods(const QvScreenTarget& target, KeptNeighbourhoods& kept,
                              unsigned radius) {
  KeptNeighbourhoods::Counts& counts = kept.byRadius[radius];
  for (unsigned start : target.GetAtomOrder()) {
    const std::uint64_t within = kept.reached[radius][start];
    counts.within[start] = static_cast<unsigned>(__builtin_popcountll(within));
    counts.hetero[start] = static_cast<unsigned>(__builtin_popcountll(within & kept.hetero));
    counts.ring[start] = static_cast<unsigned>(__builtin_popcountll(within & kept.ring));
  }
  kept.counted[radius] = true;
}

// Returns the counts for one radius, indexed by atom, or null when there is no target or the
// radius is 4 or more; callers then walk the atom objects. The result points into storage that is
// refilled for the target's next molecule, so it should be read at once and not held.
const KeptNeighbourhoods::Counts* NeighbourhoodsOf(const QvMolBase& mol, unsigned radius) {
  // The slot is drawn once, at the first call, so that each target keeps these counts in the same
  // place.
  static const unsigned slot = QvScreenTarget::NewSlots(1);
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target || radius >= kKeptRadii) return nullptr;
  bool known = false;
  KeptNeighbourhoods& kept = target->Keep<KeptNeighbourhoods>(slot, known);
  if (known) {
    // A larger target had its radii filled together on the first request, so only a small one can
    // still lack the counts of this radius.
    if (kept.small && !kept.counted[radius]) CountSmallNeighbourhoods(*target, kept, radius);
    return &kept.byRadius[radius];
  }
  const unsigned n = target->GetMaxAtomIdx();
  // The zeros matter beyond sizing the vectors: they are the final answer for radius 0, which
  // neither walk writes.
  for (KeptNeighbourhoods::Counts& counts : kept.byRadius) {
    counts.within.assign(n, 0);
    counts.hetero.assign(n, 0);
    counts.ring.assign(n, 0);
  }
  kept.small = target->IsSmall();
  if (kept.small) {
    SmallNeighbourhoods(*target, kept);
    if (!kept.counted[radius]) CountSmallNeighbourhoods(*target, kept, radius);
    return &kept.byRadius[radius];
  }
  // The layered walk of QvCollectAtomsWithinRadius, with a stamp per atom for the reached set;
  // each layer's totals are those of its radius.
  std::vector<unsigned>& stamp = kept.stamp;
  std::vector<unsigned>& frontier = kept.frontier;
  std::vector<unsigned>& next = kept.next;
  stamp.assign(n, 0);
  // Stamps start at 0 and current is raised before use, so the first start has stamp 1 and no atom
  // looks reached beforehand. A fresh number per start spares clearing the array between starts.
  unsigned current = 0;
  for (unsigned start : target->GetAtomOrder()) {
    ++current;
    stamp[start] = current;
    frontier.assign(1, start);
    // These totals run on through the steps, so each radius includes the ones inside it; once the
    // frontier is empty, the larger radii repeat the last totals.
    unsigned within = 0, hetero = 0, ring = 0;
    for (unsigned step = 1; step < kKeptRadii; ++step) {
      next.clear();
      for (unsigned atom : frontier) {
        unsigned count = 0;
        const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(atom, count);
        for (unsigned k = 0; k < count; ++k) {
          const unsigned other = nbrs[k].nbr;
          // This also skips the start, stamped before the walk, and so keeps it out of its own
          // counts.
          if (stamp[other] == current) continue;
          stamp[other] = current;
          next.push_back(other);
          ++within;
          hetero += target->GetAtomicNum(other) != 6 ? 1 : 0;
          ring += target->IsRingAtom(other) ? 1 : 0;
        }
      }
      frontier.swap(next);
      KeptNeighbourhoods::Counts& counts = kept.byRadius[step];
      counts.within[start] = within;
      counts.hetero[start] = hetero;
      counts.ring[start] = ring;
    }
  }
  return &kept.byRadius[radius];
}

}  // namespace

// Atoms already in the fragment are marked first, so the walk neither adds them again nor passes
// through them. Null entries are skipped here but still count in the returned size.
unsigned QvCollectFragment(const QvAtomBase& start, std::vector<const QvAtomBase*>& fragment,
                           const QvAtomPred& atomPred, const QvBondPred& bondPred) {
  std::vector<std::uint8_t> marks;
  for (const QvAtomBase* atom : fragment)
    if (atom) {
      if (atom->GetIdx() >= marks.size()) marks.resize(atom->GetIdx() + 1, 0);
      marks[atom->GetIdx()] = 1;
    }
  return CollectFragment(start, fragment, marks, atomPred, bondPred);
}

// The marks are kept across all starts while the fragment is emptied, so each accepted atom
// belongs to one fragment and is collected once. The result is 0 when no atom is accepted.
unsigned QvGetLargestFragmentSize(const QvMolBase& mol, const QvAtomPred& atomPred,
                                  const QvBondPred& bondPred) {
  std::vector<std::uint8_t> marks(mol.GetMaxAtomIdx(), 0);
  std::vector<const QvAtomBase*> fragment;
  unsigned largest = 0;
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if ((atom.GetIdx() < marks.size() && marks[atom.GetIdx()]) || !atomPred(atom)) return;
    fragment.clear();
    largest = std::max(largest, CollectFragment(atom, fragment, marks, atomPred, bondPred));
  });
  return largest;
}

namespace {

// QvGetLargestFragmentSize on the arrays of a screen target: the size of the largest set of
// accepted atoms joined by accepted bonds does not depend on the walk's order.
template <class AtomTest, class BondTest>
unsigned LargestTargetFragment(const QvScreenTarget& target, AtomTest atomTest,
                               BondTest bondTest) {
  // A thread's scratch, refilled for every molecule.
  thread_local std::vector<std::uint8_t> marks;
  thread_local std::vector<unsigned> stack;
  const QvSystem::QvScratchScope trim(marks, stack);
  // The scratch belongs to the thread and to this pair of test types, so a test must not call back
  // into the same instantiation; it would overwrite the marks and stack in use.
  marks.assign(target.GetMaxAtomIdx(), 0);
  unsigned largest = 0;
  for (unsigned start : target.GetAtomOrder()) {
    if (marks[start] || !atomTest(start)) continue;
    unsigned size = 0;
    // Atoms are marked when pushed, not when popped, so each one is on the stack at most once and
    // size counts it once.
    marks[start] = 1;
    stack.assign(1, start);
    while (!stack.empty()) {
      const unsigned atom = stack.back();
      stack.pop_back();
      ++size;
      unsigned count = 0;
      const QvScreenTarget::Adjacent* nbrs = target.GetNeighbours(atom, count);
      for (unsigned k = 0; k < count; ++k) {
        const unsigned next = nbrs[k].nbr;
        // The atom stays unmarked when only the bond fails, so that another bond can still bring
        // it in.
        if (marks[next] || !atomTest(next) || !bondTest(nbrs[k].bond)) continue;
        marks[next] = 1;
        stack.push_back(next);
      }
    }
    largest = std::max(largest, size);
  }
  return largest;
}

}  // namespace

unsigned QvGetLargestCarbonFragment(const QvMolBase& mol) {
  if (const QvScreenTarget* t = QvScreenTarget::Find(mol))
    return LargestTargetFragment(
        *t, [&](unsigned a) { return t->GetAtomicNum(a) == 6; }, [](unsigned) { return true; });
  return QvGetLargestFragmentSize(mol, QvIsCarbon(), AnyBond());
}

// The bond test is needed besides the atom test: in biphenyl the bond between the rings joins two
// ring carbons but is no ring bond, so the answer is 6 and not 12.
unsigned QvGetLargestCarbonRingFragment(const QvMolBase& mol) {
  if (const QvScreenTarget* t = QvScreenTarget::Find(mol))
    return LargestTargetFragment(
        *t, [&](unsigned a) { return t->GetAtomicNum(a) == 6 && t->IsRingAtom(a); },
        [&](unsigned b) { return t->IsRingBond(b); });
  return QvGetLargestFragmentSize(mol, CarbonRingAtom(), QvBondIsInRing());
}

// Only the bonds are tested for order; a carbon with a double bond still belongs to the fragment
// through its single bonds. An isolated carbon gives 1.
unsigned QvGetLargestSaturatedCarbonFragment(const QvMolBase& mol) {
  if (const QvScreenTarget* t = QvScreenTarget::Find(mol))
    return LargestTargetFragment(
        *t, [&](unsigned a) { return t->GetAtomicNum(a) == 6; },
        [&](unsigned b) { return t->GetBondOrder(b) == 1; });
  return QvGetLargestFragmentSize(mol, QvIsCarbon(), QvHasOrder(1));
}

unsigned QvGetLargestSaturatedFragment(const QvMolBase& mol) {
  if (const QvScreenTarget* t = QvScreenTarget::Find(mol))
    return LargestTargetFragment(
        *t, [](unsigned) { return true; }, [&](unsigned b) { return t->GetBondOrder(b) == 1; });
  return QvGetLargestFragmentSize(mol, AnyAtom(), QvHasOrder(1));
}

// Marks only atoms that QvQueryAtomIsElement accepts as carbon. The mask is rebuilt from scratch,
// so the caller's old contents do not matter.
unsigned QvMarkQueryCarbonAtoms(const QvQMolBase& query, std::vector<bool>& atomMask) {
  atomMask.assign(query.GetMaxAtomIdx(), false);
  unsigned count = 0;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    if (QvQueryAtomIsElement(atom, 6) && atom.GetIdx() < atomMask.size()) {
      atomMask[atom.GetIdx()] = true;
      ++count;
    }
  });
  return count;
}

unsigned QvMarkQuerySingleBonds(const QvQMolBase& query, std::vector<bool>& bondMask) {
  bondMask.assign(query.GetMaxBondIdx(), false);
  // Starts from aromatic and needs a definite answer, so an atom whose aromaticity is left open,
  // or an end that is no query atom, does not count as aliphatic.
  auto aliphatic = [](const QvAtomBase* atom) {
    const auto* qatom = dynamic_cast<const QvQAtomBase*>(atom);
    bool aromatic = true;
    return qatom && QvQueryAtomAromaticity(*qatom, aromatic) && !aromatic;
  };
  unsigned count = 0;
  QvForEachQueryBond(query, [&](const QvQBondBase& bond) {
    int order = 0;
    // An unwritten bond in SMARTS means single or aromatic. Between two aliphatic atoms it cannot
    // be aromatic, so the bond in CC is marked while the one in cc is not.
    const bool single =
        (QvQueryBondOrder(bond, order) && order == 1) ||
        (aliphatic(bond.GetBgn()) && aliphatic(bond.GetEnd()) &&
         QvIsDefaultBondExpr(QvGetQueryExpr(bond)));
    if (single && bond.GetIdx() < bondMask.size()) {
      bondMask[bond.GetIdx()] = true;
      ++count;
    }
  });
  return count;
}

// Floods the marked atoms over the marked bonds, giving each piece a label from 1 upwards that
// indexes its entry in sizes.
unsigned QvGetLargestQueryFragmentSize(const QvQMolBase& query, const std::vector<bool>& atomMask,
                                       const std::vector<bool>& bondMask) {
  std::vector<unsigned> labels(query.GetMaxAtomIdx(), 0);
  // Entry 0 stands for the label of unvisited atoms and stays 0, so the maximum at the end is
  // never taken over an empty range and is 0 when no atom is marked.
  std::vector<unsigned> sizes(1, 0);
  std::vector<const QvQAtomBase*> stack;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& start) {
    if (!Marked(atomMask, start.GetIdx()) || labels[start.GetIdx()] != 0) return;
    const unsigned label = static_cast<unsigned>(sizes.size());
    sizes.push_back(0);
    stack.push_back(&start);
    while (!stack.empty()) {
      const QvQAtomBase* atom = stack.back();
      stack.pop_back();
      // Atoms are labelled when popped, so one may be stacked twice. In a three-membered ring the
      // first atom pushes both others, and the one popped next pushes the last again; without this
      // test it would be counted twice.
      if (labels[atom->GetIdx()] != 0) continue;
      labels[atom->GetIdx()] = label;
      ++sizes[label];
      for (QvOwnedIter<QvQBondBase> bond(atom->GetQBonds()); bond->IsValid(); bond->Next()) {
        const auto* next = dynamic_cast<const QvQAtomBase*>(bond->Target()->GetNbr(atom));
        if (next && labels[next->GetIdx()] == 0 && Marked(atomMask, next->GetIdx()) &&
            Marked(bondMask, bond->Target()->GetIdx()))
          stack.push_back(next);
      }
    }
  });
  return *std::max_element(sizes.begin(), sizes.end());
}

unsigned QvGetLargestQueryCarbonFragment(const QvQMolBase& query) {
  std::vector<bool> atomMask;
  if (QvMarkQueryCarbonAtoms(query, atomMask) == 0) return 0;
  return QvGetLargestQueryFragmentSize(query, atomMask,
                                       std::vector<bool>(query.GetMaxBondIdx(), true));
}

unsigned QvGetLargestQueryCarbonRingFragment(const QvQMolBase& query) {
  std::vector<bool> atomMask;
  if (QvMarkQueryCarbonAtoms(query, atomMask) == 0) return 0;
  // Narrows the carbon mask to ring atoms, and the bond mask below to ring bonds, so that a chain
  // bond between two rings does not merge them. For toluene as a query, the methyl carbon drops
  // out and 6 remains.
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    if (!atom.IsInRing() && atom.GetIdx() < atomMask.size()) atomMask[atom.GetIdx()] = false;
  });
  std::vector<bool> bondMask(query.GetMaxBondIdx(), true);
  QvForEachQueryBond(query, [&](const QvQBondBase& bond) {
    if (!bond.IsInRing() && bond.GetIdx() < bondMask.size()) bondMask[bond.GetIdx()] = false;
  });
  return QvGetLargestQueryFragmentSize(query, atomMask, bondMask);
}

unsigned QvGetLargestQuerySaturatedCarbonFragment(const QvQMolBase& query) {
  std::vector<bool> atomMask, bondMask;
  if (QvMarkQueryCarbonAtoms(query, atomMask) == 0) return 0;
  // Without a certain single bond the answer is 0, although a lone marked carbon would give 1 in
  // the flood; the smaller number still holds as a lower bound.
  if (QvMarkQuerySingleBonds(query, bondMask) == 0) return 0;
  return QvGetLargestQueryFragmentSize(query, atomMask, bondMask);
}

unsigned QvGetLargestQuerySaturatedFragment(const QvQMolBase& query) {
  std::vector<bool> bondMask;
  if (QvMarkQuerySingleBonds(query, bondMask) == 0) return 0;
  return QvGetLargestQueryFragmentSize(query, std::vector<bool>(query.GetMaxAtomIdx(), true),
                                       bondMask);
}

unsigned QvGetLargestRingSystemSize(const QvMolBase& mol) {
  // A ring system is a fragment of ring atoms joined by ring bonds.
  if (const QvScreenTarget* t = QvScreenTarget::Find(mol))
    return LargestTargetFragment(
        *t, [&](unsigned a) { return t->IsRingAtom(a); }, [&](unsigned b) { return t->IsRingBond(b); });
  thread_local std::vector<std::uint32_t> systems;
  thread_local std::vector<unsigned> sizes;
  const QvSystem::QvScratchScope trim(systems, sizes);
  systems.assign(mol.GetMaxAtomIdx(), 0);
  const unsigned count = QvDetermineRingSystems(mol, systems.data());
  if (count == 0) return 0;
  // Systems are numbered from 1, hence the extra entry; label 0 is skipped below, so atoms outside
  // any system cannot win the maximum.
  sizes.assign(count + 1, 0);
  for (std::uint32_t system : systems)
    if (system >= 1 && system <= count) ++sizes[system];
  return *std::max_element(sizes.begin(), sizes.end());
}

// The predicate chooses what is reported, not where the walk may go: a rejected atom is still
// passed through, so a hetero atom behind a carbon is found at radius 2. A radius of 0 yields an
// empty set.
unsigned QvCollectAtomsWithinRadius(std::set<const QvAtomBase*>& within, const QvAtomBase& start,
                                    unsigned radius, const QvAtomPred& pred) {
  // Layer by layer: re-expanding atoms reached earlier would reach nothing new.
  std::set<const QvAtomBase*> reached = {&start};
  std::vector<const QvAtomBase*> frontier = {&start}, next;
  for (unsigned step = 0; step < radius && !frontier.empty(); ++step) {
    next.clear();
    for (const QvAtomBase* atom : frontier)
      for (QvOwnedIter<QvAtomBase> nbr(atom->GetAtoms()); nbr->IsValid(); nbr->Next())
        if (reached.insert(nbr->Target()).second) next.push_back(nbr->Target());
    frontier.swap(next);
  }
  // Earlier contents are dropped, which lets callers reuse one set for many starts.
  within.clear();
  for (const QvAtomBase* atom : reached)
    if (atom != &start && pred(*atom)) within.insert(atom);
  return static_cast<unsigned>(within.size());
}

unsigned QvCountHeteroAtomsWithinRadius(const QvAtomBase& atom, unsigned radius) {
  std::set<const QvAtomBase*> within;
  QvCollectAtomsWithinRadius(within, atom, radius, AnyAtom());
  unsigned count = 0;
  for (const QvAtomBase* other : within) count += other->GetAtomicNum() != 6 ? 1 : 0;
  return count;
}

unsigned QvCountQueryHeteroAtomsWithinRadius(const QvQAtomBase& atom, unsigned radius) {
  std::set<const QvAtomBase*> within;
  QvCollectAtomsWithinRadius(within, atom, radius, AnyAtom());
  unsigned count = 0;
  for (const QvAtomBase* other : within) {
    const auto* qatom = dynamic_cast<const QvQAtomBase*>(other);
    count += qatom && QueryAtomIsHetero(*qatom) ? 1 : 0;
  }
  return count;
}

unsigned QvCountAtomsWithNearbyHeteroAtoms(const QvMolBase& mol, unsigned minimum,
                                           unsigned radius) {
  unsigned count = 0;
  if (const KeptNeighbourhoods::Counts* kept = NeighbourhoodsOf(mol, radius)) {
    // Counts came back, so Find is certain to give a target here and can be dereferenced. With a
    // minimum of 0 every atom qualifies.
    for (unsigned idx : QvScreenTarget::Find(mol)->GetAtomOrder())
      count += kept->hetero[idx] >= minimum ? 1 : 0;
    return count;
  }
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    count += QvCountHeteroAtomsWithinRadius(atom, radius) >= minimum ? 1 : 0;
  });
  return count;
}

unsigned QvCountQueryAtomsWithNearbyHeteroAtoms(const QvQMolBase& query, unsigned minimum,
                                                unsigned radius) {
  unsigned count = 0;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    count += QvCountQueryHeteroAtomsWithinRadius(atom, radius) >= minimum ? 1 : 0;
  });
  return count;
}

// The atom itself is not among its ring neighbours: a pyridine nitrogen has 2 ring atoms within
// radius 1, so it passes a minimum of 2 but not of 3.
unsigned QvCountElementWithRingAtomsNearby(const QvMolBase& mol, int element, unsigned minimum,
                                           unsigned radius) {
  unsigned count = 0;
  if (const KeptNeighbourhoods::Counts* kept = NeighbourhoodsOf(mol, radius)) {
    const QvScreenTarget& target = *QvScreenTarget::Find(mol);
    for (unsigned idx : target.GetAtomOrder())
      if (target.GetAtomicNum(idx) == element) count += kept->ring[idx] >= minimum ? 1 : 0;
    return count;
  }
  std::set<const QvAtomBase*> within;
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if (static_cast<int>(atom.GetAtomicNum()) != element) return;
    count += QvCollectAtomsWithinRadius(within, atom, radius, QvAtomIsInRing()) >= minimum;
  });
  return count;
}

unsigned QvCountQueryElementWithRingAtomsNearby(const QvQMolBase& query, int element,
                                                unsigned minimum, unsigned radius) {
  unsigned count = 0;
  std::set<const QvAtomBase*> within;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    if (!QvQueryAtomIsElement(atom, element)) return;
    count += QvCollectAtomsWithinRadius(within, atom, radius, QvAtomIsInRing()) >= minimum;
  });
  return count;
}

// Sizes that no atom has get no entry. A chain of three atoms at radius 1, with all atoms
// accepted, gives 1 -> 2 and 2 -> 1, and the function returns 2.
unsigned QvBuildNeighborCountHistogram(std::map<int, int>& histogram, const QvMolBase& mol,
                                       unsigned radius, const QvAtomPred& pred) {
  histogram.clear();
  std::set<const QvAtomBase*> within;
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    ++histogram[static_cast<int>(QvCollectAtomsWithinRadius(within, atom, radius, pred))];
  });
  return static_cast<unsigned>(histogram.size());
}

}  // namespace QvChem

namespace QvChem {

unsigned QvBuildNeighborCountHistogram(std::map<int, int>& histogram, const QvMolBase& mol,
                                       unsigned radius) {
  const KeptNeighbourhoods::Counts* kept = NeighbourhoodsOf(mol, radius);
  // Without a target, or from radius 4 on, the general form with a test that accepts every atom
  // gives the same histogram.
  if (!kept) return QvBuildNeighborCountHistogram(histogram, mol, radius, AnyAtom());
  histogram.clear();
  for (unsigned idx : QvScreenTarget::Find(mol)->GetAtomOrder())
    ++histogram[static_cast<int>(kept->within[idx])];
  return static_cast<unsigned>(histogram.size());
}

void QvCountNeighborhoodSizes(const QvMolBase& mol, unsigned radius, unsigned* atLeast,
                              unsigned cap) {
  // The caller's array must hold cap + 1 entries, because index cap is used as well.
  std::fill(atLeast, atLeast + cap + 1, 0u);
  if (const KeptNeighbourhoods::Counts* kept = NeighbourhoodsOf(mol, radius)) {
    // First each atom is counted once under its own size, with all sizes above cap gathered in the
    // last entry.
    for (unsigned idx : QvScreenTarget::Find(mol)->GetAtomOrder())
      ++atLeast[std::min(kept->within[idx], cap)];
  } else {
    std::map<int, int> histogram;
    QvBuildNeighborCountHistogram(histogram, mol, radius, AnyAtom());
    for (const auto& [size, atoms] : histogram)
      atLeast[std::min(static_cast<unsigned>(size), cap)] += static_cast<unsigned>(atoms);
  }
  // Summing from the top down turns exact sizes into at-least counts. For a chain of three atoms
  // at radius 1 with cap 2, the entries 0, 2, 1 become 3, 3, 1. The last entry is already final,
  // and with cap 0 the loop does not run.
  for (unsigned size = cap; size-- > 0;) atLeast[size] += atLeast[size + 1];
}

}  // namespace QvChem
