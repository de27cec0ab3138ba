/*
 * Numbers the non-hydrogen atoms of a molecule in walk order and expresses neighbours, bonds and
 * bond-to-bond contacts in those positions, not in the molecule's own atom indices. The distance
 * routine then runs on that graph alone, so row and column i of its matrix belong to
 * graph.atoms[i].
 */
#include "fp/descriptors/heavy_atom_graph.h"

#include <algorithm>

#include "chem/model/bond_base.h"
#include "fp/descriptors/molecule_walk.h"

namespace QvFP {

HeavyAtomGraph build_heavy_atom_graph(const QvChem::QvMolBase& mol) {
  HeavyAtomGraph graph;
  std::vector<unsigned> positions(mol.GetMaxAtomIdx(), kNoPosition);
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol)) {
    if (atom->GetAtomicNum() == 1) continue;
    // An index at or above the initial size grows the table, with the gap marked as having no
    // position.
    if (atom->GetIdx() >= positions.size()) positions.resize(atom->GetIdx() + 1, kNoPosition);
    positions[atom->GetIdx()] = static_cast<unsigned>(graph.atoms.size());
    graph.atoms.push_back(atom);
  }
  graph.adjacency.resize(graph.atoms.size());
  const auto positionOf = [&](const QvChem::QvAtomBase* atom) {
    if (!atom || atom->GetAtomicNum() == 1 || atom->GetIdx() >= positions.size())
      return kNoPosition;
    return positions[atom->GetIdx()];
  };
  for (const QvChem::QvBondBase* bond : molecule_bonds(mol)) {
    const unsigned begin = positionOf(bond->GetBgn());
    const unsigned end = positionOf(bond->GetEnd());
    // Drops bonds to hydrogen or to an atom outside the walk, so bond numbers count kept bonds
    // only.
    if (begin == kNoPosition || end == kNoPosition) continue;
    const double weight = bond->IsAromatic() ? 1.5 : static_cast<double>(bond->GetOrder());
    graph.adjacency[begin].emplace_back(end, weight);
    graph.adjacency[end].emplace_back(begin, weight);
    graph.bonds.emplace_back(begin, end);
  }
  // Bonds meeting at an atom, from per-atom bond lists instead of comparing every pair; the
  // lists come out in the same order (each later bond q appended to p when q is met).
  const std::size_t bondCount = graph.bonds.size();
  graph.bond_adjacency.resize(bondCount);
  std::vector<std::vector<std::uint64_t>> bondsAt(graph.atoms.size());
  for (std::uint64_t b = 0; b < bondCount; ++b) {
    bondsAt[graph.bonds[b].first].push_back(b);
    bondsAt[graph.bonds[b].second].push_back(b);
  }
  // Only later bonds are gathered and each pair is written both ways, so the lists come out
  // ascending. In a three-ring with bonds 0, 1, 2 they are {1,2}, {0,2} and {0,1}.
  for (std::uint64_t p = 0; p < bondCount; ++p) {
    std::vector<std::uint64_t> later;
    for (const std::uint64_t atom : {graph.bonds[p].first, graph.bonds[p].second})
      for (const std::uint64_t q : bondsAt[atom])
        if (q > p) later.push_back(q);
    std::sort(later.begin(), later.end());
    // A later bond joining the same two atoms is found at both ends but must count once.
    later.erase(std::unique(later.begin(), later.end()), later.end());
    for (const std::uint64_t q : later) {
      graph.bond_adjacency[p].push_back(q);
      graph.bond_adjacency[q].push_back(p);
    }
  }
  return graph;
}

DistanceMatrix topological_distance_matrix(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.atoms.size();
  DistanceMatrix distances(n, std::vector<std::uint64_t>(n, kUnreachableDistance));
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  for (std::size_t source = 0; source < n; ++source) {
    std::vector<std::uint64_t>& row = distances[source];
    row[source] = 0;
    queue.assign(1, source);
    // The queue is never popped; the loop re-reads its size as atoms are added. The row doubles as
    // the visited mark, so an atom enters once, at its shortest distance.
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint64_t v = queue[head];
      for (const auto& entry : graph.adjacency[v])
        if (row[entry.first] == kUnreachableDistance) {
          row[entry.first] = row[v] + 1;
          queue.push_back(entry.first);
        }
    }
  }
  return distances;
}

}  // namespace QvFP
