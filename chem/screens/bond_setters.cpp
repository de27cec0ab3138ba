/*
 * Counts bonds and atoms by bond order, element, hydrogen count, aromaticity and ring membership,
 * with one function for a molecule and a twin for a query; the setter methods at the end pass
 * their stored parameters to the two. Where a molecule has a screen target, most counts read
 * summaries that are built on first use and kept in the target, and otherwise they walk the atoms
 * or bonds. A query count first lets QvCountOverRecursiveParts try to settle the answer from the
 * query's parts, and walks the query itself only if that returns false. In that walk, a property
 * the query helpers cannot settle counts as not matching.
 */
#include "chem/screens/bond_setters.h"

#include <cstdint>
#include <utility>

#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"

namespace QvChem {

namespace {

// Every query count here passes this same mode, so they all combine the counts of their parts in
// the same way.
constexpr auto kBoth = QvQueryRecursion::MinOrMaxAnd;

unsigned BondsOfOrder(const QvAtomBase& atom, int order) {
  unsigned count = 0;
  for (QvOwnedIter<QvBondBase> bond(atom.GetBonds()); bond->IsValid(); bond->Next())
    if (static_cast<int>(bond->Target()->GetOrder()) == order) ++count;
  return count;
}

// Stops at the first match, for callers that need only one bond. Order 0 is compared literally
// here and is no wildcard, unlike in HasOrder.
bool HasBondOfOrder(const QvAtomBase& atom, int order) {
  for (QvOwnedIter<QvBondBase> bond(atom.GetBonds()); bond->IsValid(); bond->Next())
    if (static_cast<int>(bond->Target()->GetOrder()) == order) return true;
  return false;
}

bool HasOrder(const QvBondBase& bond, int order) {
  return order == 0 || static_cast<int>(bond.GetOrder()) == order;
}

// Order 0 is accepted before the bond is read, so a query bond without a definite order still
// passes. For any other order such a bond fails, because QvQueryBondOrder must succeed first.
bool QueryHasOrder(const QvQBondBase& bond, int order) {
  if (order == 0) return true;
  int value = 0;
  return QvQueryBondOrder(bond, value) && value == order;
}

// Gives 0 for a null atom, for one that is not a query atom and for one whose element is not
// definite. The dynamic_cast turns the first two into the same null test.
int QueryEndElement(const QvAtomBase* atom) {
  const auto* qatom = dynamic_cast<const QvQAtomBase*>(atom);
  int element = 0;
  if (qatom && QvQueryAtomElement(*qatom, element)) return element;
  return 0;
}

// Each bond of a molecule with a screen target once, as (bond index, one end's atomic number,
// the other's), from the target's arrays: counts that read no more of a bond need no iterator.
template <class F>
bool ForEachTargetBond(const QvMolBase& mol, F f) {
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  // Without a target f is never called, and false tells the caller that nothing was visited.
  if (!target) return false;
  for (unsigned atom : target->GetAtomOrder()) {
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(atom, count);
    const int element = target->GetAtomicNum(atom);
    // A bond appears in the neighbour lists of both its ends, so it is reported only from the end
    // with the lower index. A bond between atoms 2 and 5 is passed on while visiting 2 (5 > 2) and
    // skipped while visiting 5. A bond from an atom to itself is never reported.
    for (unsigned k = 0; k < count; ++k)
      if (nbrs[k].nbr > atom) f(nbrs[k].bond, element, target->GetAtomicNum(nbrs[k].nbr));
  }
  return true;
}

// The bonds of a target's molecule by kind (both ends' atomic numbers, order, aromaticity,
// ring membership), each kind with its number of bonds: made once per molecule, so that the
// many bond counts of a screen each read a few kinds rather than every bond.
struct BondKind {
  // The element a belongs to the end with the lower atom index, so carbon-nitrogen bonds may be
  // spread over the kinds (6, 7) and (7, 6). Readers have to test both directions, as
  // JoinsElements does.
  int a, b, order;
  bool aromatic, inRing;
  unsigned count;
};
struct BondKinds : QvScreenTarget::Kept {
  std::vector<BondKind> kinds;
};

// Returns null when the molecule has no target, which sends callers to their own walk over the
// bonds. The list belongs to the object kept in the target, so callers must not hold on to it
// beyond that.
const std::vector<BondKind>* TargetBondKinds(const QvMolBase& mol) {
  // The slot is taken once, on the first call, and then serves every molecule; a new slot for each
  // call would never find the list made earlier.
  static const unsigned slot = QvScreenTarget::NewSlots(1);
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target) return nullptr;
  bool known = false;
  BondKinds& kept = target->Keep<BondKinds>(slot, known);
  if (known) return &kept.kinds;
  std::vector<BondKind>& kinds = kept.kinds;
  kinds.clear();
  // The result can be ignored because the target was already found above. With atoms numbered
  // along a chain C-C-C-O of single bonds, this leaves two kinds: (6, 6, order 1) with count 2 and
  // (6, 8, order 1) with count 1.
  ForEachTargetBond(mol, [&](unsigned bond, int a, int b) {
    const int order = target->GetBondOrder(bond);
    const bool aromatic = target->IsAromaticBond(bond), inRing = target->IsRingBond(bond);
    for (BondKind& kind : kinds)
      if (kind.a == a && kind.b == b && kind.order == order && kind.aromatic == aromatic &&
          kind.inRing == inRing) {
        // The return below leaves only the lambda, so the walk goes on with the next bond.
        ++kind.count;
        return;
      }
    kinds.push_back({a, b, order, aromatic, inRing, 1});
  });
  return &kinds;
}

// The atoms of a target's molecule as (atomic number, its single, double and triple bonds as
// one byte each): made once per molecule, so that the per-element bond order counts read one
// flat array and no bond.
struct AtomOrders : QvScreenTarget::Kept {
  bool usable = false;  // false when a bond joins an atom to itself or a count passes 255
  std::vector<std::pair<int, std::uint32_t>> atoms;
};

const AtomOrders* TargetAtomOrders(const QvMolBase& mol) {
  static const unsigned slot = QvScreenTarget::NewSlots(1);
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target) return nullptr;
  bool known = false;
  AtomOrders& kept = target->Keep<AtomOrders>(slot, known);
  // An unusable table is remembered too: later calls return null at once rather than building it
  // again.
  if (known) return kept.usable ? &kept : nullptr;
  // Starts out true and is only ever cleared in the loop, so one unsuitable atom rules out the
  // table for the whole molecule.
  kept.usable = true;
  kept.atoms.clear();
  for (unsigned atom : target->GetAtomOrder()) {
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(atom, count);
    // The number of neighbours bounds the count of each order, so up to 255 of them no byte can
    // carry into the next. Beyond that the sums may be wrong, but the table is then not handed
    // out.
    if (count > 255) kept.usable = false;
    std::uint32_t orders = 0;
    for (unsigned k = 0; k < count; ++k) {
      const int order = target->GetBondOrder(nbrs[k].bond);
      if (nbrs[k].nbr == atom) kept.usable = false;
      // Order 1 adds to bits 0-7, order 2 to bits 8-15 and order 3 to bits 16-23. Two single bonds
      // and one double bond give 2 + 256 = 0x0102. Other orders are not recorded, so counts for
      // them cannot use this table.
      if (order >= 1 && order <= 3) orders += std::uint32_t{1} << (8 * (order - 1));
    }
    kept.atoms.emplace_back(target->GetAtomicNum(atom), orders);
  }
  return kept.usable ? &kept : nullptr;
}

