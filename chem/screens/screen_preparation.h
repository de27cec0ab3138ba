// The fixed state a molecule is brought to before its screen is made (no hydrogen atoms,
// rings, aromaticity model 2, hybridization, atom and bond stereo), and the checks of which
// expression kinds a query uses.

#ifndef QV_CHEM_SCREENS_SCREEN_PREPARATION_H
#define QV_CHEM_SCREENS_SCREEN_PREPARATION_H

#include <set>

#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

// Suppresses hydrogens, then folds every remaining hydrogen atom into its neighbours'
// implicit counts, so that none is left; the atoms and bonds left are numbered afresh.
void QvFoldAllHydrogens(QvMolBase& mol);
void QvPerceiveScreenMolecule(QvMolBase& mol);
// Some atom holds an "MDLAtomParity" of 1 or 2.
bool QvHasMDLAtomParity(const QvMolBase& mol);

// False for a query without atoms or without collected kinds.
bool QvQueryUsesOnlyAtomExprKinds(const QvQMolBase& query, const std::set<unsigned>& allowed);
// True for a query without bonds; false when bonds and kinds do not both exist.
bool QvQueryUsesOnlyBondExprKinds(const QvQMolBase& query, const std::set<unsigned>& allowed);
// Every atom and bond holds an expression; false without atoms.
bool QvQueryHasAllExprs(const QvQMolBase& query);

}  // namespace QvChem

#endif
