// Bertz's molecular complexity of the hydrogen-free graph: atom-type entropy plus the entropy
// of bond and bond-pair connections between symmetry classes, where atoms share a class when
// their sorted bond-order distance rows agree to four decimals. Atoms of different fragments
// are kBertzUnreachable apart, and that value enters the class keys like any other.

#ifndef QV_FP_MORDRED_BERTZ_COMPLEXITY_H
#define QV_FP_MORDRED_BERTZ_COMPLEXITY_H

#include <optional>
#include <vector>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

inline constexpr double kBertzUnreachable = 1e8;

// Shortest paths with bond lengths 1/weight (aromatic 1/1.5); row-major n x n.
std::vector<double> bond_order_distance_matrix(const HeavyAtomGraph& graph);

// 0.0 below two atoms; absent above kMaxMatrixAtoms heavy atoms, where the cubic-time
// shortest-path step is not attempted.
std::optional<double> bertz_ct(const HeavyAtomGraph& graph);

}  // namespace QvFP

#endif
