/*
 * Answers questions about the expression trees on query atoms and bonds: whether a kind of term
 * occurs, whether hydrogen or a minimum hydrogen count is asked for, which kinds appear and how
 * many nodes there are. The walks share one shape: loop down the left child of an AND or OR and
 * the child of a NOT, and recurse into the right child. At a recursive term the reading walks move
 * on to its pattern, itself a query, so the expression-level and query-level functions call each
 * other. A null expression is accepted throughout and yields nothing. Only the ring size walk
 * changes the trees, and it stays out of recursive patterns.
 */
#include "chem/smiles/query_walkers.h"

#include <memory>
#include <typeinfo>  // the exact type of graph query members

#include "chem/smiles/query_expr.h"
#include "chem/smiles/subsearch.h"  // recursive terms are walked through their pattern

namespace QvChem {

namespace {

using QvSystem::QvOwnedIter;

// The cast is unchecked, so callers must have seen kind Recurs first. A term without a search
// gives null, which the callers treat as an empty pattern.
const QvQMolBase* PatternOf(const QvExprBase* expr) {
  const QvSubSearch* search = static_cast<const QvRecursExpr*>(expr)->GetSearch();
  return search ? &search->GetPattern() : nullptr;
}

// The children of an AND or OR, right child second.
bool BinaryChildren(const QvExprBase* expr, const QvExprBase*& left, const QvExprBase*& right) {
  // The kind value stands in for a dynamic_cast, so each class must report its own kind. For other
  // kinds left and right stay as the caller set them.
  if (expr->GetExprType() == QvExprKind::And) {
    const auto* node = static_cast<const QvAndExpr*>(expr);
    left = node->GetLeft();
    right = node->GetRight();
    return true;
  }
  if (expr->GetExprType() == QvExprKind::Or) {
    const auto* node = static_cast<const QvOrExpr*>(expr);
    left = node->GetLeft();
    right = node->GetRight();
    return true;
  }
  return false;
}

template <class Test>
bool AnyAtomExpr(const QvQMolBase& query, Test test) {
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    // The expression may be null, for an atom without a holder or without an expression, so test
    // has to accept null.
    if (test(QvGetQueryExpr(*atom->Target()))) return true;
  }
  return false;
}

}  // namespace

const QvExprBase* QvGetQueryExpr(const QvQAtomBase& atom) {
  const QvQBase* holder = QvQueryHolderOf(atom);
  return holder ? holder->GetExpr() : nullptr;
}

const QvExprBase* QvGetQueryExpr(const QvQBondBase& bond) {
  const QvQBase* holder = QvQueryHolderOf(bond);
  return holder ? holder->GetExpr() : nullptr;
}

QvQBase* QvGetQueryHolder(QvQAtomBase& atom) {
  // The const removed here was added only by the static_cast on this line; the caller passed a
  // mutable atom, so writing through the result is allowed. The cast to the plain base selects the
  // overload that does the lookup.
  return const_cast<QvQBase*>(QvQueryHolderOf(static_cast<const QvAtomBase&>(atom)));
}
QvQBase* QvGetQueryHolder(QvQBondBase& bond) {
  return const_cast<QvQBase*>(QvQueryHolderOf(static_cast<const QvBondBase&>(bond)));
}

const QvQBase* QvQueryHolderOf(const QvAtomBase& atom) {
  // The graph query atom by its exact type: the cross cast to the holder base is slow.
  using GraphAtom = QvQAtomTmplt<QvAtomBaseImpl>;
  // An exact type match makes the static_cast valid without a runtime search. A class derived from
  // GraphAtom fails the test but is still found by the dynamic_cast, which gives null for an atom
  // that is no query holder.
  if (typeid(atom) == typeid(GraphAtom)) return &static_cast<const GraphAtom&>(atom);
  return dynamic_cast<const QvQBase*>(&atom);
}

const QvQBase* QvQueryHolderOf(const QvBondBase& bond) {
  using GraphBond = QvQBondTmplt<QvBondBaseImpl>;
  if (typeid(bond) == typeid(GraphBond)) return &static_cast<const GraphBond&>(bond);
  return dynamic_cast<const QvQBase*>(&bond);
}

