#include "fp/mordred/framework_ratio.h"

#include <algorithm>
#include <memory>

#include "chem/model/atom_base.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

CycleGraph sorted_adjacency_lists(const HeavyAtomGraph& graph) {
  CycleGraph lists(graph.adjacency.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    for (const auto& entry : graph.adjacency[i]) lists[i].push_back(entry.first);
    std::sort(lists[i].begin(), lists[i].end());
  }
  return lists;
}

void framework_linker_path(const std::vector<std::vector<std::size_t>>& adjacency, std::size_t n,
                           std::size_t start, std::size_t goal, std::vector<char>& linker) {
  const std::size_t nodes = adjacency.size();
  std::vector<std::size_t> parent(nodes, nodes);
  parent[start] = start;
  std::vector<std::size_t> queue{start};
  for (std::size_t head = 0; head < queue.size() && parent[goal] == nodes; ++head) {
    const std::size_t node = queue[head];
    for (const std::size_t next : adjacency[node]) {
      if (parent[next] != nodes) continue;
      parent[next] = node;
      queue.push_back(next);
      if (next == goal) break;
    }
  }
  if (parent[goal] == nodes || goal == start) return;
  for (std::size_t node = goal; node != start; node = parent[node])
    if (node < n) linker[node] = 1;
}

std::optional<double> molecular_framework_ratio(const HeavyAtomGraph& graph, unsigned totalAtoms) {
  const std::size_t n = graph.adjacency.size();
  if (n == 0 || totalAtoms == 0) return std::nullopt;
  const std::optional<std::vector<VertexList>> rings =
      enumerate_graph_cycles(sorted_adjacency_lists(graph));
  if (!rings) return std::nullopt;
  if (rings->empty()) return 0.0;

  // Each ring becomes one node; an atom of several rings joins the last of them.
  std::vector<std::size_t> node(n);
  std::vector<char> inRing(n, 0);
  for (std::size_t i = 0; i < n; ++i) node[i] = i;
  for (std::size_t k = 0; k < rings->size(); ++k)
    for (const std::uint64_t atom : (*rings)[k]) {
      node[atom] = n + k;
      inRing[atom] = 1;
    }
  std::vector<std::vector<std::size_t>> adjacency(n + rings->size());
  for (const auto& [a, b] : graph.bonds) {
    if (node[a] == node[b]) continue;
    adjacency[node[a]].push_back(node[b]);
    adjacency[node[b]].push_back(node[a]);
  }
  std::vector<char> linker(n, 0);
  for (std::size_t k = 0; k < rings->size(); ++k)
    for (std::size_t l = k + 1; l < rings->size(); ++l)
      framework_linker_path(adjacency, n, n + k, n + l, linker);
  const auto framework = std::count(linker.begin(), linker.end(), 1) +
                         std::count(inRing.begin(), inRing.end(), 1);
  return static_cast<double>(framework) / totalAtoms;
}

unsigned count_atoms_with_explicit_hydrogens(const QvChem::QvMolBase& mol) {
  return make_aromatic_explicit_hydrogen_copy(mol)->NumAtoms();
}

void compute_framework_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                             MordredGroupArtifacts&, const ColumnRequest&,
                             RequestGatedBuilder& builder) {
  const unsigned total = count_atoms_with_explicit_hydrogens(mol);
  if (const auto value = molecular_framework_ratio(context.HeavyAtomGraph(), total))
    builder.SetFloat("fMF", *value);
}

}  // namespace QvFP
