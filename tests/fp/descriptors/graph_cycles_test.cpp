/*
 * Checks ring enumeration on plain adjacency lists and on molecules. Small helpers turn edge lists
 * into graphs with sorted neighbours, so that expected rings can be compared vertex by vertex, in
 * order. The enumeration returns an optional: an empty list means the graph has no rings, while no
 * value means the search ran out of its budget. Fused rings, complete graphs, a cube and C60 cover
 * the different ways a search can end.
 */
#include "fp/descriptors/graph_cycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/support/molecules.h"

namespace {

using QvFP::CycleGraph;
using QvFP::VertexList;
using Cycles = std::vector<VertexList>;

// Each edge is given once and entered in both directions. Sorting makes the result independent of
// the order of the edge list; an edge given twice would leave duplicate neighbours.
CycleGraph FromEdges(std::size_t n, const std::vector<std::pair<int, int>>& edges) {
  CycleGraph graph(n);
  for (const auto& [a, b] : edges) {
    graph[a].push_back(b);
    graph[b].push_back(a);
  }
  for (VertexList& neighbours : graph) std::sort(neighbours.begin(), neighbours.end());
  return graph;
}

// Taking only b > a lists each pair once: 6 edges for four vertices, 10 for five.
CycleGraph Complete(std::size_t n) {
  std::vector<std::pair<int, int>> edges;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b) edges.emplace_back(a, b);
  return FromEdges(n, edges);
}

// C60 as the truncated icosahedron: one vertex per directed icosahedron edge u->v, joined to
// v->u and to u->w for the two neighbours w of u next to v.
CycleGraph Fullerene60() {
  // The twelve corners of an icosahedron are the cyclic shifts of (0, ±1, ±phi) with phi the
  // golden ratio; the two loops give four sign choices of three shifts each.
  const double phi = (1 + std::sqrt(5.0)) / 2;
  std::vector<std::array<double, 3>> ico;
  for (const double s : {-1.0, 1.0})
    for (const double t : {-phi, phi}) {
      ico.push_back({0, s, t});
      ico.push_back({s, t, 0});
      ico.push_back({t, 0, s});
    }
  // In these coordinates an edge has length 2, so the squared distance is 4: (0, -1, -phi) and (0,
  // 1, -phi) differ by 2 in one place. The tolerance absorbs the rounding of phi.
  const auto adjacent = [&](int a, int b) {
    double d = 0;
    for (int k = 0; k < 3; ++k) d += (ico[a][k] - ico[b][k]) * (ico[a][k] - ico[b][k]);
    return std::fabs(d - 4.0) < 1e-9;
  };
  // Twelve corners with five neighbours each give 60 directed edges. The size is read before the
  // insertion, so the ids run from 0 to 59.
  std::map<std::pair<int, int>, int> vertex;
  for (int u = 0; u < 12; ++u)
    for (int v = 0; v < 12; ++v)
      if (adjacent(u, v)) vertex.emplace(std::make_pair(u, v), static_cast<int>(vertex.size()));
  std::vector<std::pair<int, int>> edges;
  for (const auto& [key, id] : vertex) {
    const auto [u, v] = key;
    // Both u->v and v->u are vertices and would each add this edge; the test on u and v keeps one
    // of the two.
    if (u < v) edges.emplace_back(id, vertex.at({v, u}));
    // Starting above v joins each pair of neighbours around u once. Every vertex ends up with
    // three edges, one to its reverse and two around u.
    for (int w = v + 1; w < 12; ++w)
      if (adjacent(u, w) && adjacent(v, w)) edges.emplace_back(id, vertex.at({u, w}));
  }
  return FromEdges(vertex.size(), edges);
}

TEST(GraphCyclesTest, ComponentsAndSubgraphs) {
  const CycleGraph triangles = FromEdges(7, {{0, 1}, {1, 2}, {0, 2}, {4, 5}, {5, 6}, {4, 6}});
  // Vertex 3 has no edges: it forms a component of its own but contributes no ring.
  EXPECT_EQ(QvFP::connected_components(triangles), (Cycles{{0, 1, 2}, {3}, {4, 5, 6}}));
  EXPECT_EQ(QvFP::enumerate_graph_cycles(triangles), (Cycles{{0, 1, 2}, {4, 5, 6}}));
  // The subgraph is renumbered by position in the vertex list, so 4, 5, 6 become 0, 1, 2.
  EXPECT_EQ(QvFP::induced_subgraph(triangles, {4, 5, 6}), (CycleGraph{{1, 2}, {0, 2}, {0, 1}}));
  EXPECT_TRUE(QvFP::connected_components({}).empty());
  EXPECT_EQ(QvFP::enumerate_graph_cycles({}), Cycles{});
  EXPECT_EQ(QvFP::enumerate_graph_cycles(CycleGraph(1)), Cycles{});
  EXPECT_EQ(QvFP::canonical_cycle({3, 1, 2}), (VertexList{1, 2, 3}));
  // Malformed lists are refused instead of being indexed out of bounds.
  EXPECT_THROW(QvFP::enumerate_graph_cycles(CycleGraph{{1}, {0, 5}}), std::out_of_range);
  EXPECT_THROW(QvFP::induced_subgraph(triangles, {0, 9}), std::out_of_range);
  // The canonical form starts at the smallest vertex and moves to the smaller of its two
  // neighbours: 1 lies between 4 and 5, so the cycle reads 1, 4, 2, 5.
  EXPECT_EQ(QvFP::canonical_cycle({2, 4, 1, 5}), (VertexList{1, 4, 2, 5}));
}

