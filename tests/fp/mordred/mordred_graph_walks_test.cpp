// Bertz complexity, walk counts, topological charge, distance edge and molecular ID, on
// hand-built graphs and through the source.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fp/mordred/bertz_complexity.h"
#include "fp/mordred/distance_edge.h"
#include "fp/mordred/matrix_spectra.h"
#include "fp/mordred/molecular_id.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/mordred/topological_charge.h"
#include "fp/mordred/walk_counts.h"
#include "tests/fp/mordred/mordred_graph_test_util.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;
using QvMordredTest::Chain;
using QvMordredTest::Graph;
using QvMordredTest::Ring;

TEST(MordredGraphWalksTest, BertzComplexity) {
  struct Case {
    const char* smiles;
    double expected;
  };
  const Case cases[] = {
      {"[H][H]", 0.0},  // no heavy atom
      {"C", 0.0},
      {"CC", 0.0},  // one class, no connection: the (0) key alone
      {"CO", 2.0},  // 2 x entropy(1, 1)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_DOUBLE_EQ(QvFP::MakeMordredDescriptors(*Smiles(c.smiles)).Float("BertzCT"), c.expected);
  }
  // Aromatic bonds are 1/1.5 long; fragments are the sentinel apart and keep it.
  const std::vector<double> benzene = QvFP::bond_order_distance_matrix(Ring(6, 1.5));
  EXPECT_DOUBLE_EQ(benzene[0 * 6 + 3], 2.0);
  const std::vector<double> apart = QvFP::bond_order_distance_matrix(Graph(2, {}));
  EXPECT_EQ(apart[1], QvFP::kBertzUnreachable);
  // A salt has a value; the limit of the cubic-time groups applies.
  EXPECT_TRUE(QvFP::MakeMordredDescriptors(*Smiles("[Na+].[Cl-]")).Has("BertzCT"));
  EXPECT_FALSE(QvFP::bertz_ct(Chain(QvFP::kMaxMatrixAtoms + 1)));
}

TEST(MordredGraphWalksTest, WalkCounts) {
  const QvFP::WalkCountResult one = *QvFP::count_walks(Chain(1));
  EXPECT_DOUBLE_EQ(one.total_walks, 1.0);
  EXPECT_DOUBLE_EQ(one.total_self_returning, 1.0);
  EXPECT_DOUBLE_EQ(one.walks[3], 0.0);

  const QvFP::WalkCountResult two = *QvFP::count_walks(Chain(2));
  EXPECT_DOUBLE_EQ(two.walks[1], 1.0);  // the bond count, not a logarithm
  EXPECT_DOUBLE_EQ(two.walks[2], std::log(3.0));
  EXPECT_DOUBLE_EQ(two.self_returning[2], std::log(3.0));
  EXPECT_DOUBLE_EQ(two.walks[3], std::log(3.0));
  EXPECT_DOUBLE_EQ(two.self_returning[3], 0.0);

  // Cyclohexane: degree 2 everywhere, so the entry sums are 6 * 2^k; the spectrum is
  // 2, 1, 1, -1, -1, -2, so trace(A^6) = 64 + 1 + 1 + 1 + 1 + 64.
  const QvFP::WalkCountResult ring = *QvFP::count_walks(Ring(6));
  EXPECT_DOUBLE_EQ(ring.walks[10], std::log(6.0 * 1024.0 + 1.0));
  EXPECT_DOUBLE_EQ(ring.self_returning[6], std::log(133.0));
  EXPECT_DOUBLE_EQ(ring.self_returning[5], 0.0);  // no odd closed walks in a bipartite ring
  EXPECT_FALSE(QvFP::count_walks(Chain(QvFP::kMaxMatrixAtoms + 1)));

  // Explicit hydrogens and bond orders play no part.
  const QvFP::DescriptorSet ethene = QvFP::MakeMordredDescriptors(*Smiles("[H]C([H])=C"));
  EXPECT_DOUBLE_EQ(ethene.Float("MWC01"), 1.0);
  EXPECT_DOUBLE_EQ(ethene.Float("TMWC10"), 2.0 + 1.0 + 9.0 * std::log(3.0));
}

