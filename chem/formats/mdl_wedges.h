// Choosing wedge and hash marks for the stereocentres of a 2D drawing: the best-placed single
// bonds of each centre (terminal and chain bonds first, never a bond to another stereocentre)
// get marks from a fixed pattern table, so that reading the marks back gives the centre's
// own configuration. Marked bonds begin at their centre.

#ifndef QV_CHEM_FORMATS_MDL_WEDGES_H
#define QV_CHEM_FORMATS_MDL_WEDGES_H

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Removes every hash and wedge (either marks stay) and marks all stereocentres afresh; true
// when some centre got marks.
bool QvMDLPerceiveBondStereo(QvMolBase& mol);
// The marks of one centre with 3 or 4 bonds. restore first removes the centre's own marks
// and puts them back when no new ones can be chosen; caller names the error message.
bool QvMDLPerceiveBondStereoOfStereocenter(QvAtomBase& centre, bool restore,
                                           const char* caller);
// How good a place the bond from a centre to nbr is for a mark; 0 never.
unsigned QvMDLWedgeBondScore(const QvBondBase& bond, const QvAtomBase& nbr);
// Marks (0, 1 hash, 2 wedge) for the selected clockwise positions of a centre with
// bondCount bonds, as for stereo value 3 (else exchanged); false when no pattern fits.
bool QvMDLApplyMarkPattern(const bool* selected, unsigned bondCount, bool valueThree,
                           unsigned* marks);

}  // namespace QvChem

#endif
