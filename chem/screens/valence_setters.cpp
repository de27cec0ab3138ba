/*
 * Counts bonds and atoms by element, connection count, degree, hydrogens or heavy valence, once
 * for molecules and once for queries, and lets the setter classes forward to those counts. A
 * molecule count first looks for the screen target of the molecule and reads its arrays; without
 * one it walks the atoms and gives the same kind of count. Atom quantities are computed once per
 * target and shared by the counts that ask for them. A query count, except the minimum-hydrogen
 * ones, first offers the query to QvCountOverRecursiveparts, and then counts only atoms whose
 * expression or bonds settle the property.
 */
#include "chem/screens/valence_setters.h"

#include <algorithm>

#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"

namespace QvChem {

namespace {

// The recursion mode of the degree, hydrogen and valence counts; the adjacency count uses MinOr
// instead.
constexpr auto kBoth = QvQueryRecursion::MinOrMaxAnd;

using QvQueryIntDeduction = QvExprTriState (*)(const QvExprBase*, int&);

template <class Accept>
unsigned CountAtoms(const QvMolBase& mol, Accept accept) {
  unsigned count = 0;
  QvForEachAtom(mol, [&](const QvAtomBase& atom) { count += accept(atom) ? 1 : 0; });
  return count;
}

bool IsElement(const QvAtomBase& atom, int element) {
  return static_cast<int>(atom.GetAtomicNum()) == element;
}

// The quantities the element counts ask of an atom, read on a screen target once per molecule
// for every atom, the first time a count asks that quantity: the counts then read arrays.
enum class Quantity { Degree, ExplicitDegree, HCount, HvyValence };
// Both arrays are indexed by the enumerator's value, so a fifth Quantity needs both sizes raised
// from 4.
struct KeptQuantities : QvScreenTarget::Kept {
  std::vector<unsigned> values[4];  // by Quantity, then by atom index
  bool made[4] = {};
};

// Both the target arrays and the plain atom walk get their values here, so the two paths cannot
// disagree on what a quantity means.
unsigned QuantityOf(const QvAtomBase& atom, Quantity quantity) {
  switch (quantity) {
    case Quantity::Degree: return atom.GetDegree();
    case Quantity::ExplicitDegree: return atom.GetExplicitDegree();
    case Quantity::HCount: return atom.GetTotalHCount();
    case Quantity::HvyValence: return atom.GetHvyValence();
  }
  return 0;
}

// Returns the array of one quantity, indexed by atom index, filling it on the first request. The
// slot number is reserved once for the whole program, and the reference points into the storage
// kept on the target.
const std::vector<unsigned>& TargetQuantities(QvScreenTarget& target, Quantity quantity) {
  static const unsigned slot = QvScreenTarget::NewSlots(1);
  bool known = false;
  KeptQuantities& kept = target.Keep<KeptQuantities>(slot, known);
  // When Keep does not report known contents, the flags are cleared, so that values left from
  // earlier use are not read as current.
  if (!known) std::fill(std::begin(kept.made), std::end(kept.made), false);
  const unsigned q = static_cast<unsigned>(quantity);
  std::vector<unsigned>& values = kept.values[q];
  if (!kept.made[q]) {
    kept.made[q] = true;
    // Sized by the highest index bound rather than the number of atoms, because atom indices may
    // have gaps: with atoms 0, 1 and 3 and a bound of 4, entry 2 stays 0 and is not read by the
    // loops over the atom order.
    values.assign(target.GetMaxAtomIdx(), 0);
    for (unsigned idx : target.GetAtomOrder()) values[idx] = QuantityOf(*target.GetAtom(idx), quantity);
  }
  return values;
}

// Atoms of the element (in a ring when ringOnly) whose quantity passes accept.
template <class Accept>
unsigned CountElementWith(const QvMolBase& mol, int element, Quantity quantity, bool ringOnly,
                          Accept accept) {
  unsigned count = 0;
  if (QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    // The sign is tested before the cast, which would turn -1 into a huge element number. An
    // element the molecule lacks returns 0 here, before an array is built for it.
    if (element < 0 || target->CountAtomsOfElement(static_cast<unsigned>(element)) == 0) return 0;
    const std::vector<unsigned>& values = TargetQuantities(*target, quantity);
    for (unsigned idx : target->GetAtomOrder())
      if (target->GetAtomicNum(idx) == element && (!ringOnly || target->IsRingAtom(idx)) &&
          accept(values[idx]))
        ++count;
    return count;
  }
  // Without a target the quantity is asked of the atom directly, and only after the element and
  // ring tests have passed.
  return CountAtoms(mol, [&](const QvAtomBase& atom) {
    return IsElement(atom, element) && (!ringOnly || atom.IsInRing()) &&
           accept(QuantityOf(atom, quantity));
  });
}

// Query atoms of the element whose deduced quantity is definite and equals value.
unsigned CountQueryElementWith(const QvQMolBase& query, int element, int value,
                               QvQueryIntDeduction deduce) {
  unsigned count = 0;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    int deduced = 0;
    // Only a definite deduction counts. With value 3, an atom deduced as 3 is counted, while one
    // whose expression leaves the number open is not, since it could also match atoms with another
    // number.
    if (QvQueryAtomIsElement(atom, element) &&
        deduce(QvGetQueryExpr(atom), deduced) == QvExprTrue && deduced == value)
      ++count;
  });
  return count;
}

