// The services of the 2D layout and depiction-style layer that perception calls: appending
// molecules copies depiction styles, the stereo depiction fix asks for a new 2D layout. That
// layer sits above this one, so it installs its functions here when it is linked (from a
// static initialiser). Without it no layout can be made and styles are not copied.

#ifndef QV_CHEM_PERCEPTION_LAYOUT_SERVICES_H
#define QV_CHEM_PERCEPTION_LAYOUT_SERVICES_H

#include <vector>

#include "chem/model/mol_base.h"

namespace QvChem {

using QvGenerate2DCoordsService = bool (*)(QvMolBase& mol, unsigned option);
using QvCopyStylesService = void (*)(QvMolBase& dst, const QvMolBase& src,
                                     const std::vector<QvAtomBase*>& atomMap);

// Installs the layer's functions (null leaves a service absent); true, so that it can
// initialise a static.
bool QvInstallLayoutServices(QvGenerate2DCoordsService generate2DCoords,
                             QvCopyStylesService copyStyles);

// New 2D coordinates for the molecule; false when no layout was made or none is installed.
bool QvLayoutGenerate2DCoords(QvMolBase& mol, unsigned option);
// Copies the source's depiction styles onto dst through the atom map, when installed.
void QvLayoutCopyStyles(QvMolBase& dst, const QvMolBase& src,
                        const std::vector<QvAtomBase*>& atomMap);
// Removes the depiction styles ("QvStyleList2") an object carries.
void QvLayoutClearStyles(QvSystem::QvBase& object);

// Removes the stored wedge and hash marks (bond data under the bond-stereo tag) of every
// bond: they describe a drawing that has just changed.
void QvClearWedgeMarks(QvMolBase& mol);

}  // namespace QvChem

#endif
