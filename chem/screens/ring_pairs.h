// Substitution patterns on rings: pairs of substituted ring atoms at distance 1, 2 or 3
// (ortho, meta, para) inside the groups of rings of one size, and pairs carrying hetero or
// given-element substituents; molecule and query forms. The group arrays come from
// QvPartitionRingsOfSize for the ring size.

#ifndef QV_CHEM_SCREENS_RING_PAIRS_H
#define QV_CHEM_SCREENS_RING_PAIRS_H

#include <cstdint>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

using QvRingParts = std::vector<std::uint32_t>;

// Whether the fewest-bond path from a to b over the bonds avoid rejects has n atoms, or, for
// n >= 4 in rings of six or more, the path around the other side avoiding its bonds has.
bool QvIsRingPairAtDistance(const QvAtomBase& a, const QvAtomBase& b, const QvBondPred& avoid,
                            unsigned ringSize, unsigned atomCount);
// Reads the graph only: serves molecules and queries.
unsigned QvCountRingSubstituentPairs(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                                     unsigned groups, const QvRingParts& atomParts,
                                     const QvRingParts& bondParts);
bool QvHasRingSubstituentPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                              unsigned groups, const QvRingParts& atomParts,
                              const QvRingParts& bondParts);
bool QvHasHeteroRingSubstituentPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                                    unsigned groups, const QvRingParts& atomParts,
                                    const QvRingParts& bondParts);
bool QvQueryHasHeteroRingSubstituentPair(const QvQMolBase& query, unsigned distance,
                                         unsigned ringSize, unsigned groups,
                                         const QvRingParts& atomParts,
                                         const QvRingParts& bondParts);
bool QvHasRingSubstituentElementPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                                     int first, int second, unsigned groups,
                                     const QvRingParts& atomParts, const QvRingParts& bondParts);
bool QvQueryHasRingSubstituentElementPair(const QvQMolBase& query, unsigned distance,
                                          unsigned ringSize, int first, int second,
                                          unsigned groups, const QvRingParts& atomParts,
                                          const QvRingParts& bondParts);
// A substituted ring atom with a substituent of element and a ring atom of ringElement at the
// distance, in one group.
bool QvHasRingHeteroSubstituentPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                                    int ringElement, int element, unsigned groups,
                                    const QvRingParts& atomParts, const QvRingParts& bondParts);
bool QvQueryHasRingHeteroSubstituentPair(const QvQMolBase& query, unsigned distance,
                                         unsigned ringSize, int ringElement, int element,
                                         unsigned groups, const QvRingParts& atomParts,
                                         const QvRingParts& bondParts);

}  // namespace QvChem

#endif