TEST(GraphCyclesTest, RingSetsOfSmallGraphs) {
  const std::vector<std::pair<int, int>> cube = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {4, 5}, {5, 6},
                                                 {6, 7}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  struct Case {
    const char* why;
    CycleGraph graph;
    Cycles rings;
  };
  // A connected graph has edges - vertices + 1 independent rings: 6 - 4 + 1 = 3 for K4 and 12 - 8
  // + 1 = 5 for the cube, each with one more equal ring added back. K5 has 10 - 5 + 1 = 6, and its
  // rings start at their highest vertex, while the other rows start at the lowest.
  const Case cases[] = {
      {"square with a diagonal", FromEdges(4, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 2}}),
       {{0, 1, 2}, {0, 2, 3}}},
      {"two fused six-rings",
       FromEdges(10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}, {4, 6}, {6, 7}, {7, 8},
                      {8, 9}, {5, 9}}),
       {{0, 1, 2, 3, 4, 5}, {4, 5, 9, 8, 7, 6}}},
      {"K4: three chosen, the last added back", Complete(4),
       {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}},
      {"K5: depth-first cycles", Complete(5),
       {{2, 1, 0}, {3, 2, 1, 0}, {3, 2, 1}, {4, 3, 2, 1, 0}, {4, 3, 2, 1}, {4, 3, 2}}},
      {"cube: five faces chosen, the sixth added back", FromEdges(8, cube),
       {{0, 1, 2, 3}, {0, 1, 5, 4}, {0, 3, 7, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {4, 5, 6, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto rings = QvFP::enumerate_graph_cycles(c.graph);
    ASSERT_TRUE(rings);
    EXPECT_EQ(*rings, c.rings);
  }
}

// The chordless-cycle search is exponential on cages; it gives up within its budget.
TEST(GraphCyclesTest, CagesExhaustTheBudgetInsteadOfHanging) {
  const CycleGraph c60 = Fullerene60();
  // These two checks guard the construction itself; a wrong cage could also make the searches
  // below fail for another reason.
  ASSERT_EQ(c60.size(), 60u);
  for (const VertexList& neighbours : c60) ASSERT_EQ(neighbours.size(), 3u);
  EXPECT_FALSE(QvFP::enumerate_graph_cycles(c60));
  EXPECT_FALSE(QvFP::enumerate_component_cycles(c60, 1000));
  // The same search with room enough finishes on an ordinary ring system.
  const auto naphthalene = QvTest::PerceivedMolFromSmiles("c1ccc2ccccc2c1");
  // The same molecule succeeds with a budget of 100 and fails with 3, so the budget alone decides.
  const auto rings = QvFP::heavy_atom_rings(*naphthalene, 100);
  ASSERT_TRUE(rings);
  EXPECT_EQ(rings->size(), 2u);
  EXPECT_FALSE(QvFP::heavy_atom_rings(*naphthalene, 3));
}

TEST(GraphCyclesTest, HeavyAtomRingsIgnoreHydrogens) {
  const auto plain = QvTest::PerceivedMolFromSmiles("C1CC1C1CCCC1");
  const auto withH = QvTest::PerceivedMolFromSmiles("[H]C1([H])CC1C1CCCC1");
  const auto a = QvFP::heavy_atom_rings(*plain);
  const auto b = QvFP::heavy_atom_rings(*withH);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), 2u);
  ASSERT_EQ(b->size(), 2u);
  for (std::size_t r = 0; r < 2; ++r) {
    // Explicit hydrogens shift the atom indices and the two molecules own different atoms, so
    // rings are compared by size and element. The size check also keeps the index into b in range.
    ASSERT_EQ((*a)[r].size(), (*b)[r].size());
    for (std::size_t i = 0; i < (*a)[r].size(); ++i)
      EXPECT_EQ((*a)[r][i]->GetAtomicNum(), (*b)[r][i]->GetAtomicNum());
  }
  EXPECT_EQ((*a)[0].size(), 3u);
}

}  // namespace
