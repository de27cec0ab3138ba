#include "fp/descriptors/labute_asa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

TEST(LabuteASATest, HydrogenTermOncePerAtomAndTheTotal) {
  const auto methane = QvFP::compute_labute_asa_contributions(*Smiles("C"));
  ASSERT_TRUE(methane);
  const double v = 0.1089 - 0.1089 / 1.1;
  const double contribution = std::numbers::pi * 0.77 * (4 * 0.77 - v);
  const double h = 0.5929 - 0.5929 / 1.1;
  EXPECT_NEAR(methane->contributions[0], contribution, 1e-12);
  EXPECT_NEAR(methane->total, contribution + (1.32 - h) * 1.0367255756846319, 1e-12);
  EXPECT_NEAR(methane->total, 8.739251, 1e-6);  // RDKit's CalcLabuteASA

  // The central carbon of neopentane gets the same hydrogen term as methane's carbon.
  const auto neopentane = QvFP::compute_labute_asa_contributions(*Smiles("CC(C)(C)C"));
  const auto ethane = QvFP::compute_labute_asa_contributions(*Smiles("CC"));
  ASSERT_TRUE(neopentane && ethane);
  EXPECT_LT(neopentane->contributions[1], ethane->contributions[0]);

  // Two bonded atoms of radius 0 make the result absent; one beside carbon does not.
  EXPECT_FALSE(QvFP::compute_labute_asa_contributions(*Smiles("**")));
  EXPECT_TRUE(QvFP::compute_labute_asa_contributions(*Smiles("*C")));
  EXPECT_EQ(QvFP::labute_atomic_radius(96), 0.0);
  EXPECT_EQ(QvFP::labute_atomic_radius(200), 0.0);
  EXPECT_EQ(QvFP::labute_bond_offset(2), 0.2);
}

}  // namespace
