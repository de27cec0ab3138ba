/*
 * Counts atoms by charge, element, element set, aromaticity, ring membership or halogen type, once
 * for molecules and once for queries, and lets the setter classes forward to those counts.
 * Molecule counts by element go through the bound screen target when there is one and scan the
 * atoms otherwise. Apart from the halide count, which follows recursion itself, query counts first
 * offer the query to QvCountOverRecursiveParts with a callback to themselves, and test the query's
 * own atoms only if that declines. On the query side an atom counts only when the property is
 * definite, so an open expression adds nothing.
 */
#include "chem/screens/element_setters.h"

#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_expr.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/subsearch.h"

namespace QvChem {

namespace {

// Recursion mode of the query counts here, except those for ring atoms and halides.
constexpr auto kBoth = QvQueryRecursion::MinOrMaxAnd;

template <class Accept>
unsigned CountAtoms(const QvMolBase& mol, Accept accept) {
  unsigned count = 0;
  QvForEachAtom(mol, [&](const QvAtomBase& atom) { count += accept(atom) ? 1 : 0; });
  return count;
}

template <class Accept>
unsigned CountQueryAtoms(const QvQMolBase& query, Accept accept) {
  unsigned count = 0;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) { count += accept(atom) ? 1 : 0; });
  return count;
}

bool IsElement(const QvAtomBase& atom, int element) {
  return static_cast<int>(atom.GetAtomicNum()) == element;
}

// Atoms of the element passing accept: through the bound screen target when there is one,
// which asks only the element's atoms.
template <class Accept>
unsigned CountElementAtoms(const QvMolBase& mol, int element, Accept accept) {
  // Both paths must give the same count. The scan tests the element before accept, so accept sees
  // only atoms of that element either way.
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol))
    return target->CountElementAtoms(element, accept);
  return CountAtoms(mol, [&](const QvAtomBase& atom) {
    return IsElement(atom, element) && accept(atom);
  });
}

}  // namespace

unsigned QvCountChargedElement(const QvMolBase& mol, int charge, int element) {
  // Element 0 must be caught here, because CountElementAtoms would take it as atomic number 0 and
  // not as any element.
  if (element != 0)
    return CountElementAtoms(
        mol, element, [&](const QvAtomBase& atom) { return atom.GetFormalCharge() == charge; });
  return CountAtoms(mol, [&](const QvAtomBase& atom) { return atom.GetFormalCharge() == charge; });
}

unsigned QvCountQueryChargedElement(const QvQMolBase& query, int charge, int element) {
  unsigned count = 0;
  // Carries the charge and element down into each part, so nested recursive patterns are counted
  // by the same rule.
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryChargedElement(part, charge, element);
  };
  // True means count already holds the result; the query's own atoms are then not scanned as well.
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  return CountQueryAtoms(query, [&](const QvQAtomBase& atom) {
    int value = 0;
    // value means something only after QvQueryAtomCharge succeeds, so that call must come first.
    // An atom with no definite charge is not counted, even when charge is 0.
    return QvQueryAtomCharge(atom, value) && value == charge &&
           (element == 0 || QvQueryAtomIsElement(atom, element));
  });
}

unsigned QvCountChargedAtoms(const QvMolBase& mol) {
  // Counts atoms, not net charge: a zwitterion with one +1 and one -1 atom gives 2.
  return CountAtoms(mol, [](const QvAtomBase& atom) { return atom.GetFormalCharge() != 0; });
}

unsigned QvCountQueryChargedAtoms(const QvQMolBase& query) {
  unsigned count = 0;
  if (QvCountOverRecursiveParts(query, kBoth, QvCountQueryChargedAtoms, count)) return count;
  return CountQueryAtoms(query, [](const QvQAtomBase& atom) {
    int value = 0;
    // A definite charge of 0 is left out, just like an unspecified one.
    return QvQueryAtomCharge(atom, value) && value != 0;
  });
}

