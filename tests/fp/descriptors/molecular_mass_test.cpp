/*
 * Checks masses, atom counts and rounding on tiny molecules, with expected masses summed from the
 * element tables so that no atomic weight is written out here.
 */
#include "fp/descriptors/molecular_mass.h"

#include <gtest/gtest.h>

#include "chem/model/element_data.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

TEST(MolecularMassTest, MassesAndCounts) {
  const auto methane = Smiles("C");
  const double c12 = QvChem::QvGetIsotopicWeight(6, 12);
  const double h1 = QvChem::QvGetIsotopicWeight(1, 1);
  EXPECT_DOUBLE_EQ(QvFP::exact_molecular_mass(*methane), c12 + 4 * h1);
  // The mean runs over all five atoms, the four implicit hydrogens included.
  EXPECT_DOUBLE_EQ(QvFP::average_atomic_mass(*methane), (c12 + 4 * h1) / 5);
  // A molecule without atoms gives 0 and not the NaN of 0 / 0.
  EXPECT_EQ(QvFP::average_atomic_mass(*Smiles("")), 0.0);
  EXPECT_DOUBLE_EQ(QvFP::molecular_weight(*methane),
                   QvChem::QvGetAverageWeight(6) + 4 * QvChem::QvGetAverageWeight(1));

  // Explicit hydrogens count once, as atoms; an isotope uses its own mass.
  const auto water = Smiles("[2H]O[H]");
  // Deuterium is still hydrogen, so oxygen is the only heavy atom.
  EXPECT_EQ(QvFP::count_heavy_atoms(*water), 1u);
  EXPECT_EQ(QvFP::count_atoms_with_hydrogens(*water), 3u);
  EXPECT_DOUBLE_EQ(QvFP::molecular_weight(*water),
                   QvChem::QvGetIsotopicWeight(1, 2) + QvChem::QvGetAverageWeight(8) +
                       QvChem::QvGetAverageWeight(1));
  EXPECT_DOUBLE_EQ(QvFP::heavy_atom_molecular_weight(*water), QvChem::QvGetAverageWeight(8));

  // 0.125 is exact in binary, so this is a true tie: it goes away from zero, where rounding to
  // even would give 0.12.
  EXPECT_EQ(QvFP::round_to_hundredths(0.125), 0.13);
  EXPECT_EQ(QvFP::round_to_hundredths(-0.125), -0.13);
  EXPECT_EQ(QvFP::round_to_hundredths(1.004), 1.0);
}

}  // namespace
