/*
 * Works out, one property at a time, what a tree of match terms fixes about the atom or bond it
 * matches. A deduction looks at the kind of the top node: a single term answers from its own
 * value, while AND, OR and NOT call the same deduction on the children and merge the results.
 * Integer properties share DeduceInt; the flags and the H count have their own switches. The
 * halogen and element-set questions merge by stricter rules and can descend into recursive
 * patterns through QvQueryAnyAtomDeduces. No state is kept between calls.
 */
#include "chem/smiles/expr_deduction.h"

#include <memory>

#include "chem/smiles/query_expr.h"
#include "chem/smiles/query_walkers.h"  // expressions of query atoms
#include "chem/smiles/subsearch.h"      // recursive terms deduce through their pattern

namespace QvChem {

namespace {

// The kind test guards the static_cast, which would otherwise read a node as the wrong class. Pass
// And or Or, since the cast treats every kind but And as an OR node. On false, left and right keep
// their old values.
bool Children(const QvExprBase* expr, unsigned kind, const QvExprBase*& left,
              const QvExprBase*& right) {
  if (!expr || expr->GetExprType() != kind) return false;
  if (kind == QvExprKind::And) {
    const auto* node = static_cast<const QvAndExpr*>(expr);
    left = node->GetLeft();
    right = node->GetRight();
  } else {
    const auto* node = static_cast<const QvOrExpr*>(expr);
    left = node->GetLeft();
    right = node->GetRight();
  }
  return true;
}

// Merges an AND: one side that fixes the value is enough, because a match has to satisfy both.
// Element 6 on the left gives True, a charge term on the right gives Undetermined, and the result
// is True with 6. A False side does not cancel a True one; False comes from two False sides or
// from two True sides that differ, such as 6 and 7.
template <class V, class Deduce>
QvExprTriState AndOf(const QvExprBase* expr, Deduce deduce, V& value) {
  const QvExprBase* left = nullptr;
  const QvExprBase* right = nullptr;
  if (!Children(expr, QvExprKind::And, left, right)) return QvExprFalse;
  // Each side deduces into its own copy, so the two values can be compared and the caller's
  // variable stays unchanged unless a side is True.
  V rightValue = value, leftValue = value;
  const QvExprTriState rightResult = deduce(right, rightValue);
  const QvExprTriState leftResult = deduce(left, leftValue);
  if (rightResult == QvExprFalse && leftResult == QvExprFalse) return QvExprFalse;
  if (rightResult == QvExprTrue && leftResult == QvExprTrue && leftValue != rightValue)
    return QvExprFalse;
  if (rightResult == QvExprTrue) value = rightValue;
  if (leftResult == QvExprTrue) value = leftValue;
  return rightResult == QvExprTrue || leftResult == QvExprTrue ? QvExprTrue
                                                               : QvExprUndetermined;
}

// Merges an OR strictly: a match may come through either branch, so both must be True with the
// same value. 6 or 6 gives True, 6 or 7 gives False, and so does True beside Undetermined. Only
// two Undetermined sides stay Undetermined.
template <class V, class Deduce>
QvExprTriState OrOf(const QvExprBase* expr, Deduce deduce, V& value) {
  const QvExprBase* left = nullptr;
  const QvExprBase* right = nullptr;
  if (!Children(expr, QvExprKind::Or, left, right)) return QvExprFalse;
  V rightValue = value, leftValue = value;
  const QvExprTriState rightResult = deduce(right, rightValue);
  const QvExprTriState leftResult = deduce(left, leftValue);
  if (rightResult == QvExprTrue && leftResult == QvExprTrue && leftValue == rightValue) {
    value = leftValue;
    return QvExprTrue;
  }
  if (rightResult == QvExprUndetermined && leftResult == QvExprUndetermined)
    return QvExprUndetermined;
  return QvExprFalse;
}

// Differs from OrOf in one case: a True side beside an Undetermined one writes its value yet
// returns Undetermined. With order 2 beside an unrelated term, the caller finds 2 in value but no
// promise that each match has it, so the result must be tested first.
template <class V, class Deduce>
QvExprTriState OrLenientOf(const QvExprBase* expr, Deduce deduce, V& value) {
  const QvExprBase* left = nullptr;
  const QvExprBase* right = nullptr;
  if (!Children(expr, QvExprKind::Or, left, right)) return QvExprFalse;
  V rightValue = value, leftValue = value;
  const QvExprTriState rightResult = deduce(right, rightValue);
  const QvExprTriState leftResult = deduce(left, leftValue);
  if (rightResult == QvExprTrue && leftResult == QvExprTrue) {
    if (leftValue != rightValue) return QvExprFalse;
    value = leftValue;
    return QvExprTrue;
  }
  if (rightResult == QvExprTrue && leftResult == QvExprUndetermined) {
    value = rightValue;
    return QvExprUndetermined;
  }
  if (leftResult == QvExprTrue && rightResult == QvExprUndetermined) {
    value = leftValue;
    return QvExprUndetermined;
  }
  if (rightResult == QvExprUndetermined && leftResult == QvExprUndetermined)
    return QvExprUndetermined;
  return QvExprFalse;
}

const QvExprBase* NotChild(const QvExprBase* expr) {
  return static_cast<const QvNotExpr*>(expr)->GetChild();
}

// Integer deductions that share the AND/OR/NOT/constant rows of the table and differ in
// the terms that fix the value.
template <bool LenientOr, QvExprTriState ConstResult, class Fix>
QvExprTriState DeduceInt(const QvExprBase* expr, int& value, QvIntDeduction self, Fix fix) {
  if (!expr) return QvExprFalse;
  switch (expr->GetExprType()) {
    case QvExprKind::And:
      // self is the public deduction, not this template, so children pass again through any step
      // the public function takes first, such as the element lookup in QvGetExprAtomicNum.
      return QvDeduceAnd(expr, self, value);
    case QvExprKind::Or:
      return LenientOr ? QvDeduceOrLenient(expr, self, value) : QvDeduceOr(expr, self, value);
    // Excluding one value leaves others open, so a negation fixes no integer, whatever its child
    // says.
    case QvExprKind::Not:
      return QvExprFalse;
    // The choice shows in an OR: a constant beside an Undetermined side leaves the OR Undetermined
    // when ConstResult is Undetermined, but makes it False when ConstResult is False.
    case QvExprKind::Const:
      return ConstResult;
    default:
      return fix(expr, value);
  }
}

}  // namespace

QvExprTriState QvDeduceAnd(const QvExprBase* expr, QvIntDeduction deduce, int& value) {
  return AndOf(expr, deduce, value);
}
QvExprTriState QvDeduceAndFlag(const QvExprBase* expr, QvFlagDeduction deduce, bool& value) {
  return AndOf(expr, deduce, value);
}
QvExprTriState QvDeduceOr(const QvExprBase* expr, QvIntDeduction deduce, int& value) {
  return OrOf(expr, deduce, value);
}
QvExprTriState QvDeduceOr(const QvExprBase* expr, QvFlagDeduction deduce, bool& value) {
  return OrOf(expr, deduce, value);
}
QvExprTriState QvDeduceOrLenient(const QvExprBase* expr, QvIntDeduction deduce, int& value) {
  return OrLenientOf(expr, deduce, value);
}
QvExprTriState QvDeduceOrLenient(const QvExprBase* expr, QvFlagDeduction deduce, bool& value) {
  return OrLenientOf(expr, deduce, value);
}
QvExprTriState QvDeduceNot(const QvExprBase* expr, QvFlagDeduction deduce, bool& value) {
  if (!expr || expr->GetExprType() != QvExprKind::Not) return QvExprFalse;
  return !deduce(NotChild(expr), value);
}

// Looks at the top node only: an AND of an element and a charge gives False here, and
// QvGetExprAtomicNum is the one that descends. A stored number of 0 still gives True. A new kind
// that carries an element belongs in this switch, because the atomic-number, halogen and
// element-set deductions all start from it.
QvExprTriState QvGetExprElementTerm(const QvExprBase* expr, int& atomicNum) {
  if (!expr) return QvExprFalse;
  switch (expr->GetExprType()) {
    case QvExprKind::Element:
      atomicNum = static_cast<const QvElementExpr*>(expr)->GetElem();
      return QvExprTrue;
    case QvExprKind::AromElem:
      atomicNum = static_cast<const QvAromElemExpr*>(expr)->GetElem();
      return QvExprTrue;
    case QvExprKind::RingElem:
      atomicNum = static_cast<const QvRingElemExpr*>(expr)->GetElem();
      return QvExprTrue;
    case QvExprKind::AromRingElem:
      atomicNum = static_cast<const QvAromRingElemExpr*>(expr)->GetElem();
      return QvExprTrue;
    case QvExprKind::ElemMinHCount:
      atomicNum = static_cast<const QvElemMinHCountExpr*>(expr)->GetElem();
      return QvExprTrue;
    case QvExprKind::ElemCharge:
      atomicNum = static_cast<const QvElemChargeExpr*>(expr)->GetElem();
      return QvExprTrue;
    case QvExprKind::ElemMinDegree:
      atomicNum = static_cast<const QvElemMinDegreeExpr*>(expr)->GetElem();
      return QvExprTrue;
    case QvExprKind::AromElemMinDegree:
      atomicNum = static_cast<const QvAromElemMinDegreeExpr*>(expr)->GetElem();
      return QvExprTrue;
    default:
      return QvExprFalse;
  }
}

// The element lookup has to come before DeduceInt, whose lambda knows no element kinds and would
// answer Undetermined for a plain element term.
QvExprTriState QvGetExprAtomicNum(const QvExprBase* expr, int& atomicNum) {
  if (!expr) return QvExprFalse;
  if (QvGetExprElementTerm(expr, atomicNum) == QvExprTrue) return QvExprTrue;
  return DeduceInt<false, QvExprUndetermined>(
      expr, atomicNum, QvGetExprAtomicNum, [](const QvExprBase* e, int&) {
        // A set of allowed elements does speak about the element but is not read as fixing one,
        // hence False; other terms say nothing about it.
        return e->GetExprType() == QvExprKind::AllowedElements ? QvExprFalse
                                                               : QvExprUndetermined;
      });
}

// Has its own switch because DeduceInt handles int values only. OR is lenient, so aromatic true
// beside an unrelated term writes true and returns Undetermined. A constant gives False here but
// Undetermined for ring membership.
QvExprTriState QvGetExprAromaticity(const QvExprBase* expr, bool& aromatic) {
  if (!expr) return QvExprFalse;
  switch (expr->GetExprType()) {
    case QvExprKind::And:
      return QvDeduceAndFlag(expr, QvGetExprAromaticity, aromatic);
    case QvExprKind::Or:
      return QvDeduceOrLenient(expr, QvGetExprAromaticity, aromatic);
    case QvExprKind::Not:
      return QvDeduceNot(expr, QvGetExprAromaticity, aromatic);
    case QvExprKind::Const:
      return QvExprFalse;
    case QvExprKind::AromElem:
      aromatic = static_cast<const QvAromElemExpr*>(expr)->GetAromatic();
      return QvExprTrue;
    case QvExprKind::Aromatic:
      aromatic = static_cast<const QvAromaticExpr*>(expr)->GetAromatic();
      return QvExprTrue;
    case QvExprKind::AromRingElem:
      aromatic = static_cast<const QvAromRingElemExpr*>(expr)->GetAromatic();
      return QvExprTrue;
    case QvExprKind::AromElemMinDegree:
      aromatic = static_cast<const QvAromElemMinDegreeExpr*>(expr)->GetAromatic();
      return QvExprTrue;
    case QvExprKind::AromBondOrder:
      aromatic = static_cast<const QvAromBondOrderExpr*>(expr)->GetAromatic();
      return QvExprTrue;
    case QvExprKind::AromRingBondOrder:
      aromatic = static_cast<const QvAromRingBondOrderExpr*>(expr)->GetAromatic();
      return QvExprTrue;
    case QvExprKind::AromOrBondOrder:
      // Writes the flag while returning Undetermined: an enclosing AND ignores it, and a caller
      // must test the result before reading it.
      aromatic = static_cast<const QvAromOrBondOrderExpr*>(expr)->GetAromatic();
      return QvExprUndetermined;
    default:
      return QvExprUndetermined;
  }
}

// The one integer deduction here where a constant gives False. An AND still succeeds beside a
// constant: order 2 gives True, the constant gives False, and AndOf returns True with 2.
QvExprTriState QvGetExprBondOrder(const QvExprBase* expr, int& order) {
  return DeduceInt<true, QvExprFalse>(
      expr, order, QvGetExprBondOrder, [](const QvExprBase* e, int& value) {
        switch (e->GetExprType()) {
          case QvExprKind::BondOrder:
            value = static_cast<const QvBondOrderExpr*>(e)->GetOrder();
            return QvExprTrue;
          case QvExprKind::RingBondOrder:
            value = static_cast<const QvRingBondOrderExpr*>(e)->GetOrder();
            return QvExprTrue;
          case QvExprKind::AromBondOrder:
            value = static_cast<const QvAromBondOrderExpr*>(e)->GetOrder();
            return QvExprTrue;
          case QvExprKind::AromRingBondOrder:
            value = static_cast<const QvAromRingBondOrderExpr*>(e)->GetOrder();
            return QvExprTrue;
          case QvExprKind::AromOrBondOrder:
            value = static_cast<const QvAromOrBondOrderExpr*>(e)->GetOrder();
            return QvExprUndetermined;
          default:
            return QvExprUndetermined;
        }
      });
}

QvExprTriState QvGetExprConnectivity(const QvExprBase* expr, int& count) {
  return DeduceInt<false, QvExprUndetermined>(
      expr, count, QvGetExprConnectivity, [](const QvExprBase* e, int& value) {
        if (e->GetExprType() != QvExprKind::Connect) return QvExprUndetermined;
        value = static_cast<const QvConnectExpr*>(e)->GetCount();
        return QvExprTrue;
      });
}

QvExprTriState QvGetExprDegree(const QvExprBase* expr, int& count) {
  return DeduceInt<false, QvExprUndetermined>(
      expr, count, QvGetExprDegree, [](const QvExprBase* e, int& value) {
        if (e->GetExprType() != QvExprKind::Degree) return QvExprUndetermined;
        // Kind 13 is shared with the heavy-degree term, which fixes no explicit degree.
        const auto* degree = dynamic_cast<const QvDegreeExpr*>(e);
        if (!degree) return QvExprFalse;
        value = degree->GetCount();
        return QvExprTrue;
      });
}

QvExprTriState QvGetExprFormalCharge(const QvExprBase* expr, int& charge) {
  return DeduceInt<false, QvExprUndetermined>(
      expr, charge, QvGetExprFormalCharge, [](const QvExprBase* e, int& value) {
        if (e->GetExprType() == QvExprKind::Charge) {
          value = static_cast<const QvChargeExpr*>(e)->GetCharge();
          return QvExprTrue;
        }
        if (e->GetExprType() == QvExprKind::ElemCharge) {
          value = static_cast<const QvElemChargeExpr*>(e)->GetCharge();
          return QvExprTrue;
        }
        return QvExprUndetermined;
      });
}

// With the lenient OR, a minimum of 2 beside an unrelated term writes 2 but returns Undetermined.
// Plain H-count ranges are not read, so they count as saying nothing about the minimum.
QvExprTriState QvGetExprMinHCount(const QvExprBase* expr, int& minimum) {
  return DeduceInt<true, QvExprUndetermined>(
      expr, minimum, QvGetExprMinHCount, [](const QvExprBase* e, int& value) {
        if (e->GetExprType() == QvExprKind::MinHCount) {
          value = static_cast<int>(static_cast<const QvMinHCountExpr*>(e)->GetMinimum());
          return QvExprTrue;
        }
        if (e->GetExprType() == QvExprKind::ElemMinHCount) {
          value = static_cast<int>(static_cast<const QvElemMinHCountExpr*>(e)->GetMinimum());
          return QvExprTrue;
        }
        return QvExprUndetermined;
      });
}

QvExprTriState QvGetExprRingSize(const QvExprBase* expr, int& size) {
  return DeduceInt<false, QvExprUndetermined>(
      expr, size, QvGetExprRingSize, [](const QvExprBase* e, int& value) {
        if (e->GetExprType() != QvExprKind::Size) return QvExprUndetermined;
        value = static_cast<const QvSizeExpr*>(e)->GetSize();
        return QvExprTrue;
      });
}

// OR is strict here, unlike for aromaticity: in-ring true beside an unrelated term gives False and
// writes nothing. Atom and bond terms share the switch, so one deduction serves both.
QvExprTriState QvGetExprRingMembership(const QvExprBase* expr, bool& inRing) {
  if (!expr) return QvExprFalse;
  switch (expr->GetExprType()) {
    case QvExprKind::And:
      return QvDeduceAndFlag(expr, QvGetExprRingMembership, inRing);
    case QvExprKind::Or:
      return QvDeduceOr(expr, QvGetExprRingMembership, inRing);
    case QvExprKind::Not:
      return QvDeduceNot(expr, QvGetExprRingMembership, inRing);
    case QvExprKind::Ring:
      inRing = static_cast<const QvRingExpr*>(expr)->GetRing();
      return QvExprTrue;
    case QvExprKind::RingElem:
      inRing = static_cast<const QvRingElemExpr*>(expr)->GetRing();
      return QvExprTrue;
    case QvExprKind::AromRingElem:
      inRing = static_cast<const QvAromRingElemExpr*>(expr)->GetRing();
      return QvExprTrue;
    case QvExprKind::RingBondOrder:
      inRing = static_cast<const QvRingBondOrderExpr*>(expr)->GetRing();
      return QvExprTrue;
    case QvExprKind::RingDefaultEdge:
      inRing = static_cast<const QvRingDefaultEdgeExpr*>(expr)->GetRing();
      return QvExprTrue;
    case QvExprKind::AromRingBondOrder:
      inRing = static_cast<const QvAromRingBondOrderExpr*>(expr)->GetRing();
      return QvExprTrue;
    default:
      return QvExprUndetermined;
  }
}

// Has its own AND and OR because the combinators cannot carry bareH. The AND is also harder than
// AndOf: one False side makes the whole False, and two True sides are not compared. A count beside
// an Undetermined side gives True.
QvExprTriState QvGetExprHCount(const QvExprBase* expr, int& count, bool* bareH) {
  if (!expr) return QvExprFalse;
  switch (expr->GetExprType()) {
    case QvExprKind::HCount: {
      const auto* range = static_cast<const QvHCountExpr*>(expr);
      // -1 marks an open bound. With both bounds open the term is a bare H and counts as 1;
      // otherwise the low bound is written, so 2 to 4 gives 2.
      const bool bare = range->GetLow() == -1 && range->GetHigh() == -1;
      if (bareH) *bareH = bare;
      count = bare ? 1 : range->GetLow();
      return QvExprTrue;
    }
    case QvExprKind::And: {
      const auto* node = static_cast<const QvAndExpr*>(expr);
      // Both sides write the same out-parameters, so the left side's value wins.
      const QvExprTriState right = QvGetExprHCount(node->GetRight(), count, bareH);
      const QvExprTriState left = QvGetExprHCount(node->GetLeft(), count, bareH);
      if (right == QvExprFalse || left == QvExprFalse) return QvExprFalse;
      if (right == QvExprTrue || left == QvExprTrue) return QvExprTrue;
      return QvExprUndetermined;
    }
    case QvExprKind::Or: {
      const auto* node = static_cast<const QvOrExpr*>(expr);
      // The copies keep count unchanged unless both sides agree. bareH is shared instead, so it
      // may have been written even when the OR returns False.
      int rightCount = count, leftCount = count;
      const QvExprTriState right = QvGetExprHCount(node->GetRight(), rightCount, bareH);
      const QvExprTriState left = QvGetExprHCount(node->GetLeft(), leftCount, bareH);
      if (right == QvExprTrue && left == QvExprTrue && rightCount == leftCount) {
        count = leftCount;
        return QvExprTrue;
      }
      if (right == QvExprUndetermined && left == QvExprUndetermined) return QvExprUndetermined;
      return QvExprFalse;
    }
    case QvExprKind::Not:
      return !QvGetExprHCount(NotChild(expr), count, bareH);
    default:
      return QvExprUndetermined;
  }
}

// Stops at the first atom that gives True. Undetermined atoms are folded into False, and a query
// without atoms gives False too. The unique_ptr owns the iterator.
QvExprTriState QvQueryAnyAtomDeduces(
    const QvQMolBase& query, const std::function<QvExprTriState(const QvExprBase*)>& deduce) {
  std::unique_ptr<QvSystem::QvIterBase<QvQAtomBase>> atom(query.GetQAtoms());
  for (; atom->IsValid(); atom->Next()) {
    if (deduce(QvGetQueryExpr(*atom->Target())) == QvExprTrue) return QvExprTrue;
  }
  return QvExprFalse;
}

namespace {

const QvQMolBase* PatternOf(const QvExprBase* expr) {
  const QvSubSearch* search = static_cast<const QvRecursExpr*>(expr)->GetSearch();
  return search ? &search->GetPattern() : nullptr;
}

bool IsElementBearing(const QvExprBase* expr) {
  const unsigned kind = expr ? expr->GetExprType() : 0;
  return kind == QvExprKind::Element || kind == QvExprKind::AromElem;
}

// The AND rule shared by the halogen and element-set deductions: an element beside a
// recursive pattern is decided by the element.
QvExprTriState AndWithRecursion(const QvExprBase* expr,
                                const std::function<QvExprTriState(const QvExprBase*)>& deduce) {
  const auto* node = static_cast<const QvAndExpr*>(expr);
  const QvExprTriState right = deduce(node->GetRight());
  const QvExprTriState left = deduce(node->GetLeft());
  // Applies with the element on the left and the pattern on the right; the pattern's own False is
  // then ignored. Chlorine beside a pattern without a halogen gives True and False, and the result
  // is True. Otherwise a single False decides, unlike in AndOf.
  if (IsElementBearing(node->GetLeft()) && left == QvExprTrue && node->GetRight() &&
      node->GetRight()->GetExprType() == QvExprKind::Recurs)
    return QvExprTrue;
  if (left == QvExprFalse || right == QvExprFalse) return QvExprFalse;
  if (left != QvExprTrue && right != QvExprTrue) return QvExprUndetermined;
  return QvExprTrue;
}

// Harder than OrOf: each branch must prove the property by itself, so even two Undetermined sides
// give False.
QvExprTriState OrBothTrue(const QvExprBase* expr,
                          const std::function<QvExprTriState(const QvExprBase*)>& deduce) {
  const auto* node = static_cast<const QvOrExpr*>(expr);
  const QvExprTriState right = deduce(node->GetRight());
  const QvExprTriState left = deduce(node->GetLeft());
  return left == QvExprTrue && right == QvExprTrue ? QvExprTrue : QvExprFalse;
}

bool IsCommonHalogen(int z) { return z == 9 || z == 17 || z == 35 || z == 53; }

}  // namespace

// The element lookup goes first, so fused terms such as ElemCharge are judged by their element and
// the switch sees only kinds that name no single one.
QvExprTriState QvExprDemandsHalogen(const QvExprBase* expr) {
  if (!expr) return QvExprFalse;
  int atomicNum = 0;
  if (QvGetExprElementTerm(expr, atomicNum) == QvExprTrue)
    return IsCommonHalogen(atomicNum) ? QvExprTrue : QvExprFalse;
  switch (expr->GetExprType()) {
    case QvExprKind::Halogen:
      return QvExprTrue;
    case QvExprKind::AllowedElements: {
      const auto& elements = static_cast<const QvAllowedElementsExpr*>(expr)->GetElements();
      // An empty set would pass the loop untouched and come out True, so it is refused first.
      // After that one other element is enough to fail: 9 and 17 give True, 6 and 9 stop at 6.
      if (!elements.AnyBitOn()) return QvExprFalse;
      for (unsigned z = 0; z < elements.GetSize(); ++z) {
        if (elements.IsBitOn(z) && !IsCommonHalogen(static_cast<int>(z))) return QvExprFalse;
      }
      return QvExprTrue;
    }
    case QvExprKind::Recurs: {
      // Any atom of the pattern may supply the halogen, not just the first. A term without a
      // pattern gives False.
      const QvQMolBase* pattern = PatternOf(expr);
      return pattern ? QvQueryAnyAtomDeduces(*pattern, QvExprDemandsHalogen) : QvExprFalse;
    }
    case QvExprKind::And:
      return AndWithRecursion(expr, QvExprDemandsHalogen);
    case QvExprKind::Or:
      return OrBothTrue(expr, QvExprDemandsHalogen);
    case QvExprKind::Not:
    case QvExprKind::Const:
      return QvExprFalse;
    default:
      return QvExprUndetermined;
  }
}

QvExprTriState QvExprElementsWithin(const QvExprBase* expr,
                                    const QvSystem::QvBitVector& elements,
                                    bool followRecursion) {
  if (!expr) return QvExprFalse;
  // Carries elements and followRecursion through the helpers, which pass on only an expression.
  // The reference capture works because self is used only during this call.
  const auto self = [&elements, followRecursion](const QvExprBase* e) {
    return QvExprElementsWithin(e, elements, followRecursion);
  };
  int atomicNum = 0;
  if (QvGetExprElementTerm(expr, atomicNum) == QvExprTrue) {
    if (atomicNum == 0) return QvExprUndetermined;
    // The sign is tested before the cast, since a negative number would become a huge unsigned
    // index, and the size before IsBitOn, so no bit past the end is asked for.
    const bool held = atomicNum > 0 && static_cast<std::uint64_t>(atomicNum) < elements.GetSize() &&
                      elements.IsBitOn(static_cast<std::uint64_t>(atomicNum));
    return held ? QvExprTrue : QvExprFalse;
  }
  switch (expr->GetExprType()) {
    case QvExprKind::AllowedElements: {
      const auto& allowed = static_cast<const QvAllowedElementsExpr*>(expr)->GetElements();
      // A subset test: allowed 6 and 7 within 6, 7 and 8 gives True, while allowed 6 and 9 fails
      // at 9. An empty allowed set is refused first.
      if (!allowed.AnyBitOn()) return QvExprFalse;
      for (std::uint64_t z = 0; z < allowed.GetSize(); ++z) {
        if (!allowed.IsBitOn(z)) continue;
        if (z >= elements.GetSize() || !elements.IsBitOn(z)) return QvExprFalse;
      }
      return QvExprTrue;
    }
    case QvExprKind::Recurs: {
      // Without followRecursion a recursive term gives False. Under an AND, only a plain element
      // on the left that passes the test overrides that.
      const QvQMolBase* pattern = followRecursion ? PatternOf(expr) : nullptr;
      return pattern ? QvQueryAnyAtomDeduces(*pattern, self) : QvExprFalse;
    }
    case QvExprKind::And:
      return AndWithRecursion(expr, self);
    case QvExprKind::Or:
      return OrBothTrue(expr, self);
    case QvExprKind::Not:
      // A negation cannot prove that matches stay inside the set: "not carbon" admits elements
      // outside it, and a failed child does not show that its opposite fits.
      return self(NotChild(expr)) == QvExprUndetermined ? QvExprUndetermined : QvExprFalse;
    case QvExprKind::Const:
      return QvExprFalse;
    default:
      return QvExprUndetermined;
  }
}

QvExprTriState QvGetExprAllowedElements(const QvExprBase* expr,
                                        const QvSystem::QvBitVector& elements,
                                        bool followRecursion) {
  return QvExprElementsWithin(expr, elements, followRecursion);
}

// Looks no deeper than the top node: an AND of DefaultEdge and Ring gives false until the two are
// fused into one RingDefaultEdge term.
bool QvIsDefaultBondExpr(const QvExprBase* expr) {
  if (!expr) return false;
  const unsigned kind = expr->GetExprType();
  return kind == QvExprKind::DefaultEdge || kind == QvExprKind::RingDefaultEdge;
}

}  // namespace QvChem
