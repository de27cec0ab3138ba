// The constitutional and weight groups: counts on small molecules, the absent ratios, the
// filters, acid and base atoms counted once, and the count of a polymer past the general match
// limit.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/mordred/constitutional_counts.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

struct IntCase {
  const char* smiles;
  std::vector<std::pair<const char*, std::int64_t>> values;
};

TEST(MordredConstitutionalTest, CountsOnSmallMolecules) {
  const std::vector<IntCase> cases = {
      {"C",
       {{"nAtom", 5}, {"nHeavyAtom", 1}, {"nH", 4}, {"nBonds", 4}, {"nBondsO", 0},
        {"nBondsS", 4}, {"C1SP3", 0}, {"nC", 1}, {"nRot", 0}}},
      {"c1ccccc1",
       {{"nAromAtom", 6}, {"nAromBond", 6}, {"nBondsA", 6}, {"nBondsM", 6}, {"nBondsKS", 9},
        {"nBondsKD", 3}, {"nBondsS", 6}}},
      // Five aromatic bonds: three kekulized singles, two doubles.
      {"c1cc[nH]c1", {{"nBondsA", 5}, {"nBondsKS", 0 + 3 + 5}, {"nBondsKD", 2}, {"nHetero", 1}}},
      {"CCCC", {{"nRot", 1}, {"C1SP3", 2}, {"C2SP3", 2}}},
      {"CC", {{"nRot", 0}}},
      {"FC(F)(F)C(F)(F)F", {{"nRot", 0}, {"nF", 6}, {"nX", 6}, {"C4SP3", 0}, {"C1SP3", 2}}},
      {"CC(C)(C)C", {{"C4SP3", 1}, {"C1SP3", 4}}},
      {"C#CC=C", {{"C1SP1", 1}, {"C2SP1", 1}, {"C1SP2", 1}, {"C2SP2", 1}, {"nBondsT", 1},
                  {"nBondsD", 1}}},
      {"C1CCC2(C1)CCCC2", {{"nSpiro", 1}}},
      {"C1CC2CCC1C2", {{"nBridgehead", 2}}},
      {"OC(=O)CC(=O)O", {{"nAcid", 2}, {"nHBDon", 2}, {"nHBAcc", 2}}},
      // One atom that starts matches of two acid patterns counts once.
      {"[O-]C(=O)C", {{"nAcid", 1}}},
      {"NCC(C)N(C)C", {{"nBase", 2}}},
      // Guanidine: the imine N starts N=C-N, both amine N start N-C=N.
      {"NC(=N)N", {{"nBase", 3}}},
      {"c1nnn[nH]1", {{"nAcid", 1}}},
      {"BrCCl.I", {{"nBr", 1}, {"nCl", 1}, {"nI", 1}, {"nX", 3}}},
      {"B(O)(O)O", {{"nB", 1}, {"nO", 3}}},
      {"P(=O)(O)(O)OS", {{"nP", 1}, {"nS", 1}}},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = Smiles(c.smiles);
    const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*mol);
    for (const auto& [name, value] : c.values) EXPECT_EQ(row.Int(name), value) << name;
  }
}

