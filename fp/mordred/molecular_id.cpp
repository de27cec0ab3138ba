/*
 * Numbers each atom by a depth-first walk over its simple paths, folds the numbers into sums per
 * element class, and writes each sum together with its mean over the atoms. The walks of one
 * molecule share a visited array, a stack and a single step budget, so a large walk from one atom
 * leaves less for the next. If atomic_ids returns nothing, the group writes no column at all.
 */
#include "fp/mordred/molecular_id.h"

#include <cmath>
#include <string>
#include <utility>

#include "fp/mordred/atomic_properties.h"  // graph_is_connected
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

constexpr double kProductBound = 1e20;  // 1 / eps^2 with eps = 1e-10

struct PathStep {
  std::size_t atom;
  double product;    // degree product of the path up to atom
  std::size_t next;  // the next neighbour of atom to try
};

// Sum over the simple paths from start; false when the budget runs out. The depth-first order
// is that of the recursive definition, so the sum adds in the same order.
bool SumPathsFrom(const HeavyAtomGraph& graph, std::size_t start, std::vector<char>& visited,
                  std::vector<PathStep>& stack, std::uint64_t& budget, double& sum) {
  stack.clear();
  visited[start] = 1;
  stack.push_back({start, 1.0, 0});
  while (!stack.empty()) {
    PathStep& top = stack.back();
    const auto& neighbours = graph.adjacency[top.atom];
    if (top.next == neighbours.size()) {
      // Clearing the mark on the way back lets other paths pass through this atom, and leaves
      // visited all zero for the next start.
      visited[top.atom] = 0;
      stack.pop_back();
      continue;
    }
    // next advances before the push below, which may reallocate the stack and leave top dangling.
    const std::size_t v = neighbours[top.next++].first;
    if (visited[v]) continue;
    if (budget-- == 0) return false;
    // In a three-atom chain, an end atom meets products 1*2=2 and 2*1*2=4, adding 0.7071 and 0.5,
    // so its id is 1+1.2071/2=1.6036.
    const double d = static_cast<double>(graph.adjacency[v].size()) *
                     static_cast<double>(neighbours.size()) * top.product;
    sum += 1.0 / std::sqrt(d);
    // The step that reaches the bound has already added its term, at most 1e-10; only its
    // extensions are dropped.
    if (d < kProductBound) {
      visited[v] = 1;
      stack.push_back({v, d, 0});  // top is not used past this point
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<double>> atomic_ids(const HeavyAtomGraph& graph,
                                              std::uint64_t stepLimit) {
  if (!graph_is_connected(graph)) return std::nullopt;
  const std::size_t n = graph.adjacency.size();
  std::vector<double> ids(n);
  std::vector<char> visited(n, 0);
  std::vector<PathStep> stack;
  std::uint64_t budget = stepLimit;
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    if (!SumPathsFrom(graph, i, visited, stack, budget, sum)) return std::nullopt;
    ids[i] = 1.0 + sum * 0.5;
  }
  return ids;
}

MolecularIdSums molecular_id_sums(const HeavyAtomGraph& graph, const std::vector<double>& ids) {
  MolecularIdSums sums;
  sums.atoms = ids.size();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const double m = ids[i];
    sums.all += m;
    const unsigned z = graph.atoms[i]->GetAtomicNum();
    // Hydrogen counts in all and in atoms but in no class; sulfur, 16, counts as hetero only.
    if (z == 1) continue;
    if (z == 6) {
      sums.carbon += m;
      continue;
    }
    sums.hetero += m;
    if (z == 7) sums.nitrogen += m;
    else if (z == 8) sums.oxygen += m;
    else if (z == 9 || z == 17 || z == 35 || z == 53 || z == 85 || z == 117) sums.halogen += m;
  }
  return sums;
}

void compute_molecular_id_group(const QvChem::QvMolBase&, ComputeContext& context,
                                MordredGroupArtifacts&, const ColumnRequest&,
                                RequestGatedBuilder& builder) {
  const HeavyAtomGraph& graph = context.HeavyAtomGraph();
  const std::optional<std::vector<double>> ids = atomic_ids(graph);
  if (!ids) return;
  const MolecularIdSums sums = molecular_id_sums(graph, *ids);
  // Not zero here, since atomic_ids returns nothing for a graph without atoms.
  const double n = static_cast<double>(sums.atoms);
  const std::pair<const char*, double> classes[] = {
      {"", sums.all},          {"_h", sums.hetero}, {"_C", sums.carbon},
      {"_N", sums.nitrogen},   {"_O", sums.oxygen}, {"_X", sums.halogen},
  };
  for (const auto& [suffix, sum] : classes) {
    builder.SetFloat(std::string("MID") + suffix, sum);
    builder.SetFloat(std::string("AMID") + suffix, sum / n);
  }
}

}  // namespace QvFP
