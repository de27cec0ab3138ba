#include "chem/binary/mol_skip_handler.h"

#include "chem/binary/mol_atom_records.h"
#include "chem/binary/mol_records.h"
#include "chem/binary/mol_scalar_records.h"
#include "chem/formats/format_hooks.h"
#include "chem/model/mol_factory.h"
#include "records/generic_record_fxns.h"
#include "records/record_framing.h"
#include "records/record_reader.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

bool ReadCountAndSkip(QvMCMolBase& mol, QvPlatform::qvistream& in, uint64_t remaining,
                      uint64_t bytesPerConf) {
  const int64_t start = in.tell();
  uint64_t count = 0;
  if (!QvSystem::QvBReadDataLength(in, 0xFFFFFFFFull, count) || count == 0) return false;
  // Each conformer takes its least bytes of the body, and the body must be there: a crafted
  // count or a length past the end of the input creates no more.
  const uint64_t used = static_cast<uint64_t>(in.tell() - start);
  if (used > remaining || count > (remaining - used) / bytesPerConf) return false;
  if (!in.skip(static_cast<int64_t>(remaining - used))) return false;
  mol.DeleteConfs();
  for (uint64_t c = 0; c < count; ++c) mol.NewConf();
  return true;
}

// The binary-record tokenizer of the molecule streams takes its titles from here.
const bool kRegistered = [] {
  QvFormatHooks hooks;
  hooks.readRecordTitle = &QvReadRecordTitle;
  QvInstallFormatHooks(hooks);
  return true;
}();

}  // namespace

bool QvReadConfCountAndSkip(QvMCMolBase& mol, QvPlatform::qvistream& in, uint64_t remaining) {
  return ReadCountAndSkip(mol, in, remaining, 1);
}

QvBReturn QvMCMolCartConfNumConfsReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                               uint64_t length,
                                               QvSystem::QvBinaryIOHandlerBase&) {
  // A Cartesian conformer holds at least one atom's three floats.
  return ReadCountAndSkip(mol, in, length, 12) ? QvBReturn::Success : QvBReturn::IncorrectSize;
}

QvBReturn QvMCMolConfTorsionsNumConfsReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                                   uint64_t length,
                                                   QvSystem::QvBinaryIOHandlerBase&) {
  if (length == 0 || in.get() < 0) return QvBReturn::IncorrectSize;
  // A torsion conformer holds its reference index and at least one float offset: a count of
  // one conformer per byte would let a small compressed record make millions.
  return ReadCountAndSkip(mol, in, length - 1, 1 + sizeof(float)) ? QvBReturn::Success
                                                                 : QvBReturn::IncorrectSize;
}

QvSystem::QvBinaryIOHandler& QvSetupMolSkipReaders(
    std::unique_ptr<QvSystem::QvBinaryIOHandler>& storage) {
  using QvSystem::QvBase;
  auto handler = std::make_unique<QvSystem::QvBinaryIOHandler>();
  handler->AddReader(QvMolBaseReadFxn());
  handler->AddReader(QvMolTitleReadFxn());
  for (const char* tag : {"QvMolCT", "QvMolFloatCoord", "QvMolAtomNames", "QvMolAtomTypes",
                          "QvMolResidue", "QvMolPartialCharge", "QvMolRadii"})
    handler->AddReader(QvBSkipData<QvMolBase>(tag));
  handler->AddReader(QvBSkipData<QvBase>("QvBasePOD"));
  for (const char* tag : {"QvBasePOD", "QvMolSDData", "QvAtomPOD", "QvBondPOD", "QvBase"})
    handler->AddReader(QvBSkipData<QvMolBase>(tag));
  storage = std::move(handler);
  return *storage;
}

QvSystem::QvBinaryIOHandler& QvSetupRecordSkipHandler(
    std::unique_ptr<QvSystem::QvBinaryIOHandler>& storage) {
  QvSystem::QvBinaryIOHandler& handler = QvSetupMolSkipReaders(storage);
  handler.AddReader(QvMCMolCartConfNumConfsReadFxn());
  handler.AddReader(QvMCMolConfTorsionsNumConfsReadFxn());
  handler.AddReader(QvMCMolBaseReadFxn("QvMCMolBase"));
  handler.AddReader(QvMCMolBaseReadFxn("zQvMCMolBase"));
  handler.AddReader(QvMCMolBaseReadFxn("zstdQvMCMolBase"));
  handler.AddReader(QvMCMolConfPODReadFxn());
  // Named as it always has been, so it never meets a record: conformer SD data are kept as
  // unrecognised data like the other records without a reader here.
  handler.AddReader(QvBSkipData<QvMCMolBase>("QvMCMolConfSDData"));
  handler.AddReader(QvBSkipData<QvMCMolBase>("QvConfEnergy"));
  handler.AddReader(QvSystem::QvGroupReadFxn<QvMCMolBase, QvMolBase>("QvMolBase"));
  return handler;
}

QvSystem::QvBinaryIOHandlerBase& QvGetRecordSkipHandler() {
  (void)kRegistered;
  static std::unique_ptr<QvSystem::QvBinaryIOHandler> storage;
  static QvSystem::QvBinaryIOHandler& handler = QvSetupRecordSkipHandler(storage);
  return handler;
}

std::string QvReadRecordTitle(QvPlatform::qvistream& in) {
  std::unique_ptr<QvMCMolBase> mol(QvNewMCMolBase());
  if (QvSystem::QvBReadTypedRecord<QvMCMolBase>(in, *mol, QvGetRecordSkipHandler()) !=
      QvBReturn::Success)
    return "";
  const char* title = mol->GetTitle();
  return title != nullptr ? title : "";
}

}  // namespace QvChem