TEST(MordredConstitutionalTest, RatiosFiltersAndAreas) {
  const auto methane = Smiles("C");
  const QvFP::DescriptorSet m = QvFP::MakeMordredDescriptors(*methane);
  EXPECT_DOUBLE_EQ(m.Float("FCSP3"), 1.0);
  EXPECT_DOUBLE_EQ(m.Float("HybRatio"), 1.0);
  EXPECT_FALSE(m.Has("RotRatio"));
  EXPECT_DOUBLE_EQ(m.Float("fragCpx"), 0.0);  // |0 * 1 + 0| + 0 / 100

  QvChem::QvGraphMolecule empty;
  const QvFP::DescriptorSet e = QvFP::MakeMordredDescriptors(empty);
  EXPECT_EQ(e.Int("nAtom"), 0);
  EXPECT_DOUBLE_EQ(e.Float("FCSP3"), 0.0);
  EXPECT_DOUBLE_EQ(e.Float("fragCpx"), 0.0);
  EXPECT_FALSE(e.Has("HybRatio"));
  EXPECT_FALSE(e.Has("RotRatio"));
  EXPECT_TRUE(e.Bool("Lipinski"));
  EXPECT_FALSE(e.Bool("GhoseFilter"));
  EXPECT_DOUBLE_EQ(e.Float("MW"), 0.0);
  EXPECT_DOUBLE_EQ(e.Float("AMW"), 0.0);

  // Aspirin: fragCpx = |(1 - 13) 13 + 13^2| + 4 / 100; both filters pass.
  const auto aspirin = Smiles("CC(=O)Oc1ccccc1C(=O)O");
  const QvFP::DescriptorSet a = QvFP::MakeMordredDescriptors(*aspirin);
  EXPECT_DOUBLE_EQ(a.Float("fragCpx"), 13.04);
  EXPECT_DOUBLE_EQ(a.Float("RotRatio"), 3.0 / 13.0);
  EXPECT_DOUBLE_EQ(a.Float("HybRatio"), 1.0 / 9.0);
  EXPECT_TRUE(a.Bool("Lipinski"));
  EXPECT_TRUE(a.Bool("GhoseFilter"));
  EXPECT_DOUBLE_EQ(a.Float("TopoPSA(NO)"), 63.6);
  EXPECT_NEAR(a.Float("MW"), 180.042259, 1e-6);
  EXPECT_NEAR(a.Float("AMW"), 180.042259 / 21, 1e-6);

  // Sulfur and phosphorus count only in the second area; water keeps 0.
  const auto thiophene = Smiles("c1ccsc1");
  const QvFP::DescriptorSet t = QvFP::MakeMordredDescriptors(*thiophene);
  EXPECT_DOUBLE_EQ(t.Float("TopoPSA(NO)"), 0.0);
  EXPECT_DOUBLE_EQ(t.Float("TopoPSA"), 28.24);
  EXPECT_DOUBLE_EQ(QvFP::MakeMordredDescriptors(*Smiles("O")).Float("TopoPSA"), 0.0);

  // A molecule over 500 fails Lipinski; the heavy atom count alone fails Ghose.
  const auto big = Smiles(std::string(40, 'C'));
  const QvFP::DescriptorSet b = QvFP::MakeMordredDescriptors(*big);
  EXPECT_FALSE(b.Bool("Lipinski"));
  EXPECT_FALSE(b.Bool("GhoseFilter"));
}

TEST(MordredConstitutionalTest, GroupLeavesMoleculeAndContextUnchanged) {
  const auto mol = Smiles("OC(=O)c1ccncc1");
  QvFP::ComputeContext context(*mol);
  const QvChem::QvMolBase& perceived = context.PerceivedMolecule().Get();
  const unsigned atoms = perceived.NumAtoms();
  const unsigned hydrogensBefore = QvFP::count_atoms_with_hydrogens(perceived);
  QvFP::MakeMordredDescriptors(context.Molecule(), context, QvFP::ColumnRequest::All());
  EXPECT_EQ(perceived.NumAtoms(), atoms);
  EXPECT_EQ(QvFP::count_atoms_with_hydrogens(perceived), hydrogensBefore);
  EXPECT_EQ(mol->NumAtoms(), 9u);
}

// Polyacrylic acid of 1,500 units: every acid group counts, and the search limit warns nothing.
TEST(MordredConstitutionalTest, PolymerAcidCountPassesTheMatchLimit) {
  std::string smiles = "C";
  for (int i = 0; i < 1500; ++i) smiles += "C(C(=O)O)C";
  const auto mol = Smiles(smiles);
  QvFP::ComputeContext context(*mol);
  const QvChem::QvMolBase& perceived = context.PerceivedMolecule().Get();
  QvSystem::QvErrorHandler::ClearCounts();
  EXPECT_EQ(QvFP::count_acid_atoms(perceived), 1500u);
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), 0u);
}

}  // namespace

namespace {

// The compiled acid and base searches are shared by all threads: rows computed on four
// threads at once equal the rows computed one after another.
TEST(MordredConstitutionalTest, ThreadsShareTheCompiledSearches) {
  const std::vector<std::string> smiles = {"OC(=O)CCN", "c1nnn[nH]1", "NC(=N)N", "CC[N+](C)(C)C",
                                           "OS(=O)(=O)c1ccccc1", "C1CC2CCC1C2"};
  std::vector<std::int64_t> serial;
  for (const std::string& text : smiles) {
    const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*Smiles(text));
    serial.push_back(row.Int("nAcid") * 100 + row.Int("nBase") * 10 + row.Int("nBridgehead"));
  }
  std::vector<std::vector<std::int64_t>> results(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (const std::string& text : smiles) {
          QvChem::QvGraphMolecule mol;
          QvChem::QvSmilesToMol(mol, text);
          const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(mol);
          if (round == 0)
            results[t].push_back(row.Int("nAcid") * 100 + row.Int("nBase") * 10 +
                                 row.Int("nBridgehead"));
        }
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, serial);
}

}  // namespace
