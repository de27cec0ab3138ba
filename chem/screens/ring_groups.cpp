/*
 * Marks the atoms and bonds that lie on rings of one size and splits them into groups joined
 * through marked bonds. Marking asks for a ring from each ring atom not yet covered; partitioning
 * then flood-fills over the marks and numbers the groups from 1, with 0 for no group. For a
 * molecule with a screen target and a size below kKeptSizes the results are kept per size and
 * reused, and otherwise each call computes them into vectors the caller supplies. The two routes
 * are separate functions that have to give the same groups.
 */
#include "chem/screens/ring_groups.h"

#include "chem/perception/ring_sizes.h"
#include "chem/screens/screen_setter.h"
#include "chem/screens/screen_target.h"  // molecules with a screen target keep their rings
#include "foundation/kept_scratch.h"

namespace QvChem {

namespace {

bool Marked(const std::vector<bool>& mask, unsigned idx) { return idx < mask.size() && mask[idx]; }

// What a screen target keeps of the rings of one size.
struct KeptMarks : QvScreenTarget::Kept {
  std::vector<bool> atomMask, bondMask;
  bool any = false;
};
struct KeptParts : QvScreenTarget::Kept {
  std::vector<std::uint32_t> atomParts, bondParts;
  unsigned groups = 0;
};

constexpr unsigned kKeptSizes = 31;  // ring sizes below this are kept

// One block of 62 slots serves two kinds of entry: marks at size and parts at kKeptSizes + size.
// For size 6 those are offsets 6 and 37. A size of 31 would put marks on the parts entry of size
// 0, so callers check the size first.
unsigned MarksSlot() {
  static const unsigned slots = QvScreenTarget::NewSlots(2 * kKeptSizes);
  return slots;
}

// A covered atom starts no search of its own. In naphthalene with size 6 the first search marks 6
// atoms, and a later one, from an atom of the other ring, marks the remaining 4.
bool MarkRings(const QvMolBase& mol, unsigned size, std::vector<bool>& atomMask,
               std::vector<bool>& bondMask) {
  atomMask.assign(mol.GetMaxAtomIdx(), false);
  bondMask.assign(mol.GetMaxBondIdx(), false);
  bool any = false;
  thread_local std::vector<QvAtomBase*> ring;  // a thread's scratch, refilled per ring
  const QvSystem::QvScratchScope trim(ring);
  for (QvOwnedIter<QvAtomBase> atom(mol.GetAtoms()); atom->IsValid(); atom->Next()) {
    const QvAtomBase* start = atom->Target();
    if (!start->IsInRing() || Marked(atomMask, start->GetIdx())) continue;
    // The vector outlives the call on its thread, so the atoms of the previous ring have to go
    // first.
    ring.clear();
    if (!QvGetAtomRingOfSize(start, size, ring) || ring.empty()) continue;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      if (ring[i]->GetIdx() < atomMask.size()) atomMask[ring[i]->GetIdx()] = true;
      any = true;
      // Neighbours in the list are looked up as bonded pairs, and the modulo joins the last atom
      // back to the first to close the ring.
      const QvBondBase* bond = ring[i]->GetBond(ring[(i + 1) % ring.size()]);
      if (bond && bond->GetIdx() < bondMask.size()) bondMask[bond->GetIdx()] = true;
    }
  }
  return any;
}

// MarkRings over the target's atom order and ring flags.
bool MarkRingsOnTarget(QvScreenTarget& target, const QvMolBase& mol, unsigned size,
                       std::vector<bool>& atomMask, std::vector<bool>& bondMask) {
  // The marks may be null; then no atom can be ruled out beforehand and every uncovered ring atom
  // is searched.
  const std::int8_t* onRingOfSize = target.RingSizeMarks(size);
  atomMask.assign(mol.GetMaxAtomIdx(), false);
  bondMask.assign(mol.GetMaxBondIdx(), false);
  bool any = false;
  thread_local std::vector<QvAtomBase*> ring;  // a thread's scratch, refilled per ring
  const QvSystem::QvScratchScope trim(ring);
  for (unsigned start : target.GetAtomOrder()) {
    if (!target.IsRingAtom(start) || Marked(atomMask, start)) continue;
    // An atom on no cycle of the size has no ring of it to find.
    if (onRingOfSize && onRingOfSize[start] == 0) continue;
    ring.clear();
    if (!QvGetAtomRingOfSize(target.GetAtom(start), size, ring) || ring.empty()) continue;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const unsigned idx = ring[i]->GetIdx(), next = ring[(i + 1) % ring.size()]->GetIdx();
      if (idx < atomMask.size()) atomMask[idx] = true;
      any = true;
      // The first bond in the atom's bond order to the next atom, as GetBond finds it.
      unsigned count = 0;
      const QvScreenTarget::Adjacent* nbrs =
          idx < target.GetMaxAtomIdx() ? target.GetNeighbours(idx, count) : nullptr;
      for (unsigned k = 0; k < count; ++k)
        if (nbrs[k].nbr == next) {
          if (nbrs[k].bond < bondMask.size()) bondMask[nbrs[k].bond] = true;
          break;
        }
    }
  }
  return any;
}

