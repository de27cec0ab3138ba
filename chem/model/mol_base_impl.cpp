/*
 * Picks a coordinate capacity that leaves room beyond the next atom index.
 */
#include "chem/model/mol_base_impl.h"

namespace QvChem {

unsigned QvCoordCapacityFor(unsigned nextAtomIdx) {
  constexpr unsigned kStep = 32;
  if (nextAtomIdx > 160) return 2 * nextAtomIdx;
  const unsigned partial = nextAtomIdx % kStep;
  // 33 gives 64, 64 gives 128.
  return partial != 0 ? nextAtomIdx + (kStep - partial) : nextAtomIdx + 2 * kStep;
}

}  // namespace QvChem
