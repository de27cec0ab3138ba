#include "chem/binary/mol_io_handler.h"

#include <memory>

#include "chem/binary/mol_atom_records.h"
#include "chem/binary/mol_conf_records.h"
#include "chem/binary/mol_data_records.h"
#include "chem/binary/mol_expr_records.h"
#include "chem/binary/mol_group_records.h"
#include "chem/binary/mol_style_records.h"
#include "chem/binary/mol_ct_record.h"
#include "chem/binary/mol_record_services.h"
#include "chem/binary/mol_records.h"
#include "chem/binary/mol_residue_records.h"
#include "chem/binary/mol_rotor_records.h"
#include "chem/binary/mol_scalar_records.h"
#include "chem/binary/mol_torsion_records.h"
#include "chem/formats/format_hooks.h"
#include "foundation/bit_vector.h"
#include "foundation/container.h"
#include "records/annotation.h"
#include "records/generic_record_fxns.h"

namespace QvChem {

using QvSystem::QvBinaryIOHandlerBase;

namespace {

bool Bit(const QvSystem::QvBitVector& mask, unsigned bit) {
  return bit < mask.GetSize() && mask.IsBitOn(bit);
}

void AddMoleculeReaders(QvBinaryIOHandlerBase& handler, bool keepTorsions) {
  using namespace QvSystem;
  handler.AddReader(QvMolBaseReadFxn());
  handler.AddReader(QvMolTitleReadFxn());
  handler.AddReader(QvMolCTReadFxn());
  handler.AddReader(QvMolFloatCoordReadFxn());
  handler.AddReader(QvMolAtomNamesReadFxn());
  handler.AddReader(QvMolAtomTypesReadFxn());
  handler.AddReader(QvMolAtomIntTypeReadFxn());
  handler.AddReader(QvMolBondIntTypeReadFxn());
  handler.AddReader(QvMolResidueReadFxnV3());
  handler.AddReader(QvMolResidueReadFxnV2());
  handler.AddReader(QvMolResidueReadFxn());
  handler.AddReader(QvMolPartialChargeReadFxn());
  handler.AddReader(QvMolEnergyReadFxn());
  handler.AddReader(QvMolRadiiReadFxn());
  handler.AddReader(QvMolDimensionReadFxn());
  handler.AddReader(QvMolRotorReadFxn());
  handler.AddReader(QvBasePODReadFxn<QvBase>());
  handler.AddReader(QvBasePODReadFxn<QvMolBase>());
  handler.AddReader(QvMolSDDataReadFxn());
  handler.AddReader(QvMolPDBDataReadFxn());
  handler.AddReader(QvMolCIFBlockReadFxn());
  handler.AddReader(QvMolAtomPODReadFxn());
  handler.AddReader(QvMolBondPODReadFxn());
  handler.AddReader(QvMolStyleReadFxn());
  handler.AddReader(QvMolQvGroupBaseReadFxn());
  handler.AddReader(QvMolQvGroupPODReadFxn());
  handler.AddReader(QvMolRxnComponentReadFxn());
  handler.AddReader(QvGroupReadFxn<QvMolBase, QvBase>("QvBase"));
  handler.AddReader(QvMCMolCartConfReadFxn());
  handler.AddReader(QvMCMolCartConfHalfFloatReadFxn());
  handler.AddReader(QvMCMolCartConfDoubleReadFxn());
  handler.AddReader(QvMCMolBaseReadFxn("QvMCMolBase"));
  handler.AddReader(QvMCMolBaseReadFxn("zQvMCMolBase"));
  handler.AddReader(QvMCMolBaseReadFxn("zstdQvMCMolBase"));
  handler.AddReader(QvMCMolConfPODReadFxn());
  handler.AddReader(QvMCMolConfSDDataReadFxn());
  handler.AddReader(QvMCMolConfPDBDataReadFxn());
  handler.AddReader(QvMCMolConfCIFBlockReadFxn());
  handler.AddReader(QvMCMolConfEnergyReadFxn());
  handler.AddReader(QvMCMolConfDimensionReadFxn());
  handler.AddReader(QvMCMolStyleReadFxn());
  handler.AddReader(QvMCMolQvGroupBaseReadFxn());
  handler.AddReader(QvMCMolQvGroupPODReadFxn());
  handler.AddReader(QvMCMolRxnComponentReadFxn());
  QvAddTorsionReaders(handler, keepTorsions);
  handler.AddReader(QvMCMolBaseGroupReadFxn());
  handler.AddReader(QvGroupReadFxn<QvContainer, QvBase>("QvBase"));
  handler.AddReader(QvGroupReadFxn<QvBase, QvBase>("QvBase"));
  handler.AddReader(QvExprReadFxn());
  handler.AddReader(QvQMolExprReadFxn());
  // Query molecules read back as what their writer wrote: the graph record, then expressions.
  handler.AddReader(QvQMolBaseReadFxn());
  handler.AddReader(QvQMolGraphReadFxn());
}

void AddMoleculeWriters(QvBinaryIOHandlerBase& handler, const QvSystem::QvBitVector& mask) {
  std::unique_ptr<QvSystem::QvWriteFxnBase> graph(QvCreateMolCollectWriter(
      Bit(mask, QvMolIOFeature::AtomIntTypes), Bit(mask, QvMolIOFeature::BondIntTypes)));
  handler.AddWriter(*graph);
  std::unique_ptr<QvSystem::QvWriteFxnBase> mcmol(
      QvCreateMCMolCollectWriter(Bit(mask, QvMolIOFeature::Gzip), Bit(mask, QvMolIOFeature::Zstd),
                                 Bit(mask, QvMolIOFeature::CompressFloatTorsions)));
  handler.AddWriter(*mcmol);
  std::unique_ptr<QvSystem::QvWriteFxnBase> query(QvCreateQMolCollectWriter());
  handler.AddWriter(*query);
  handler.AddWriter(QvExprWriteFxn());
}

// Joins the default initialisers and gives the molecule streams their setup, once per
// process, when the library is loaded.
const bool kRegistered = [] {
  QvSystem::QvAddDefaultInitializer(&QvMolIOHandlerDefaultInitializer,
                                    QvSystem::QvDefaultInitializerRank::Molecules);
  QvFormatHooks hooks;
  hooks.setupMolIOHandler = &QvSetupMolIOHandler;
  QvInstallFormatHooks(hooks);
  return true;
}();

}  // namespace

const char* QvMolIODefaultMask() { return "0000F87E"; }

std::string QvMolIOMask(bool compress, bool useZstd) {
  QvSystem::QvBitVector mask;
  mask.FromHexString(QvMolIODefaultMask());
  auto grow = [&](unsigned bits) {
    if (mask.GetSize() < bits) mask.SetSize(bits);
  };
  if (compress && useZstd) {
    grow(18);
    mask.SetBitOn(QvMolIOFeature::Zstd);
  } else if (compress) {
    grow(8);
    mask.SetBitOn(QvMolIOFeature::Gzip);
  } else {
    grow(18);
    mask.SetBitOff(QvMolIOFeature::Zstd);
    mask.SetBitOff(QvMolIOFeature::Gzip);
  }
  std::string text;
  QvSystem::QvBitVectorToHex(mask, text);
  return text;
}

bool QvSetupMolIOHandlerFeatures(QvBinaryIOHandlerBase& handler, const std::string& readMask,
                                 const std::string& writeMask) {
  using namespace QvSystem;
  QvBitVector read, write;
  read.FromHexString(readMask);
  write.FromHexString(writeMask);
  const bool writers = Bit(write, QvMolIOFeature::Writers);

  if (Bit(read, QvMolIOFeature::Readers))
    AddMoleculeReaders(handler, Bit(read, QvMolIOFeature::KeepTorsions));
  if (writers && Bit(write, QvMolIOFeature::BaseWriter)) {
    QvCollectWriteFxn<QvBase> base("QvBase", false, "");
    base.AddWriter(QvBasePODWriteFxn());
    handler.AddWriter(base);
  }
  QvRegisterContainerIO(handler);
  QvRegisterHeaderIO(handler);
  if (writers) AddMoleculeWriters(handler, write);
  QvRegisterAnnotationIO(handler);
  // Screen records, and whatever else the layers above install.
  QvRunMolRecordSetup(handler);
  return true;
}

bool QvSetupMolIOHandler(QvBinaryIOHandlerBase& handler, bool compress, bool useZstd) {
  const std::string mask = QvMolIOMask(compress, useZstd);
  return QvSetupMolIOHandlerFeatures(handler, mask, mask);
}

bool QvMolIOHandlerDefaultInitializer(QvBinaryIOHandlerBase& handler) {
  (void)kRegistered;
  return QvSetupMolIOHandler(handler, false, false);
}

}  // namespace QvChem
