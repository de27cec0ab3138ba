// Simple paths of 1 to 10 bonds in the heavy-atom graph: how many of each length, and the sum
// over them of the products of their bond weights.

#ifndef QV_FP_MORDRED_PATH_COUNTS_H
#define QV_FP_MORDRED_PATH_COUNTS_H

#include <array>
#include <cstdint>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

inline constexpr unsigned kMaxPathLength = 10;
// Path extensions one enumeration may make; far above any drug-sized molecule (a C60 cage
// needs about 2 million), it bounds the time a large cage or fused polymer can take.
inline constexpr std::uint64_t kPathCountStepBudget = 200000000;

struct PathCountResult {
  // Index L: paths of L bonds, each counted once (index 0 stays 0). Counts are kept at 64
  // bits; a column whose count does not fit 32 bits is left unset.
  std::array<std::uint64_t, kMaxPathLength + 1> count{};
  std::array<double, kMaxPathLength + 1> pi{};
  std::uint64_t total_count = 0;  // atoms plus the paths of lengths 1 to 10
  double total_pi = 0.0;
  bool complete = true;  // false when the step budget ran out; nothing else is then meaningful
};

PathCountResult count_paths(const HeavyAtomGraph& graph,
                            std::uint64_t stepBudget = kPathCountStepBudget);

}  // namespace QvFP

#endif