// Wraps QvGetExprHCount as a two-argument function, so that it can be passed where a
// QvQueryIntDeduction is expected.
QvExprTriState DeduceHCount(const QvExprBase* expr, int& count) {
  return QvGetExprHCount(expr, count);
}

// A double bond, a single bond and a bond of open order give 2 + 1 + 1 = 4. An order that is not
// positive also adds 1, so each bond adds at least 1.
unsigned QueryBondOrderSum(const QvQAtomBase& atom) {
  unsigned sum = 0;
  for (QvOwnedIter<QvQBondBase> bond(atom.GetQBonds()); bond->IsValid(); bond->Next()) {
    int order = 0;
    sum += QvQueryBondOrder(*bond->Target(), order) && order > 0 ? static_cast<unsigned>(order)
                                                                 : 1u;
  }
  return sum;
}

// The minimum must be definite: a deduced minimum of 2 passes for minimum 1, and 0 fails. The test
// for a negative value stands before the cast, which would otherwise make it pass any minimum.
bool QueryMinHCountAtLeast(const QvQAtomBase& atom, int element, unsigned minimum) {
  const QvExprBase* expr = QvGetQueryExpr(atom);
  int value = 0;
  return QvQueryAtomIsElement(atom, element) &&
         QvGetExprMinHCount(expr, value) == QvExprTrue && value >= 0 &&
         static_cast<unsigned>(value) >= minimum && !QvExprHasNeighbourElementTerm(expr);
}

}  // namespace

// The index test keeps a bond from being counted from both of its ends: with both sets holding
// carbon, the bond between carbons 0 and 1 counts when x is 1 and is passed over when x is 0.
unsigned QvCountAdjacentElementBonds(const QvMolBase& mol, const QvSystem::QvBitVector& first,
                                     const QvSystem::QvBitVector& second) {
  unsigned count = 0;
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    for (unsigned x : target->GetAtomOrder()) {
      const int element = target->GetAtomicNum(x);
      // A negative atomic number, here or on the neighbour below, is passed over before the cast
      // could make it a huge index into the set.
      if (element < 0 || !QvElementSetHas(first, static_cast<unsigned>(element))) continue;
      unsigned degree = 0;
      const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(x, degree);
      for (unsigned k = 0; k < degree; ++k) {
        const int other = target->GetAtomicNum(nbrs[k].nbr);
        if (x >= nbrs[k].nbr && other >= 0 && QvElementSetHas(second, static_cast<unsigned>(other)))
          ++count;
      }
    }
    return count;
  }
  // The same pair test without a target, over atom iterators.
  QvForEachAtom(mol, [&](const QvAtomBase& x) {
    if (!QvElementSetHas(first, x.GetAtomicNum())) return;
    for (QvOwnedIter<QvAtomBase> y(x.GetAtoms()); y->IsValid(); y->Next())
      if (x.GetIdx() >= y->Target()->GetIdx() &&
          QvElementSetHas(second, y->Target()->GetAtomicNum()))
        ++count;
  });
  return count;
}