TEST(MordredGraphWalksTest, TopologicalCharge) {
  const QvFP::HeavyAtomGraph two = Chain(2);
  const QvFP::TopologicalChargeResult r2 =
      QvFP::topological_charge_indices(two, QvFP::topological_distance_matrix(two));
  EXPECT_DOUBLE_EQ(r2.raw[1], 0.0);
  EXPECT_DOUBLE_EQ(r2.mean[1], 0.0);

  // Propane: C(0,1) = R(1,1) - (R(0,0) + R(2,0)) = -1/4; C(0,2) = R(1,2) - R(1,0) = 0.
  const QvFP::HeavyAtomGraph three = Chain(3);
  const QvFP::TopologicalChargeResult r3 =
      QvFP::topological_charge_indices(three, QvFP::topological_distance_matrix(three));
  EXPECT_DOUBLE_EQ(r3.raw[1], 0.5);
  EXPECT_DOUBLE_EQ(r3.mean[1], 0.25);
  EXPECT_DOUBLE_EQ(r3.raw[2], 0.0);
  EXPECT_DOUBLE_EQ(r3.raw[3], 0.0);
  EXPECT_DOUBLE_EQ(r3.global, 0.25);

  // Pairs in different fragments are in no lag; the source writes all 21 columns.
  const QvFP::DescriptorSet salt = QvFP::MakeMordredDescriptors(*Smiles("C.C"));
  EXPECT_DOUBLE_EQ(salt.Float("GGI1"), 0.0);
  EXPECT_DOUBLE_EQ(salt.Float("JGT10"), 0.0);
  EXPECT_TRUE(QvFP::MakeMordredDescriptors(*Smiles("C")).Has("JGI10"));
}

TEST(MordredGraphWalksTest, MolecularDistanceEdge) {
  struct Case {
    const char* smiles;
    const char* column;
    double expected;  // NaN: unset
  };
  const double unset = std::nan("");
  const Case cases[] = {
      {"CC", "MDEC-11", 1.0},
      {"CC", "MDEC-12", unset},
      {"CCC", "MDEC-11", 0.5},
      {"CCC", "MDEC-12", 2.0},
      {"CCC", "MDEC-22", unset},
      {"CO", "MDEC-11", unset},  // one carbon, one oxygen: no like pair
      {"CO", "MDEO-11", unset},
      {"OCCO", "MDEO-11", 1.0 / 3.0},
      {"NCCCN", "MDEN-11", 0.25},
      // Fragments pair up at the sentinel distance.
      {"C.C", "MDEC-11", unset},  // heavy degree 0 is in no column
      {"CC.CC", "MDEC-11", 6.0 / std::exp((2.0 * std::log(1.0) + 4.0 * std::log(1e8)) / 6.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + " " + c.column);
    const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*Smiles(c.smiles));
    if (std::isnan(c.expected)) {
      EXPECT_FALSE(row.Has(c.column));
    } else {
      ASSERT_TRUE(row.Has(c.column));
      EXPECT_NEAR(row.Float(c.column), c.expected, 1e-12 * c.expected);
    }
  }
}

TEST(MordredGraphWalksTest, MolecularId) {
  const QvFP::DescriptorSet methane = QvFP::MakeMordredDescriptors(*Smiles("C"));
  EXPECT_DOUBLE_EQ(methane.Float("MID"), 1.0);
  EXPECT_DOUBLE_EQ(methane.Float("AMID"), 1.0);
  EXPECT_DOUBLE_EQ(methane.Float("MID_C"), 1.0);
  EXPECT_DOUBLE_EQ(methane.Float("MID_h"), 0.0);
  EXPECT_DOUBLE_EQ(methane.Float("AMID_X"), 0.0);

  const QvFP::DescriptorSet ethane = QvFP::MakeMordredDescriptors(*Smiles("CC"));
  EXPECT_DOUBLE_EQ(ethane.Float("MID"), 3.0);
  EXPECT_DOUBLE_EQ(ethane.Float("AMID"), 1.5);

  // Cl is hetero and halogen, S hetero only.
  const QvFP::DescriptorSet mixed = QvFP::MakeMordredDescriptors(*Smiles("ClCCS"));
  EXPECT_NEAR(mixed.Float("MID_h"), mixed.Float("MID") - mixed.Float("MID_C"), 1e-12);
  EXPECT_GT(mixed.Float("MID_X"), 1.0);
  EXPECT_LT(mixed.Float("MID_X"), mixed.Float("MID_h") - 1.0);
  EXPECT_DOUBLE_EQ(mixed.Float("MID_N"), 0.0);

  EXPECT_FALSE(QvFP::MakeMordredDescriptors(*Smiles("[Na+].[Cl-]")).Has("MID"));
  EXPECT_FALSE(QvFP::MakeMordredDescriptors(*Smiles("[H][H]")).Has("AMID"));

  // Propane (degrees 1, 2, 1): an end sees paths of degree products 2 and 4.
  const std::vector<double> ids = *QvFP::atomic_ids(Chain(3));
  EXPECT_DOUBLE_EQ(ids[0], 1.0 + (1.0 / std::sqrt(2.0) + 1.0 / std::sqrt(4.0)) * 0.5);
  EXPECT_DOUBLE_EQ(ids[1], 1.0 + (2.0 / std::sqrt(2.0)) * 0.5);
  // The step budget: a chain of 3 needs 2 extensions from each end and 2 from the middle.
  EXPECT_TRUE(QvFP::atomic_ids(Chain(3), 6));
  EXPECT_FALSE(QvFP::atomic_ids(Chain(3), 5));
}

}  // namespace