// Computes the marks on first use and then hands out the target's own entry, which later callers
// share and must only read.
const KeptMarks& MarksOnTarget(QvScreenTarget& target, const QvMolBase& mol, unsigned size) {
  bool known = false;
  KeptMarks& kept = target.Keep<KeptMarks>(MarksSlot() + size, known);
  if (!known) kept.any = MarkRingsOnTarget(target, mol, size, kept.atomMask, kept.bondMask);
  return kept;
}

}  // namespace

bool QvMarkRingsOfSize(const QvMolBase& mol, unsigned size, std::vector<bool>& atomMask,
                       std::vector<bool>& bondMask) {
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target || size >= kKeptSizes) return MarkRings(mol, size, atomMask, bondMask);
  const KeptMarks& kept = MarksOnTarget(*target, mol, size);
  // Copies are handed out, so the caller may change its masks without touching the kept ones.
  atomMask = kept.atomMask;
  bondMask = kept.bondMask;
  return kept.any;
}

bool QvGetRingAtomsOfSize(const QvMolBase& mol, unsigned size, std::vector<bool>& atomMask) {
  thread_local std::vector<bool> bondMask;
  const QvSystem::QvScratchScope trim(bondMask);
  return QvMarkRingsOfSize(mol, size, atomMask, bondMask);
}

// On return atomMask points either at scratch or into the target, so scratch must live as long as
// the pointer is used.
bool QvRingAtomsOfSize(const QvMolBase& mol, unsigned size, const std::vector<bool>*& atomMask,
                       std::vector<bool>& scratch) {
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target || size >= kKeptSizes) {
    atomMask = &scratch;
    return QvGetRingAtomsOfSize(mol, size, scratch);
  }
  // The atoms of the rings found from each atom are those on a simple cycle of the size,
  // which the target marks at once.
  if (const std::int8_t* onRingOfSize = target->RingSizeMarks(size)) {
    // These entries have slots of their own because their bondMask stays empty; in the slots of
    // MarksOnTarget they would be taken for complete marks, and a partition would find no bonds to
    // follow.
    static const unsigned slots = QvScreenTarget::NewSlots(kKeptSizes);
    bool known = false;
    KeptMarks& kept = target->Keep<KeptMarks>(slots + size, known);
    if (!known) {
      kept.atomMask.assign(mol.GetMaxAtomIdx(), false);
      kept.any = false;
      for (unsigned idx : target->GetAtomOrder())
        if (onRingOfSize[idx] > 0 && target->IsRingAtom(idx)) {
          kept.atomMask[idx] = true;
          kept.any = true;
        }
    }
    atomMask = &kept.atomMask;
    return kept.any;
  }
  const KeptMarks& kept = MarksOnTarget(*target, mol, size);
  atomMask = &kept.atomMask;
  return kept.any;
}

