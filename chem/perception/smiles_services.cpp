/*
 * Keeps three process-wide function pointers through which a higher layer supplies SMILES writing,
 * canonical ordering and symmetry classes. The install calls store them, and the service wrappers
 * forward to whatever is stored at that moment. Each wrapper loads its pointer once into a local
 * and both tests and calls that copy, so a concurrent install cannot make it null in between.
 */
#include "chem/perception/smiles_services.h"

#include <atomic>  // installed once at start-up, read from any thread

namespace QvChem {

namespace {

std::atomic<QvCreateSmilesService> createSmilesService{nullptr};
std::atomic<QvCanonicalOrderService> canonicalOrderService{nullptr};
std::atomic<QvSymmetryClassesService> symmetryClassesService{nullptr};

}  // namespace

bool QvInstallSmilesServices(QvCreateSmilesService createSmiles,
                             QvCanonicalOrderService canonicalOrder) {
  createSmilesService.store(createSmiles);
  canonicalOrderService.store(canonicalOrder);
  return true;
}

bool QvInstallSymmetryService(QvSymmetryClassesService symmetryClasses) {
  symmetryClassesService.store(symmetryClasses);
  return true;
}

bool QvHasSmilesServices() {
  // The symmetry service does not count here; QvServiceSymmetryClasses reports its absence through
  // its own result.
  return createSmilesService.load() != nullptr && canonicalOrderService.load() != nullptr;
}

void QvServiceCreateSmiles(std::string& out, const QvMolBase& mol, unsigned flags) {
  // Cleared before the test, so old text does not survive when no writer is installed.
  out.clear();
  if (const QvCreateSmilesService service = createSmilesService.load()) service(out, mol, flags);
}

void QvServiceCanonicalOrderAtoms(QvMolBase& mol) {
  if (const QvCanonicalOrderService service = canonicalOrderService.load()) service(mol);
}

bool QvServiceSymmetryClasses(QvMolBase& mol, bool implicitCountsOnly, bool refineOnly) {
  const QvSymmetryClassesService service = symmetryClassesService.load();
  if (service == nullptr) return false;
  service(mol, implicitCountsOnly, refineOnly);
  return true;
}

}  // namespace QvChem
