// Cahn-Ingold-Prelog descriptors of stereocentres and stereogenic double bonds, read from
// the stored stereo through a hierarchical digraph explored one sphere at a time, and the
// inverse: storing an atom's stereo so that it carries a requested descriptor.

#ifndef QV_CHEM_PERCEPTION_CIP_H
#define QV_CHEM_PERCEPTION_CIP_H

#include "chem/model/mol_base.h"

namespace QvChem {

namespace QvCIPAtom {
enum : unsigned { None = 0, S = 1, R = 2, Undefined = 3 };
}
namespace QvCIPBond {
enum : unsigned { None = 0, E = 1, Z = 2, Undefined = 3 };
}

// None when the atom is no CIP stereocentre, Undefined when no stereo is stored or the
// molecule's aromaticity has not been perceived.
unsigned QvPerceiveAtomCIPStereo(const QvMolBase& mol, const QvAtomBase& atom);
unsigned QvPerceiveBondCIPStereo(const QvMolBase& mol, const QvBondBase& bond);

// Stores tetrahedral stereo giving the atom code S or R; false for other codes and for atoms
// that are no CIP stereocentre.
bool QvSetCIPStereo(QvMolBase& mol, QvAtomBase& atom, unsigned code);

}  // namespace QvChem

#endif
