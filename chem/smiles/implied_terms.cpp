/*
 * Rewrites the match expressions of a query graph: it adds terms the graph itself implies, such as
 * a minimum degree or ring membership, and fuses AND pairs into single terms. The public passes at
 * the end walk atoms and bonds and extend expressions through AddTerm; two of them then hand each
 * holder to CompactHolder. That runs a compactor, which works from the inside out through
 * CompactAnd with its own table of fusions. Fusions and compactors return a new tree owned by the
 * caller, or null when they have nothing to offer. Rings must be perceived before IsInRing is
 * asked.
 */
#include "chem/smiles/implied_terms.h"

#include <memory>

#include "chem/perception/rings.h"  // ring membership of the query graph
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_expr.h"
#include "chem/smiles/query_walkers.h"

namespace QvChem {

namespace {

using QvSystem::QvOwnedIter;
using Owned = std::unique_ptr<QvExprBase>;

// Null counts as no match, so callers may pass a missing child or expression directly.
bool IsKind(const QvExprBase* expr, unsigned kind) {
  return expr && expr->GetExprType() == kind;
}

// The two children as the named kinds, in either order; false when they are not that pair.
template <class A, class B>
bool PairOf(const QvAndExpr& expr, unsigned kindA, unsigned kindB, const A*& a, const B*& b) {
  // a and b are set only on true, and callers leave them uninitialised, so they must not be read
  // after false. The casts rely on kindA and kindB belonging to A and B.
  const QvExprBase* left = expr.GetLeft();
  const QvExprBase* right = expr.GetRight();
  if (IsKind(left, kindA) && IsKind(right, kindB)) {
    a = static_cast<const A*>(left);
    b = static_cast<const B*>(right);
    return true;
  }
  if (IsKind(right, kindA) && IsKind(left, kindB)) {
    a = static_cast<const A*>(right);
    b = static_cast<const B*>(left);
    return true;
  }
  return false;
}

QvExprBase* FuseElementAromatic(const QvAndExpr& expr) {
  const QvElementExpr* elem;
  const QvAromaticExpr* arom;
  if (!PairOf(expr, QvExprKind::Element, QvExprKind::Aromatic, elem, arom)) return nullptr;
  // The flag goes first in this constructor, whereas QvAromRingElemExpr takes the element first.
  return new QvAromElemExpr(arom->GetAromatic(), elem->GetElem());
}

QvExprBase* FuseAromElemRing(const QvAndExpr& expr) {
  const QvAromElemExpr* elem;
  const QvRingExpr* ring;
  if (!PairOf(expr, QvExprKind::AromElem, QvExprKind::Ring, elem, ring)) return nullptr;
  return new QvAromRingElemExpr(elem->GetElem(), elem->GetAromatic(), ring->GetRing());
}

QvExprBase* FuseAromElemMinDegree(const QvAndExpr& expr) {
  const QvAromElemExpr* elem;
  const QvMinDegreeExpr* degree;
  if (!PairOf(expr, QvExprKind::AromElem, QvExprKind::MinDegree, elem, degree)) return nullptr;
  return new QvAromElemMinDegreeExpr(elem->GetElem(), elem->GetAromatic(), degree->GetMinimum());
}

QvExprBase* FuseRingAromBondOrder(const QvAndExpr& expr) {
  const QvRingExpr* ring;
  const QvAromBondOrderExpr* order;
  if (!PairOf(expr, QvExprKind::Ring, QvExprKind::AromBondOrder, ring, order)) return nullptr;
  return new QvAromRingBondOrderExpr(order->GetOrder(), order->GetAromatic(), ring->GetRing());
}

QvExprBase* FuseDefaultEdgeRing(const QvAndExpr& expr) {
  const QvDefaultEdgeExpr* edge;
  const QvRingExpr* ring;
  if (!PairOf(expr, QvExprKind::DefaultEdge, QvExprKind::Ring, edge, ring)) return nullptr;
  return new QvRingDefaultEdgeExpr(ring->GetRing());
}

// An AND beside a constant is the other side alone; a constant on the right is seen first.
QvExprBase* DropConstant(const QvAndExpr& expr) {
  if (IsKind(expr.GetRight(), QvExprKind::Const) && expr.GetLeft())
    return expr.GetLeft()->CreateCopy();
  if (IsKind(expr.GetLeft(), QvExprKind::Const) && expr.GetRight())
    return expr.GetRight()->CreateCopy();
  return nullptr;
}

using Fusion = QvExprBase* (*)(const QvAndExpr&);
using Compactor = QvExprBase* (*)(QvExprBase*);

// The common shape of every compaction step on an AND: shrink each child in place, then
// try the fusions in order on a pair of single terms, else hand back a copy.
template <std::size_t N>
QvExprBase* CompactAnd(QvAndExpr* node, Compactor self, const Fusion (&fusions)[N]) {
  // Children go first, so that a freshly fused child can take part in a fusion here.
  // AND(AND(Element 6, Aromatic), Ring) has 5 terms; with the atom screen table the inner pair
  // becomes one AromElem, the count drops to 3, and FuseAromElemRing makes a single term.
  if (node->GetLeft() && QvCountExprTerms(node->GetLeft()) > 1) {
    Owned smaller(self(node->GetLeft()));
    if (smaller && QvCountExprTerms(smaller.get()) < QvCountExprTerms(node->GetLeft()))
      node->SetLeft(smaller.release());
  }
  if (node->GetRight() && QvCountExprTerms(node->GetRight()) > 1) {
    Owned smaller(self(node->GetRight()));
    if (smaller && QvCountExprTerms(smaller.get()) < QvCountExprTerms(node->GetRight()))
      node->SetRight(smaller.release());
  }
  // Three terms are the AND and two single children, counted again after the shrinking above. The
  // first fusion that matches wins.
  if (QvCountExprTerms(node) == 3) {
    for (Fusion fuse : fusions) {
      if (QvExprBase* fused = fuse(*node)) return fused;
    }
  }
  return node->CreateCopy();
}

// NOT(ring f) becomes ring (not f); NOT(aromatic f) likewise when allowed.
QvExprBase* FoldNot(const QvNotExpr& node, bool aromaticToo) {
  const QvExprBase* child = node.GetChild();
  if (IsKind(child, QvExprKind::Ring))
    return new QvRingExpr(!static_cast<const QvRingExpr*>(child)->GetRing());
  if (aromaticToo && IsKind(child, QvExprKind::Aromatic))
    return new QvAromaticExpr(!static_cast<const QvAromaticExpr*>(child)->GetAromatic());
  return nullptr;
}

// Keeps the compacted tree of a holder when it is strictly smaller.
void CompactHolder(QvQBase* holder, Compactor compact) {
  if (!holder || !holder->GetExpr()) return;
  // CompactAnd edits the tree it is given, so it gets a copy and the holder's own expression stays
  // intact for the comparison. An equal count, as when CompactAnd merely returns a copy, leaves
  // the holder alone.
  Owned copy(holder->GetExpr()->CreateCopy());
  Owned smaller(compact(copy.get()));
  if (smaller && QvCountExprTerms(smaller.get()) < QvCountExprTerms(holder->GetExpr()))
    holder->SetExpr(smaller.get());
}

// AND(copy of expr, extra) or AND(extra, copy of expr) set on the holder.
void AddTerm(QvQBase* holder, QvExprBase* extra, bool extraOnLeft) {
  Owned term(extra);
  // A holder without an expression gets a constant as the other side, so the AND has two children.
  Owned copy(holder->GetExpr() ? holder->GetExpr()->CreateCopy() : new QvConstExpr());
  QvAndExpr combined(extraOnLeft ? term.get() : copy.get(), extraOnLeft ? copy.get() : term.get());
  // combined now owns both children, so the smart pointers must let go or each child would be
  // deleted twice.
  term.release();
  copy.release();
  holder->SetExpr(combined);
}

void AddImpliedMinDegrees(QvQMolBase& query) {
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    unsigned neighbours = 0;
    for (QvOwnedIter<QvAtomBase> nbr(atom->Target()->GetAtoms()); nbr->IsValid(); nbr->Next())
      ++neighbours;
    QvQBase* holder = QvGetQueryHolder(*atom->Target());
    // An atom with n neighbours in the query needs at least n in the match, so 4 neighbours add a
    // minimum degree of 4. Below 3 nothing is added, nor beside an existing MinDegree term.
    if (neighbours < 3 || !holder || QvExprHasKind(holder->GetExpr(), QvExprKind::MinDegree))
      continue;
    AddTerm(holder, new QvMinDegreeExpr(neighbours), false);
  }
}

// Undetermined gives false for both wanted values, so a false result for true does not mean the
// expression is known to be non-aromatic.
bool DeducedAromatic(const QvExprBase* expr, bool wanted) {
  bool aromatic = false;
  return QvGetExprAromaticity(expr, aromatic) == QvExprTrue && aromatic == wanted;
}

}  // namespace

