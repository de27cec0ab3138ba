// Positions for explicit hydrogens of a 2D depiction, from their heavy atom's other
// neighbours: along the bond for one neighbour, opposite or either side of the bisector for
// two, into the widest free angle otherwise, at three quarters of the mean heavy bond length.
// Heavy atoms never move.

#ifndef QV_CHEM_PERCEPTION_HYDROGENS_2D_H
#define QV_CHEM_PERCEPTION_HYDROGENS_2D_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Places the explicit hydrogens of every heavy atom of a molecule of dimension 2, then
// removes the stored wedge and hash marks. False, with nothing changed, when the dimension is
// not 2; false also when some atom's hydrogens could not be placed (the others still are).
bool QvPlace2DHydrogens(QvMolBase& mol);

// The same for one atom: true when its explicit hydrogens were placed or it has none.
bool QvPlaceAtomHydrogens2D(QvMolBase& mol, QvAtomBase& atom);

}  // namespace QvChem

#endif
