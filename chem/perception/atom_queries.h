// Small questions about an atom's bonds and neighbours (stored integer orders, the atom's
// own bond order), a molecule copy that records which copy member stands for which source
// member, and the coordinate dimension a molecule's coordinates show.

#ifndef QV_CHEM_PERCEPTION_ATOM_QUERIES_H
#define QV_CHEM_PERCEPTION_ATOM_QUERIES_H

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

unsigned QvCountDoubleBonds(const QvAtomBase& atom);
unsigned QvCountDoubleBondsToOxygen(const QvAtomBase& atom);
// Oxygen neighbours of degree 1 (implicit hydrogens count towards the degree).
unsigned QvCountTerminalOxygens(const QvAtomBase& atom);
bool QvHasDoubleBond(const QvAtomBase& atom);
bool QvHasDoubleBondToOxygen(const QvAtomBase& atom);
bool QvHasTripleBond(const QvAtomBase& atom);
bool QvHasMultipleBond(const QvAtomBase& atom);
// Implicit hydrogens, or a bond of order 1.
bool QvHasSingleBondOrHydrogen(const QvAtomBase& atom);

// Null when there is none.
QvBondBase* QvGetFirstBond(const QvAtomBase& atom);
QvAtomBase* QvGetFirstNbr(const QvAtomBase& atom);
QvAtomBase* QvGetOtherNbr(const QvAtomBase& atom, const QvAtomBase* excluded);
QvAtomBase* QvGetDoubleBondNbr(const QvAtomBase& atom);
QvAtomBase* QvGetTripleBondNbr(const QvAtomBase& atom);

// Makes dst a copy of src. atomMap (src GetMaxAtomIdx entries) and bondMap (src
// GetMaxBondIdx entries), when given, map each source index to the member of the copy at
// the same position in molecule order; null where nothing corresponds.
void QvCopyMolWithMaps(QvMolBase& dst, const QvMolBase& src, QvAtomBase** atomMap,
                       QvBondBase** bondMap);

// Axes (0 to 3) on which some atom has a non-zero coordinate; NaN counts as zero.
unsigned QvCountUsedAxes(const QvMolBase& mol);
// 3 with a non-zero z, else 2 with a non-zero x or y, else the stored dimension of a
// one-atom molecule, else 0.
unsigned QvDetermineDimension(const QvMolBase& mol);
// Stores QvDetermineDimension; the result of SetDimension.
bool QvSetDimensionFromCoords(QvMolBase& mol);

}  // namespace QvChem

#endif
