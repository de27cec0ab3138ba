// Whole-graph indices of the hydrogen-free graph from its topological distances and vertex
// degrees: Wiener, eccentric connectivity, diameter and radius with their shape ratios, Balaban
// J, atom-bond connectivity, Zagreb, vertex adjacency information and the kappa shape indices.
// Pairs in different fragments are kUnreachableDistance apart, and that distance enters every
// sum like any other.

#ifndef QV_FP_MORDRED_TOPOLOGICAL_INDICES_H
#define QV_FP_MORDRED_TOPOLOGICAL_INDICES_H

#include <cstdint>
#include <optional>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

struct WienerValues {
  std::int64_t path = 0;      // sum of the distances over pairs
  std::int64_t polarity = 0;  // pairs three bonds apart
};
WienerValues wiener_indices(const DistanceMatrix& distances);

// Sum over atoms of degree times eccentricity.
std::int64_t eccentric_connectivity_index(const HeavyAtomGraph& graph,
                                          const DistanceMatrix& distances);

struct TopologicalIndexValues {
  std::optional<std::int64_t> diameter;
  std::optional<std::int64_t> radius;
  std::optional<double> shape_index;      // (D - R) / R
  std::optional<double> petitjean_index;  // (D - R) / D
};
TopologicalIndexValues topological_index_values(const DistanceMatrix& distances);

// Absent without atoms.
std::optional<double> balaban_j(const HeavyAtomGraph& graph, const DistanceMatrix& distances);

struct AbcValues {
  double abc = 0.0;
  double abcgg = 0.0;
};
AbcValues abc_indices(const HeavyAtomGraph& graph, const DistanceMatrix& distances);

struct ZagrebValues {
  double zagreb1 = 0.0;
  double zagreb2 = 0.0;
  std::optional<double> modified_zagreb1;  // absent when an atom has no neighbour
  double modified_zagreb2 = 0.0;
};
ZagrebValues zagreb_values(const HeavyAtomGraph& graph);

// 1 + log2(bonds); absent without bonds.
std::optional<double> vertex_adjacency_information(const HeavyAtomGraph& graph);

struct KappaValues {
  std::optional<double> kier1, kier2, kier3;
};
// From the heavy atom count and the numbers of paths of one, two and three bonds.
KappaValues kappa_shape_indices(std::uint64_t atoms, std::uint64_t paths1, std::uint64_t paths2,
                                std::uint64_t paths3);

}  // namespace QvFP

#endif
