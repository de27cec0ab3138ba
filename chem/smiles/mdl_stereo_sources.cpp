/*
 * Holds two function pointers in separate atomics, null until the setter stores them, and hands
 * them back by value as a snapshot.
 */
#include "chem/smiles/mdl_stereo_sources.h"

#include <atomic>

namespace QvChem {

namespace {

std::atomic<bool (*)(QvMolBase&, bool)> bondStereoSource{nullptr};
std::atomic<bool (*)(QvMolBase&)> atomParitySource{nullptr};

}  // namespace

void QvSetMDLStereoSources(const QvMDLStereoSources& sources) {
  // Each pointer is atomic alone, not as a pair; storing null clears that entry.
  bondStereoSource.store(sources.fromBondStereo);
  atomParitySource.store(sources.fromAtomParity);
}

QvMDLStereoSources QvGetMDLStereoSources() {
  QvMDLStereoSources sources;
  sources.fromBondStereo = bondStereoSource.load();
  sources.fromAtomParity = atomParitySource.load();
  return sources;
}

}  // namespace QvChem