// Requires an order from 1 to 3, which callers check first; 0 would make the shift negative. For
// 0x0102 and order 2, shifting by 8 gives 1.
unsigned OrderCount(std::uint32_t orders, int order) {
  return (orders >> (8 * (order - 1))) & 0xffu;
}

// An element of 0 matches anything. With one 0, either end may be the wanted element: (7, 0)
// accepts both a = 6, b = 7 and a = 7, b = 6. This must stay in step with QvBondJoinsElements, or
// the count would depend on whether a target exists.
bool JoinsElements(int a, int b, int first, int second) {
  if (first == 0 && second == 0) return true;
  if (first == 0 || second == 0) {
    const int wanted = first != 0 ? first : second;
    return a == wanted || b == wanted;
  }
  return (a == first && b == second) || (a == second && b == first);
}

}  // namespace

unsigned QvCountTripleBonds(const QvMolBase& mol) {
  unsigned count = 0;
  if (const std::vector<BondKind>* kinds = TargetBondKinds(mol)) {
    for (const BondKind& kind : *kinds)
      if (kind.order == 3) count += kind.count;
    return count;
  }
  QvForEachBond(mol, [&](const QvBondBase& bond) { count += bond.GetOrder() == 3; });
  return count;
}

unsigned QvCountQueryTripleBonds(const QvQMolBase& query) {
  unsigned count = 0;
  // The function passes itself as the counter for a single part. A true result means count already
  // holds the answer; otherwise the bonds of this query are counted below.
  if (QvCountOverRecursiveParts(query, kBoth, QvCountQueryTripleBonds, count)) return count;
  QvForEachQueryBond(query, [&](const QvQBondBase& bond) { count += QueryHasOrder(bond, 3); });
  return count;
}