const QvExprBase* QvGetAndChildOfKind(const QvAndExpr& expr, unsigned kind) {
  if (IsKind(expr.GetLeft(), kind)) return expr.GetLeft();
  if (IsKind(expr.GetRight(), kind)) return expr.GetRight();
  return nullptr;
}

bool QvIsAndOfKinds(const QvAndExpr& expr) {
  const QvExprBase* a;
  const QvExprBase* b;
  return PairOf(expr, QvExprKind::Element, QvExprKind::HCount, a, b) ||
         PairOf(expr, QvExprKind::AromElem, QvExprKind::Ring, a, b) ||
         PairOf(expr, QvExprKind::AromElem, QvExprKind::MinDegree, a, b);
}

QvExprBase* QvFuseElementHCount(const QvAndExpr& expr) {
  const QvElementExpr* elem;
  const QvHCountExpr* count;
  if (!PairOf(expr, QvExprKind::Element, QvExprKind::HCount, elem, count)) return nullptr;
  // Only a range open at the top equals a minimum: low 2 with high -1 becomes a minimum of 2. A
  // range of 1 to 3 would lose its upper limit, and a bare H has no low bound, so both are
  // refused.
  if (count->GetLow() < 0 || count->GetHigh() >= 0) return nullptr;
  return new QvElemMinHCountExpr(elem->GetElem(), static_cast<unsigned>(count->GetLow()));
}

