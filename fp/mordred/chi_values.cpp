/*
 * Sums the inverse square root of atom-value products over paths and over connected bond sets.
 * Path sums walk atoms depth-first and halve the double count; subgraph sums list the bond sets of
 * one size, sort them by shape and add up each shape. A product that is not positive makes its
 * whole sum undefined instead of dropping one term. One step counter runs through all subgraph
 * sizes.
 */
#include "fp/mordred/chi_values.h"

#include <algorithm>
#include <cmath>

#include "fp/mordred/atomic_properties.h"

namespace QvFP {

namespace {

struct PathWalk {
  std::uint32_t count = 0;
  double sum = 0.0;
  bool valid = true;
};

// Extends a path by remaining more bonds; product already holds the values of its atoms, position
// included. The caller marks position in visited, and the marks are restored on return, even from
// an invalid walk.
PathWalk SumPathProducts(const HeavyAtomGraph& graph, const std::vector<double>& values,
                         std::size_t position, std::size_t remaining, double product,
                         std::vector<char>& visited) {
  PathWalk walk;
  if (remaining == 0) {
    // Tested at full length only: an atom valued 0 spoils just the orders that have a complete
    // path through it.
    if (product <= 0.0) return PathWalk{0, 0.0, false};
    return PathWalk{1, std::pow(product, -0.5), true};
  }
  for (const auto& [next, weight] : graph.adjacency[position]) {
    if (visited[next]) continue;
    visited[next] = 1;
    const PathWalk inner =
        SumPathProducts(graph, values, next, remaining - 1, product * values[next], visited);
    visited[next] = 0;
    if (!inner.valid) return PathWalk{0, 0.0, false};
    walk.count += inner.count;
    walk.sum += inner.sum;
  }
  return walk;
}

// Connected vertex sets of the bond graph, each found once from its smallest bond: a set grows
// only by bonds above the root that neighbour the newest member and no earlier one.
struct SubgraphSearch {
  const HeavyAtomGraph& graph;
  std::size_t k;
  std::uint64_t& stepsLeft;
  std::vector<std::size_t> current;
  std::vector<std::uint32_t> blocked;  // per bond: members or extension entries touching it
  std::vector<std::vector<std::size_t>> found;

