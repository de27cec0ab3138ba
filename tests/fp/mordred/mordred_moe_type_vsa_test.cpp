// Labute surface area and the VSA bin families: the bin rule at and between edges, the
// permissive surface areas, and what an empty molecule or a failed calculation writes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chem/model/graph_molecule.h"
#include "fp/mordred/moe_type_vsa.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

TEST(MordredMoeTypeVsaTest, BinsAreUpperBounds) {
  struct Case {
    const QvFP::VsaEdges* edges;
    double key;
    std::size_t column;  // suffix; edges.count + 1: no column
  };
  const Case cases[] = {
      {&QvFP::kPeoeVsaEdges, 0.0, 8},  // 0.00 <= x < 0.05
      {&QvFP::kPeoeVsaEdges, -0.3, 2},
      {&QvFP::kPeoeVsaEdges, -0.31, 1},
      {&QvFP::kPeoeVsaEdges, 0.3, 14},
      {&QvFP::kPeoeVsaEdges, std::nan(""), 14},
      {&QvFP::kSmrVsaEdges, 4.0, 10},
      {&QvFP::kSlogPVsaEdges, 0.6, 12},
      {&QvFP::kVsaEStateEdges, 11.0, 10},
      {&QvFP::kEStateVsaEdges, 15.0, 11},
      // The descriptions print 0.72; the edge is 0.717.
      {&QvFP::kEStateVsaEdges, 0.717, 4},
      {&QvFP::kEStateVsaEdges, 0.72, 4},
      {&QvFP::kEStateVsaEdges, 0.7169, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(QvFP::vsa_bin(*c.edges, c.key) + 1, c.column);
  }
}

TEST(MordredMoeTypeVsaTest, EmptyMoleculeWritesZeros) {
  QvChem::QvGraphMolecule empty;
  const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(empty);
  EXPECT_DOUBLE_EQ(row.Float("LabuteASA"), 0.0);
  for (const auto& [prefix, count] : {std::pair<std::string, int>{"PEOE_VSA", 13}, {"SMR_VSA", 9},
                                      {"SlogP_VSA", 11}, {"VSA_EState", 9}, {"EState_VSA", 10}})
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE(prefix + std::to_string(k));
      ASSERT_TRUE(row.Has(prefix + std::to_string(k)));
      EXPECT_DOUBLE_EQ(row.Float(prefix + std::to_string(k)), 0.0);
    }
}

TEST(MordredMoeTypeVsaTest, AreasSumToTheTotal) {
  const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*Smiles("CC(=O)Nc1ccc(O)cc1"));
  double peoe = 0.0, slogp = 0.0;
  for (int k = 1; k <= 13; ++k) peoe += row.Float("PEOE_VSA" + std::to_string(k));
  for (int k = 1; k <= 11; ++k) slogp += row.Float("SlogP_VSA" + std::to_string(k));
  // Every atom of paracetamol lies below the top edges; the total adds the hydrogen term.
  EXPECT_GT(row.Float("LabuteASA"), 0.0);
  EXPECT_NEAR(peoe, slogp, 1e-9);
}

TEST(MordredMoeTypeVsaTest, ZeroRadiusBondsFailStrictlyAndGiveNaN) {
  // Two bonded dummy atoms have radius 0: the permissive areas are NaN, the strict
  // calculation fails, so LabuteASA and the four families that depend on it are unset,
  // while PEOE_VSA (its own permissive areas) is written with NaN in the bin of the dummies.
  auto mol = Smiles("**");
  const QvFP::LabuteASAResult permissive = QvFP::compute_labute_asa_contributions_permissive(*mol);
  ASSERT_EQ(permissive.contributions.size(), 2u);
  EXPECT_TRUE(std::isnan(permissive.contributions[0]));
  EXPECT_TRUE(std::isnan(permissive.total));
  const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*mol);
  EXPECT_FALSE(row.Has("LabuteASA"));
  EXPECT_FALSE(row.Has("SMR_VSA1"));
  EXPECT_FALSE(row.Has("EState_VSA1"));
  ASSERT_TRUE(row.Has("PEOE_VSA1"));
  int nanBins = 0;
  for (int k = 1; k <= 13; ++k) nanBins += std::isnan(row.Float("PEOE_VSA" + std::to_string(k)));
  EXPECT_LE(nanBins, 1);  // the dummies' NaN charges send them to the unreported top bin
}

}  // namespace