unsigned QvCountElementWithBondOrder(const QvMolBase& mol, int element, int order,
                                     unsigned minimum) {
  unsigned count = 0;
  // Leaves before any table is built when the molecule has no atom of the element. The test for a
  // negative element has to come first, since the cast would turn it into a huge number.
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol))
    if (element < 0 || target->CountAtomsOfElement(static_cast<unsigned>(element)) == 0) return 0;
  // Only these orders have a byte in the packed table. A minimum of 0 accepts every atom of the
  // element, with or without such a bond.
  if (order >= 1 && order <= 3) {
    if (const AtomOrders* kept = TargetAtomOrders(mol)) {
      for (const auto& [atomicNum, orders] : kept->atoms)
        count += atomicNum == element && OrderCount(orders, order) >= minimum ? 1 : 0;
      return count;
    }
  }
  // Reached with a target when the order is outside 1 to 3 or the packed table is unusable; bond
  // orders are then read one by one. Order 0 means literally 0 here, not any bond.
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    if (element < 0 || target->CountAtomsOfElement(static_cast<unsigned>(element)) == 0) return 0;
    for (unsigned atom : target->GetAtomOrder()) {
      if (target->GetAtomicNum(atom) != element) continue;
      unsigned degree = 0, bonds = 0;
      const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(atom, degree);
      for (unsigned k = 0; k < degree; ++k) bonds += target->GetBondOrder(nbrs[k].bond) == order;
      if (bonds >= minimum) ++count;
    }
    return count;
  }
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if (static_cast<int>(atom.GetAtomicNum()) == element && BondsOfOrder(atom, order) >= minimum)
      ++count;
  });
  return count;
}

// Bonds whose order the query leaves open are left out, so the result is the number of bonds with
// a definite order equal to the wanted one.
unsigned QvCountQueryAtomBondsOfOrder(const QvQAtomBase& atom, int order) {
  unsigned count = 0;
  for (QvOwnedIter<QvQBondBase> bond(atom.GetQBonds()); bond->IsValid(); bond->Next()) {
    int value = 0;
    if (QvQueryBondOrder(*bond->Target(), value) && value == order) ++count;
  }
  return count;
}

unsigned QvCountQueryElementWithBondOrder(const QvQMolBase& query, int element, int order,
                                          unsigned minimum) {
  unsigned count = 0;
  // QvCountOverRecursiveParts supplies only the part, so the lambda carries the other arguments
  // along unchanged.
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryElementWithBondOrder(part, element, order, minimum);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    if (QvQueryAtomIsElement(atom, element) && QvCountQueryAtomBondsOfOrder(atom, order) >= minimum)
      ++count;
  });
  return count;
}