// For ((Element AND Hyb) AND Ring) and kind Hyb, the right child Ring fails, the loop moves to the
// inner AND, and its right child Hyb gives true. Without a predicate the kind alone decides.
bool QvExprHasKind(const QvExprBase* expr, unsigned kind, QvExprTermPredicate pred) {
  while (expr) {
    const unsigned exprKind = expr->GetExprType();
    // The first node of the wanted kind settles its branch, even if pred rejects it; nothing below
    // it is searched. Asking for Recurs therefore ends at the recursive term and does not open its
    // pattern.
    if (exprKind == kind) return pred ? pred(*expr) : true;
    const QvExprBase* left = nullptr;
    const QvExprBase* right = nullptr;
    if (BinaryChildren(expr, left, right)) {
      if (QvExprHasKind(right, kind, pred)) return true;
      expr = left;
    } else if (exprKind == QvExprKind::Not) {
      expr = static_cast<const QvNotExpr*>(expr)->GetChild();
    } else if (exprKind == QvExprKind::Recurs) {
      const QvQMolBase* pattern = PatternOf(expr);
      // A pattern is searched in its atoms and its bonds, whichever of the two the outer
      // query-level call was limited to.
      return pattern && QvQueryHasExprKind(*pattern, kind, true, true, pred);
    } else {
      return false;
    }
  }
  return false;
}

bool QvQueryHasExprKind(const QvQMolBase& query, unsigned kind, bool atoms, bool bonds,
                        QvExprTermPredicate pred) {
  if (atoms) {
    for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
      const QvExprBase* expr = QvGetQueryExpr(*atom->Target());
      if (expr && QvExprHasKind(expr, kind, pred)) return true;
    }
  }
  if (bonds) {
    for (QvOwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next()) {
      const QvExprBase* expr = QvGetQueryExpr(*bond->Target());
      if (expr && QvExprHasKind(expr, kind, pred)) return true;
    }
  }
  return false;
}

bool QvExprHasAtomStereo(const QvExprBase* expr) {
  // Atom and bond stereo share the kind Stereo, so the predicate is what tells them apart here.
  return QvExprHasKind(expr, QvExprKind::Stereo, QvStereoExprIsSpecified);
}
bool QvExprHasBondStereo(const QvExprBase* expr) {
  return QvExprHasKind(expr, QvExprKind::Stereo, QvStereoExprIsDoubleBondStereo);
}
bool QvExprHasHybridization(const QvExprBase* expr) {
  return QvExprHasKind(expr, QvExprKind::Hyb);
}
bool QvExprHasNeighbourElementTerm(const QvExprBase* expr) {
  return QvExprHasKind(expr, QvExprKind::NeighbourElement);
}

bool QvQueryHasAtomStereo(const QvQMolBase& query) {
  // The flags confine the search to the atoms of this query; patterns inside recursive atom terms
  // are still searched in full.
  return QvQueryHasExprKind(query, QvExprKind::Stereo, true, false, QvStereoExprIsSpecified);
}
bool QvQueryHasBondStereo(const QvQMolBase& query) {
  return QvQueryHasExprKind(query, QvExprKind::Stereo, false, true,
                            QvStereoExprIsDoubleBondStereo);
}
bool QvQueryHasHybridization(const QvQMolBase& query) {
  return QvQueryHasExprKind(query, QvExprKind::Hyb, true, false);
}

namespace {
bool IsElement(const QvExprBase* expr, int atomicNum) {
  return expr && expr->GetExprType() == QvExprKind::Element &&
         static_cast<const QvElementExpr*>(expr)->GetElem() == atomicNum;
}
}  // namespace

