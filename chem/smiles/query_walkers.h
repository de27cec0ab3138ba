// Read-only walks over match expressions and query molecules that answer what a pattern
// contains (stereo, hybridization, hydrogen terms, kinds, term counts), descending into
// recursive patterns, and the one walk that relaxes ring-size terms for the screens.

#ifndef QV_CHEM_SMILES_QUERY_WALKERS_H
#define QV_CHEM_SMILES_QUERY_WALKERS_H

#include <functional>  // the kind collector for recursive patterns
#include <set>

#include "chem/model/query_expr_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

// The expression a query atom or bond holds, or null.
const QvExprBase* QvGetQueryExpr(const QvQAtomBase& atom);
const QvExprBase* QvGetQueryExpr(const QvQBondBase& bond);
// The expression holder of a query atom or bond; null for members of other molecules.
const QvQBase* QvQueryHolderOf(const QvAtomBase& atom);
const QvQBase* QvQueryHolderOf(const QvBondBase& bond);
QvQBase* QvGetQueryHolder(QvQAtomBase& atom);
QvQBase* QvGetQueryHolder(QvQBondBase& bond);

using QvExprTermPredicate = bool (*)(const QvExprBase&);

bool QvExprHasKind(const QvExprBase* expr, unsigned kind, QvExprTermPredicate pred = nullptr);
bool QvExprHasAtomStereo(const QvExprBase* expr);
bool QvExprHasBondStereo(const QvExprBase* expr);
bool QvExprHasHybridization(const QvExprBase* expr);
bool QvExprHasNeighbourElementTerm(const QvExprBase* expr);
bool QvExprMatchesHydrogen(const QvExprBase* expr);
bool QvExprHasMinHCountTerm(const QvExprBase* expr);

using QvExprKindCollector = std::function<void(const QvQMolBase&, std::set<int>&)>;
void QvCollectExprKinds(const QvExprBase* expr, std::set<int>& kinds,
                        const QvExprKindCollector& collector);
unsigned QvCountExprTerms(const QvExprBase* expr);

bool QvQueryHasExprKind(const QvQMolBase& query, unsigned kind, bool atoms, bool bonds,
                        QvExprTermPredicate pred = nullptr);
bool QvQueryHasAtomStereo(const QvQMolBase& query);
bool QvQueryHasBondStereo(const QvQMolBase& query);
bool QvQueryHasHybridization(const QvQMolBase& query);
bool QvQueryHasHydrogenAtom(const QvQMolBase& query);
bool QvQueryHasMinHCountTerm(const QvQMolBase& query);
// Both give the set's size afterwards.
unsigned QvCollectAtomExprKinds(const QvQMolBase& query, std::set<int>& kinds);
unsigned QvCollectBondExprKinds(const QvQMolBase& query, std::set<int>& kinds);
unsigned QvCountQueryExprTerms(const QvQMolBase& query);
// Turns smallest-ring demands into some-ring demands, outside recursive patterns.
void QvClearRingSizeFlags(QvQMolBase& query);

}  // namespace QvChem

#endif
