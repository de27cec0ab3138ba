// Double-bond configuration from the directional marks ("/", "\", "/?", "\?") that a
// SMARTS pattern writes on the single bonds around a double bond, attached to the double
// bond as a cis/trans stereo term.

#ifndef QV_CHEM_SMILES_SMARTS_STEREO_H
#define QV_CHEM_SMILES_SMARTS_STEREO_H

#include <cstdint>

#include "chem/model/query_molecule.h"

namespace QvChem {

// marks holds one value per bond index below the query's GetMaxBondIdx: 1 "\", 2 "/",
// 5 "\?", 6 "/?", 0 none. Entries of double bonds receive 3 cis, 4 trans, 7 or 8 with
// unspecified allowed; contradictory marks make the double bond match nothing.
void QvAssignSmartsBondStereo(QvQMolBase& query, std::int32_t* marks);

}  // namespace QvChem

#endif
