// Molecular distance edge indices: for one element and two heavy degrees, the number of atom
// pairs of that element with those degrees divided by the geometric mean of their topological
// distances. Pairs in different fragments take part at the sentinel distance.

#ifndef QV_FP_MORDRED_DISTANCE_EDGE_H
#define QV_FP_MORDRED_DISTANCE_EDGE_H

#include <array>
#include <optional>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

// Indexed by two heavy degrees, smaller first; absent where no pair has them.
using DistanceEdgeTable = std::array<std::array<std::optional<double>, 5>, 5>;

// Atoms whose heavy degree lies outside 1 to maxDegree take part in no entry.
DistanceEdgeTable molecular_distance_edge_table(const HeavyAtomGraph& graph,
                                                const DistanceMatrix& distances,
                                                unsigned atomicNumber, unsigned maxDegree);

}  // namespace QvFP

#endif
