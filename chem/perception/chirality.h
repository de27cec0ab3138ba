// Stereo perception: which atoms are stereocentres and which double bonds are stereogenic,
// from the graph and its symmetry classes, and the handedness and cis/trans arrangement
// read from 2D or 3D coordinates.

#ifndef QV_CHEM_PERCEPTION_CHIRALITY_H
#define QV_CHEM_PERCEPTION_CHIRALITY_H

#include "chem/model/mol_base.h"

namespace QvChem {

// Sets the chirality flags of atoms and bonds; skipped once the chirality bit is set.
bool QvPerceiveChirality(QvMolBase& mol, bool carbonOnly = false);

// Gives every atom its symmetry class (folded hydrogens 0); false without atoms.
bool QvPerceiveSymmetry(QvMolBase& mol, bool implicitCountsOnly, bool refineOnly);

// Whether the atom can end a stereogenic double bond: two or three connections, one
// double bond, and not two plain hydrogens.
bool QvIsStereoDoubleBondEnd(const QvAtomBase& atom);

// Tetrahedral stereo of the stereocentres from 3D coordinates; false for other dimensions
// and when a stereocentre lies flat.
bool Qv3DToAtomStereo(QvMolBase& mol);

// Cis/trans stereo of the stereogenic double bonds from 2D or 3D coordinates, for the
// bonds whose mask byte (by bond index) is non-zero, or for all with a null mask.
bool Qv3DToBondStereo(QvMolBase& mol, const unsigned char* bondMask = nullptr);

}  // namespace QvChem

#endif
