// What a match expression pins down about every atom or bond it can match: element, charge,
// hydrogens, ring membership and size, aromaticity, bond order, allowed elements. True with
// the value written out, False when it cannot be fixed, Undetermined when nothing is said.

#ifndef QV_CHEM_SMILES_EXPR_DEDUCTION_H
#define QV_CHEM_SMILES_EXPR_DEDUCTION_H

#include <functional>  // a deduction applied to every atom of a recursive pattern

#include "chem/model/query_expr_base.h"
#include "chem/model/query_molecule.h"
#include "foundation/bit_vector.h"

namespace QvChem {

class QvAndExpr;
class QvOrExpr;
class QvNotExpr;

// Every value out-parameter is written only on True (and by the lenient cases); callers
// initialise it.
using QvIntDeduction = QvExprTriState (*)(const QvExprBase*, int&);
using QvFlagDeduction = QvExprTriState (*)(const QvExprBase*, bool&);

QvExprTriState QvGetExprElementTerm(const QvExprBase* expr, int& atomicNum);
QvExprTriState QvGetExprAtomicNum(const QvExprBase* expr, int& atomicNum);
QvExprTriState QvGetExprAromaticity(const QvExprBase* expr, bool& aromatic);
QvExprTriState QvGetExprBondOrder(const QvExprBase* expr, int& order);
QvExprTriState QvGetExprConnectivity(const QvExprBase* expr, int& count);
QvExprTriState QvGetExprDegree(const QvExprBase* expr, int& count);
QvExprTriState QvGetExprFormalCharge(const QvExprBase* expr, int& charge);
// bareH, when given, receives whether the range is a bare "H" (both bounds open).
QvExprTriState QvGetExprHCount(const QvExprBase* expr, int& count, bool* bareH = nullptr);
QvExprTriState QvGetExprMinHCount(const QvExprBase* expr, int& minimum);
QvExprTriState QvGetExprRingMembership(const QvExprBase* expr, bool& inRing);
QvExprTriState QvGetExprRingSize(const QvExprBase* expr, int& size);
QvExprTriState QvExprDemandsHalogen(const QvExprBase* expr);
// Whether every element the expression allows lies in elements (bit n = atomic number n).
QvExprTriState QvGetExprAllowedElements(const QvExprBase* expr,
                                        const QvSystem::QvBitVector& elements,
                                        bool followRecursion);
QvExprTriState QvExprElementsWithin(const QvExprBase* expr,
                                    const QvSystem::QvBitVector& elements,
                                    bool followRecursion);
// The top term is a default or ring-default bond.
bool QvIsDefaultBondExpr(const QvExprBase* expr);

// True when deduce gives True for the expression of any atom of the query.
QvExprTriState QvQueryAnyAtomDeduces(
    const QvQMolBase& query, const std::function<QvExprTriState(const QvExprBase*)>& deduce);

// Combinators over the children of one node (right child deduced first).
QvExprTriState QvDeduceAnd(const QvExprBase* expr, QvIntDeduction deduce, int& value);
QvExprTriState QvDeduceAndFlag(const QvExprBase* expr, QvFlagDeduction deduce, bool& value);
QvExprTriState QvDeduceOr(const QvExprBase* expr, QvIntDeduction deduce, int& value);
QvExprTriState QvDeduceOr(const QvExprBase* expr, QvFlagDeduction deduce, bool& value);
QvExprTriState QvDeduceOrLenient(const QvExprBase* expr, QvIntDeduction deduce, int& value);
QvExprTriState QvDeduceOrLenient(const QvExprBase* expr, QvFlagDeduction deduce, bool& value);
QvExprTriState QvDeduceNot(const QvExprBase* expr, QvFlagDeduction deduce, bool& value);

}  // namespace QvChem

#endif
