// The counts-and-weights and ring-count groups of the RDKit-compatible source on small cases;
// the NCI cross-check is rdkit_descriptor_rdkit_test.cpp.

#include "fp/sources/rdkit_counts_weights.h"
#include "fp/sources/rdkit_descriptor_schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/smiles/smiles_writer.h"
#include "fp/sources/rdkit_descriptor_source.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

struct Count {
  const char* column;
  std::int64_t value;
};

// A case checks just the columns it lists, and the text in why appears only in the failure trace.
struct Case {
  const char* smiles;
  std::vector<Count> counts;
  const char* why;
};

TEST(RDKitCountsWeightsTest, CountColumns) {
  // Several columns look alike but count different things. NumHDonors counts atoms, so the NH2 of
  // acetamide gives 1, while NHOHCount counts hydrogens: in *C(O)N the OH gives 1 and the NH2
  // gives 2, together 3. The heteroatoms of that molecule are the dummy, O and N, but NOCount
  // leaves the dummy out and gives 2.
  const Case cases[] = {
      {"C",
       {{"HeavyAtomCount", 1}, {"NumValenceElectrons", 8}, {"NumRadicalElectrons", 0}},
       "four valence electrons plus four hydrogens"},
      {"[CH3]", {{"NumRadicalElectrons", 1}}, "carbon of valence 3"},
      {"C[O]", {{"NumRadicalElectrons", 1}}, "oxygen with one bond and no hydrogen"},
      {"CC(N)=O",
       {{"NumAmideBonds", 1}, {"NumHDonors", 1}, {"NumHAcceptors", 1}, {"NumRotatableBonds", 0}},
       "acetamide: the amide C-N bond is not rotatable"},
      {"CCCC", {{"NumRotatableBonds", 1}}, "n-butane: the central bond"},
      {"C1CCC2(C1)CCCC2",
       {{"NumSpiroAtoms", 1}, {"NumBridgeheadAtoms", 0}},
       "spiro[4.4]nonane: a spiro atom is never a bridgehead"},
      {"C1CCC2CCCCC2C1",
       {{"NumSpiroAtoms", 0}},
       "decalin: fusion atoms have three ring neighbours"},
      {"C1CC2CCC1C2", {{"NumBridgeheadAtoms", 2}, {"NumSpiroAtoms", 0}}, "norbornane"},
      {"*C(O)N",
       {{"NumHeteroatoms", 3}, {"HeavyAtomCount", 4}, {"NOCount", 2}, {"NHOHCount", 3}},
       "a dummy atom is a heteroatom and a heavy atom"},
      {"",
       {{"HeavyAtomCount", 0},
        {"NumValenceElectrons", 0},
        {"NumRotatableBonds", 0},
        {"NumHDonors", 0},
        {"NumSpiroAtoms", 0}},
       "empty molecule"},
      {"C[C@H](N)O",
       {{"NumAtomStereoCenters", 1}, {"NumUnspecifiedAtomStereoCenters", 0}},
       "specified centre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    const auto mol = Smiles(c.smiles);
    const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(*mol);
    for (const Count& count : c.counts)
      EXPECT_EQ(row.Int(count.column), count.value) << count.column;
  }
}

TEST(RDKitCountsWeightsTest, FractionsDensitiesAndWeights) {
  // The fraction is taken over carbons alone: propene has one sp3 carbon of three, hence 1/3.
  // Water has no carbon and gives 0 instead of a division by zero.
  struct FloatCase {
    const char* smiles;
    double fraction_csp3;
  };
  for (const FloatCase& c :
       {FloatCase{"C", 1.0}, FloatCase{"c1ccccc1", 0.0}, FloatCase{"C1CCCCC1", 1.0},
        FloatCase{"C=CC", 1.0 / 3}, FloatCase{"O", 0.0}}) {
    SCOPED_TRACE(c.smiles);
    EXPECT_DOUBLE_EQ(QvFP::MakeRDKitDescriptors(*Smiles(c.smiles)).Float("FractionCSP3"),
                     c.fraction_csp3);
  }
  // With no atoms to divide by, the fraction and the densities are defined as 0, not NaN.
  const QvFP::DescriptorSet empty = QvFP::MakeRDKitDescriptors(*Smiles(""));
  for (const char* column : {"ExactMolWt", "MolWt", "HeavyAtomMolWt", "FractionCSP3",
                             "FpDensityMorgan1", "FpDensityMorgan2", "FpDensityMorgan3"})
    EXPECT_EQ(empty.Float(column), 0.0) << column;
  // Ethane: one environment per atom at radius 0 and one more at radius 1, both shared.
  const QvFP::DescriptorSet ethane = QvFP::MakeRDKitDescriptors(*Smiles("CC"));
  // Two distinct environments over two heavy atoms give 2 / 2 = 1. Radius 3 finds nothing new,
  // because radius 1 already spans the whole molecule.
  EXPECT_DOUBLE_EQ(ethane.Float("FpDensityMorgan1"), 1.0);
  EXPECT_DOUBLE_EQ(ethane.Float("FpDensityMorgan3"), 1.0);
}

TEST(RDKitCountsWeightsTest, PatternCountsAreNotCutAtTheMatchLimit) {
  std::string polymer;
  // Each unit adds two backbone carbons and one primary amide, so the chain has 3000 backbone
  // carbons and 7500 heavy atoms. The repeat count has to stay above the match limit, or the test
  // no longer shows that counting goes past it.
  for (int unit = 0; unit < 1500; ++unit) polymer += "CC(C(N)=O)";
  // Only the counted columns: the E-state cache of the other groups is quadratic in size.
  const auto mol = Smiles(polymer);
  QvFP::ComputeContext context(*mol);
  std::vector<std::uint64_t> columns;
  // A column request takes schema indices, so the names are translated first.
  for (const char* name : {"NumAmideBonds", "NumHDonors", "NumHAcceptors", "NumRotatableBonds"})
    columns.push_back(QvFP::RDKitDescriptorSchema()->IndexOf(name));
  const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(
      context.Molecule(), context, QvFP::ColumnRequest::FromIndices(columns));
  EXPECT_EQ(row.Int("NumAmideBonds"), 1500);
  EXPECT_EQ(row.Int("NumHDonors"), 1500);
  EXPECT_EQ(row.Int("NumHAcceptors"), 1500);
  // Backbone bonds but the terminal methyl one, plus one bond to each amide carbon.
  EXPECT_EQ(row.Int("NumRotatableBonds"), (2 * 1500 - 2) + 1500);
}

TEST(RDKitCountsWeightsTest, CallerMoleculeAndContextStayUnchanged) {
  // The explicit deuterium, the ring written with alternating bonds, the amide and the spiro
  // centre give hydrogen handling, aromaticity perception and the pattern counts something they
  // could alter.
  const auto mol = Smiles("[2H]C1=CC=C(C=C1)C(=O)NC1CC2(CCC2)C1");
  const std::string before = QvChem::QvCreateSmiles(*mol);
  QvFP::ComputeContext context(*mol);
  // The context's molecule is recorded before the descriptors run, so that any change they make
  // shows up as a difference.
  const std::string perceivedBefore = QvChem::QvCreateSmiles(context.PerceivedMolecule());
  // The atom count catches added or removed atoms even if the SMILES text came out the same.
  const unsigned atomsBefore = context.PerceivedMolecule()->NumAtoms();
  // The row is dropped, since only side effects on the molecule and the context matter here.
  QvFP::MakeRDKitDescriptors(context.Molecule(), context, QvFP::ColumnRequest::All());
  EXPECT_EQ(QvChem::QvCreateSmiles(*mol), before);
  EXPECT_EQ(QvChem::QvCreateSmiles(context.PerceivedMolecule()), perceivedBefore);
  EXPECT_EQ(context.PerceivedMolecule()->NumAtoms(), atomsBefore);
}

TEST(RDKitRingCountsTest, RingKinds) {
  // rings, aromatic, aliphatic, saturated, arom. carbo, arom. hetero, aliph. carbo,
  // aliph. hetero, sat. carbo, sat. hetero, hetero
  const char* const columns[] = {"RingCount",
                                 "NumAromaticRings",
                                 "NumAliphaticRings",
                                 "NumSaturatedRings",
                                 "NumAromaticCarbocycles",
                                 "NumAromaticHeterocycles",
                                 "NumAliphaticCarbocycles",
                                 "NumAliphaticHeterocycles",
                                 "NumSaturatedCarbocycles",
                                 "NumSaturatedHeterocycles",
                                 "NumHeterocycles"};
  // Entry i of counts belongs to columns[i]. An initializer that is too short would silently be
  // filled with zeros.
  struct RingCase {
    const char* smiles;
    std::int64_t counts[11];
  };
  // In these rows the aromatic and aliphatic counts add up to RingCount, and a saturated ring is
  // counted as aliphatic as well. Piperidine is therefore 1 in the aliphatic, saturated and both
  // matching heterocycle columns, while cyclohexene is aliphatic but not saturated.
  const RingCase cases[] = {
      {"c1ccccc1", {1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"c1ccncc1", {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"C1=CCCCC1", {1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"C1CCCCC1", {1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}},
      {"C1CCNCC1", {1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1}},
      // Indane: the five-ring's fusion bond is aromatic, so it is not saturated.
      {"c1ccc2c(c1)CCC2", {2, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0}},
      {"CCCC", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.smiles);
    const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(*Smiles(c.smiles));
    for (int i = 0; i < 11; ++i) EXPECT_EQ(row.Int(columns[i]), c.counts[i]) << columns[i];
  }
}

}  // namespace
