#include "fp/descriptors/estate_indices.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

TEST(EStateIndicesTest, IntrinsicStatesPerturbedWithinFragments) {
  // Ethanol: intrinsic states 2, 1.5 and 6.
  const std::vector<double> ethanol = QvFP::compute_estate_for_molecule(*Smiles("CCO"));
  ASSERT_EQ(ethanol.size(), 3u);
  EXPECT_NEAR(ethanol[0], 2 + 1.0 / 8 - 4.0 / 9, 1e-12);
  EXPECT_NEAR(ethanol[1], 0.25, 1e-12);
  EXPECT_NEAR(ethanol[2], 6 + 4.0 / 9 + 9.0 / 8, 1e-12);
  // A lone heavy atom has no heavy neighbour.
  EXPECT_EQ(QvFP::compute_estate_for_molecule(*Smiles("O")), std::vector<double>{0.0});
  EXPECT_TRUE(QvFP::compute_estate_for_molecule(*Smiles("")).empty());
  // Fragments do not perturb each other; explicit hydrogens change nothing.
  std::vector<double> both = QvFP::compute_estate_for_molecule(*Smiles("CCO.[H]OC(Cl)=O"));
  const std::vector<double> second = QvFP::compute_estate_for_molecule(*Smiles("OC(Cl)=O"));
  ASSERT_EQ(both.size(), 7u);
  EXPECT_EQ(std::vector<double>(both.begin(), both.begin() + 3), ethanol);
  EXPECT_EQ(std::vector<double>(both.begin() + 3, both.end()), second);
}

}  // namespace