unsigned QvCountElement(const QvMolBase& mol, int element) {
  // Element 0 is not a wildcard here; it is looked up as atomic number 0.
  return CountElementAtoms(mol, element, [](const QvAtomBase&) { return true; });
}

unsigned QvCountQueryElement(const QvQMolBase& query, int element) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) { return QvCountQueryElement(part, element); };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  return CountQueryAtoms(
      query, [&](const QvQAtomBase& atom) { return QvQueryAtomIsElement(atom, element); });
}

unsigned QvCountElementSet(const QvMolBase& mol, const QvSystem::QvBitVector& set) {
  // Through the bound screen target: the counts of the elements it holds that lie in the
  // set, no atom asked (its element word tells elements from 63 on only together).
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    const std::uint64_t present = target->GetElementMask();
    // Bit 63 stands for all elements from 63 on, so once it is set the mask cannot say which one
    // is present. A molecule with gold (79) therefore goes to the atom scan below, while one with
    // only C, N and Cl stays here.
    if ((present >> 63) == 0) {
      unsigned count = 0;
      // Each step takes the lowest set bit and then clears it. For C and O the word is 64 + 256 =
      // 320: the first pass gives 6 and leaves 320 & 319 = 256, the second gives 8 and leaves 0.
      // The loop test also keeps 0 away from __builtin_ctzll, which is undefined for it.
      for (std::uint64_t bits = present; bits != 0; bits &= bits - 1) {
        const unsigned atomicNum = static_cast<unsigned>(__builtin_ctzll(bits));
        if (QvElementSetHas(set, atomicNum)) count += target->CountAtomsOfElement(atomicNum);
      }
      return count;
    }
  }
  return CountAtoms(
      mol, [&](const QvAtomBase& atom) { return QvElementSetHas(set, atom.GetAtomicNum()); });
}

unsigned QvCountQueryElementSet(const QvQMolBase& query, const QvSystem::QvBitVector& set) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) { return QvCountQueryElementSet(part, set); };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  return CountQueryAtoms(
      query, [&](const QvQAtomBase& atom) { return QvQueryAtomInElementSet(atom, set); });
}

unsigned QvCountAromaticElement(const QvMolBase& mol, int element) {
  return CountElementAtoms(mol, element, [](const QvAtomBase& atom) { return atom.IsAromatic(); });
}

// Complements QvCountAromaticElement: on a molecule the two add up to QvCountElement.
unsigned QvCountAliphaticElement(const QvMolBase& mol, int element) {
  return CountElementAtoms(mol, element,
                           [](const QvAtomBase& atom) { return !atom.IsAromatic(); });
}

unsigned QvCountRingElement(const QvMolBase& mol, int element) {
  return CountElementAtoms(mol, element, [](const QvAtomBase& atom) { return atom.IsInRing(); });
}

unsigned QvCountQueryElementWithAromaticity(const QvQMolBase& query, int element,
                                            bool aromatic) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryElementWithAromaticity(part, element, aromatic);
  };
  if (QvCountOverRecursiveParts(query, kBoth, self, count)) return count;
  return CountQueryAtoms(query, [&](const QvQAtomBase& atom) {
    bool value = false;
    // An atom whose aromaticity is left open counts as neither aromatic nor aliphatic, so the two
    // query counts can add up to less than QvCountQueryElement.
    return QvQueryAtomIsElement(atom, element) && QvQueryAtomAromaticity(atom, value) &&
           value == aromatic;
  });
}

unsigned QvCountQueryAromaticElement(const QvQMolBase& query, int element) {
  return QvCountQueryElementWithAromaticity(query, element, true);
}

unsigned QvCountQueryAliphaticElement(const QvQMolBase& query, int element) {
  return QvCountQueryElementWithAromaticity(query, element, false);
}

unsigned QvCountQueryRingElement(const QvQMolBase& query, int element) {
  unsigned count = 0;
  auto self = [&](const QvQMolBase& part) { return QvCountQueryRingElement(part, element); };
  // Unlike its neighbours this passes MinOr and not kBoth, so the two modes must not be merged
  // without checking the ring counts.
  if (QvCountOverRecursiveParts(query, QvQueryRecursion::MinOr, self, count)) return count;
  return CountQueryAtoms(query, [&](const QvQAtomBase& atom) {
    return atom.IsInRing() && QvQueryAtomIsElement(atom, element);
  });
}

