/*
 * Forwards the layout's two dictionary questions through replaceable function pointers, answering
 * false while the pointer concerned is null.
 */
#include "chem/depict/ring_dictionary_services.h"

#include <atomic>  // installed once at start-up, read from any thread

namespace QvChem {

namespace {

// Constant-initialised, so no later dynamic initialisation can wipe out what another file's static
// initialiser installed.
std::atomic<QvRingDictionaryLoadedService> isLoadedService{nullptr};
std::atomic<QvRingDictionaryAssignService> assignService{nullptr};

}  // namespace

bool QvInstallRingDictionaryServices(QvRingDictionaryLoadedService isLoaded,
                                     QvRingDictionaryAssignService assignCoords) {
  isLoadedService.store(isLoaded);
  assignService.store(assignCoords);
  return true;
}

bool QvRingDictionaryIsLoaded() {
  const QvRingDictionaryLoadedService isLoaded = isLoadedService.load();
  return isLoaded != nullptr && isLoaded();
}

bool QvRingDictionaryAssignCoords(QvMolBase& ringSystem) {
  // Loaded once into a local, so the pointer tested is the one called.
  const QvRingDictionaryAssignService assign = assignService.load();
  return assign != nullptr && assign(ringSystem);
}

}  // namespace QvChem
