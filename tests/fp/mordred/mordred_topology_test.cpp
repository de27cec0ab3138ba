// The distance- and degree-based indices and the path counts on hand-built graphs, and their
// groups through the source.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/mordred/path_counts.h"
#include "fp/mordred/topological_indices.h"
#include "tests/fp/mordred/mordred_graph_test_util.h"
#include "tests/support/molecules.h"

namespace {

// Pins degree, distance and path indices to values small enough to work out by hand. A graph first
// yields a distance matrix, which the distance-based indices read, some together with the graph;
// the Zagreb sums and path counts need the graph alone, and the path counts in turn feed the kappa
// indices. Edge cases separate a result of zero from an unset optional. The last test repeats
// several of these values by column name from parsed molecules, where an unset optional shows up
// as an absent column.
const auto Smiles = QvTest::PerceivedMolFromSmiles;
using QvMordredTest::Chain;
using QvMordredTest::Graph;
using QvMordredTest::Ring;

TEST(MordredTopologyTest, ButaneChain) {
  const QvFP::HeavyAtomGraph g = Chain(4);
  const QvFP::DistanceMatrix d = QvFP::topological_distance_matrix(g);
  const QvFP::WienerValues w = QvFP::wiener_indices(d);
  // Pair distances are three 1s, two 2s and one 3, so 3 + 4 + 3 = 10; only the end pair lies three
  // bonds apart, giving polarity 1.
  EXPECT_EQ(w.path, 10);
  EXPECT_EQ(w.polarity, 1);
  // Degree times eccentricity, summed over the atoms: 1*3 + 2*2 + 2*2 + 1*3 = 14.
  EXPECT_EQ(QvFP::eccentric_connectivity_index(g, d), 14);
  const QvFP::TopologicalIndexValues t = QvFP::topological_index_values(d);
  EXPECT_EQ(t.diameter, 3);
  EXPECT_EQ(t.radius, 2);
  // Both indices take diameter minus radius, 3 - 2; this one divides by the radius, the next by
  // the diameter.
  EXPECT_DOUBLE_EQ(*t.shape_index, 0.5);
  EXPECT_DOUBLE_EQ(*t.petitjean_index, 1.0 / 3.0);
  // Row sums 6, 4, 4, 6; m = 3, mu = 1.
  EXPECT_DOUBLE_EQ(*QvFP::balaban_j(g, d), 3.0 * (2.0 / std::sqrt(24.0) + 1.0 / 4.0));
  const QvFP::ZagrebValues z = QvFP::zagreb_values(g);
  // Degrees are 1, 2, 2, 1: squares sum to 10 and bond products to 2 + 4 + 2 = 8. The modified
  // forms sum the reciprocals, 1 + 1/4 + 1/4 + 1 and 1/2 + 1/4 + 1/2.
  EXPECT_DOUBLE_EQ(z.zagreb1, 10.0);
  EXPECT_DOUBLE_EQ(z.zagreb2, 8.0);
  EXPECT_DOUBLE_EQ(*z.modified_zagreb1, 2.5);
  EXPECT_DOUBLE_EQ(z.modified_zagreb2, 1.25);
  // Bonds (1,2), (2,3), (3,4) split the chain 1|3, 2|2, 3|1.
  const QvFP::AbcValues abc = QvFP::abc_indices(g, d);
  EXPECT_DOUBLE_EQ(abc.abc, 2 * std::sqrt(0.5) + std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(abc.abcgg, 2 * std::sqrt(2.0 / 3.0) + std::sqrt(0.5));
  const QvFP::PathCountResult p = QvFP::count_paths(g);
  // The chain has 3, 2 and 1 paths of one, two and three bonds.
  const QvFP::KappaValues k = QvFP::kappa_shape_indices(4, p.count[1], p.count[2], p.count[3]);
  EXPECT_DOUBLE_EQ(*k.kier1, 4.0);
  EXPECT_DOUBLE_EQ(*k.kier2, 3.0);
  EXPECT_DOUBLE_EQ(*k.kier3, 4.0);  // even atom count: (A - 3)(A - 2)^2 / P3^2
}

TEST(MordredTopologyTest, SmallAndDisconnectedGraphs) {
  const QvFP::HeavyAtomGraph one = Graph(1, {});
  const QvFP::DistanceMatrix d1 = QvFP::topological_distance_matrix(one);
  const QvFP::TopologicalIndexValues t1 = QvFP::topological_index_values(d1);
  EXPECT_EQ(t1.diameter, 0);
  // Diameter and radius are both 0, so either ratio would be 0/0 and stays unset.
  EXPECT_FALSE(t1.shape_index);
  EXPECT_FALSE(t1.petitjean_index);
  EXPECT_DOUBLE_EQ(*QvFP::balaban_j(one, d1), 0.0);
  // A lone atom has degree 0, which has no reciprocal square.
  EXPECT_FALSE(QvFP::zagreb_values(one).modified_zagreb1);
  EXPECT_FALSE(QvFP::vertex_adjacency_information(one));
  EXPECT_FALSE(QvFP::kappa_shape_indices(1, 0, 0, 0).kier1);

  // Two atoms in different fragments: the unreachable distance enters the sums.
  const QvFP::HeavyAtomGraph two = Graph(2, {});
  const QvFP::DistanceMatrix d2 = QvFP::topological_distance_matrix(two);
  EXPECT_EQ(QvFP::topological_index_values(d2).radius, 100000000);
  EXPECT_EQ(QvFP::wiener_indices(d2).path, 100000000);
  EXPECT_DOUBLE_EQ(*QvFP::balaban_j(two, d2), 0.0);
  EXPECT_DOUBLE_EQ(QvFP::abc_indices(two, d2).abcgg, 0.0);

  const QvFP::HeavyAtomGraph empty = Graph(0, {});
  // No atoms leaves this unset, unlike the single atom above, which gives 0.
  EXPECT_FALSE(QvFP::balaban_j(empty, {}));
  EXPECT_FALSE(QvFP::topological_index_values({}).diameter);
  // An empty sum is a value of 0; only an atom of degree 0 unsets it.
  EXPECT_DOUBLE_EQ(*QvFP::zagreb_values(empty).modified_zagreb1, 0.0);

  const QvFP::HeavyAtomGraph ethane = Chain(2);
  EXPECT_DOUBLE_EQ(*QvFP::vertex_adjacency_information(ethane), 1.0);
  const QvFP::KappaValues k = QvFP::kappa_shape_indices(2, 1, 0, 0);
  EXPECT_DOUBLE_EQ(*k.kier1, 2.0);
  // Without paths of two or three bonds the divisor would be 0.
  EXPECT_FALSE(k.kier2);
  EXPECT_FALSE(k.kier3);

  // Benzene: every eccentricity is 3.
  const QvFP::TopologicalIndexValues t6 =
      QvFP::topological_index_values(QvFP::topological_distance_matrix(Ring(6)));
  EXPECT_DOUBLE_EQ(*t6.shape_index, 0.0);
  EXPECT_DOUBLE_EQ(*t6.petitjean_index, 0.0);
}

TEST(MordredTopologyTest, PathCounts) {
  const QvFP::PathCountResult one = QvFP::count_paths(Graph(1, {}));
  EXPECT_EQ(one.total_count, 1u);
  EXPECT_DOUBLE_EQ(one.total_pi, 1.0);
  const QvFP::PathCountResult ring = QvFP::count_paths(Ring(6, 1.5));
  // A path may not revisit an atom, so on six atoms it ends after five bonds. Each length has 6
  // starts x 2 directions, halved because both ends find the same path.
  for (unsigned length = 1; length <= 10; ++length)
    EXPECT_EQ(ring.count[length], length <= 5 ? 6u : 0u) << length;
  // Each path weighs the product of its bond orders: 6 * 1.5 here, 6 * 1.5^2 for two bonds.
  EXPECT_DOUBLE_EQ(ring.pi[1], 9.0);
  EXPECT_DOUBLE_EQ(ring.pi[2], 6 * 2.25);
  // The total also counts each atom as a path of length 0.
  EXPECT_EQ(ring.total_count, 6u + 30u);
  // The budget cuts the walk and says so.
  EXPECT_FALSE(QvFP::count_paths(Ring(6), 20).complete);
  EXPECT_TRUE(QvFP::count_paths(Ring(6), 60).complete);  // 6 starts x 2 directions x 5 steps
}

TEST(MordredTopologyTest, GroupsThroughTheSource) {
  const QvFP::DescriptorSet ethane = QvFP::MakeMordredDescriptors(*Smiles("CC"));
  EXPECT_EQ(ethane.Int("TMPC10"), 3);
  EXPECT_EQ(ethane.Int("MPC2"), 0);
  // The column holds the logarithm of 1 plus the weighted count, here one single bond.
  EXPECT_DOUBLE_EQ(ethane.Float("piPC1"), std::log(2.0));
  EXPECT_DOUBLE_EQ(ethane.Float("ABC"), 0.0);
  EXPECT_DOUBLE_EQ(ethane.Float("Zagreb1"), 2.0);
  EXPECT_DOUBLE_EQ(ethane.Float("mZagreb1"), 2.0);
  EXPECT_DOUBLE_EQ(ethane.Float("mZagreb2"), 1.0);
  EXPECT_DOUBLE_EQ(ethane.Float("VAdjMat"), 1.0);
  EXPECT_DOUBLE_EQ(ethane.Float("Kier1"), 2.0);
  EXPECT_FALSE(ethane.Has("Kier2"));

  const QvFP::DescriptorSet methane = QvFP::MakeMordredDescriptors(*Smiles("C"));
  EXPECT_EQ(methane.Int("TMPC10"), 1);
  EXPECT_DOUBLE_EQ(methane.Float("TpiPC10"), std::log(2.0));
  EXPECT_FALSE(methane.Has("mZagreb1"));
  EXPECT_FALSE(methane.Has("VAdjMat"));
  EXPECT_FALSE(methane.Has("TopoShapeIndex"));

  const QvFP::DescriptorSet benzene = QvFP::MakeMordredDescriptors(*Smiles("c1ccccc1"));
  EXPECT_DOUBLE_EQ(benzene.Float("piPC1"), std::log(10.0));

  const QvFP::DescriptorSet butane = QvFP::MakeMordredDescriptors(*Smiles("CCCC"));
  EXPECT_EQ(butane.Int("WPath"), 10);
  EXPECT_EQ(butane.Int("WPol"), 1);
  EXPECT_EQ(butane.Int("ECIndex"), 14);
  EXPECT_EQ(butane.Int("Diameter"), 3);
  EXPECT_EQ(butane.Int("Radius"), 2);
  EXPECT_DOUBLE_EQ(butane.Float("Kier3"), 4.0);

  // A salt: the 64-bit sums carry the unreachable distance whole.
  const QvFP::DescriptorSet salt = QvFP::MakeMordredDescriptors(*Smiles("CC(=O)[O-].[Na+]"));
  // Sodium is unreachable from each of the four acetate atoms; the acetate itself adds three
  // distances of 1 and three of 2.
  EXPECT_EQ(salt.Int("WPath"), 4 * 100000000LL + 1 + 1 + 1 + 2 + 2 + 2);
  EXPECT_EQ(salt.Int("Diameter"), 100000000);
}

}  // namespace
