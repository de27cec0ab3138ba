// The residue records of a graph molecule: every atom's residue (name, numbers, chain,
// occupancy, B-factor, flags, identifiers) in atom order. Version 3 ("QvMolResidueV3") and
// version 2 ("QvMolResidueV2", without the entity identifier) are written, version 3 first;
// version 1 ("QvMolResidue") is only read. Reading stops at the first atom that already has
// a residue, so a version 2 record after a version 3 one changes nothing.

#ifndef QV_CHEM_BINARY_MOL_RESIDUE_RECORDS_H
#define QV_CHEM_BINARY_MOL_RESIDUE_RECORDS_H

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mol_base.h"
#include "chem/model/residue.h"
#include "records/generic_record_fxns.h"

namespace QvChem {

// Text fields are written at most this long (longer ones cut, with a warning) and read only
// up to it.
constexpr int kQvMaxResidueText = 256;

// The two byte-order bytes that start a body, and one atom's entry appended to a version 3
// and a version 2 body (either may be null); false when a body could not grow. cut is set
// when a chain or sub-chain text, entityCut when an entity text, was cut.
void QvStartResidueBody(QvSystem::QvBBodyStream& body);
bool QvAppendResidueEntry(const QvResidue& residue, QvSystem::QvBBodyStream* v3,
                          QvSystem::QvBBodyStream* v2, bool& cut, bool& entityCut);

QV_RECORD_READ_FXN(QvMolResidueReadFxn, QvMolBase, "QvMolResidue");
QV_RECORD_READ_FXN(QvMolResidueReadFxnV2, QvMolBase, "QvMolResidueV2");
QV_RECORD_WRITE_FXN(QvMolResidueWriteFxnV2, QvMolBase, "QvMolResidueV2");
QV_RECORD_READ_FXN(QvMolResidueReadFxnV3, QvMolBase, "QvMolResidueV3");
QV_RECORD_WRITE_FXN(QvMolResidueWriteFxnV3, QvMolBase, "QvMolResidueV3");

}  // namespace QvChem

#endif
