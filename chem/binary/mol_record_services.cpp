/*
 * Keeps two process-wide function pointers that the install call sets and the other two calls look
 * up each time, so a setup or writer call made before installation adds nothing.
 */
#include "chem/binary/mol_record_services.h"

#include <atomic>  // installed once at start-up, read from any thread

namespace QvChem {

namespace {

std::atomic<QvMolRecordSetupService> setupService{nullptr};
std::atomic<QvMolRecordWritersService> writersService{nullptr};

}  // namespace

bool QvInstallMolRecordServices(QvMolRecordSetupService setup,
                                QvMolRecordWritersService addWriters) {
  // A later install replaces both pointers; null removes that service.
  setupService.store(setup);
  writersService.store(addWriters);
  return true;
}

bool QvRunMolRecordSetup(QvSystem::QvBinaryIOHandlerBase& handler) {
  // Loaded once, so the null test and the call use the same pointer.
  const QvMolRecordSetupService setup = setupService.load();
  return setup == nullptr || setup(handler);
}

void QvAddMolRecordWriters(QvSystem::QvCollectWriteFxn<QvMolBase>& writer) {
  if (const QvMolRecordWritersService addWriters = writersService.load()) addWriters(writer);
}

}  // namespace QvChem
