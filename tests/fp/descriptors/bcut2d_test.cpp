#include "fp/descriptors/bcut2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chem/smiles/smiles_parser.h"
#include "fp/descriptors/compute_context.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

QvFP::BCUT2DResult ContextBcut(const QvChem::QvMolBase& mol) {
  QvFP::ComputeContext context(mol);
  return context.BCUT2DValues();
}

TEST(BCUT2DTest, ValidityAndTheSingleAtomCase) {
  // Sodium is not one of the fifteen Gasteiger elements.
  const QvFP::BCUT2DResult sodium = ContextBcut(*Smiles("CC(=O)[O-].[Na+]"));
  EXPECT_FALSE(sodium.valid);
  EXPECT_EQ(sodium.mass_high, 0.0);
  EXPECT_FALSE(ContextBcut(*Smiles("")).valid);

  // One heavy atom: a 1 x 1 matrix, so highest and lowest are the property itself.
  const QvFP::BCUT2DResult water = ContextBcut(*Smiles("O"));
  ASSERT_TRUE(water.valid);
  EXPECT_EQ(water.mass_high, 15.999);
  EXPECT_EQ(water.mass_low, 15.999);
  EXPECT_EQ(water.logp_high, -0.2893);
  // Results that cannot be joined give an invalid result, not a read past their end.
  const auto ethanol = Smiles("CCO");
  QvFP::GasteigerChargeResult shortCharges =
      QvFP::compute_gasteiger_charges_with_hydrogens(*ethanol);
  shortCharges.charges.pop_back();
  EXPECT_FALSE(QvFP::compute_bcut2d(QvFP::build_heavy_atom_graph(*ethanol), shortCharges,
                                    *QvFP::compute_crippen_contributions(*ethanol))
                   .valid);
  // An isotope takes its own mass.
  EXPECT_NE(ContextBcut(*Smiles("[18OH2]")).mass_high, 15.999);
}

// The context's graph is built without perception, so bond weights follow the input's flags:
// aromatic benzene has 1/sqrt(1.5) on every ring bond, Kekule benzene 1 and 1/sqrt(2).
TEST(BCUT2DTest, BondWeightsFollowTheInputFlags) {
  const auto aromatic = Smiles("c1ccccc1");
  QvChem::QvGraphMolecule kekule;
  QvChem::QvSmilesParserOptions options;
  ASSERT_TRUE(QvChem::QvParseSmiles(kekule, "C1=CC=CC=C1", options));
  const QvFP::BCUT2DResult a = ContextBcut(*aromatic);
  const QvFP::BCUT2DResult k = ContextBcut(kekule);
  ASSERT_TRUE(a.valid && k.valid);
  EXPECT_NE(a.mass_high, k.mass_high);

  const QvFP::HeavyAtomGraph graph = QvFP::build_heavy_atom_graph(*aromatic);
  const QvFP::BurdenEigenvalues values =
      QvFP::burden_matrix_eigenvalues(graph, std::vector<double>(6, 12.011));
  ASSERT_TRUE(values.ok);
  // Ring of six with off-diagonal w = 1/sqrt(1.5) and 0.001 elsewhere: 12.011 + 2w + 0.003.
  EXPECT_NEAR(values.high, 12.011 + 2 / std::sqrt(1.5) + 0.003, 1e-9);
}

// The compact-graph form gives bit for bit the values of the heavy-atom-graph form.
TEST(BCUT2DTest, CompactGraphFormEqualsTheHeavyAtomGraphForm) {
  for (const char* smiles : {"O", "CCO", "c1ccccc1C(=O)[O-]", "[2H]C([2H])Cl.CN", "[H]OC#N",
                             "C1CC2CCC1CC2N(=O)=O", "CC(=O)[O-].[Na+]"}) {
    SCOPED_TRACE(smiles);
    const auto mol = Smiles(smiles);
    const QvFP::GasteigerChargeResult charges =
        QvFP::compute_gasteiger_charges_with_hydrogens(*mol);
    const auto crippen = QvFP::compute_crippen_contributions(*mol);
    ASSERT_TRUE(crippen);
    const QvFP::BCUT2DResult expected =
        QvFP::compute_bcut2d(QvFP::build_heavy_atom_graph(*mol), charges, *crippen);
    const QvFP::CompactGraph graph(*mol);
    const QvFP::BCUT2DResult compact = QvFP::compute_bcut2d_of_graph(
        graph, QvFP::CompactHeavyGraph(graph), charges, *crippen);
    ASSERT_EQ(compact.valid, expected.valid);
    const double QvFP::BCUT2DResult::*fields[] = {
        &QvFP::BCUT2DResult::mass_high,   &QvFP::BCUT2DResult::mass_low,
        &QvFP::BCUT2DResult::charge_high, &QvFP::BCUT2DResult::charge_low,
        &QvFP::BCUT2DResult::logp_high,   &QvFP::BCUT2DResult::logp_low,
        &QvFP::BCUT2DResult::mr_high,     &QvFP::BCUT2DResult::mr_low};
    for (const auto field : fields) EXPECT_EQ(compact.*field, expected.*field);
  }
}

}  // namespace
