/*
 * Counts atoms that hang on a ring: the atom has a bond of the wanted order to a ring atom that
 * keeps at least two ring bonds besides that bond. The rule is written once over bond iterators,
 * for molecules without a screen target and for queries, and again over the target's flat arrays;
 * these versions must stay in step. A ring size of 0 accepts any ring, and otherwise a mask
 * indexed by atom says which ring atoms qualify. The element-set setter also keeps a per-molecule
 * summary on the target, so that later setters need not walk the neighbours again.
 */
#include "chem/screens/exocyclic_atoms.h"

#include <cstdint>
#include <utility>

#include "chem/screens/ring_groups.h"
#include "chem/screens/screen_target.h"  // molecules with a screen target
#include "foundation/kept_scratch.h"

namespace QvChem {

namespace {

// An index past the end reads as false, so a short or empty mask is allowed.
bool InMask(const std::vector<bool>& mask, unsigned idx) { return idx < mask.size() && mask[idx]; }

unsigned RingBondCount(const QvAtomBase& atom) {
  unsigned count = 0;
  for (QvOwnedIter<QvBondBase> bond(atom.GetBonds()); bond->IsValid(); bond->Next())
    count += bond->Target()->IsInRing() ? 1 : 0;
  return count;
}

// bondOrder gives the order a bond counts with, or 0 when it has none.
template <class BondOrder>
bool IsExocyclic(const QvAtomBase& atom, unsigned order, unsigned ringSize,
                 const std::vector<bool>& ringMask, BondOrder bondOrder) {
  for (QvOwnedIter<QvBondBase> bond(atom.GetBonds()); bond->IsValid(); bond->Next()) {
    const QvBondBase& link = *bond->Target();
    const QvAtomBase* ringAtom = link.GetNbr(&atom);
    if (!ringAtom || !ringAtom->IsInRing()) continue;
    if (ringSize != 0 && !InMask(ringMask, ringAtom->GetIdx())) continue;
    // Exact match, so a bond reported as 0 would match a wanted order of 0; the query entry point
    // rules that out.
    if (bondOrder(link) != order) continue;
    // A link that is itself a ring bond is among the ring atom's ring bonds, so three are needed
    // to leave two others. In cyclohexanone the C=O link is outside the ring and its carbon has 2
    // ring bonds, so the oxygen passes. In plain cyclohexane each link is a ring bond and each
    // neighbour has only 2, so no carbon passes. In decalin a fusion carbon has 3, so its
    // neighbours pass.
    if (RingBondCount(*ringAtom) >= (link.IsInRing() ? 3u : 2u)) return true;
  }
  return false;
}

// IsExocyclic with the molecule's orders, on the arrays of its screen target.
bool IsExocyclicOnTarget(const QvScreenTarget& target, unsigned atom, unsigned order,
                         unsigned ringSize, const std::vector<bool>& ringMask) {
  unsigned count = 0;
  const QvScreenTarget::Adjacent* nbrs = target.GetNeighbours(atom, count);
  for (unsigned k = 0; k < count; ++k) {
    const unsigned ringAtom = nbrs[k].nbr;
    if (!target.IsRingAtom(ringAtom)) continue;
    if (ringSize != 0 && !InMask(ringMask, ringAtom)) continue;
    // The cast turns a negative order into a very large number, which no ordinary order equals.
    if (static_cast<unsigned>(target.GetBondOrder(nbrs[k].bond)) != order) continue;
    if (target.GetRingBondCount(ringAtom) >= (target.IsRingBond(nbrs[k].bond) ? 3u : 2u))
      return true;
  }
  return false;
}

// The atoms of a target's molecule in atom order as (atomic number, bit k for each bond order
// k below 32 with which IsExocyclicOnTarget holds without a ring size): made once per molecule,
// so that the exocyclic setters read one flat array rather than every atom's ring neighbours.
struct KeptExocyclicOrders : QvScreenTarget::Kept {
  // Atoms without a qualifying bond stay in with orders 0.
  std::vector<std::pair<int, std::uint32_t>> atoms;
};

const std::vector<std::pair<int, std::uint32_t>>& ExocyclicOrdersOf(QvScreenTarget& target) {
  // One slot number, taken on the first call, serves all targets.
  static const unsigned slot = QvScreenTarget::NewSlots(1);
  bool known = false;
  KeptExocyclicOrders& kept = target.Keep<KeptExocyclicOrders>(slot, known);
  // known says the array was already made for this molecule; otherwise it is rebuilt from empty
  // below.
  if (known) return kept.atoms;
  kept.atoms.clear();
  for (unsigned atom : target.GetAtomOrder()) {
    std::uint32_t orders = 0;
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = target.GetNeighbours(atom, count);
    for (unsigned k = 0; k < count; ++k) {
      const unsigned ringAtom = nbrs[k].nbr;
      const int order = target.GetBondOrder(nbrs[k].bond);
      // The range test protects the shift below, which is undefined for negative counts and for 32
      // or more.
      if (order < 0 || order >= 32 || !target.IsRingAtom(ringAtom)) continue;
      if (target.GetRingBondCount(ringAtom) >= (target.IsRingBond(nbrs[k].bond) ? 3u : 2u))
        orders |= std::uint32_t{1} << order;
    }
    kept.atoms.emplace_back(target.GetAtomicNum(atom), orders);
  }
  return kept.atoms;
}

unsigned MoleculeOrder(const QvBondBase& bond) { return bond.GetOrder(); }

// IsExocyclic hands over plain bonds, hence the dynamic_cast. A bond that is no query bond, or has
// no definite positive order, gives 0.
unsigned QueryOrder(const QvBondBase& bond) {
  const auto* qbond = dynamic_cast<const QvQBondBase*>(&bond);
  int order = 0;
  return qbond && QvQueryBondOrder(*qbond, order) && order > 0 ? static_cast<unsigned>(order) : 0;
}

}  // namespace

bool QvIsExocyclicAtom(const QvMolBase&, const QvAtomBase& atom, unsigned order,
                       unsigned ringSize, const std::vector<bool>& ringMask) {
  return IsExocyclic(atom, order, ringSize, ringMask, MoleculeOrder);
}

bool QvIsQueryExocyclicAtom(const QvQMolBase&, const QvQAtomBase& atom, unsigned order,
                            unsigned ringSize, const std::vector<bool>& ringMask) {
  // Order 0 is refused because QueryOrder uses 0 for "no definite order"; without this test, open
  // query bonds would match it.
  return order != 0 && IsExocyclic(atom, order, ringSize, ringMask, QueryOrder);
}

unsigned QvCountExocyclicElementInMask(const QvMolBase& mol, int element, unsigned order,
                                       unsigned ringSize, const std::vector<bool>& ringMask) {
  // ringSize only switches the mask on here; the size itself is already worked into ringMask,
  // which the caller must have built for this molecule.
  unsigned count = 0;
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    for (unsigned atom : target->GetAtomOrder())
      if (target->GetAtomicNum(atom) == element &&
          IsExocyclicOnTarget(*target, atom, order, ringSize, ringMask))
        ++count;
    return count;
  }
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if (static_cast<int>(atom.GetAtomicNum()) == element &&
        QvIsExocyclicAtom(mol, atom, order, ringSize, ringMask))
      ++count;
  });
  return count;
}

