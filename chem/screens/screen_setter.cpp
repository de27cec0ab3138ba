/*
 * Turns one feature count into screen bits, and reads from query expressions the values they fix.
 * Both bit setters run a virtual count once, hand it to SetBits and return it. The query readers
 * fetch the expression of an atom or bond and accept only QvExprTrue from the deduction call. Any
 * other answer becomes false, so a query count can leave out an atom or bond that is not certain.
 */
#include "chem/screens/screen_setter.h"

#include "chem/screens/screen_bit_registry.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_expr.h"
#include "chem/smiles/query_walkers.h"

namespace QvChem {

unsigned QvScreenSetterBase::SetMoleculeBits(QvSystem::QvBitVector& screen,
                                             const QvMolBase& mol) const {
  const unsigned count = CountInMolecule(mol);
  SetBits(screen, count);
  return count;
}

unsigned QvScreenSetterBase::SetQueryBits(QvSystem::QvBitVector& screen,
                                          const QvQMolBase& query) const {
  const unsigned count = CountInQuery(query);
  SetBits(screen, count);
  return count;
}

void QvScreenSetterBase::SetBits(QvSystem::QvBitVector& screen, unsigned count) const {
  // The thresholds are independent tests of one count, so their order does not matter: with
  // minimums 1, 2 and 4, a count of 3 reaches the first two.
  for (const QvScreenBitThreshold& threshold : thresholds_)
    QvSetScreenBitIfAtLeast(screen, static_cast<unsigned>(threshold.bit), count,
                            static_cast<unsigned>(threshold.minimum));
}

bool QvQueryAtomElement(const QvQAtomBase& atom, int& atomicNum) {
  atomicNum = 0;
  return QvGetExprAtomicNum(QvGetQueryExpr(atom), atomicNum) == QvExprTrue;
}

bool QvQueryAtomIsElement(const QvQAtomBase& atom, int atomicNum) {
  int element = 0;
  // The element is compared only after a true answer, so an atom open to carbon or nitrogen equals
  // neither 6 nor 7.
  return QvQueryAtomElement(atom, element) && element == atomicNum;
}

bool QvQueryAtomAromaticity(const QvQAtomBase& atom, bool& aromatic) {
  aromatic = false;
  return QvGetExprAromaticity(QvGetQueryExpr(atom), aromatic) == QvExprTrue;
}

bool QvQueryAtomCharge(const QvQAtomBase& atom, int& charge) {
  charge = 0;
  return QvGetExprFormalCharge(QvGetQueryExpr(atom), charge) == QvExprTrue;
}

bool QvQueryAtomInElementSet(const QvQAtomBase& atom, const QvSystem::QvBitVector& set) {
  // Recursive patterns are not followed: an element somewhere in the pattern says nothing
  // about the atom itself, and the molecule atom it stands for may be counted already.
  return QvGetExprAllowedElements(QvGetQueryExpr(atom), set, false) == QvExprTrue;
}

QvExprTriState QvQueryAtomDemandsHalogen(const QvExprBase* expr) {
  // Through a recursive pattern the demanded halogen may be another query atom's match.
  if (!QvExprHasKind(expr, QvExprKind::Recurs)) return QvExprDemandsHalogen(expr);
  // Here only a definite element counts; 9, 17, 35 and 53 are F, Cl, Br and I. An undecided
  // element gives QvExprFalse, so this branch never answers with the third state.
  int element = 0;
  const bool halogen = QvGetExprAtomicNum(expr, element) == QvExprTrue &&
                       (element == 9 || element == 17 || element == 35 || element == 53);
  return halogen ? QvExprTrue : QvExprFalse;
}

bool QvQueryBondOrder(const QvQBondBase& bond, int& order) {
  order = 0;
  return QvGetExprBondOrder(QvGetQueryExpr(bond), order) == QvExprTrue;
}

bool QvQueryBondAromaticity(const QvQBondBase& bond, bool& aromatic) {
  aromatic = false;
  return QvGetExprAromaticity(QvGetQueryExpr(bond), aromatic) == QvExprTrue;
}

bool QvQueryBondRingMembership(const QvQBondBase& bond, bool& inRing) {
  inRing = false;
  return QvGetExprRingMembership(QvGetQueryExpr(bond), inRing) == QvExprTrue;
}

}  // namespace QvChem
