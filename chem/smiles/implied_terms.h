// Rewriting of query expressions: terms the query graph implies (ring membership from
// ring closures, minimum degrees from drawn neighbours) made explicit, and ANDs of simple
// terms fused into the compound terms that say the same in one node.

#ifndef QV_CHEM_SMILES_IMPLIED_TERMS_H
#define QV_CHEM_SMILES_IMPLIED_TERMS_H

#include "chem/model/query_expr_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

class QvAndExpr;

// SMARTS parser flag 1: ring terms for atoms and bonds in rings of the query graph.
void QvAddQueryRingTerms(QvQMolBase& query, bool atomsOnly = false);
// SMARTS parser flag 2: implied minimum degrees, then compaction; always true.
bool QvCompactQueryExprs(QvQMolBase& query);
// Screen preparation of a query copy; always true.
bool QvAddImpliedQueryTerms(QvQMolBase& query);

// Each gives a new, smaller tree (owned by the caller) or null; children of ANDs in expr
// may be replaced in place by smaller ones.
QvExprBase* QvCompactAtomExpr(QvExprBase* expr);
QvExprBase* QvCompactBondExpr(QvExprBase* expr);
QvExprBase* QvCompactAtomExprForScreen(QvExprBase* expr);
QvExprBase* QvCompactBondExprForScreen(QvExprBase* expr);

// Fusions of an AND of exactly the named pair of single terms, in either order; null
// otherwise. An H-count range fuses only when it has a low bound and no high bound, since
// the compound term cannot check an upper limit.
QvExprBase* QvFuseElementHCount(const QvAndExpr& expr);
QvExprBase* QvFuseElementMinHCount(const QvAndExpr& expr);
QvExprBase* QvFuseElementRing(const QvAndExpr& expr);
QvExprBase* QvFuseElementCharge(const QvAndExpr& expr);
QvExprBase* QvFuseElementMinDegree(const QvAndExpr& expr);
QvExprBase* QvFuseBondOrderAromatic(const QvAndExpr& expr);
QvExprBase* QvFuseBondOrderRing(const QvAndExpr& expr);

// The child of the kind (left child first), or null.
const QvExprBase* QvGetAndChildOfKind(const QvAndExpr& expr, unsigned kind);
// (element, H count), (aromatic element, ring) or (aromatic element, minimum degree).
bool QvIsAndOfKinds(const QvAndExpr& expr);

}  // namespace QvChem

#endif