bool QvCountExocyclicElements(const QvMolBase& mol, const int* elements, unsigned elementCount,
                              const std::vector<bool>* fiveMask, const std::vector<bool>* sixMask,
                              QvExocyclicCounts* counts) {
  const QvScreenTarget* target = QvScreenTarget::Find(mol);
  // Without a target, counts is left untouched and the caller has to count another way.
  if (!target) return false;
  for (unsigned e = 0; e < elementCount; ++e) counts[e] = QvExocyclicCounts{};
  for (unsigned atom : target->GetAtomOrder()) {
    const int element = target->GetAtomicNum(atom);
    unsigned e = 0;
    while (e < elementCount && elements[e] != element) ++e;
    if (e == elementCount) continue;
    // IsExocyclicOnTarget for every order and mask at once: which qualifying ring neighbours
    // the atom has, by bond order.
    bool any[2] = {false, false}, five[2] = {false, false}, six[2] = {false, false};
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(atom, count);
    for (unsigned k = 0; k < count; ++k) {
      const unsigned ringAtom = nbrs[k].nbr;
      if (!target->IsRingAtom(ringAtom)) continue;
      const int order = target->GetBondOrder(nbrs[k].bond);
      // The result arrays have two places, order 1 at index 0 and order 2 at index 1; other orders
      // are not tallied.
      if (order != 1 && order != 2) continue;
      if (target->GetRingBondCount(ringAtom) < (target->IsRingBond(nbrs[k].bond) ? 3u : 2u))
        continue;
      any[order - 1] = true;
      // A null mask leaves its counts at zero while any is still filled.
      if (fiveMask && InMask(*fiveMask, ringAtom)) five[order - 1] = true;
      if (sixMask && InMask(*sixMask, ringAtom)) six[order - 1] = true;
    }
    // Flags become counts only here, so an atom with two qualifying single bonds adds 1, while one
    // with a single and a double bond adds 1 to each order.
    for (unsigned o = 0; o < 2; ++o) {
      counts[e].any[o] += any[o] ? 1 : 0;
      counts[e].five[o] += five[o] ? 1 : 0;
      counts[e].six[o] += six[o] ? 1 : 0;
    }
  }
  return true;
}

