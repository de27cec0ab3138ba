// The hydrogen-free graph most topological descriptors are computed on, with bond weights
// from the flags the molecule carries (1.5 aromatic, else the order), and all-pairs
// topological distances over it.

#ifndef QV_FP_DESCRIPTORS_HEAVY_ATOM_GRAPH_H
#define QV_FP_DESCRIPTORS_HEAVY_ATOM_GRAPH_H

#include <cstdint>
#include <utility>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvFP {

// Distance between atoms of different fragments.
inline constexpr std::uint64_t kUnreachableDistance = 100000000;

struct HeavyAtomGraph {
  std::vector<const QvChem::QvAtomBase*> atoms;  // not owned; the molecule must outlive this
  std::vector<std::vector<std::pair<std::uint64_t, double>>> adjacency;  // (neighbour, weight)
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bonds;            // (begin, end)
  std::vector<std::vector<std::uint64_t>> bond_adjacency;  // bonds sharing an atom
};

using DistanceMatrix = std::vector<std::vector<std::uint64_t>>;

HeavyAtomGraph build_heavy_atom_graph(const QvChem::QvMolBase& mol);
// One breadth-first search per atom; every bond counts 1.
DistanceMatrix topological_distance_matrix(const HeavyAtomGraph& graph);

}  // namespace QvFP

#endif
