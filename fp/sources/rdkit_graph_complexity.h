// Whole-graph complexity indices of the RDKit-compatible connectivity group: Bertz
// complexity, Balaban's J and the information content of the characteristic polynomial.

#ifndef QV_FP_SOURCES_RDKIT_GRAPH_COMPLEXITY_H
#define QV_FP_SOURCES_RDKIT_GRAPH_COMPLEXITY_H

#include <vector>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

// Shortest paths with bond lengths 1/weight; +inf between fragments. Row-major n x n.
std::vector<double> rdkit_bond_order_distance_matrix(const HeavyAtomGraph& graph);
double rdkit_bertz_ct(const HeavyAtomGraph& graph, const std::vector<double>& distances);
double rdkit_balaban_j(const HeavyAtomGraph& graph, const std::vector<double>& distances);
// The n+1 coefficients of the 0/1 adjacency matrix's characteristic polynomial; they
// overflow to infinity for very large graphs, unguarded.
std::vector<double> adjacency_characteristic_polynomial(const HeavyAtomGraph& graph);
double rdkit_ipc(const HeavyAtomGraph& graph, bool average);
// Both from one polynomial: Ipc is the entropy of the coefficient magnitudes times their sum.
struct IpcValues {
  double ipc = 0.0;
  double average = 0.0;
};
IpcValues rdkit_ipc_values(const HeavyAtomGraph& graph);

}  // namespace QvFP

#endif
