// Graph components and ring sets over plain adjacency lists, for the ring-counting
// descriptors. A ring set is built from the chordless cycles: by size, each chosen cycle adds
// an uncovered edge, and cycles that can replace a chosen one of the same size are added back
// so symmetric rings are all reported. The chordless-cycle search is exponential on cages
// (fullerenes), so it runs under a work budget: past it the ring set is absent.

#ifndef QV_FP_DESCRIPTORS_GRAPH_CYCLES_H
#define QV_FP_DESCRIPTORS_GRAPH_CYCLES_H

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvFP {

using VertexList = std::vector<std::uint64_t>;
// One sorted adjacency list per vertex; an edge is listed at both ends.
using CycleGraph = std::vector<VertexList>;

// Path extensions the chordless-cycle search may make per call before it gives up. Drug-like
// ring systems need a few thousand; C60 would need billions.
inline constexpr std::uint64_t kDefaultCycleSearchBudget = 1000000;

// Components in order of their smallest vertex, each sorted.
std::vector<VertexList> connected_components(const CycleGraph& graph);
// Vertex j of the result stands for subset[j].
CycleGraph induced_subgraph(const CycleGraph& graph, const VertexList& subset);

// Smallest vertex first, then the lexicographically smaller direction.
VertexList canonical_cycle(const VertexList& cycle);
// Edge numbers by key a * 2^32 + b (a < b), in discovery order.
std::unordered_map<std::uint64_t, std::uint64_t> index_graph_edges(const CycleGraph& graph);
// The fundamental cycles of a depth-first search, in the order found.
std::vector<VertexList> depth_first_cycles(const CycleGraph& graph);
// Chordless cycles found from start (through larger vertices only), canonical, added to found.
// False when the budget (decremented per path extension) runs out.
bool collect_chordless_cycles(const CycleGraph& graph, std::uint64_t start,
                              std::vector<VertexList>& found, std::uint64_t& budget);
// Indices of the chosen cycles (ascending), then of the added-back ones, over cycles sorted by
// length and then lexicographically.
std::vector<std::size_t> select_ring_set(
    const std::vector<VertexList>& cycles,
    const std::unordered_map<std::uint64_t, std::uint64_t>& edges);

// Ring set of a connected graph; absent when the search exceeds the budget.
std::optional<std::vector<VertexList>> enumerate_component_cycles(
    const CycleGraph& graph, std::uint64_t budget = kDefaultCycleSearchBudget);
// Ring sets of every component, in the graph's own vertex numbers; the budget is shared.
std::optional<std::vector<VertexList>> enumerate_graph_cycles(
    const CycleGraph& graph, std::uint64_t budget = kDefaultCycleSearchBudget);
// Rings of the hydrogen-free graph as atoms in ring order; the molecule is only read.
std::optional<std::vector<std::vector<const QvChem::QvAtomBase*>>> heavy_atom_rings(
    const QvChem::QvMolBase& mol, std::uint64_t budget = kDefaultCycleSearchBudget);

}  // namespace QvFP

#endif
