// Molecular and self-returning walk counts of the hydrogen-free graph, lengths 1 to 10: the
// sum of all entries and the trace of the powers of the 0/1 adjacency matrix (bond orders play
// no part), as ln(x + 1) except the length-1 count, which is the bond count.

#ifndef QV_FP_MORDRED_WALK_COUNTS_H
#define QV_FP_MORDRED_WALK_COUNTS_H

#include <array>
#include <optional>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

inline constexpr unsigned kMaxWalkLength = 10;

struct WalkCountResult {
  std::array<double, kMaxWalkLength + 1> walks{};           // index = length; 0 unused
  std::array<double, kMaxWalkLength + 1> self_returning{};  // lengths 2 to 10
  double total_walks = 0.0;           // atom count plus the walk values
  double total_self_returning = 0.0;  // atom count plus the self-returning values
};

// Absent above kMaxMatrixAtoms heavy atoms, as for the other matrix groups.
std::optional<WalkCountResult> count_walks(const HeavyAtomGraph& graph);

}  // namespace QvFP

#endif
