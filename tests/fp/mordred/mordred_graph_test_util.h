// Hand-built heavy-atom graphs for the tests of the Mordred graph groups.

#ifndef QV_TESTS_FP_MORDRED_MORDRED_GRAPH_TEST_UTIL_H
#define QV_TESTS_FP_MORDRED_MORDRED_GRAPH_TEST_UTIL_H

#include <cstdint>
#include <utility>
#include <vector>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvMordredTest {

// n atoms without atom handles and the given bonds, each of the given weight.
inline QvFP::HeavyAtomGraph Graph(std::size_t n,
                                  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& bonds,
                                  double weight = 1.0) {
  QvFP::HeavyAtomGraph graph;
  // Null handles mean these graphs suit only code that works from indices and weights.
  graph.atoms.assign(n, nullptr);
  graph.adjacency.resize(n);
  // Atom indices must be below n; they are not checked. A bond goes into both neighbour lists but
  // only once into bonds.
  for (const auto& [a, b] : bonds) {
    graph.adjacency[a].push_back({b, weight});
    graph.adjacency[b].push_back({a, weight});
    graph.bonds.push_back({a, b});
  }
  // Indexed like bonds. Two bonds are neighbours when they share an atom: in Chain(3), bonds 0-1
  // and 1-2 list each other.
  graph.bond_adjacency.resize(bonds.size());
  for (std::size_t p = 0; p < bonds.size(); ++p)
    for (std::size_t q = 0; q < bonds.size(); ++q)
      if (p != q && (bonds[p].first == bonds[q].first || bonds[p].first == bonds[q].second ||
                     bonds[p].second == bonds[q].first || bonds[p].second == bonds[q].second))
        graph.bond_adjacency[p].push_back(q);
  return graph;
}

// Sizes 0 and 1 give no bonds.
inline QvFP::HeavyAtomGraph Chain(std::size_t n, double weight = 1.0) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bonds;
  for (std::uint64_t i = 1; i < n; ++i) bonds.push_back({i - 1, i});
  return Graph(n, bonds, weight);
}

// Needs n of at least 3: with 2 the closing bond would repeat bond 0-1, and with 1 it would join
// atom 0 to itself.
inline QvFP::HeavyAtomGraph Ring(std::size_t n, double weight = 1.0) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bonds;
  for (std::uint64_t i = 1; i < n; ++i) bonds.push_back({i - 1, i});
  bonds.push_back({n - 1, 0});
  return Graph(n, bonds, weight);
}

}  // namespace QvMordredTest

#endif
