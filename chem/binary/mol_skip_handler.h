// The record skip handler: a handler whose readers take only a stored molecule's title and
// conformer count and skip the bodies of the costly records, for the binary-record tokenizer
// of the molecule streams. Records without a reader here are kept as unrecognised data.

#ifndef QV_CHEM_BINARY_MOL_SKIP_HANDLER_H
#define QV_CHEM_BINARY_MOL_SKIP_HANDLER_H

#include <memory>
#include <string>

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mc_mol_base.h"
#include "records/io_handler.h"

namespace QvChem {

// Skips the body of its record whatever the skip reports.
template <class T>
class QvBSkipData : public QvSystem::QvReadFxn<T> {
 public:
  explicit QvBSkipData(const char* tag) : tag_(tag) {}
  const char* GetTag() const override { return tag_; }
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<T>(); }
  QvBSkipData* CreateCopy() const override { return new QvBSkipData(*this); }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, T&, uint64_t length,
                           QvSystem::QvBinaryIOHandlerBase&) override {
    in.skip(static_cast<int64_t>(length));
    return QvSystem::QvBReturn::Success;
  }

 private:
  const char* tag_;
};

// The conformer count at the start of a body of remaining bytes, then the rest skipped: the
// molecule's conformers become that many empty ones. False for a count of 0, an unreadable
// one or one larger than the body could hold (one byte per conformer at least).
bool QvReadConfCountAndSkip(QvMCMolBase& mol, QvPlatform::qvistream& in, uint64_t remaining);

// "QvMCMolCartConf" and "QvConfTorsion" (past its order mark): the count only; 4 when it
// cannot be taken (the bytes after the count must hold 12 per Cartesian conformer, 5 per
// torsion conformer: its index and one float offset).
QV_RECORD_READ_FXN(QvMCMolCartConfNumConfsReadFxn, QvMCMolBase, "QvMCMolCartConf");
QV_RECORD_READ_FXN(QvMCMolConfTorsionsNumConfsReadFxn, QvMCMolBase, "QvConfTorsion");

// A fresh handler in storage with the graph-molecule readers of the skip handler; then, for
// the whole handler, the multi-conformer ones. Both return the handler.
QvSystem::QvBinaryIOHandler& QvSetupMolSkipReaders(
    std::unique_ptr<QvSystem::QvBinaryIOHandler>& storage);
QvSystem::QvBinaryIOHandler& QvSetupRecordSkipHandler(
    std::unique_ptr<QvSystem::QvBinaryIOHandler>& storage);

// The process-wide skip handler, made on first use and only read afterwards.
QvSystem::QvBinaryIOHandlerBase& QvGetRecordSkipHandler();

// Reads the next molecule record of the stream through the skip handler: its title, or ""
// when the record could not be read.
std::string QvReadRecordTitle(QvPlatform::qvistream& in);

}  // namespace QvChem

#endif
