/*
 * Turns the directional marks beside the double bonds of a query into a cis/trans term in the
 * double bond's own expression. The first pass compares the marked bonds at the two ends pair by
 * pair and leaves the result in marks; the second reads those results and rewrites the
 * expressions. The passes are separate because a later pair can still turn a result into a
 * contradiction.
 */
#include "chem/smiles/smarts_stereo.h"

#include <cstring>
#include <memory>

#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_expr.h"
#include "chem/smiles/query_walkers.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

using QvSystem::QvOwnedIter;

constexpr std::int32_t kContradiction = 999;

// The first neighbour of x other than y, passing over a hydrogen when another exists.
const QvAtomBase* ReferenceNeighbour(const QvAtomBase* x, const QvAtomBase* y) {
  const QvAtomBase* first = nullptr;
  for (QvOwnedIter<QvAtomBase> nbr(x->GetAtoms()); nbr->IsValid(); nbr->Next()) {
    const QvAtomBase* atom = nbr->Target();
    if (atom == y) continue;
    if (!first) {
      first = atom;
      if (first->GetAtomicNum() != 1) return first;
    } else if (atom->GetAtomicNum() != 1) {
      return atom;
    }
  }
  return first;
}

std::int32_t Reverse(std::int32_t mark) { return mark == 1 ? 2 : 1; }

bool IsDoubleBond(const QvQBondBase& bond) {
  int order = 0;
  return QvGetExprBondOrder(QvGetQueryExpr(bond), order) == QvExprTrue && order == 2;
}

}  // namespace

void QvAssignSmartsBondStereo(QvQMolBase& query, std::int32_t* marks) {
  const unsigned bondCount = query.GetMaxBondIdx();
  if (bondCount == 0 || !marks) return;
  QV_SCRATCH_ARRAY(std::uint8_t, unspecifiedAllowed, bondCount);
  std::memset(unspecifiedAllowed, 0, bondCount);

  for (QvOwnedIter<QvQBondBase> it(query.GetQBonds()); it->IsValid(); it->Next()) {
    QvQBondBase* bond = it->Target();
    if (!IsDoubleBond(*bond)) continue;
    const QvAtomBase* a = bond->GetBgn();
    const QvAtomBase* e = bond->GetEnd();
    if (!a || !e) continue;
    const unsigned b = bond->GetIdx();
    const QvAtomBase* refA = ReferenceNeighbour(a, e);
    const QvAtomBase* refE = ReferenceNeighbour(e, a);
    if (!refA || !refE) continue;
    for (QvOwnedIter<QvBondBase> p(a->GetBonds()); p->IsValid(); p->Next()) {
      const QvBondBase* near = p->Target();
      if (near == bond || marks[near->GetIdx()] == 0) continue;
      for (QvOwnedIter<QvBondBase> q(e->GetBonds()); q->IsValid(); q->Next()) {
        const QvBondBase* far = q->Target();
        if (far == bond || marks[far->GetIdx()] == 0) continue;
        const QvAtomBase* t = near->GetNbr(a);
        const QvAtomBase* w = far->GetNbr(e);
        std::int32_t s = marks[near->GetIdx()];
        if (s == 5 || s == 6) {
          s -= 4;
          unspecifiedAllowed[b] = 1;
        }
        if (near->GetEnd() != a) s = Reverse(s);  // written leaving a
        std::int32_t v = marks[far->GetIdx()];
        if (v == 5 || v == 6) {
          v -= 4;
          unspecifiedAllowed[b] = 1;
        }
        if (far->GetBgn() != e) v = Reverse(v);  // written arriving at e
        // Both marks now read in the direction of the chain, so equal marks mean opposite sides:
        // F/C=C/F gives 2 and 2, hence 4. The stored value must describe the reference neighbours,
        // so it flips when exactly one of t and w is not a reference.
        std::int32_t config = s == v ? 4 : 3;
        if ((t == refA) != (w == refE)) config = s == v ? 3 : 4;
        // Each further marked pair must give the same configuration. In F/C(\Cl)=C/F the F pair
        // gives 4 and the Cl pair 3, so the bond becomes a contradiction, and it stays one because
        // kContradiction differs from both values.
        marks[b] = marks[b] != 0 && marks[b] != config ? kContradiction : config;
      }
    }
  }

  for (QvOwnedIter<QvQBondBase> it(query.GetQBonds()); it->IsValid(); it->Next()) {
    QvQBondBase* bond = it->Target();
    QvQBase* holder = QvGetQueryHolder(*bond);
    if (!holder) continue;
    const unsigned b = bond->GetIdx();
    std::int32_t entry = marks[b];
    if (entry == 3 || entry == 4) {
      // 3 becomes 7 and 4 becomes 8. One mark with "?" among the pairs is enough to set the flag.
      if (unspecifiedAllowed[b]) entry += 4;
      marks[b] = entry;
      std::unique_ptr<QvExprBase> old(holder->GetExpr() ? holder->GetExpr()->CreateCopy()
                                                        : new QvConstExpr());
      QvAndExpr stereo(old.release(), new QvStereoExpr(entry));
      holder->SetExpr(stereo);
    } else if (entry == kContradiction) {
      // The negated constant replaces the whole expression, so nothing of the old one can still
      // match.
      holder->SetExpr(QvNotExpr(new QvConstExpr()));
    }
  }
}

}  // namespace QvChem
