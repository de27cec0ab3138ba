/*
 * Fills a binary record handler with the readers and writers for molecules, grids, bit vectors and
 * generic data, as two bit masks direct. The public setup derives one mask from its compression
 * options and uses it for both reading and writing, and the default initialiser is that setup with
 * both options off. Registration order is part of the behaviour, because an earlier entry wins
 * over a later one that also matches. A static initialiser makes the setup known to the handler
 * defaults and to the molecule streams.
 */
#include "chem/binary/mol_io_handler.h"

#include <memory>

#include "chem/binary/bit_vector_records.h"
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
#include "grids/grid_records.h"
#include "records/annotation.h"
#include "records/generic_record_fxns.h"

namespace QvChem {

using QvSystem::QvBinaryIOHandlerBase;

namespace {

// A bit beyond the end of the mask counts as off, so short masks are valid and IsBitOn is not
// asked out of range.
bool Bit(const QvSystem::QvBitVector& mask, unsigned bit) {
  return bit < mask.GetSize() && mask.IsBitOn(bit);
}

// The grid value kinds of mask bits 11-14, and on the writing side 15.
unsigned GridKinds(const QvSystem::QvBitVector& mask, bool writing) {
  using namespace QvSystem::QvGridValueKind;
  unsigned kinds = 0;
  if (Bit(mask, QvMolIOFeature::IntGrids)) kinds |= Int;
  if (Bit(mask, QvMolIOFeature::IntMultiGrids)) kinds |= IntMulti;
  if (Bit(mask, QvMolIOFeature::FloatGrids)) kinds |= Float;
  if (Bit(mask, QvMolIOFeature::FloatMultiGrids)) kinds |= FloatMulti;
  // The public setup passes the same mask for both directions, and bit 15 is on in the default
  // one, so it is the writing flag that keeps this kind away from the readers.
  if (writing && Bit(mask, QvMolIOFeature::FixedFloatMultiGrids)) kinds |= FixedFloatMulti;
  return kinds;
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
  // The tag "QvBase" is registered again below for QvContainer and QvBase; the first template
  // argument, the parent type, tells the three apart.
  handler.AddReader(QvGroupReadFxn<QvMolBase, QvBase>("QvBase"));
  handler.AddReader(QvMCMolCartConfReadFxn());
  handler.AddReader(QvMCMolCartConfHalfFloatReadFxn());
  handler.AddReader(QvMCMolCartConfDoubleReadFxn());
  // One reader type serves three record names, so each name needs its own entry.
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
  // The flag is bit 8 of the read mask, which is off in the default mask, so torsion records are
  // expanded unless a caller asks otherwise.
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
  // The two optional integer-type records are fixed when the writer is created. Bits 9 and 10 are
  // off in the default mask.
  std::unique_ptr<QvSystem::QvWriteFxnBase> graph(QvCreateMolCollectWriter(
      Bit(mask, QvMolIOFeature::AtomIntTypes), Bit(mask, QvMolIOFeature::BondIntTypes)));
  handler.AddWriter(*graph);
  // QvMolIOMask turns on at most one of the two compression bits, but a mask passed straight to
  // QvSetupMolIOHandlerFeatures can have both.
  std::unique_ptr<QvSystem::QvWriteFxnBase> mcmol(
      QvCreateMCMolCollectWriter(Bit(mask, QvMolIOFeature::Gzip), Bit(mask, QvMolIOFeature::Zstd),
                                 Bit(mask, QvMolIOFeature::CompressFloatTorsions)));
  handler.AddWriter(*mcmol);
  std::unique_ptr<QvSystem::QvWriteFxnBase> query(QvCreateQMolCollectWriter());
  handler.AddWriter(*query);
  handler.AddWriter(QvExprWriteFxn());
  QvSystem::QvRegisterGridValueWriters(handler, GridKinds(mask, true));
}

// Joins the default initialisers and gives the molecule streams their setup, once per
// process, when the library is loaded.
const bool kRegistered = [] {
  // Runs during static initialisation, whose order across source files is not fixed, so nothing
  // here should depend on another file's dynamically initialised objects.
  QvSystem::QvAddDefaultInitializer(&QvMolIOHandlerDefaultInitializer,
                                    QvSystem::QvDefaultInitializerRank::Molecules);
  QvFormatHooks hooks;
  hooks.setupMolIOHandler = &QvSetupMolIOHandler;
  QvInstallFormatHooks(hooks);
  return true;
}();

}  // namespace

const char* QvMolIODefaultMask() { return "0000F87E"; }

// Starts from 0xF87E: gzip sets bit 7 and gives 0xF8FE, zstd sets bit 17 and gives 0x2F87E.
// useZstd has no effect unless compress is also true.
std::string QvMolIOMask(bool compress, bool useZstd) {
  QvSystem::QvBitVector mask;
  mask.FromHexString(QvMolIODefaultMask());
  // Only ever enlarges the mask, so bits that are already set survive. Bit n needs a size of n +
  // 1, hence 18 for bit 17 and 8 for bit 7.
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
    // Clearing bit 17 also needs the mask to reach that far, so it grows here even though no bit
    // is being set.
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
  // The plain "QvBase" writer needs both bits 2 and 3, and goes in ahead of the molecule writers.
  // Its inner writer is added before the collection is handed to the handler.
  if (writers && Bit(write, QvMolIOFeature::BaseWriter)) {
    QvCollectWriteFxn<QvBase> base("QvBase", false, "");
    base.AddWriter(QvBasePODWriteFxn());
    handler.AddWriter(base);
  }
  // From here on, the container, generic-data, header, bit-vector and annotation entries are
  // registered whatever the masks say; only the molecule writers and grid readers in between stay
  // conditional.
  QvRegisterContainerIO(handler);
  QvRegisterBaseDataIO<QvGraphMol>(handler, "QvBaseQvGraphMol");
  QvRegisterBaseDataIO<QvMol>(handler, "QvBaseQvMol");
  QvRegisterHeaderIO(handler);
  if (writers) AddMoleculeWriters(handler, write);
  // Grid readers depend on the general reader bit as well as on their own bits 11 to 14, so grid
  // bits alone register nothing for reading.
  if (Bit(read, QvMolIOFeature::Readers))
    QvRegisterGridValueReaders(handler, GridKinds(read, false));
  handler.AddReader(QvBitVectorReadFxn());
  handler.AddWriter(QvBitVectorWriteFxn());
  QvRegisterBaseDataIO<QvBitVector>(handler, "QvBaseQvBitVector");
  // Screen records with their wrapper pair, and whatever else the layers above install.
  QvRunMolRecordSetup(handler);
  // Stays after the setup hooks, so entries they install are found before the annotation ones.
  QvRegisterAnnotationIO(handler);
  return true;
}

bool QvSetupMolIOHandler(QvBinaryIOHandlerBase& handler, bool compress, bool useZstd) {
  // One mask can serve both directions because each side looks only at the bits that concern it;
  // the compression bits, for example, are not consulted for reading.
  const std::string mask = QvMolIOMask(compress, useZstd);
  return QvSetupMolIOHandlerFeatures(handler, mask, mask);
}

bool QvMolIOHandlerDefaultInitializer(QvBinaryIOHandlerBase& handler) {
  (void)kRegistered;
  return QvSetupMolIOHandler(handler, false, false);
}

}  // namespace QvChem
