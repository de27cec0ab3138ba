// Stereo read from MDL wedge and hash marks or atom parities: the MDL format code, a layer
// above this one, installs its two readers here at start-up, so that search preparation can
// use them without depending on that layer.

#ifndef QV_CHEM_SMILES_MDL_STEREO_SOURCES_H
#define QV_CHEM_SMILES_MDL_STEREO_SOURCES_H

#include "chem/model/mol_base.h"

namespace QvChem {

struct QvMDLStereoSources {
  bool (*fromBondStereo)(QvMolBase& mol, bool reexamine) = nullptr;
  bool (*fromAtomParity)(QvMolBase& mol) = nullptr;
};

void QvSetMDLStereoSources(const QvMDLStereoSources& sources);
// Null entries while the MDL code is not linked in.
QvMDLStereoSources QvGetMDLStereoSources();

}  // namespace QvChem

#endif
