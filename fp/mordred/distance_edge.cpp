/*
 * Computes, for carbon, oxygen and nitrogen, how many atom pairs share a pair of heavy degrees,
 * divided by the geometric mean of their distances. The group function takes the graph and
 * distance matrix from the context, builds one table per element and writes the entries that are
 * present.
 */
#include "fp/mordred/distance_edge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fp/mordred/mordred_groups.h"

namespace QvFP {

DistanceEdgeTable molecular_distance_edge_table(const HeavyAtomGraph& graph,
                                                const DistanceMatrix& distances,
                                                unsigned atomicNumber, unsigned maxDegree) {
  std::vector<std::size_t> atoms;
  for (std::size_t a = 0; a < graph.atoms.size(); ++a) {
    const std::size_t degree = graph.adjacency[a].size();
    // The local arrays and the table have five slots per side, so maxDegree must not exceed 4.
    if (graph.atoms[a]->GetAtomicNum() == atomicNumber && degree >= 1 && degree <= maxDegree)
      atoms.push_back(a);
  }
  // One pass over the pairs fills every degree pair; each entry still sums its own pairs in
  // ascending (a, b) order.
  std::uint64_t count[5][5] = {};
  // Summing logarithms gives the geometric mean without a product that could overflow. Two pairs
  // at distances 2 and 8 have mean exp(ln 16 / 2) = 4, so the entry is 2 / 4 = 0.5.
  double logSum[5][5] = {};
  for (std::size_t x = 0; x < atoms.size(); ++x)
    for (std::size_t y = x + 1; y < atoms.size(); ++y) {
      const std::size_t a = atoms[x], b = atoms[y];
      const std::size_t da = graph.adjacency[a].size(), db = graph.adjacency[b].size();
      // Ordering the degrees sends (3, 1) and (1, 3) to the same entry and leaves the lower
      // triangle empty.
      const std::size_t i = std::min(da, db), j = std::max(da, db);
      ++count[i][j];
      logSum[i][j] += std::log(static_cast<double>(distances[a][b]));
    }
  DistanceEdgeTable table;
  for (unsigned i = 1; i <= maxDegree; ++i)
    for (unsigned j = i; j <= maxDegree; ++j)
      if (count[i][j] != 0) {
        const double l = static_cast<double>(count[i][j]);
        table[i][j] = l / std::exp(logSum[i][j] / l);
      }
  return table;
}

void compute_molecular_distance_edge_group(const QvChem::QvMolBase&, ComputeContext& context,
                                           MordredGroupArtifacts&, const ColumnRequest&,
                                           RequestGatedBuilder& builder) {
  const HeavyAtomGraph& graph = context.HeavyAtomGraph();
  const DistanceMatrix& distances = context.DistanceMatrix();
  struct Element {
    const char* prefix;
    unsigned atomic_number, max_degree;
  };
  for (const Element& element : {Element{"MDEC-", 6, 4}, Element{"MDEO-", 8, 2},
                                 Element{"MDEN-", 7, 3}}) {
    const DistanceEdgeTable table = molecular_distance_edge_table(
        graph, distances, element.atomic_number, element.max_degree);
    // The two degrees become the two digits of the column name: i = 2 and j = 3 give "MDEC-23" for
    // carbon.
    for (unsigned i = 1; i <= element.max_degree; ++i)
      for (unsigned j = i; j <= element.max_degree; ++j)
        if (table[i][j])
          builder.SetFloat(element.prefix + std::to_string(i * 10 + j), *table[i][j]);
  }
}

}  // namespace QvFP
