// The normal-valence test: whether an atom's bonding, taken as counts of single, double and
// triple bonds with its implicit hydrogens, is a usual valence state for its element and
// charge. CIP perception accepts only such atoms as stereocentres.

#ifndef QV_CHEM_PERCEPTION_VALENCE_H
#define QV_CHEM_PERCEPTION_VALENCE_H

#include "chem/model/atom_base.h"

namespace QvChem {

// Elements outside the table are reported with a warning and count as normal.
bool QvIsNormalValence(const QvAtomBase& atom);

}  // namespace QvChem

#endif
