// The substructure matcher: backtracking over a search plan with an explicit stack (so the
// depth of a pattern never reaches the call stack), its pre-screens, and the checks that
// warn when a target lacks perception the pattern relies on.

#ifndef QV_CHEM_SMILES_MATCHER_H
#define QV_CHEM_SMILES_MATCHER_H

#include "foundation/iterator.h"
#include "chem/model/match_base.h"

namespace QvChem {

class QvAtomBase;
class QvBondBase;
class QvMolBase;
struct QvSubSearchImpl;

namespace QvMatchMode {
enum : int {
  All = 0,     // collect every match
  Unique = 1,  // collect one match per set of target atoms
  Exists = 2,  // stop at the first match, collect nothing
};
}

// All matches (or one per target atom set) up to the search's limit, owned by the
// iterator; an empty iterator for a skipped target.
QvSystem::QvIterBase<QvMatchBase>* QvMatchTarget(const QvSubSearchImpl& search,
                                                 const QvMolBase& target, bool unique);
// True when the pattern occurs in the target.
bool QvSingleMatchTarget(const QvSubSearchImpl& search, const QvMolBase& target);
// True when the pattern matches with its first atom on atom.
bool QvAtomMatchTarget(const QvSubSearchImpl& search, const QvAtomBase& atom);

// The element pre-screen: true when the target holds every element the pattern counts.
bool QvCheckElementCounts(const QvSubSearchImpl& search, const QvMolBase& target);
// True for a large square carbon sheet searched with a ring pattern (with a warning):
// such sheets hold vast numbers of ring matches.
bool QvSkipGridShapedTarget(const QvMolBase& target, const QvMolBase& pattern);
// The target half of that test: a large square carbon sheet, of at least
// kQvGridShapedMinAtoms atoms.
constexpr unsigned kQvGridShapedMinAtoms = 121;
bool QvIsGridShapedTarget(const QvMolBase& target);

// The warnings about perception the pattern needs and the target lacks.
void QvCheckTarget(const QvSubSearchImpl& search, const QvMolBase& target, const char* name);
void QvCheckTargetAtomStereo(const QvMolBase& target, const char* name);
void QvCheckTargetBondStereo(const QvMolBase& target, const char* name);
// True when a double bond's geometry shows neither cis nor trans (or there is none).
bool QvBondStereoIsUndecided(const QvMolBase& mol, const QvBondBase& bond);

}  // namespace QvChem

#endif
