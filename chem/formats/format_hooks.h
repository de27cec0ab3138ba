// Entry points of readers and writers that live in libraries above this one: binary molecule
// records, molecule JSON, PDB and CIF, and the perception steps that come with them. Those
// libraries install them at start-up; a format whose entry is missing refuses with a warning.

#ifndef QV_CHEM_FORMATS_FORMAT_HOOKS_H
#define QV_CHEM_FORMATS_FORMAT_HOOKS_H

#include <memory>
#include <string>

#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"
#include "foundation/byte_stream.h"

namespace QvChem {

class qvmolistream;
class qvmolostream;

// A stream's reader of binary molecule records (formats QVB and QVZ).
class QvMolRecordHandler {
 public:
  virtual ~QvMolRecordHandler() = default;
  // Registers the molecule records; compressed for the zstd form.
  virtual void SetupForMolecules(bool compressed) = 0;
  // The type name of the next record, which stays unread; false at the end.
  virtual bool PeekTypeName(QvPlatform::qvistream& in, std::string& name) = 0;
  // Binary-record result codes: 0 success.
  virtual unsigned ReadMolRecord(QvPlatform::qvistream& in, QvMolBase& mol) = 0;
  virtual unsigned ReadMCMolRecord(QvPlatform::qvistream& in, QvMCMolBase& mol) = 0;
  virtual const char* ReturnName(unsigned code) const = 0;
};

struct QvFormatHooks {
  std::unique_ptr<QvMolRecordHandler> (*newRecordHandler)() = nullptr;
  bool (*readJSONMolecule)(qvmolistream& in, QvMolBase& mol) = nullptr;
  bool (*readJSONMCMolecule)(qvmolistream& in, QvMCMolBase& mol) = nullptr;
  // PDB reading and connectivity from 3D: installed by chem/structure.
  bool (*readPDB)(qvmolistream& in, QvMolBase& mol, unsigned options) = nullptr;
  bool (*readCIF)(qvmolistream& in, QvMolBase& mol, unsigned flavour) = nullptr;
  bool (*determineConnectivity)(QvMolBase& mol, bool flag) = nullptr;
  bool (*perceiveBondOrders)(QvMolBase& mol) = nullptr;
  bool (*assignFormalCharges)(QvMolBase& mol) = nullptr;
  bool (*perceiveSecondaryStructure)(QvMolBase& mol, bool flag) = nullptr;
  void (*clearMMCIFBondFlags)(QvMolBase& mol) = nullptr;
  void (*copyCIFBlockData)(QvSystem::QvBase& dst, const QvSystem::QvBase& src) = nullptr;
  void (*clearCIFBlockData)(QvSystem::QvBase& object) = nullptr;
  // Writers: true when the record was written.
  bool (*writeBinaryMCMolecule)(qvmolostream& out, const QvMCMolBase& mol) = nullptr;
  bool (*writeJSONMCMolecule)(qvmolostream& out, const QvMCMolBase& mol, unsigned flavour) = nullptr;
  bool (*writePDB)(qvmolostream& out, const QvMolBase& mol, unsigned options) = nullptr;
  bool (*writeCIF)(qvmolostream& out, const QvMolBase& mol, unsigned flavour) = nullptr;
};

// Every non-null entry of hooks replaces the installed one. Install before streams are read
// on several threads.
void QvInstallFormatHooks(const QvFormatHooks& hooks);
// Replaces the whole table, missing entries included; returns the table it replaced.
QvFormatHooks QvSetFormatHooks(const QvFormatHooks& hooks);
QvFormatHooks QvGetFormatHooks();
// Rises with every installation, so that long-lived streams can rebuild their handlers.
unsigned QvGetFormatHooksGeneration();

}  // namespace QvChem

#endif