// Looks for a term that names hydrogen, directly, in an element set or in a recursive pattern.
// Kinds without a case in the switch count as not matching it.
bool QvExprMatchesHydrogen(const QvExprBase* expr) {
  while (expr) {
    const unsigned kind = expr->GetExprType();
    const QvExprBase* left = nullptr;
    const QvExprBase* right = nullptr;
    if (BinaryChildren(expr, left, right)) {
      // For an AND this only asks whether hydrogen is possible at all.
      if (QvExprMatchesHydrogen(right)) return true;
      expr = left;
      continue;
    }
    switch (kind) {
      case QvExprKind::Not: {
        const QvExprBase* child = static_cast<const QvNotExpr*>(expr)->GetChild();
        // Must come before the step down to the child, which would otherwise find the hydrogen
        // term and report true for "not hydrogen".
        if (IsElement(child, 1)) return false;
        if (child && child->GetExprType() == QvExprKind::Or) {
          const auto* alternatives = static_cast<const QvOrExpr*>(child);
          const QvExprBase* a = alternatives->GetLeft();
          const QvExprBase* b = alternatives->GetRight();
          const bool bothElements = a && b && a->GetExprType() == QvExprKind::Element &&
                                    b->GetExprType() == QvExprKind::Element;
          // The same exclusion for a negated pair such as NOT (H OR C), where both sides are plain
          // element terms.
          if (bothElements && (IsElement(a, 1) || IsElement(b, 1))) return false;
        }
        expr = child;
        continue;
      }
      case QvExprKind::Element:
        return IsElement(expr, 1);
      case QvExprKind::Recurs: {
        const QvQMolBase* pattern = PatternOf(expr);
        // One atom anywhere in the pattern is enough, not just its first.
        return pattern && QvQueryHasHydrogenAtom(*pattern);
      }
      case QvExprKind::AllowedElements: {
        const auto& elements = static_cast<const QvAllowedElementsExpr*>(expr)->GetElements();
        // Hydrogen has to be one of several elements: a set of 1 and 6 gives true, a set of 1
        // alone gives false. The size is tested before bit 1 is read.
        return elements.CountBits() > 1 && elements.GetSize() > 1 && elements.IsBitOn(1);
      }
      default:
        return false;
    }
  }
  return false;
}

// Finds a term that asks for at least some number of hydrogens. A NOT is simply looked through, so
// a negated term counts like a plain one.
bool QvExprHasMinHCountTerm(const QvExprBase* expr) {
  while (expr) {
    const QvExprBase* left = nullptr;
    const QvExprBase* right = nullptr;
    if (BinaryChildren(expr, left, right)) {
      if (QvExprHasMinHCountTerm(right)) return true;
      expr = left;
      continue;
    }
    switch (expr->GetExprType()) {
      case QvExprKind::Not:
        expr = static_cast<const QvNotExpr*>(expr)->GetChild();
        continue;
      case QvExprKind::HCount: {
        const auto* range = static_cast<const QvHCountExpr*>(expr);
        // A negative upper bound marks an open range: 1 and -1 count as "one or more", while 2 and
        // 2 is an exact count and gives false.
        return range->GetLow() >= 0 && range->GetHigh() < 0;
      }
      case QvExprKind::MinHCount:
      case QvExprKind::ElemMinHCount:
        return true;
      case QvExprKind::Implicit:
        // An implicit count of 0 demands no hydrogen, so it is not taken as a minimum.
        return static_cast<const QvImplicitExpr*>(expr)->GetCount() != 0;
      case QvExprKind::Recurs: {
        const QvQMolBase* pattern = PatternOf(expr);
        return pattern && QvQueryHasMinHCountTerm(*pattern);
      }
      default:
        return false;
    }
  }
  return false;
}

bool QvQueryHasHydrogenAtom(const QvQMolBase& query) {
  // Bond expressions are not examined. Together with the Recurs case of QvExprMatchesHydrogen this
  // reaches patterns nested to any depth.
  return AnyAtomExpr(query, [](const QvExprBase* e) { return QvExprMatchesHydrogen(e); });
}

bool QvQueryHasMinHCountTerm(const QvQMolBase& query) {
  return AnyAtomExpr(query, [](const QvExprBase* e) { return QvExprHasMinHCountTerm(e); });
}

// Adds to kinds without clearing it, and records AND, OR, NOT and Recurs nodes as well as the
// leaves. The collector decides what is gathered from a recursive pattern; with an empty one the
// Recurs kind is recorded but its pattern is not entered.
void QvCollectExprKinds(const QvExprBase* expr, std::set<int>& kinds,
                        const QvExprKindCollector& collector) {
  while (expr) {
    kinds.insert(static_cast<int>(expr->GetExprType()));
    const QvExprBase* left = nullptr;
    const QvExprBase* right = nullptr;
    if (BinaryChildren(expr, left, right)) {
      QvCollectExprKinds(right, kinds, collector);
      expr = left;
    } else if (expr->GetExprType() == QvExprKind::Not) {
      expr = static_cast<const QvNotExpr*>(expr)->GetChild();
    } else {
      if (expr->GetExprType() == QvExprKind::Recurs) {
        const QvQMolBase* pattern = PatternOf(expr);
        if (pattern && collector) collector(*pattern, kinds);
      }
      return;
    }
  }
}

