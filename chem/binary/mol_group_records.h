// The group and reaction-component records: a molecule's groups of atoms and bonds
// ("QvGroup"), the generic data of those groups ("QvGroupPOD") and the reaction roles and
// atom map indices of a reaction ("QvMolRxnComponent"). Members are stored by their position
// in the molecule's atom (bond) order. Multi-conformer records are written once per conformer
// with data and lead with the conformer's position.

#ifndef QV_CHEM_BINARY_MOL_GROUP_RECORDS_H
#define QV_CHEM_BINARY_MOL_GROUP_RECORDS_H

#include <cstdint>
#include <vector>

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mc_mol_base.h"

namespace QvChem {

// Index-to-position tables of the object's live atoms and bonds (entries of deleted or
// absent indices are unused), sized from the given maxima.
void QvBFillPositionTables(const QvMolBase& object, unsigned maxAtomIdx, unsigned maxBondIdx,
                           std::vector<uint32_t>& atomPos, std::vector<uint32_t>& bondPos);

// Block writers: the object's written groups (live, not empty, of a named type) as one
// record of the given name, or the bare body when the name is null or empty. Nothing when
// the object has no atoms or no written group. The group writer takes the position tables of
// QvBFillPositionTables; the data writer writes each group's generic data with the handler.
bool QvBWriteGroups(QvPlatform::qvostream& out, const QvMolBase& object,
                    const std::vector<uint32_t>& atomPos, const std::vector<uint32_t>& bondPos,
                    const char* recordName);
bool QvBWriteGroupData(QvPlatform::qvostream& out, const QvMolBase& object,
                       const char* recordName, QvSystem::QvBinaryIOHandlerBase& handler);
// Nothing when the object is not a reaction.
bool QvBWriteRxnComponent(QvPlatform::qvostream& out, const QvMolBase& object,
                          const char* recordName);

// Block readers over exactly one body. 4 for short or inconsistent data (an unknown type
// name, a member beyond the atoms or bonds, a role or map array of the wrong length, with a
// warning for the arrays), 2 for group data naming a group of a type without a name.
QvSystem::QvBReturn QvBReadGroups(const unsigned char* body, uint64_t size, QvMolBase& object);
QvSystem::QvBReturn QvBReadGroupData(const unsigned char* body, uint64_t size,
                                     QvMolBase& object);
QvSystem::QvBReturn QvBReadRxnComponent(const unsigned char* body, uint64_t size,
                                        QvMolBase& object);

QV_RECORD_READ_FXN(QvMolQvGroupBaseReadFxn, QvMolBase, "QvGroup");
QV_RECORD_WRITE_FXN(QvMolQvGroupBaseWriteFxn, QvMolBase, "QvGroup");
QV_RECORD_READ_FXN(QvMolQvGroupPODReadFxn, QvMolBase, "QvGroupPOD");
QV_RECORD_WRITE_FXN(QvMolQvGroupPODWriteFxn, QvMolBase, "QvGroupPOD");
QV_RECORD_READ_FXN(QvMolRxnComponentReadFxn, QvMolBase, "QvMolRxnComponent");
QV_RECORD_WRITE_FXN(QvMolRxnComponentWriteFxn, QvMolBase, "QvMolRxnComponent");
// An index naming no conformer reads as 2; a conformer larger than its molecule stops the
// group writer with false.
QV_RECORD_READ_FXN(QvMCMolQvGroupBaseReadFxn, QvMCMolBase, "QvGroup");
QV_RECORD_WRITE_FXN(QvMCMolQvGroupBaseWriteFxn, QvMCMolBase, "QvGroup");
QV_RECORD_READ_FXN(QvMCMolQvGroupPODReadFxn, QvMCMolBase, "QvGroupPOD");
QV_RECORD_WRITE_FXN(QvMCMolQvGroupPODWriteFxn, QvMCMolBase, "QvGroupPOD");
QV_RECORD_READ_FXN(QvMCMolRxnComponentReadFxn, QvMCMolBase, "QvMolRxnComponent");
QV_RECORD_WRITE_FXN(QvMCMolRxnComponentWriteFxn, QvMCMolBase, "QvMolRxnComponent");

}  // namespace QvChem

#endif
