// Molecular connectivity (chi) indices of the hydrogen-free graph: path sums of orders 0 to 7
// and the chain, cluster and path-cluster sums over connected bond subgraphs of 3 to 7 bonds,
// each weighted by the sigma delta or the valence delta of the atoms.

#ifndef QV_FP_MORDRED_CHI_VALUES_H
#define QV_FP_MORDRED_CHI_VALUES_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

// Subgraph extensions one enumeration of orders 3 to 7 may make; far above drug-sized
// molecules, it bounds dense cages and huge fused systems.
inline constexpr std::uint64_t kChiSubgraphStepBudget = 50000000;

using ChiValue = std::optional<double>;

struct PathChiValues {
  std::array<ChiValue, 8> delta, delta_averaged, delta_v, delta_v_averaged;
};

enum class ChiSubgraphType { Chain = 0, Cluster = 1, PathCluster = 2, Path = 3 };

struct ChiSubgraph {
  ChiSubgraphType type = ChiSubgraphType::Path;
  std::vector<std::size_t> nodes;  // ascending
};

struct SubgraphChiValues {
  // Indexed by order; entries outside 3-7 (chain), 3-6 (cluster), 4-6 (path-cluster) stay
  // undefined.
  std::array<ChiValue, 8> chain_d, chain_dv, cluster_d, cluster_dv, path_cluster_d,
      path_cluster_dv;
};

// Per atom of the graph: sigma delta and valence delta (0 where undefined).
std::vector<double> sigma_delta_values(const HeavyAtomGraph& graph);
std::vector<double> valence_delta_values(const HeavyAtomGraph& graph);

ChiValue path_chi(const HeavyAtomGraph& graph, const std::vector<double>& values,
                  std::size_t order, bool averaged);
PathChiValues compute_path_chi_values(const HeavyAtomGraph& graph);

// Every connected set of exactly k heavy bonds, as sorted bond indices, in lexicographic
// order. Absent when the step budget runs out.
std::optional<std::vector<std::vector<std::size_t>>> enumerate_bond_subgraphs(
    const HeavyAtomGraph& graph, std::size_t k, std::uint64_t& stepsLeft);
ChiSubgraph classify_chi_subgraph(const HeavyAtomGraph& graph,
                                  const std::vector<std::size_t>& bonds);
// Absent when the enumeration's step budget runs out.
std::optional<SubgraphChiValues> compute_subgraph_chi_values(
    const HeavyAtomGraph& graph, std::uint64_t stepBudget = kChiSubgraphStepBudget);

}  // namespace QvFP

#endif
