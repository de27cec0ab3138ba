// Topological charge indices of the hydrogen-free graph: the charge-transfer matrix
// C = A R - (A R)' with R the squared reciprocal distances, summed per lag 1 to 10 over the
// atom pairs that far apart (raw), divided by their number (mean), and the means' total.

#ifndef QV_FP_MORDRED_TOPOLOGICAL_CHARGE_H
#define QV_FP_MORDRED_TOPOLOGICAL_CHARGE_H

#include <array>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

inline constexpr unsigned kMaxChargeLag = 10;

struct TopologicalChargeResult {
  std::array<double, kMaxChargeLag + 1> raw{};   // index = lag; 0 unused
  std::array<double, kMaxChargeLag + 1> mean{};  // 0 for a lag without pairs
  double global = 0.0;
};

// Pairs in different fragments (the sentinel distance) take part in R but in no lag.
TopologicalChargeResult topological_charge_indices(const HeavyAtomGraph& graph,
                                                   const DistanceMatrix& distances);

}  // namespace QvFP

#endif