unsigned QvCountQueryAdjacentElementBonds(const QvQMolBase& query,
                                          const QvSystem::QvBitVector& first,
                                          const QvSystem::QvBitVector& second) {
  unsigned count = 0;
  // Runs this same count on a part with the same two sets, so that a part with recursion of its
  // own is treated alike.
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryAdjacentElementBonds(part, first, second);
  };
  // A true result means count already holds the answer for the whole query; otherwise the plain
  // walk below does the counting.
  if (QvCountOverRecursiveParts(query, QvQueryRecursion::MinOr, self, count)) return count;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& x) {
    if (!QvQueryAtomInElementSet(x, first)) return;
    for (QvOwnedIter<QvQAtomBase> y(x.GetQAtoms()); y->IsValid(); y->Next())
      if (x.GetIdx() >= y->Target()->GetIdx() && QvQueryAtomInElementSet(*y->Target(), second))
        ++count;
  });
  return count;
}

// Tests for equality, not a minimum: with count 3, an atom of degree 4 is not counted.
unsigned QvCountElementWithDegree(const QvMolBase& mol, int element, int count) {
  return CountElementWith(mol, element, Quantity::Degree, false,
                          [&](unsigned value) { return static_cast<int>(value) == count; });
}

unsigned QvCountQueryElementWithDegree(const QvQMolBase& query, int element, int count) {
  unsigned result = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryElementWithDegree(part, element, count);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, result)) return result;
  // QvGetExprConnectivity answers for the quantity that GetDegree gives on a molecule, and the two
  // must stay paired for the counts to be comparable.
  return CountQueryElementWith(query, element, count, QvGetExprConnectivity);
}

unsigned QvCountElementWithExplicitDegree(const QvMolBase& mol, int element, int degree) {
  return CountElementWith(mol, element, Quantity::ExplicitDegree, false,
                          [&](unsigned value) { return static_cast<int>(value) == degree; });
}

unsigned QvCountQueryElementWithExplicitDegree(const QvQMolBase& query, int element,
                                               int degree) {
  unsigned result = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryElementWithExplicitDegree(part, element, degree);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, result)) return result;
  // QvGetExprDegree is the counterpart of GetExplicitDegree, not of GetDegree as its name might
  // suggest.
  return CountQueryElementWith(query, element, degree, QvGetExprDegree);
}

// Shares the hydrogen array of the target with the minimum-hydrogen counts below; only the test on
// the value differs.
unsigned QvCountElementWithHCount(const QvMolBase& mol, int element, int count) {
  return CountElementWith(mol, element, Quantity::HCount, false,
                          [&](unsigned value) { return static_cast<int>(value) == count; });
}

unsigned QvCountQueryElementWithHCount(const QvQMolBase& query, int element, int count) {
  unsigned result = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryElementWithHCount(part, element, count);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, result)) return result;
  return CountQueryElementWith(query, element, count, DeduceHCount);
}

// The minimum is inclusive, and a minimum of 0 counts every atom of the element.
unsigned QvCountElementWithMinHvyValence(const QvMolBase& mol, int element, unsigned minimum) {
  return CountElementWith(mol, element, Quantity::HvyValence, false,
                          [&](unsigned value) { return value >= minimum; });
}

unsigned QvCountQueryElementWithMinHvyValence(const QvQMolBase& query, int element,
                                              unsigned minimum) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryElementWithMinHvyValence(part, element, minimum);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    // The valence comes from the bonds drawn in the query, not from the atom's expression: an atom
    // with a double and a single bond sums to 3, which passes minimum 3 and fails 4.
    if (QvQueryAtomIsElement(atom, element) && QueryBondOrderSum(atom) >= minimum) ++count;
  });
  return count;
}

unsigned QvCountElementSetWithMinHvyValence(const QvMolBase& mol,
                                            const QvSystem::QvBitVector& set, unsigned minimum) {
  if (QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    // The valences the element counts keep on the target.
    const std::vector<unsigned>& valences = TargetQuantities(*target, Quantity::HvyValence);
    unsigned count = 0;
    for (unsigned idx : target->GetAtomOrder()) {
      const int element = target->GetAtomicNum(idx);
      // The valence is compared first and the element's sign next, so that the set is asked only
      // with a number that is not negative.
      count += valences[idx] >= minimum && element >= 0 &&
                       QvElementSetHas(set, static_cast<unsigned>(element))
                   ? 1
                   : 0;
    }
    return count;
  }
  // Without a target the set test comes first, so the valence is asked only of atoms in the set.
  return CountAtoms(mol, [&](const QvAtomBase& atom) {
    return QvElementSetHas(set, atom.GetAtomicNum()) && atom.GetHvyValence() >= minimum;
  });
}