unsigned QvCountElementSetWithBondOrder(const QvMolBase& mol, const QvSystem::QvBitVector& set,
                                        int order, unsigned minimum) {
  unsigned count = 0;
  if (order >= 1 && order <= 3) {
    if (const AtomOrders* kept = TargetAtomOrders(mol)) {
      // The sign is tested before the cast, since a negative number would become a large unsigned
      // index into the set. The order count comes first, so the set is looked up only for atoms
      // that have enough bonds.
      for (const auto& [atomicNum, orders] : kept->atoms)
        count += OrderCount(orders, order) >= minimum && atomicNum >= 0 &&
                         QvElementSetHas(set, static_cast<unsigned>(atomicNum))
                     ? 1
                     : 0;
      return count;
    }
  }
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if (QvElementSetHas(set, atom.GetAtomicNum()) && BondsOfOrder(atom, order) >= minimum)
      ++count;
  });
  return count;
}

unsigned QvCountQueryElementSetWithBondOrder(const QvQMolBase& query,
                                             const QvSystem::QvBitVector& set, int order,
                                             unsigned minimum) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryElementSetWithBondOrder(part, set, order, minimum);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    if (QvQueryAtomInElementSet(atom, set) && QvCountQueryAtomBondsOfOrder(atom, order) >= minimum)
      ++count;
  });
  return count;
}

unsigned QvCountElementWithHAndBondOrder(const QvMolBase& mol, int element, int order,
                                         unsigned minimumH) {
  unsigned count = 0;
  // Walks the atoms even when a target exists, because the kept summaries hold no hydrogen counts.
  // One bond of the order is enough, so there is no minimum for bonds.
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if (static_cast<int>(atom.GetAtomicNum()) == element && atom.GetTotalHCount() >= minimumH &&
        HasBondOfOrder(atom, order))
      ++count;
  });
  return count;
}

unsigned QvCountQueryElementWithHAndBondOrder(const QvQMolBase& query, int element, int order,
                                              unsigned minimumH) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryElementWithHAndBondOrder(part, element, order, minimumH);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    // The atom counts only if a lower bound on its hydrogens can be deduced and reaches minimumH.
    // Even with minimumH 0, an atom without a deduced bound is left out, whereas the molecule
    // count then accepts any hydrogen count. Casting minimumH to int keeps the comparison signed.
    int minimum = 0;
    if (QvQueryAtomIsElement(atom, element) &&
        QvGetExprMinHCount(QvGetQueryExpr(atom), minimum) == QvExprTrue &&
        minimum >= static_cast<int>(minimumH) && QvCountQueryAtomBondsOfOrder(atom, order) != 0)
      ++count;
  });
  return count;
}

bool QvBondJoinsElements(const QvBondBase& bond, int first, int second) {
  // With both elements 0 the ends are not looked at, so a bond with a missing end is accepted here
  // though it fails every other request.
  if (first == 0 && second == 0) return true;
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  if (!bgn || !end) return false;
  const int a = static_cast<int>(bgn->GetAtomicNum());
  const int b = static_cast<int>(end->GetAtomicNum());
  if (first == 0 || second == 0) {
    const int wanted = first != 0 ? first : second;
    return a == wanted || b == wanted;
  }
  return (a == first && b == second) || (a == second && b == first);
}

bool QvQueryBondJoinsElements(const QvQBondBase& bond, int first, int second) {
  if (first == 0 && second == 0) return true;
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  // Both ends must be query atoms, even when only one element is wanted and the other end already
  // has it. A null end fails the cast as well.
  if (!dynamic_cast<const QvQAtomBase*>(bgn) || !dynamic_cast<const QvQAtomBase*>(end))
    return false;
  // An end without a definite element reads 0, which never equals a wanted element.
  const int a = QueryEndElement(bgn);
  const int b = QueryEndElement(end);
  if (first == 0 || second == 0) {
    const int wanted = first != 0 ? first : second;
    return a == wanted || b == wanted;
  }
  return (a == first && b == second) || (a == second && b == first);
}

