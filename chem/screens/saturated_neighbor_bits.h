// Named bits 17 to 39 of the MDL and SMARTS creators: the size of the largest fragment of
// atoms joined by single bonds, and how many atoms have many others within two bonds.

#ifndef QV_CHEM_SCREENS_SATURATED_NEIGHBOR_BITS_H
#define QV_CHEM_SCREENS_SATURATED_NEIGHBOR_BITS_H

#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"
#include "foundation/bit_vector.h"

namespace QvChem {

// namedBits[k] is the bit of the creator's named feature k; it covers entries 17 to 39.
void QvSetSaturatedAndNeighborBits(const std::vector<unsigned>& namedBits,
                                   QvSystem::QvBitVector& bits, const QvMolBase& mol);
void QvSetQuerySaturatedAndNeighborBits(const std::vector<unsigned>& namedBits,
                                        QvSystem::QvBitVector& bits, const QvQMolBase& query);

}  // namespace QvChem

#endif