unsigned QvCountHalides(const QvMolBase& mol) {
  return CountAtoms(mol, [](const QvAtomBase& atom) { return atom.IsHalogen(); });
}

unsigned QvCountQueryHalides(const QvQMolBase& query, QvExprTest test) {
  unsigned count = 0;
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    const QvExprBase* expr = QvGetQueryExpr(*atom->Target());
    // Only a recursive node at the root of the atom's expression is followed; one nested under
    // another operator goes to test with the whole expression.
    if (expr && expr->GetExprType() == QvExprKind::Recurs) {
      const QvSubSearch* search = static_cast<const QvRecursExpr*>(expr)->GetSearch();
      // The pattern is counted by this same function, so recursion inside it is followed too. A
      // node without a search gives 0.
      return search ? QvCountQueryHalides(search->GetPattern(), test) : 0;
    }
    // Anything but a definite true is left out. expr may be null here, so test has to accept null.
    if (test(expr) == QvExprTrue) ++count;
  }
  return count;
}

unsigned QvScreenChargeSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountChargedElement(mol, charge_, element_);
}
unsigned QvScreenChargeSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryChargedElement(query, charge_, element_);
}

unsigned QvScreenAnyChargeSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountChargedAtoms(mol);
}
unsigned QvScreenAnyChargeSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryChargedAtoms(query);
}

template <QvElementCountKind Kind>
unsigned QvScreenElementSetterT<Kind>::CountInMolecule(const QvMolBase& mol) const {
  // Kind is a template argument, so each instantiation always takes the same branch; a new kind
  // needs a case here and in CountInQuery.
  switch (Kind) {
    case QvElementCountKind::Any: return QvCountElement(mol, element_);
    case QvElementCountKind::Aromatic: return QvCountAromaticElement(mol, element_);
    case QvElementCountKind::Aliphatic: return QvCountAliphaticElement(mol, element_);
    case QvElementCountKind::Ring: return QvCountRingElement(mol, element_);
  }
  // Not reached for the four kinds; it gives the function a value on every path.
  return 0;
}

template <QvElementCountKind Kind>
unsigned QvScreenElementSetterT<Kind>::CountInQuery(const QvQMolBase& query) const {
  switch (Kind) {
    case QvElementCountKind::Any: return QvCountQueryElement(query, element_);
    case QvElementCountKind::Aromatic: return QvCountQueryAromaticElement(query, element_);
    case QvElementCountKind::Aliphatic: return QvCountQueryAliphaticElement(query, element_);
    case QvElementCountKind::Ring: return QvCountQueryRingElement(query, element_);
  }
  return 0;
}

// The member bodies live in this source file, and the header declares these instantiations extern,
// so other units link against the ones made here. A new kind needs a line in both places.
template class QvScreenElementSetterT<QvElementCountKind::Any>;
template class QvScreenElementSetterT<QvElementCountKind::Aromatic>;
template class QvScreenElementSetterT<QvElementCountKind::Aliphatic>;
template class QvScreenElementSetterT<QvElementCountKind::Ring>;

unsigned QvScreenElementSetSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountElementSet(mol, set_);
}
unsigned QvScreenElementSetSetter::CountInQuery(const QvQMolBase& query) const {
  return QvCountQueryElementSet(query, set_);
}

unsigned QvScreenHalideSetter::CountInMolecule(const QvMolBase& mol) const {
  return QvCountHalides(mol);
}
unsigned QvScreenHalideSetter::CountInQuery(const QvQMolBase& query) const {
  // The test is fixed here, while QvCountQueryHalides lets other callers supply their own.
  return QvCountQueryHalides(query, QvQueryAtomDemandsHalogen);
}

}  // namespace QvChem