unsigned QvCountAliphaticBonds(const QvMolBase& mol, int order, int first, int second) {
  unsigned count = 0;
  // Kinds are filtered once and their counts added. For kinds (6, 6, order 1) with count 2 and (6,
  // 8, order 1) with count 1, neither aromatic, order 1 with elements 8 and 0 gives 1, and order 0
  // with elements 0 and 0 gives 3.
  if (const std::vector<BondKind>* kinds = TargetBondKinds(mol)) {
    for (const BondKind& kind : *kinds)
      if (!kind.aromatic && (order == 0 || kind.order == order) &&
          JoinsElements(kind.a, kind.b, first, second))
        count += kind.count;
    return count;
  }
  QvForEachBond(mol, [&](const QvBondBase& bond) {
    if (!bond.IsAromatic() && HasOrder(bond, order) && QvBondJoinsElements(bond, first, second))
      ++count;
  });
  return count;
}

unsigned QvCountQueryAliphaticBonds(const QvQMolBase& query, int order, int first, int second) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryAliphaticBonds(part, order, first, second);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  QvForEachQueryBond(query, [&](const QvQBondBase& bond) {
    // The bond counts only when the helper succeeds and sets this to false; a bond whose
    // aromaticity the query leaves open is not counted.
    bool aromatic = true;
    if (QvQueryBondAromaticity(bond, aromatic) && !aromatic && QueryHasOrder(bond, order) &&
        QvQueryBondJoinsElements(bond, first, second))
      ++count;
  });
  return count;
}

// A chain bond is simply one outside any ring; aromaticity plays no part, although the kinds are
// split by it, so several kinds may add to one result.
unsigned QvCountChainBonds(const QvMolBase& mol, int order, int first, int second) {
  unsigned count = 0;
  if (const std::vector<BondKind>* kinds = TargetBondKinds(mol)) {
    for (const BondKind& kind : *kinds)
      if (!kind.inRing && (order == 0 || kind.order == order) &&
          JoinsElements(kind.a, kind.b, first, second))
        count += kind.count;
    return count;
  }
  QvForEachBond(mol, [&](const QvBondBase& bond) {
    if (!bond.IsInRing() && HasOrder(bond, order) && QvBondJoinsElements(bond, first, second))
      ++count;
  });
  return count;
}

unsigned QvCountQueryChainBonds(const QvQMolBase& query, int order, int first, int second) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryChainBonds(part, order, first, second);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  QvForEachQueryBond(query, [&](const QvQBondBase& bond) {
    // As with aromaticity above, ring membership must be settled as false by the query; an open
    // one leaves the bond out.
    bool inRing = true;
    if (QvQueryBondRingMembership(bond, inRing) && !inRing && QueryHasOrder(bond, order) &&
        QvQueryBondJoinsElements(bond, first, second))
      ++count;
  });
  return count;
}

// Both methods of a setter must pass the same members in the same order, or the molecule and query
// counts would describe different features.
unsigned QvScreenBondOrderElementSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountElementWithBondOrder(mol, element_, order_, minimum_);
}
unsigned QvScreenBondOrderElementSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryElementWithBondOrder(query, element_, order_, minimum_);
}

unsigned QvScreenBondOrderElementSetSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountElementSetWithBondOrder(mol, set_, order_, minimum_);
}
unsigned QvScreenBondOrderElementSetSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryElementSetWithBondOrder(query, set_, order_, minimum_);
}

unsigned QvScreenTripleBondSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountTripleBonds(mol);
}
unsigned QvScreenTripleBondSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryTripleBonds(query);
}

// The order and either element may be 0 here, which the count takes as any; the same holds for the
// chain bond setter below.
unsigned QvScreenAliphaticBondSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountAliphaticBonds(mol, order_, first_, second_);
}
unsigned QvScreenAliphaticBondSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryAliphaticBonds(query, order_, first_, second_);
}

unsigned QvScreenChainBondSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountChainBonds(mol, order_, first_, second_);
}
unsigned QvScreenChainBondSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryChainBonds(query, order_, first_, second_);
}

}  // namespace QvChem