namespace {

unsigned PartitionRings(const QvMolBase& mol, unsigned size, std::vector<std::uint32_t>& atomParts,
                        std::vector<std::uint32_t>& bondParts) {
  atomParts.assign(mol.GetMaxAtomIdx(), 0);
  // A thread's scratch, refilled for every partition.
  thread_local std::vector<bool> atomMask, bondMask;
  thread_local std::vector<const QvAtomBase*> stack;
  const QvSystem::QvScratchScope trim(atomMask, bondMask, stack);
  // With nothing marked, bondParts stays as the caller passed it, while atomParts is already all
  // zero. Test the returned count before reading bond parts.
  if (!QvMarkRingsOfSize(mol, size, atomMask, bondMask)) return 0;
  std::uint32_t groups = 0;
  stack.clear();
  for (QvOwnedIter<QvAtomBase> atom(mol.GetAtoms()); atom->IsValid(); atom->Next()) {
    const QvAtomBase* start = atom->Target();
    const unsigned idx = start->GetIdx();
    if (!start->IsInRing() || idx >= atomParts.size() || atomParts[idx] != 0 ||
        !Marked(atomMask, idx))
      continue;
    ++groups;
    stack.push_back(start);
    while (!stack.empty()) {
      const QvAtomBase* current = stack.back();
      stack.pop_back();
      // An atom can be pushed by several neighbours before it is popped, so later pops of it have
      // to be ignored.
      if (atomParts[current->GetIdx()] != 0) continue;
      atomParts[current->GetIdx()] = groups;
      for (QvOwnedIter<QvBondBase> bond(current->GetBonds()); bond->IsValid(); bond->Next()) {
        // Following only marked bonds keeps rings joined by a plain bond apart: biphenyl gives two
        // groups for size 6, naphthalene one.
        if (!Marked(bondMask, bond->Target()->GetIdx())) continue;
        const QvAtomBase* next = bond->Target()->GetNbr(current);
        if (next && Marked(atomMask, next->GetIdx()) && atomParts[next->GetIdx()] == 0)
          stack.push_back(next);
      }
    }
  }
  bondParts.assign(mol.GetMaxBondIdx(), 0);
  QvForEachBond(mol, [&](const QvBondBase& bond) {
    // The part comes from the two end atoms, not from bondMask: a ring bond between atoms of one
    // group gets its number, and one between different groups stays 0.
    if (!bond.IsInRing() || bond.GetIdx() >= bondParts.size()) return;
    const unsigned a = bond.GetBgn()->GetIdx(), b = bond.GetEnd()->GetIdx();
    if (a < atomParts.size() && b < atomParts.size() && atomParts[a] == atomParts[b])
      bondParts[bond.GetIdx()] = atomParts[a];
  });
  return groups;
}

// PartitionRings on the arrays of a screen target: the same groups (numbered by their first
// atom in atom order) and bond parts, without the molecule's iterators.
unsigned PartitionRingsOnTarget(QvScreenTarget& target, const QvMolBase& mol, unsigned size,
                                std::vector<std::uint32_t>& atomParts,
                                std::vector<std::uint32_t>& bondParts) {
  atomParts.assign(mol.GetMaxAtomIdx(), 0);
  const KeptMarks& marks = MarksOnTarget(target, mol, size);
  // Leaves before bondParts is touched, as PartitionRings does; QvPartitionRingsOfSize relies on
  // this.
  if (!marks.any) return 0;
  const std::vector<bool>& atomMask = marks.atomMask;
  const std::vector<bool>& bondMask = marks.bondMask;
  thread_local std::vector<unsigned> stack;
  const QvSystem::QvScratchScope trim(stack);
  stack.clear();
  std::uint32_t groups = 0;
  for (unsigned start : target.GetAtomOrder()) {
    if (!target.IsRingAtom(start) || start >= atomParts.size() || atomParts[start] != 0 ||
        !Marked(atomMask, start))
      continue;
    ++groups;
    stack.push_back(start);
    while (!stack.empty()) {
      const unsigned current = stack.back();
      stack.pop_back();
      if (atomParts[current] != 0) continue;
      atomParts[current] = groups;
      unsigned count = 0;
      const QvScreenTarget::Adjacent* nbrs = target.GetNeighbours(current, count);
      for (unsigned k = 0; k < count; ++k)
        if (Marked(bondMask, nbrs[k].bond) && Marked(atomMask, nbrs[k].nbr) &&
            atomParts[nbrs[k].nbr] == 0)
          stack.push_back(nbrs[k].nbr);
    }
  }
  bondParts.assign(mol.GetMaxBondIdx(), 0);
  // Each bond is met from both its atoms; the part is the same from either.
  for (unsigned atom : target.GetAtomOrder()) {
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = target.GetNeighbours(atom, count);
    for (unsigned k = 0; k < count; ++k) {
      const unsigned bond = nbrs[k].bond, other = nbrs[k].nbr;
      if (!target.IsRingBond(bond) || bond >= bondParts.size()) continue;
      if (atom < atomParts.size() && other < atomParts.size() &&
          atomParts[atom] == atomParts[other])
        bondParts[bond] = atomParts[atom];
    }
  }
  return groups;
}

}  // namespace

unsigned QvPartitionRingsOfSize(const QvMolBase& mol, unsigned size,
                                std::vector<std::uint32_t>& atomParts,
                                std::vector<std::uint32_t>& bondParts) {
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target || size >= kKeptSizes) return PartitionRings(mol, size, atomParts, bondParts);
  bool known = false;
  KeptParts& kept = target->Keep<KeptParts>(MarksSlot() + kKeptSizes + size, known);
  if (!known) {
    // Nothing is marked: the bond parts are left as they were.
    kept.bondParts = bondParts;
    // This call may add a marks entry to the same target while kept is still referenced, so Keep
    // must leave existing entries in place.
    kept.groups = PartitionRingsOnTarget(*target, mol, size, kept.atomParts, kept.bondParts);
  } else if (kept.groups == 0) {
    // With no groups the kept entry has no bond parts of its own. Taking over the caller's makes
    // the copy below give back what came in.
    kept.bondParts = bondParts;
  }
  atomParts = kept.atomParts;
  bondParts = kept.bondParts;
  return kept.groups;
}

// Shares its entries with QvPartitionRingsOfSize, so whichever runs first does the work. Without a
// target the pointers lead to the scratch vectors, which must outlive their use. When 0 is
// returned the bond parts may be empty or left from another call, so test the count before reading
// them.
unsigned QvRingPartsOfSize(const QvMolBase& mol, unsigned size,
                           const std::vector<std::uint32_t>*& atomParts,
                           const std::vector<std::uint32_t>*& bondParts,
                           std::vector<std::uint32_t>& atomScratch,
                           std::vector<std::uint32_t>& bondScratch) {
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target || size >= kKeptSizes) {
    atomParts = &atomScratch;
    bondParts = &bondScratch;
    return PartitionRings(mol, size, atomScratch, bondScratch);
  }
  bool known = false;
  KeptParts& kept = target->Keep<KeptParts>(MarksSlot() + kKeptSizes + size, known);
  if (!known)
    kept.groups = PartitionRingsOnTarget(*target, mol, size, kept.atomParts, kept.bondParts);
  atomParts = &kept.atomParts;
  bondParts = &kept.bondParts;
  return kept.groups;
}

}  // namespace QvChem