unsigned QvCountExocyclicElement(const QvMolBase& mol, int element, unsigned order,
                                 unsigned ringSize) {
  static const std::vector<bool> kNone;
  thread_local std::vector<bool> scratch;
  const QvSystem::QvScratchScope trim(scratch);
  // ringMask may be pointed at scratch, so scratch must stay unchanged until the count below is
  // done. kNone merely fills the reference when ringSize is 0.
  const std::vector<bool>* ringMask = &kNone;
  if (ringSize != 0 && !QvRingAtomsOfSize(mol, ringSize, ringMask, scratch)) return 0;
  return QvCountExocyclicElementInMask(mol, element, order, ringSize, *ringMask);
}

unsigned QvCountQueryExocyclicElementInMask(const QvQMolBase& query, int element, unsigned order,
                                            unsigned ringSize, const std::vector<bool>& ringMask) {
  unsigned count = 0;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    if (QvQueryAtomIsElement(atom, element) &&
        QvIsQueryExocyclicAtom(query, atom, order, ringSize, ringMask))
      ++count;
  });
  return count;
}

unsigned QvCountQueryExocyclicElement(const QvQMolBase& query, int element, unsigned order,
                                      unsigned ringSize) {
  std::vector<bool> ringMask;
  // No mask for the size means no ring atom to hang on, so the count is 0.
  if (ringSize != 0 && !QvGetRingAtomsOfSize(query, ringSize, ringMask)) return 0;
  return QvCountQueryExocyclicElementInMask(query, element, order, ringSize, ringMask);
}

unsigned QvScreenExoElementSetSetter::CountInMolecule(const QvMolBase& mol) const {
  // Ring size 0 is passed throughout, so this empty mask is never consulted.
  const std::vector<bool> none;
  unsigned count = 0;
  if (QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    // The kept words hold only orders 0 to 31; any other order takes the neighbour walk below.
    if (order_ >= 0 && order_ < 32) {
      // The bit test comes first as the cheapest, and the sign test must precede the cast to
      // unsigned for the set lookup.
      for (const auto& [atomicNum, orders] : ExocyclicOrdersOf(*target))
        count += ((orders >> order_) & 1u) != 0 && atomicNum >= 0 &&
                         QvElementSetHas(set_, static_cast<unsigned>(atomicNum))
                     ? 1
                     : 0;
      return count;
    }
    for (unsigned atom : target->GetAtomOrder())
      if (QvElementSetHas(set_, static_cast<unsigned>(target->GetAtomicNum(atom))) &&
          IsExocyclicOnTarget(*target, atom, static_cast<unsigned>(order_), 0, none))
        ++count;
    return count;
  }
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if (QvElementSetHas(set_, atom.GetAtomicNum()) &&
        QvIsExocyclicAtom(mol, atom, static_cast<unsigned>(order_), 0, none))
      ++count;
  });
  return count;
}

unsigned QvScreenExoElementSetSetter::CountInQuery(const QvQMolBase& query) const {
  // Looks at the atoms QvForEachQueryAtom gives, without the QvCountOverRecursiveParts step that
  // the plain element counts take first.
  const std::vector<bool> none;
  unsigned count = 0;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    if (QvQueryAtomInElementSet(atom, set_) &&
        QvIsQueryExocyclicAtom(query, atom, static_cast<unsigned>(order_), 0, none))
      ++count;
  });
  return count;
}

}  // namespace QvChem
