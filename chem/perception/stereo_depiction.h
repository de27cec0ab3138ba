// Whether a 2D drawing can show a molecule's stereo, and corrections that move atoms until it
// does: the neighbours of a tetrahedral centre must point in distinct directions, and the
// substituents of a stereo double bond must lie on the sides its cis/trans value says.

#ifndef QV_CHEM_PERCEPTION_STEREO_DEPICTION_H
#define QV_CHEM_PERCEPTION_STEREO_DEPICTION_H

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// True for a molecule without atoms; false after the warning "%s : molecule has to have 2D
// coordinates!" when its dimension is not 2; otherwise whether every atom with tetrahedral
// stereo (every bond with cis/trans stereo) is correctly drawn.
bool QvHasCorrectAtomStereoDepiction(const QvMolBase& mol);
bool QvHasCorrectBondStereoDepiction(const QvMolBase& mol);

// No hydrogen neighbour on the centre and no two neighbours in the same direction; true when
// the atom's stereo for its neighbour order is undefined.
bool QvHasCorrectAtomDepiction(const QvAtomBase& atom);
// Every pair of substituents, one on each end, drawn as its stored value says: cis within 1
// degree of torsion, trans within 1 degree of 180. False for a null bond.
bool QvHasCorrectBondDepiction(const QvBondBase* bond);
bool QvHasCorrectPairDepiction(const QvBondBase& bond, const std::vector<QvAtomBase*>& pair);

// Turn badly drawn substituents of stereocentres (of stereo double bonds) in the xy plane,
// then answer as the checks do. A molecule that is not 2D is not moved.
bool QvSetAtomStereoDepiction(QvMolBase& mol);
bool QvSetBondStereoDepiction(QvMolBase& mol);

// Tries eight turns of substituent p about its double-bond atom c, keeping the first that
// leaves the angle p-c-o between 5 and 175 degrees and draws the bond correctly; false, with
// p where it was, when none does.
bool QvRotateSubstituent(QvMolBase& mol, const QvBondBase& bond, QvAtomBase& p,
                         const QvAtomBase& c, const QvAtomBase& o);

// The neighbours of a other than b in a's order, terminal atoms first (the last met first).
void QvGetSubstituents(const QvAtomBase& a, const QvAtomBase& b, std::vector<QvAtomBase*>& out);

// A new 2D layout, then both corrections, then the stored wedge and hash marks removed. False,
// with nothing changed, when no layout could be made; otherwise whether both checks hold.
bool QvFixStereoDepiction(QvMolBase& mol);

}  // namespace QvChem

#endif
