// The MDL valence model: the default total valence of an atom from its element, formal
// charge and explicit valence, and the implicit hydrogens that the formats which list no
// hydrogens (MDL, CDX, SKC) derive from it.

#ifndef QV_CHEM_FORMATS_MDL_VALENCE_H
#define QV_CHEM_FORMATS_MDL_VALENCE_H

#include "chem/model/atom_base.h"

namespace QvChem {

// The smallest valence state of the element and charge that is at least explicitValence, or
// the largest state below it; explicitValence itself when the element and charge have none.
unsigned QvGetMDLDefaultValence(unsigned atomicNum, int formalCharge, unsigned explicitValence);
// The default valence less the explicit valence, 0 when not positive.
unsigned QvGetMDLImplicitHCount(const QvAtomBase& atom);

}  // namespace QvChem

#endif