  // Tries each candidate in extension as the next member. One taken off the list stays blocked for
  // the rest of this call, so later sets at this level cannot pick it up again and no set is found
  // twice. Returns false once the steps run out.
  bool Extend(std::size_t root, std::vector<std::size_t> extension) {
    if (current.size() == k) {
      found.push_back(current);
      return true;
    }
    while (!extension.empty()) {
      if (stepsLeft == 0) return false;
      --stepsLeft;
      const std::size_t w = extension.back();
      extension.pop_back();
      std::vector<std::size_t> next = extension;
      std::vector<std::size_t> added;
      for (std::size_t u : graph.bond_adjacency[w])
        if (u > root && blocked[u] == 0) {
          next.push_back(u);
          added.push_back(u);
        }
      for (std::size_t u : added) ++blocked[u];
      current.push_back(w);
      const bool ok = Extend(root, std::move(next));
      // Undone before ok is tested, so current and blocked are restored even when the steps ran
      // out.
      current.pop_back();
      for (std::size_t u : added) --blocked[u];
      if (!ok) return false;
    }
    return true;
  }
};

}  // namespace

std::vector<double> sigma_delta_values(const HeavyAtomGraph& graph) {
  std::vector<double> values;
  values.reserve(graph.atoms.size());
  for (const QvChem::QvAtomBase* atom : graph.atoms) values.push_back(sigma_delta(*atom));
  return values;
}

// An undefined delta becomes 0, which makes each product through that atom 0 and so its sum
// undefined.
std::vector<double> valence_delta_values(const HeavyAtomGraph& graph) {
  std::vector<double> values;
  values.reserve(graph.atoms.size());
  for (const QvChem::QvAtomBase* atom : graph.atoms)
    values.push_back(valence_delta(*atom).value_or(0.0));
  return values;
}

// Without a path of this order the plain sum is 0.0 but the average is absent. Three atoms in a
// row valued 1, 2, 1 make four walks of 0.7071 at order 1; halved, that is 2 paths and 1.4142.
ChiValue path_chi(const HeavyAtomGraph& graph, const std::vector<double>& values,
                  std::size_t order, bool averaged) {
  std::uint64_t count = 0;
  double sum = 0.0;
  // A single atom is walked once, not from two ends, so this order skips the halving.
  if (order == 0) {
    for (double v : values) {
      if (v <= 0.0) return std::nullopt;
      sum += std::pow(v, -0.5);
    }
    count = values.size();
  } else {
    std::vector<char> visited(values.size(), 0);
    for (std::size_t s = 0; s < values.size(); ++s) {
      visited[s] = 1;
      const PathWalk walk = SumPathProducts(graph, values, s, order, values[s], visited);
      visited[s] = 0;
      if (!walk.valid) return std::nullopt;
      count += walk.count;
      sum += walk.sum;
    }
    count >>= 1;  // every path is walked from both ends
    sum *= 0.5;
  }
  if (!averaged) return sum;
  if (count == 0) return std::nullopt;
  return sum / static_cast<double>(count);
}

PathChiValues compute_path_chi_values(const HeavyAtomGraph& graph) {
  const std::vector<double> d = sigma_delta_values(graph);
  const std::vector<double> dv = valence_delta_values(graph);
  PathChiValues values;
  for (std::size_t k = 0; k < 8; ++k) {
    values.delta[k] = path_chi(graph, d, k, false);
    values.delta_averaged[k] = path_chi(graph, d, k, true);
    values.delta_v[k] = path_chi(graph, dv, k, false);
    values.delta_v_averaged[k] = path_chi(graph, dv, k, true);
  }
  return values;
}

// Runs one search per root bond over bonds of higher index. For k = 2, bonds 0, 1, 2 in a row give
// 0 with 1 from root 0 and 1 with 2 from root 1. Too few bonds, or k = 0, give an empty list, not
// an absent one.
std::optional<std::vector<std::vector<std::size_t>>> enumerate_bond_subgraphs(
    const HeavyAtomGraph& graph, std::size_t k, std::uint64_t& stepsLeft) {
  std::vector<std::vector<std::size_t>> result;
  const std::size_t bonds = graph.bonds.size();
  if (k == 0 || bonds < k) return result;
  SubgraphSearch search{graph, k, stepsLeft, {}, std::vector<std::uint32_t>(bonds, 0), {}};
  for (std::size_t root = 0; root < bonds; ++root) {
    search.found.clear();
    std::vector<std::size_t> extension;
    for (std::size_t u : graph.bond_adjacency[root])
      if (u > root) extension.push_back(u);
    // Extend marks only what it adds, so the root and its first candidates are marked here.
    ++search.blocked[root];
    for (std::size_t u : extension) ++search.blocked[u];
    search.current.assign(1, root);
    const bool ok = search.Extend(root, extension);
    --search.blocked[root];
    for (std::size_t u : extension) --search.blocked[u];
    if (!ok) return std::nullopt;
    // Sets rooted at a smaller bond sort first; within one root, sort the sorted sets.
    for (std::vector<std::size_t>& set : search.found) std::sort(set.begin(), set.end());
    std::sort(search.found.begin(), search.found.end());
    result.insert(result.end(), std::make_move_iterator(search.found.begin()),
                  std::make_move_iterator(search.found.end()));
  }
  return result;
}

// Uses degrees within the set, not in the molecule. A connected set with at least as many bonds as
// atoms holds a ring and is a Chain, side branches included. Three bonds from one atom have
// degrees 3, 1, 1, 1 and make a Cluster; a longer arm adds a degree of 2 and makes a PathCluster.
ChiSubgraph classify_chi_subgraph(const HeavyAtomGraph& graph,
                                  const std::vector<std::size_t>& bonds) {
  std::vector<std::pair<std::size_t, unsigned>> degree;  // (atom, degree), few entries
  const auto bump = [&](std::size_t atom) {
    for (auto& entry : degree)
      if (entry.first == atom) {
        ++entry.second;
        return;
      }
    degree.push_back({atom, 1});
  };
  for (std::size_t b : bonds) {
    bump(graph.bonds[b].first);
    bump(graph.bonds[b].second);
  }
  std::sort(degree.begin(), degree.end());
  ChiSubgraph subgraph;
  bool onlyPathDegrees = true, anyTwo = false;
  for (const auto& [atom, d] : degree) {
    subgraph.nodes.push_back(atom);
    if (d > 2) onlyPathDegrees = false;
    if (d == 2) anyTwo = true;
  }
  if (bonds.size() >= subgraph.nodes.size()) subgraph.type = ChiSubgraphType::Chain;
  else if (onlyPathDegrees) subgraph.type = ChiSubgraphType::Path;
  else if (anyTwo) subgraph.type = ChiSubgraphType::PathCluster;
  else subgraph.type = ChiSubgraphType::Cluster;
  return subgraph;
}

// The budget covers sizes 3 to 7 together, so running out at 7 also discards the smaller sizes.
// Path sets enter no sum here.
std::optional<SubgraphChiValues> compute_subgraph_chi_values(const HeavyAtomGraph& graph,
                                                             std::uint64_t stepBudget) {
  const std::vector<double> d = sigma_delta_values(graph);
  const std::vector<double> dv = valence_delta_values(graph);
  SubgraphChiValues values;
  std::uint64_t stepsLeft = stepBudget;
  for (std::size_t k = 3; k <= 7; ++k) {
    const auto sets = enumerate_bond_subgraphs(graph, k, stepsLeft);
    if (!sets) return std::nullopt;
    std::vector<ChiSubgraph> classified;
    classified.reserve(sets->size());
    for (const std::vector<std::size_t>& set : *sets)
      classified.push_back(classify_chi_subgraph(graph, set));
    // No set of this type gives 0.0; one product of 0 leaves just this type, size and weighting
    // undefined.
    const auto sum = [&](ChiSubgraphType type, const std::vector<double>& v) -> ChiValue {
      double total = 0.0;
      for (const ChiSubgraph& subgraph : classified) {
        if (subgraph.type != type) continue;
        double product = 1.0;
        for (std::size_t node : subgraph.nodes) product *= v[node];
        if (product <= 0.0) return std::nullopt;
        total += std::pow(product, -0.5);
      }
      return total;
    };
    values.chain_d[k] = sum(ChiSubgraphType::Chain, d);
    values.chain_dv[k] = sum(ChiSubgraphType::Chain, dv);
    if (k <= 6) {
      values.cluster_d[k] = sum(ChiSubgraphType::Cluster, d);
      values.cluster_dv[k] = sum(ChiSubgraphType::Cluster, dv);
    }
    if (k >= 4 && k <= 6) {
      values.path_cluster_d[k] = sum(ChiSubgraphType::PathCluster, d);
      values.path_cluster_dv[k] = sum(ChiSubgraphType::PathCluster, dv);
    }
  }
  return values;
}

}  // namespace QvFP