QvExprBase* QvFuseElementMinHCount(const QvAndExpr& expr) {
  const QvElementExpr* elem;
  const QvMinHCountExpr* count;
  if (!PairOf(expr, QvExprKind::Element, QvExprKind::MinHCount, elem, count)) return nullptr;
  return new QvElemMinHCountExpr(elem->GetElem(), count->GetMinimum());
}

QvExprBase* QvFuseElementRing(const QvAndExpr& expr) {
  const QvElementExpr* elem;
  const QvRingExpr* ring;
  if (!PairOf(expr, QvExprKind::Element, QvExprKind::Ring, elem, ring)) return nullptr;
  return new QvRingElemExpr(elem->GetElem(), ring->GetRing());
}

QvExprBase* QvFuseElementCharge(const QvAndExpr& expr) {
  const QvElementExpr* elem;
  const QvChargeExpr* charge;
  if (!PairOf(expr, QvExprKind::Element, QvExprKind::Charge, elem, charge)) return nullptr;
  return new QvElemChargeExpr(elem->GetElem(), charge->GetCharge());
}

QvExprBase* QvFuseElementMinDegree(const QvAndExpr& expr) {
  const QvElementExpr* elem;
  const QvMinDegreeExpr* degree;
  if (!PairOf(expr, QvExprKind::Element, QvExprKind::MinDegree, elem, degree)) return nullptr;
  return new QvElemMinDegreeExpr(elem->GetElem(), degree->GetMinimum());
}

