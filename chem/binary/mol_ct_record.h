// The connection-table record "QvMolCT": every atom as a SMILES-like token and every bond as
// two atom positions and a flag byte. It fixes the atom order that the other per-atom records
// of a molecule rely on: the reader creates atoms in the order the writer met them.

#ifndef QV_CHEM_BINARY_MOL_CT_RECORD_H
#define QV_CHEM_BINARY_MOL_CT_RECORD_H

#include <cstdint>
#include <string>

#include "chem/model/mol_base.h"
#include "records/io_handler.h"

namespace QvChem {

// Appends the record for a molecule with atoms; nothing for one without. False only when the
// body could not be framed (4 GiB or more).
class QvMolCTWriteFxn : public QvSystem::QvWriteFxn<QvMolBase> {
 public:
  const char* GetTag() const override { return "QvMolCT"; }
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<QvMolBase>(); }
  QvMolCTWriteFxn* CreateCopy() const override { return new QvMolCTWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const QvMolBase& mol,
             QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// Creates the atoms and bonds of a molecule whose atom index space is empty: 0, 2 for a bond
// from an atom to itself, 4 for a short or inconsistent body, 11 when the molecule already
// had atoms (it is then unchanged). After a bond-table error the atoms and bonds read so far
// stay, completed like a whole table.
class QvMolCTReadFxn : public QvSystem::QvReadFxn<QvMolBase> {
 public:
  const char* GetTag() const override { return "QvMolCT"; }
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<QvMolBase>(); }
  QvMolCTReadFxn* CreateCopy() const override { return new QvMolCTReadFxn(*this); }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                           QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// The body of the record for the molecule (empty for one without atoms), and the reading of
// such a body held in memory: the two halves of the function objects above.
void QvMolCTBody(const QvMolBase& mol, std::string& body);
QvSystem::QvBReturn QvReadMolCTBody(const unsigned char* body, uint64_t size, QvMolBase& mol);

}  // namespace QvChem

#endif
