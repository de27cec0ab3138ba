#include "fp/descriptors/crippen_contributions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fp/descriptors/range_runner.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

TEST(CrippenContributionsTest, FirstMatchingRowTypesEachAtom) {
  // Ethanol: rows 2, 7, 70, 41 and five times 40 with explicit hydrogens.
  const auto ethanol = Smiles("CCO");
  const QvFP::CrippenTotals totals = QvFP::compute_crippen_totals(*ethanol);
  EXPECT_NEAR(totals.logp, -0.0014, 1e-12);
  EXPECT_NEAR(totals.mr, 12.7598, 1e-12);
  const auto perAtom = QvFP::compute_crippen_contributions(*ethanol);
  ASSERT_TRUE(perAtom);
  EXPECT_EQ(perAtom->logp, (std::vector<double>{0.1441, -0.2035, -0.2893}));
  EXPECT_EQ(perAtom->mr, (std::vector<double>{2.503, 2.753, 0.8238}));

  // The methyl of toluene matches "[CH3]c" (row 16) before "[#6]" (row 39).
  EXPECT_EQ(QvFP::compute_crippen_contributions(*Smiles("Cc1ccccc1"))->logp[0], 0.08452);
  // Nothing types a noble gas.
  const auto xenon = Smiles("[Xe]");
  EXPECT_EQ(QvFP::compute_crippen_contributions(*xenon)->logp, std::vector<double>{0.0});
  EXPECT_EQ(QvFP::compute_crippen_totals(*xenon).logp, 0.0);
  const auto empty = Smiles("");
  EXPECT_TRUE(QvFP::compute_crippen_contributions(*empty)->atom_indices.empty());
  EXPECT_EQ(QvFP::compute_crippen_totals(*empty).mr, 0.0);
}

// A 600-carbon chain: "[CH2](C)C" matches each CH2 twice (1,196 matches) and "[#1][#6,#1]"
// matches 1,202 hydrogens, past the 1,024 at which a general search stops. Every atom must
// still get its own type.
TEST(CrippenContributionsTest, LargeMoleculesAreTypedCompletely) {
  const auto chain = Smiles(std::string(600, 'C'));
  const auto perAtom = QvFP::compute_crippen_contributions(*chain);
  ASSERT_TRUE(perAtom);
  for (const double logp : perAtom->logp) ASSERT_EQ(logp, 0.1441);
  const QvFP::CrippenTotals totals = QvFP::compute_crippen_totals(*chain);
  EXPECT_NEAR(totals.logp, 600 * 0.1441 + 1202 * 0.123, 1e-9);
  EXPECT_NEAR(totals.mr, 600 * 2.503 + 1202 * 1.057, 1e-9);
}

// The shared patterns are compiled once and used from many threads; a fresh compilation and
// a serial run give the same values.
TEST(CrippenContributionsTest, SharedPatternsGiveTheSameValuesAsFreshOnesFromAnyThread) {
  const char* smiles[] = {"CC(=O)Nc1ccc(O)cc1", "C[N+](C)(C)CC(=O)[O-]",
                          "Clc1ccc(Br)cc1I",    "O=S(=O)(N)c1ccccc1",
                          "C1CC1C#N",           "OP(=O)(O)OC[C@H]1OC(n2cnc3c2ncnc3N)C(O)C1O"};
  const QvFP::CrippenPatterns fresh;
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  std::vector<QvFP::CrippenTotals> serial;
  for (const char* text : smiles) {
    mols.push_back(Smiles(text));
    const QvFP::CrippenTotals shared = QvFP::compute_crippen_totals(*mols.back());
    const QvFP::CrippenTotals own = QvFP::compute_crippen_totals(*mols.back(), fresh);
    EXPECT_EQ(shared.logp, own.logp) << text;
    EXPECT_EQ(shared.mr, own.mr) << text;
    EXPECT_EQ(QvFP::compute_crippen_contributions(*mols.back())->logp,
              QvFP::compute_crippen_contributions(*mols.back(), fresh)->logp);
    serial.push_back(shared);
  }
  const std::size_t rounds = 40;
  std::vector<QvFP::CrippenTotals> parallel(rounds * mols.size());
  QvFP::run_parallel_range(0, parallel.size(), 1, 8, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      parallel[i] = QvFP::compute_crippen_totals(*mols[i % mols.size()]);
  });
  for (std::size_t i = 0; i < parallel.size(); ++i) {
    ASSERT_EQ(parallel[i].logp, serial[i % mols.size()].logp) << i;
    ASSERT_EQ(parallel[i].mr, serial[i % mols.size()].mr) << i;
  }
}

}  // namespace
