// Record function objects of the layers above this one that belong in every molecule
// handler: the screens layer installs its setup here when it is linked (from a static
// initialiser), so that a molecule handler reads and writes screen records without its
// users registering anything. Without it molecules carry no such records.

#ifndef QV_CHEM_BINARY_MOL_RECORD_SERVICES_H
#define QV_CHEM_BINARY_MOL_RECORD_SERVICES_H

#include "chem/model/mol_base.h"
#include "records/generic_record_fxns.h"
#include "records/io_handler.h"

namespace QvChem {

// Registers the layer's readers and writers on a handler; true on success.
using QvMolRecordSetupService = bool (*)(QvSystem::QvBinaryIOHandlerBase& handler);
// Adds the layer's members to the collecting writer of graph molecules.
using QvMolRecordWritersService = void (*)(QvSystem::QvCollectWriteFxn<QvMolBase>& writer);

// Installs the layer's functions (null leaves a service absent); true, so that it can
// initialise a static.
bool QvInstallMolRecordServices(QvMolRecordSetupService setup,
                                QvMolRecordWritersService addWriters);

// Runs the installed setup on the handler; true when none is installed.
bool QvRunMolRecordSetup(QvSystem::QvBinaryIOHandlerBase& handler);
// Adds the installed members to the writer, when installed.
void QvAddMolRecordWriters(QvSystem::QvCollectWriteFxn<QvMolBase>& writer);

}  // namespace QvChem

#endif