unsigned QvCollectAtomExprKinds(const QvQMolBase& query, std::set<int>& kinds) {
  // Passing this function on as the collector keeps nested patterns to atom expressions as well.
  const QvExprKindCollector self = [](const QvQMolBase& inner, std::set<int>& into) {
    QvCollectAtomExprKinds(inner, into);
  };
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next())
    QvCollectExprKinds(QvGetQueryExpr(*atom->Target()), kinds, self);
  // The size covers the whole set, including kinds the caller had put in before the call.
  return static_cast<unsigned>(kinds.size());
}

unsigned QvCollectBondExprKinds(const QvQMolBase& query, std::set<int>& kinds) {
  // Nested patterns are again walked over their bonds only. Patterns held by atom expressions are
  // not reached from here.
  const QvExprKindCollector self = [](const QvQMolBase& inner, std::set<int>& into) {
    QvCollectBondExprKinds(inner, into);
  };
  for (QvOwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next())
    QvCollectExprKinds(QvGetQueryExpr(*bond->Target()), kinds, self);
  return static_cast<unsigned>(kinds.size());
}

// Operators count as well as leaves: Element AND NOT Ring gives 4, one for the AND, two from the
// right side (NOT and Ring) and one for Element.
unsigned QvCountExprTerms(const QvExprBase* expr) {
  unsigned count = 0;
  while (expr) {
    ++count;
    const QvExprBase* left = nullptr;
    const QvExprBase* right = nullptr;
    if (BinaryChildren(expr, left, right)) {
      count += QvCountExprTerms(right);
      expr = left;
    } else if (expr->GetExprType() == QvExprKind::Not) {
      expr = static_cast<const QvNotExpr*>(expr)->GetChild();
    } else {
      if (expr->GetExprType() == QvExprKind::Recurs) {
        const QvQMolBase* pattern = PatternOf(expr);
        // The recursive term itself has already been counted as 1; its pattern adds the nodes of
        // all its atom and bond expressions.
        if (pattern) count += QvCountQueryExprTerms(*pattern);
      }
      break;
    }
  }
  return count;
}

unsigned QvCountQueryExprTerms(const QvQMolBase& query) {
  unsigned count = 0;
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next())
    count += QvCountExprTerms(QvGetQueryExpr(*atom->Target()));
  for (QvOwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next())
    count += QvCountExprTerms(QvGetQueryExpr(*bond->Target()));
  return count;
}

namespace {
// Edits the tree in place and mirrors the reading walks, but needs mutable nodes, so it cannot use
// BinaryChildren. Recursive terms fall to the default case and their patterns keep their flags.
void ClearRingSizeFlags(QvExprBase* expr) {
  while (expr) {
    switch (expr->GetExprType()) {
      case QvExprKind::And: {
        auto* node = static_cast<QvAndExpr*>(expr);
        ClearRingSizeFlags(node->GetRight());
        expr = node->GetLeft();
        continue;
      }
      case QvExprKind::Or: {
        auto* node = static_cast<QvOrExpr*>(expr);
        ClearRingSizeFlags(node->GetRight());
        expr = node->GetLeft();
        continue;
      }
      case QvExprKind::Not:
        expr = static_cast<QvNotExpr*>(expr)->GetChild();
        continue;
      case QvExprKind::Size:
        static_cast<QvSizeExpr*>(expr)->SetSmallest(false);
        return;
      default:
        return;
    }
  }
}
}  // namespace

// Bond expressions are left as they are. An atom without an expression needs no check, since the
// walk ends at once on null.
void QvClearRingSizeFlags(QvQMolBase& query) {
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    QvQBase* holder = QvGetQueryHolder(*atom->Target());
    if (holder) ClearRingSizeFlags(holder->GetExpr());
  }
}

}  // namespace QvChem