unsigned QvCountQueryElementSetWithMinHvyValence(const QvQMolBase& query,
                                                 const QvSystem::QvBitVector& set,
                                                 unsigned minimum) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryElementSetWithMinHvyValence(part, set, minimum);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    // Uses the same bond order sum as the single-element count, so an element gets the same
    // valence test alone or in a set.
    if (QvQueryAtomInElementSet(atom, set) && QueryBondOrderSum(atom) >= minimum) ++count;
  });
  return count;
}

unsigned QvCountElementWithMinHCount(const QvMolBase& mol, int element, unsigned minimum) {
  return CountElementWith(mol, element, Quantity::HCount, false,
                          [&](unsigned value) { return value >= minimum; });
}

// Does not go through QvCountOverRecursiveParts, unlike the query counts above; each atom is
// judged by QueryMinHCountAtLeast alone.
unsigned QvCountQueryElementWithMinHCount(const QvQMolBase& query, int element,
                                          unsigned minimum) {
  unsigned count = 0;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    count += QueryMinHCountAtLeast(atom, element, minimum) ? 1 : 0;
  });
  return count;
}

// The true flag adds the ring test to the same hydrogen count.
unsigned QvCountRingElementWithMinHCount(const QvMolBase& mol, int element, unsigned minimum) {
  return CountElementWith(mol, element, Quantity::HCount, true,
                          [&](unsigned value) { return value >= minimum; });
}

unsigned QvCountQueryRingElementWithMinHCount(const QvQMolBase& query, int element,
                                              unsigned minimum) {
  unsigned count = 0;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    // The ring test reads the query atom's own ring membership and comes first, so expressions of
    // chain atoms are not examined.
    count += atom.IsInRing() && QueryMinHCountAtLeast(atom, element, minimum) ? 1 : 0;
  });
  return count;
}

unsigned QvScreenAdjacentElementSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountAdjacentElementBonds(mol, first_, second_);
}
unsigned QvScreenAdjacentElementSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryAdjacentElementBonds(query, first_, second_);
}

// Kind is settled at compile time. The last branch takes whatever the first three do not name, so
// a new Kind needs a branch of its own here and in CountInQuery, or it would be counted as a
// minimum heavy valence.
template <QvElementQuantity Kind>
unsigned QvScreenElementQuantitySetter<Kind>::CountInMolecule(const QvMolBase& mol) const {
  if constexpr (Kind == QvElementQuantity::Connections)
    return QvCountElementWithDegree(mol, element_, value_);
  else if constexpr (Kind == QvElementQuantity::ExplicitDegree)
    return QvCountElementWithExplicitDegree(mol, element_, value_);
  else if constexpr (Kind == QvElementQuantity::HCount)
    return QvCountElementWithHCount(mol, element_, value_);
  else
    return QvCountElementWithMinHvyValence(mol, element_, value_);
}

// The branches must mirror those of CountInMolecule, because both counts stand for the same
// quantity of the same setter.
template <QvElementQuantity Kind>
unsigned QvScreenElementQuantitySetter<Kind>::CountInQuery(const QvQMolBase& query) const {
  if constexpr (Kind == QvElementQuantity::Connections)
    return QvCountQueryElementWithDegree(query, element_, value_);
  else if constexpr (Kind == QvElementQuantity::ExplicitDegree)
    return QvCountQueryElementWithExplicitDegree(query, element_, value_);
  else if constexpr (Kind == QvElementQuantity::HCount)
    return QvCountQueryElementWithHCount(query, element_, value_);
  else
    return QvCountQueryElementWithMinHvyValence(query, element_, value_);
}

// The header declares these four as extern templates, so users of the setters rely on these
// definitions to link; a new Kind needs a line in both places.
template class QvScreenElementQuantitySetter<QvElementQuantity::Connections>;
template class QvScreenElementQuantitySetter<QvElementQuantity::ExplicitDegree>;
template class QvScreenElementQuantitySetter<QvElementQuantity::HCount>;
template class QvScreenElementQuantitySetter<QvElementQuantity::MinHvyValence>;

// Passes the whole set in one call, so an atom is counted once however many elements the set
// holds.
unsigned QvScreenMinHvyValenceElementSetSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountElementSetWithMinHvyValence(mol, set_, minimum_);
}
unsigned QvScreenMinHvyValenceElementSetSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryElementSetWithMinHvyValence(query, set_, minimum_);
}

}  // namespace QvChem
