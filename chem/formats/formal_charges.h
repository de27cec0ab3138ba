// Formal charges for molecules read from formats that carry bond orders but no charges
// (MOL2, and the 3D formats after bond-order perception): the charge each uncharged atom's
// element and total valence imply, metal ions from their partial charge or ion residue, and
// neighbouring carbanions paired into a double bond. Perception has no such step yet; this
// one moves there when it does.

#ifndef QV_CHEM_FORMATS_FORMAL_CHARGES_H
#define QV_CHEM_FORMATS_FORMAL_CHARGES_H

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Sets the charge one rule gives an uncharged atom; carbons of valence 3 join carbanions.
void QvAssignAtomFormalCharge(QvAtomBase* atom, std::vector<QvAtomBase*>& carbanions);
void QvAssignFormalCharges(QvMolBase& mol);

}  // namespace QvChem

#endif
