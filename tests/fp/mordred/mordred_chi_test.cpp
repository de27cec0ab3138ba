// Chi path sums and subgraph enumeration: the vertex values, small molecules, cluster counts,
// and the enumeration's budget.

#include <gtest/gtest.h>

#include <cmath>

#include "fp/descriptors/compute_context.h"
#include "fp/mordred/chi_values.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "tests/fp/mordred/mordred_graph_test_util.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

std::size_t CountOfType(const QvFP::HeavyAtomGraph& graph, std::size_t k,
                        QvFP::ChiSubgraphType type) {
  std::uint64_t steps = QvFP::kChiSubgraphStepBudget;
  std::size_t count = 0;
  const auto sets = QvFP::enumerate_bond_subgraphs(graph, k, steps);
  for (const auto& set : *sets)
    if (QvFP::classify_chi_subgraph(graph, set).type == type) ++count;
  return count;
}

TEST(MordredChiTest, Enumeration) {
  const QvFP::HeavyAtomGraph isobutane = QvMordredTest::Graph(4, {{0, 1}, {1, 2}, {1, 3}});
  EXPECT_EQ(CountOfType(isobutane, 3, QvFP::ChiSubgraphType::Cluster), 1u);
  const QvFP::HeavyAtomGraph neopentane =
      QvMordredTest::Graph(5, {{0, 1}, {1, 2}, {1, 3}, {1, 4}});
  EXPECT_EQ(CountOfType(neopentane, 3, QvFP::ChiSubgraphType::Cluster), 4u);
  EXPECT_EQ(CountOfType(neopentane, 4, QvFP::ChiSubgraphType::Cluster), 1u);
  const QvFP::HeavyAtomGraph ring = QvMordredTest::Ring(6);
  EXPECT_EQ(CountOfType(ring, 6, QvFP::ChiSubgraphType::Chain), 1u);
  EXPECT_EQ(CountOfType(ring, 5, QvFP::ChiSubgraphType::Chain), 0u);
  EXPECT_EQ(CountOfType(ring, 5, QvFP::ChiSubgraphType::Path), 6u);

  // Each connected set once, sorted, in lexicographic order: all 3-bond sets of a star of
  // five bonds around one atom are its 10 triples.
  const QvFP::HeavyAtomGraph star =
      QvMordredTest::Graph(6, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}});
  std::uint64_t steps = QvFP::kChiSubgraphStepBudget;
  const auto sets = *QvFP::enumerate_bond_subgraphs(star, 3, steps);
  ASSERT_EQ(sets.size(), 10u);
  EXPECT_EQ(sets.front(), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(sets.back(), (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_TRUE(std::is_sorted(sets.begin(), sets.end()));

  // A budget too small for the enumeration gives no values at all.
  const auto cyclooctane = Smiles("C1CCCCCCC1");
  QvFP::ComputeContext context(*cyclooctane);
  EXPECT_FALSE(QvFP::compute_subgraph_chi_values(context.HeavyAtomGraph(), 5));
  EXPECT_TRUE(QvFP::compute_subgraph_chi_values(context.HeavyAtomGraph()));
}

// Chains of more than 64 bonds are enumerated like short ones: a 70-carbon ring has 70 paths
// of each order and one chain, the whole ring, of order 70 only.
TEST(MordredChiTest, LongRing) {
  const QvFP::HeavyAtomGraph ring = QvMordredTest::Ring(70);
  EXPECT_EQ(CountOfType(ring, 7, QvFP::ChiSubgraphType::Path), 70u);
  EXPECT_EQ(CountOfType(ring, 7, QvFP::ChiSubgraphType::Chain), 0u);
}

TEST(MordredChiTest, SmallMolecules) {
  const QvFP::DescriptorSet methane = QvFP::MakeMordredDescriptors(*Smiles("C"));
  for (const char* column : {"Xp-0d", "AXp-0d", "Xp-0dv", "AXp-0dv", "AXp-1d", "AXp-7dv"})
    EXPECT_FALSE(methane.Has(column)) << column;
  for (const char* column : {"Xp-1d", "Xp-7d", "Xp-1dv", "Xch-3d", "Xc-6dv", "Xpc-4d"})
    EXPECT_DOUBLE_EQ(methane.Float(column), 0.0) << column;

  const QvFP::DescriptorSet ethane = QvFP::MakeMordredDescriptors(*Smiles("CC"));
  EXPECT_DOUBLE_EQ(ethane.Float("Xp-0d"), 2.0);
  EXPECT_DOUBLE_EQ(ethane.Float("AXp-0d"), 1.0);
  EXPECT_DOUBLE_EQ(ethane.Float("Xp-1d"), 1.0);
  EXPECT_DOUBLE_EQ(ethane.Float("Xp-1dv"), 1.0);

  const QvFP::DescriptorSet benzene = QvFP::MakeMordredDescriptors(*Smiles("c1ccccc1"));
  EXPECT_DOUBLE_EQ(benzene.Float("Xch-6d"), 1.0 / 8.0);
  EXPECT_NEAR(benzene.Float("Xch-6dv"), 1.0 / 27.0, 1e-15);
  EXPECT_DOUBLE_EQ(benzene.Float("Xp-5d"), 0.75);
  EXPECT_DOUBLE_EQ(benzene.Float("AXp-5d"), 0.125);
  EXPECT_DOUBLE_EQ(benzene.Float("Xp-6d"), 0.0);
  EXPECT_FALSE(benzene.Has("AXp-6d"));

  // A dummy atom has valence delta 0, which makes every dv value through it undefined.
  const auto mol = Smiles("CC*");
  QvFP::ComputeContext context(*mol);
  const QvFP::PathChiValues values = QvFP::compute_path_chi_values(context.HeavyAtomGraph());
  EXPECT_TRUE(values.delta[2]);
  EXPECT_FALSE(values.delta_v[0]);
  EXPECT_FALSE(values.delta_v[2]);
}

}  // namespace
