// The data-block records: the SD data, PDB data and CIF block text of a molecule
// ("QvMolSDData", "QvMolPDBData", "QvMolCIFBlock") and of each conformer ("QvConfSDData",
// "QvConfPDBData", "QvConfCIFBlock"). A body is a run of sub-records, one per stored pair: the
// pair's tag as a record name, then its value. Conformer records lead with the conformer's
// position.

#ifndef QV_CHEM_BINARY_MOL_DATA_RECORDS_H
#define QV_CHEM_BINARY_MOL_DATA_RECORDS_H

#include <string>

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mc_mol_base.h"

namespace QvChem {

// The data id (and pair tag) of the CIF block text, "CIFBlockTagData".
unsigned QvCIFBlockDataId();

// Block writers: the object's pairs of the kind as one record of the given name, or the
// bare sub-record run when the name is empty. Nothing when there is no named pair. True.
bool QvBWriteSDData(QvPlatform::qvostream& out, const QvSystem::QvBase& object,
                    const std::string& recordName);
bool QvBWritePDBData(QvPlatform::qvostream& out, const QvSystem::QvBase& object,
                     const std::string& recordName);
bool QvBWriteCIFBlockData(QvPlatform::qvostream& out, const QvSystem::QvBase& object,
                          const std::string& recordName);

// Block readers over a stream holding exactly one sub-record run: pairs are appended (CIF
// values appended to the one block text). 6 for a broken tag, 4 for a short value.
QvSystem::QvBReturn QvBReadSDData(QvPlatform::qvistream& in, QvSystem::QvBase& object);
QvSystem::QvBReturn QvBReadPDBData(QvPlatform::qvistream& in, QvSystem::QvBase& object);
QvSystem::QvBReturn QvBReadCIFBlockData(QvPlatform::qvistream& in, QvSystem::QvBase& object);

QV_RECORD_READ_FXN(QvMolSDDataReadFxn, QvMolBase, "QvMolSDData");
QV_RECORD_WRITE_FXN(QvMolSDDataWriteFxn, QvMolBase, "QvMolSDData");
QV_RECORD_READ_FXN(QvMolPDBDataReadFxn, QvMolBase, "QvMolPDBData");
QV_RECORD_WRITE_FXN(QvMolPDBDataWriteFxn, QvMolBase, "QvMolPDBData");
QV_RECORD_READ_FXN(QvMolCIFBlockReadFxn, QvMolBase, "QvMolCIFBlock");
QV_RECORD_WRITE_FXN(QvMolCIFBlockWriteFxn, QvMolBase, "QvMolCIFBlock");
// One record per conformer with data; an index naming no conformer reads as 1.
QV_RECORD_READ_FXN(QvMCMolConfSDDataReadFxn, QvMCMolBase, "QvConfSDData");
QV_RECORD_WRITE_FXN(QvMCMolConfSDDataWriteFxn, QvMCMolBase, "QvConfSDData");
QV_RECORD_READ_FXN(QvMCMolConfPDBDataReadFxn, QvMCMolBase, "QvConfPDBData");
QV_RECORD_WRITE_FXN(QvMCMolConfPDBDataWriteFxn, QvMCMolBase, "QvConfPDBData");
QV_RECORD_READ_FXN(QvMCMolConfCIFBlockReadFxn, QvMCMolBase, "QvConfCIFBlock");
QV_RECORD_WRITE_FXN(QvMCMolConfCIFBlockWriteFxn, QvMCMolBase, "QvConfCIFBlock");

}  // namespace QvChem

#endif