QvExprBase* QvFuseBondOrderAromatic(const QvAndExpr& expr) {
  const QvBondOrderExpr* order;
  const QvAromaticExpr* arom;
  if (!PairOf(expr, QvExprKind::BondOrder, QvExprKind::Aromatic, order, arom)) return nullptr;
  return new QvAromBondOrderExpr(order->GetOrder(), arom->GetAromatic());
}

QvExprBase* QvFuseBondOrderRing(const QvAndExpr& expr) {
  const QvBondOrderExpr* order;
  const QvRingExpr* ring;
  if (!PairOf(expr, QvExprKind::BondOrder, QvExprKind::Ring, order, ring)) return nullptr;
  return new QvRingBondOrderExpr(order->GetOrder(), ring->GetRing());
}

// An OR gives null, so ANDs beneath it stay as they are, and a NOT is folded only over a lone ring
// term. No entry joins Element with Aromatic, so that pair stays an AND.
QvExprBase* QvCompactAtomExpr(QvExprBase* expr) {
  static constexpr Fusion kFusions[] = {
      QvFuseElementRing,      QvFuseElementHCount,    QvFuseElementMinHCount, QvFuseElementCharge,
      QvFuseElementMinDegree, FuseAromElemMinDegree,  FuseAromElemRing,
  };
  if (!expr || QvCountExprTerms(expr) == 1) return nullptr;
  if (IsKind(expr, QvExprKind::And))
    return CompactAnd(static_cast<QvAndExpr*>(expr), QvCompactAtomExpr, kFusions);
  if (IsKind(expr, QvExprKind::Not) && QvCountExprTerms(expr) == 2)
    return FoldNot(*static_cast<QvNotExpr*>(expr), false);
  return nullptr;
}

// Unlike the atom version, it drops constants, folds a negated aromatic term and looks inside a
// larger NOT. AND(AND(BondOrder 1, Ring), Aromatic) goes from 5 terms to 3, as no entry joins
// RingBondOrder with Aromatic.
QvExprBase* QvCompactBondExpr(QvExprBase* expr) {
  static constexpr Fusion kFusions[] = {
      DropConstant, FuseDefaultEdgeRing, QvFuseBondOrderRing, QvFuseBondOrderAromatic,
  };
  if (!expr || QvCountExprTerms(expr) == 1) return nullptr;
  if (IsKind(expr, QvExprKind::And))
    return CompactAnd(static_cast<QvAndExpr*>(expr), QvCompactBondExpr, kFusions);
  if (IsKind(expr, QvExprKind::Not)) {
    auto* node = static_cast<QvNotExpr*>(expr);
    if (QvCountExprTerms(expr) == 2) return FoldNot(*node, true);
    Owned inner(QvCompactBondExpr(node->GetChild()));
    if (inner && QvCountExprTerms(inner.get()) < QvCountExprTerms(node->GetChild()))
      return new QvNotExpr(inner.release());
  }
  return nullptr;
}

// Handles ANDs only. Element fuses with Aromatic so that a ring or minimum-degree term further out
// can join the result; H counts stay separate terms.
QvExprBase* QvCompactAtomExprForScreen(QvExprBase* expr) {
  static constexpr Fusion kFusions[] = {
      FuseElementAromatic, QvFuseElementMinDegree, QvFuseElementCharge,
      FuseAromElemRing,    FuseAromElemMinDegree,
  };
  if (!expr || QvCountExprTerms(expr) == 1 || !IsKind(expr, QvExprKind::And)) return nullptr;
  return CompactAnd(static_cast<QvAndExpr*>(expr), QvCompactAtomExprForScreen, kFusions);
}

