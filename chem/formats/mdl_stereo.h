// MDL stereo notations and the molecule's tetrahedral stereo: wedge and hash marks on bonds
// (unsigned data under tag 55: 1 hash, 2 wedge, 5 either, 6 either on a double bond; a hash
// or wedge belongs to the bond's begin atom), atom parities ("MDLAtomParity": 0 none, 1 odd,
// 2 even, 3 either) and the chiral flag ("MDLParity").

#ifndef QV_CHEM_FORMATS_MDL_STEREO_H
#define QV_CHEM_FORMATS_MDL_STEREO_H

#include <vector>

#include "chem/formats/conformer_gathering.h"  // QvMDLParityTag, QvMDLAtomParityTag
#include "chem/model/atom_base.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

namespace QvMDLBondMark {
enum : unsigned { None = 0, Hash = 1, Wedge = 2, Either = 5, EitherDouble = 6 };
}

const char* QvMDLAtomParityTagName();  // "MDLAtomParity"
const char* QvMDLParityTagName();      // "MDLParity"

// The neighbours of centre, the first in its neighbour order kept first, the others clockwise
// in a drawing whose y axis points up (x and y of the single-precision coordinates only).
// False, with nbrs empty, unless the centre has 3 or 4 neighbours.
bool QvMDLOrderNeighboursClockwise(const QvMolBase& mol, const QvAtomBase& centre,
                                   std::vector<QvAtomBase*>& nbrs);
// The angle at vertex between the directions to a and b in the x-y plane, in [0, pi].
double QvAngle2D(const float* a, const float* vertex, const float* b);

// Pieces of the mark rules that choosing marks (mdl_wedges.h) checks its choice with.
// The kind of a four-neighbour mark tuple (0 none, 1 and 2 configurations, 3 and 4 the same
// from a drawing that needs correcting, 5 contradictory); marks are 0, 1 hash, 2 wedge.
unsigned QvMDLFourNeighbourKind(const unsigned* marks);
// A single mark at markedAt whose two neighbouring bonds span less than 181 degrees.
bool QvMDLSingleMarkIsNarrow(const QvMolBase& mol, const QvAtomBase& centre,
                             const std::vector<QvAtomBase*>& nbrs, unsigned markedAt);
// Exactly one of three clockwise bonds is marked and points into the angle of the other two.
bool QvMDLAcuteBisector(const QvMolBase& mol, const QvAtomBase& centre,
                        const std::vector<QvAtomBase*>& nbrs, const unsigned* marks);

// Atom stereo from the wedge and hash marks; reexamine perceives rings first, revisits
// centres that already have stereo and reports marks worth choosing again. Always true.
bool QvMDLStereoFromBondStereo(QvMolBase& mol, bool reexamine);
// Atom stereo from stored parities 1 and 2; always true.
bool QvMDLStereoFromAtomParity(QvMolBase& mol);

// Whether parities must be computed before writing, and computing them.
bool QvNeedsMDLAtomParity(const QvMolBase& mol);
void QvMDLAtomParityFromStereo(QvMolBase& mol);

// Stores the parity and sets the molecule's chiral flag; false for a null atom.
bool QvSetMDLAtomParity(QvAtomBase* atom, unsigned parity);
// The stored parity; 0 when none.
unsigned QvGetMDLAtomParity(const QvAtomBase& atom);
void QvClearMDLParityData(QvMolBase& mol);
bool QvClearBondStereoData(QvMolBase& mol);
// The stored mark of the bond; 0 when none.
unsigned QvGetMDLBondMark(const QvBondBase& bond);

bool QvHasMDLParity(const QvMolBase& mol);
void QvSetMDLParity(QvMolBase& mol, bool flag);
// The multi-conformer forms act on the active conformer.
bool QvHasMDLParity(const QvMCMolBase& mol);
void QvSetMDLParity(QvMCMolBase& mol, bool flag);

}  // namespace QvChem

#endif
