// MDL stereo groups (molecule groups of type 1 absolute, 2 relative, 3 racemic) and the
// chiral flag of the V2000 counts line: the flag a writer gives, the stereo atoms outside
// every group, and the group a reader makes for them.

#ifndef QV_CHEM_FORMATS_MDL_STEREO_GROUPS_H
#define QV_CHEM_FORMATS_MDL_STEREO_GROUPS_H

#include <vector>

#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// The stored flag, or, without one, what the groups say (one racemic group alone: false).
bool QvGetMDLParity(const QvMolBase& mol);
bool QvGetMDLParity(const QvMCMolBase& mol);
// Atoms of the MDL stereo groups (each once) and, in atom order, the stereo atoms outside
// them: with parityMode those with parity 1 or 2, else those with a tetrahedral value.
bool QvGetMDLStereoGroupBasis(const QvMolBase& mol, std::vector<QvAtomBase*>& grouped,
                              std::vector<QvAtomBase*>& remaining, bool parityMode);
// One group of the remaining stereo atoms, absolute when the chiral flag is set, else racemic.
bool QvCreateMDLStereoGroup(QvMolBase& mol, bool parityMode);

}  // namespace QvChem

#endif
