#include "fp/mordred/framework_ratio.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "chem/model/atom_base.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// Marks the atoms that lie on a cycle: those with a bond that is no bridge (iterative Tarjan
// low-link search, so long chains cannot exhaust the stack).
std::vector<char> cyclic_atoms(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.adjacency.size();
  constexpr std::uint64_t kUnseen = ~std::uint64_t{0};
  std::vector<std::uint64_t> order(n, kUnseen), low(n, 0);
  std::vector<char> cyclic(n, 0);
  struct Frame {
    std::uint64_t atom;
    std::uint64_t parent;
    std::size_t next;  // position in the atom's adjacency list
  };
  std::vector<Frame> stack;
  std::uint64_t counter = 0;
  for (std::uint64_t root = 0; root < n; ++root) {
    if (order[root] != kUnseen) continue;
    order[root] = low[root] = counter++;
    stack.push_back({root, kUnseen, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const auto& neighbours = graph.adjacency[frame.atom];
      if (frame.next < neighbours.size()) {
        const std::uint64_t next = neighbours[frame.next++].first;
        if (next == frame.parent) continue;
        if (order[next] == kUnseen) {
          order[next] = low[next] = counter++;
          stack.push_back({next, frame.atom, 0});
        } else {
          low[frame.atom] = std::min(low[frame.atom], order[next]);
          cyclic[frame.atom] = cyclic[next] = 1;  // a back edge closes a cycle through both
        }
        continue;
      }
      const Frame done = frame;
      stack.pop_back();
      if (stack.empty()) break;
      const std::uint64_t parent = stack.back().atom;
      low[parent] = std::min(low[parent], low[done.atom]);
      // The tree bond parent-atom is no bridge when the subtree reaches above the atom.
      if (low[done.atom] <= order[parent]) cyclic[parent] = cyclic[done.atom] = 1;
    }
  }
  return cyclic;
}

}  // namespace

std::optional<double> molecular_framework_ratio(const HeavyAtomGraph& graph, unsigned totalAtoms) {
  const std::size_t n = graph.adjacency.size();
  if (n == 0 || totalAtoms == 0) return std::nullopt;
  // Linkers and rings form the graph left when acyclic atoms of degree at most one are peeled
  // off repeatedly: what survives besides ring atoms lies on the one path between two ring
  // systems (a second path would have made it a ring atom). Linear in atoms and bonds, and
  // independent of which rings a ring search would list.
  const std::vector<char> cyclic = cyclic_atoms(graph);
  std::vector<std::size_t> degree(n);
  std::vector<char> removed(n, 0);
  std::vector<std::size_t> peel;
  for (std::size_t i = 0; i < n; ++i) {
    degree[i] = graph.adjacency[i].size();
    if (!cyclic[i] && degree[i] <= 1) peel.push_back(i);
  }
  while (!peel.empty()) {
    const std::size_t atom = peel.back();
    peel.pop_back();
    if (removed[atom]) continue;
    removed[atom] = 1;
    for (const auto& entry : graph.adjacency[atom]) {
      const std::size_t next = entry.first;
      if (removed[next]) continue;
      if (--degree[next] <= 1 && !cyclic[next]) peel.push_back(next);
    }
  }
  const auto framework = std::count(removed.begin(), removed.end(), 0);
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
