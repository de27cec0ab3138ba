// Entry points of readers and writers that live in libraries above this one: the setup of the
// binary molecule records, molecule JSON, PDB and CIF, and connectivity from 3D. Those
// libraries install them at start-up; a format whose entry is missing refuses with a warning.

#ifndef QV_CHEM_FORMATS_FORMAT_HOOKS_H
#define QV_CHEM_FORMATS_FORMAT_HOOKS_H

#include <memory>
#include <string>

#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"
#include "foundation/byte_stream.h"
#include "records/io_handler.h"

namespace QvChem {

class qvmolistream;
class qvmolostream;

struct QvFormatHooks {
  // Registers the molecule records on a handler, multi-conformer molecules written with gzip
  // (compress) or zstd (compress and useZstd) bodies.
  bool (*setupMolIOHandler)(QvSystem::QvBinaryIOHandlerBase& handler, bool compress,
                            bool useZstd) = nullptr;
  bool (*readJSONMolecule)(qvmolistream& in, QvMolBase& mol) = nullptr;
  bool (*readJSONMCMolecule)(qvmolistream& in, QvMCMolBase& mol) = nullptr;
  // PDB reading and connectivity from 3D: installed by chem/structure.
  bool (*readPDB)(qvmolistream& in, QvMolBase& mol, unsigned options) = nullptr;
  bool (*readCIF)(qvmolistream& in, QvMolBase& mol, unsigned flavour) = nullptr;
  bool (*determineConnectivity)(QvMolBase& mol, bool flag) = nullptr;
  void (*clearMMCIFBondFlags)(QvMolBase& mol) = nullptr;
  void (*copyCIFBlockData)(QvSystem::QvBase& dst, const QvSystem::QvBase& src) = nullptr;
  void (*clearCIFBlockData)(QvSystem::QvBase& object) = nullptr;
  // Writers: true when the record was written.
  bool (*writeJSONMCMolecule)(qvmolostream& out, const QvMCMolBase& mol, unsigned flavour) = nullptr;
  bool (*writePDB)(qvmolostream& out, const QvMolBase& mol, unsigned options) = nullptr;
  bool (*writeCIF)(qvmolostream& out, const QvMolBase& mol, unsigned flavour) = nullptr;
  // The text of the next top-level JSON object (the JSON record tokenizer's cutting).
  std::unique_ptr<std::string> (*nextJSONRecord)(QvPlatform::qvistream& in) = nullptr;
  // The title of the next binary molecule record, read without its structure; "" when the
  // record cannot be read (the binary-record tokenizer's titles).
  std::string (*readRecordTitle)(QvPlatform::qvistream& in) = nullptr;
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
