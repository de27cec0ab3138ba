// The Cartesian conformer records of a multi-conformer molecule: every conformer's
// coordinates as 32-bit floats, 64-bit doubles or 16-bit half floats, with the position of
// the active conformer. The double and half-float writers only write for molecules stored in
// their type, so that the first candidate of the conformer group that writes picks the type.

#ifndef QV_CHEM_BINARY_MOL_CONF_RECORDS_H
#define QV_CHEM_BINARY_MOL_CONF_RECORDS_H

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mc_mol_base.h"

namespace QvChem {

// Reading replaces every conformer; once it has begun, the molecule keeps at least one.
QV_RECORD_READ_FXN(QvMCMolCartConfReadFxn, QvMCMolBase, "QvMCMolCartConf");
QV_RECORD_WRITE_FXN(QvMCMolCartConfWriteFxn, QvMCMolBase, "QvMCMolCartConf");
QV_RECORD_READ_FXN(QvMCMolCartConfDoubleReadFxn, QvMCMolBase, "QvMCMolCartConfDouble");
QV_RECORD_WRITE_FXN(QvMCMolCartConfDoubleWriteFxn, QvMCMolBase, "QvMCMolCartConfDouble");
QV_RECORD_READ_FXN(QvMCMolCartConfHalfFloatReadFxn, QvMCMolBase, "QvMCMolCartConfHalfFloat");
QV_RECORD_WRITE_FXN(QvMCMolCartConfHalfFloatWriteFxn, QvMCMolBase, "QvMCMolCartConfHalfFloat");

// The coordinate type code (QvCoordsType) of the active conformer, else of the first, 0
// without conformers.
unsigned QvGetMolCoordType(const QvMCMolBase& mol);

}  // namespace QvChem

#endif
