// The residue records of a graph molecule: every atom's residue (name, numbers, chain,
// occupancy, B-factor, flags, identifiers) in atom order. Version 3 ("QvMolResidueV3") and
// version 2 ("QvMolResidueV2", without the entity identifier) are written, version 3 first;
// version 1 ("QvMolResidue") is only read. Reading stops at the first atom that already has
// a residue, so a version 2 record after a version 3 one changes nothing.

#ifndef QV_CHEM_BINARY_MOL_RESIDUE_RECORDS_H
#define QV_CHEM_BINARY_MOL_RESIDUE_RECORDS_H

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Text fields are written at most this long (longer ones cut, with a warning) and read only
// up to it.
constexpr int kQvMaxResidueText = 256;

QV_RECORD_READ_FXN(QvMolResidueReadFxn, QvMolBase, "QvMolResidue");
QV_RECORD_READ_FXN(QvMolResidueReadFxnV2, QvMolBase, "QvMolResidueV2");
QV_RECORD_WRITE_FXN(QvMolResidueWriteFxnV2, QvMolBase, "QvMolResidueV2");
QV_RECORD_READ_FXN(QvMolResidueReadFxnV3, QvMolBase, "QvMolResidueV3");
QV_RECORD_WRITE_FXN(QvMolResidueWriteFxnV3, QvMolBase, "QvMolResidueV3");

}  // namespace QvChem

#endif