// Nesting decides the outcome: order and Aromatic in the inner AND can still take in an outer
// Ring, but order and Ring fused first leave an outer Aromatic beside them.
QvExprBase* QvCompactBondExprForScreen(QvExprBase* expr) {
  static constexpr Fusion kFusions[] = {
      QvFuseBondOrderAromatic, QvFuseBondOrderRing, FuseRingAromBondOrder,
  };
  if (!expr || QvCountExprTerms(expr) == 1 || !IsKind(expr, QvExprKind::And)) return nullptr;
  return CompactAnd(static_cast<QvAndExpr*>(expr), QvCompactBondExprForScreen, kFusions);
}

void QvAddQueryRingTerms(QvQMolBase& query, bool atomsOnly) {
  QvPerceiveRings(query);
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    QvQBase* holder = QvGetQueryHolder(*atom->Target());
    if (!holder || !atom->Target()->IsInRing()) continue;
    const QvExprBase* expr = holder->GetExpr();
    if (IsKind(expr, QvExprKind::Ring)) continue;
    // A constant is replaced by the ring term outright, with no AND around it. An expression known
    // to be aromatic gets nothing, since aromaticity already implies a ring.
    if (IsKind(expr, QvExprKind::Const)) {
      holder->SetExpr(QvRingExpr(true));
    } else if (!DeducedAromatic(expr, true)) {
      AddTerm(holder, new QvRingExpr(true), true);
    }
  }
  if (atomsOnly) return;
  for (QvOwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next()) {
    QvQBase* holder = QvGetQueryHolder(*bond->Target());
    if (!holder || !bond->Target()->IsInRing()) continue;
    const QvExprBase* expr = holder->GetExpr();
    if (IsKind(expr, QvExprKind::Ring) || DeducedAromatic(expr, true)) continue;
    AddTerm(holder, new QvRingExpr(true), true);
  }
}

bool QvCompactQueryExprs(QvQMolBase& query) {
  // Has to precede compaction so the new term can be fused: Element 6 with 3 neighbours becomes
  // AND(Element 6, MinDegree 3), then one ElemMinDegree term.
  AddImpliedMinDegrees(query);
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next())
    CompactHolder(QvGetQueryHolder(*atom->Target()), QvCompactAtomExpr);
  for (QvOwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next())
    CompactHolder(QvGetQueryHolder(*bond->Target()), QvCompactBondExpr);
  return true;
}

// Adds all terms before compacting. Minimum degrees go in first and sit deeper:
// AND(AND(AND(Element 6, Aromatic false), MinDegree 3), Ring) shrinks to AND(AromElemMinDegree,
// Ring), while without the degree it becomes one AromRingElem.
bool QvAddImpliedQueryTerms(QvQMolBase& query) {
  AddImpliedMinDegrees(query);
  QvPerceiveRings(query);
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next()) {
    QvQBase* holder = QvGetQueryHolder(*atom->Target());
    if (holder && atom->Target()->IsInRing() && DeducedAromatic(holder->GetExpr(), false))
      AddTerm(holder, new QvRingExpr(true), false);
  }
  for (QvOwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next()) {
    QvQBase* holder = QvGetQueryHolder(*bond->Target());
    if (!holder || !bond->Target()->IsInRing()) continue;
    const QvExprBase* expr = holder->GetExpr();
    // A bond with an aromatic term qualifies only when its expression is known to be non-aromatic;
    // without such a term it qualifies at once. Order 1 in a ring becomes AND(BondOrder 1, Ring),
    // then one RingBondOrder.
    if (!QvExprHasKind(expr, QvExprKind::Aromatic) || DeducedAromatic(expr, false))
      AddTerm(holder, new QvRingExpr(true), false);
  }
  for (QvOwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next())
    CompactHolder(QvGetQueryHolder(*atom->Target()), QvCompactAtomExprForScreen);
  for (QvOwnedIter<QvQBondBase> bond(query.GetQBonds()); bond->IsValid(); bond->Next())
    CompactHolder(QvGetQueryHolder(*bond->Target()), QvCompactBondExprForScreen);
  QvPerceiveRings(query);
  return true;
}

}  // namespace QvChem
