/*
 * Checks the graph built from a molecule's heavy atoms and the distances computed on it. The graph
 * keeps neighbours with bond weights, the bond list, and which bonds share an atom, all by index.
 * Distances count bonds and ignore the weights, with a marker value between separate fragments.
 */
#include "fp/descriptors/heavy_atom_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

TEST(HeavyAtomGraphTest, AtomsBondsWeightsAndBondAdjacency) {
  const auto ethane = Smiles("[H]CC");
  const QvFP::HeavyAtomGraph graph = QvFP::build_heavy_atom_graph(*ethane);
  ASSERT_EQ(graph.atoms.size(), 2u);
  // The leading hydrogen is dropped before numbering, so the carbons are 0 and 1.
  EXPECT_EQ(graph.adjacency[0], (std::vector<std::pair<std::uint64_t, double>>{{1, 1.0}}));
  EXPECT_EQ(graph.bonds, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}}));
  EXPECT_TRUE(graph.bond_adjacency[0].empty());

  // Isobutane's three bonds meet at the centre; propene weighs its double bond 2.
  const auto isobutane = QvFP::build_heavy_atom_graph(*Smiles("CC(C)C"));
  EXPECT_EQ(isobutane.bond_adjacency,
            (std::vector<std::vector<std::uint64_t>>{{1, 2}, {0, 2}, {0, 1}}));
  EXPECT_EQ(QvFP::build_heavy_atom_graph(*Smiles("C=CC")).adjacency[1][0].second, 2.0);

  EXPECT_TRUE(QvFP::build_heavy_atom_graph(*Smiles("[H][H]")).atoms.empty());
  // Deuterium is left out like ordinary hydrogen, which leaves the carbon at index 0 without
  // neighbours.
  EXPECT_TRUE(QvFP::build_heavy_atom_graph(*Smiles("[2H]C")).adjacency[0].empty());
}

TEST(HeavyAtomGraphTest, DistancesIgnoreWeightsAndFragmentsAreUnreachable) {
  const auto benzene = Smiles("c1ccccc1");
  const QvFP::HeavyAtomGraph aromatic = QvFP::build_heavy_atom_graph(*benzene);
  for (const auto& neighbours : aromatic.adjacency)
    for (const auto& entry : neighbours) EXPECT_EQ(entry.second, 1.5);
  const QvFP::DistanceMatrix distances = QvFP::topological_distance_matrix(aromatic);
  std::uint64_t largest = 0;
  for (const auto& row : distances)
    largest = std::max(largest, *std::max_element(row.begin(), row.end()));
  // Opposite atoms of a six-ring are three bonds apart; summing the weights would give 4.5.
  EXPECT_EQ(largest, 3u);

  const auto split =
      QvFP::topological_distance_matrix(QvFP::build_heavy_atom_graph(*Smiles("CC.O")));
  // The diagonal stays 0 even for the lone oxygen; only pairs across fragments get the marker.
  EXPECT_EQ(split,
            (QvFP::DistanceMatrix{{0, 1, QvFP::kUnreachableDistance},
                                  {1, 0, QvFP::kUnreachableDistance},
                                  {QvFP::kUnreachableDistance, QvFP::kUnreachableDistance, 0}}));
}

}  // namespace
