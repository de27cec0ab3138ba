// The no-false-negative harness itself: a sound creator passes, a creator whose query side
// demands a bit its molecule side never sets is caught on every matching pair, refusals carry
// their texts, and the query sets of screen_queries.py read back in all three forms.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/screens/bit_order_tables.h"
#include "chem/screens/screen_creator_base.h"
#include "chem/screens/screen_preparation.h"
#include "chem/screens/screen_setter.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_from_mol.h"
#include "chem/smiles/query_walkers.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/screen_subset_harness.h"

namespace {

using namespace QvChem;

// A carbon-oxygen pair and nitrogen counts; queries with an undefined element are refused
// with a warning. When unsound, every query holding a nitrogen also demands a bit that no
// molecule gets.
class ToyCreator : public QvSubSearchScreenCreatorBase {
 public:
  // Both variants register the same descriptions in the same order, so sound and unsound creators
  // number their bits alike. The extra bit is registered last, even when sound is true; the flag
  // just decides whether SetQueryBits uses it.
  explicit ToyCreator(bool sound)
      : QvSubSearchScreenCreatorBase(2, 896, 0, 0, kMDLScreenBitOrder, "MDL SubSearch Screen",
                                     "0.9.0"),
        sound_(sound) {
    AddPatterns(patterns_, "pair ", {"[#6]~[#8]"});
    AddMultiPattern(patterns_, "[#7]", "count ", {1, 2});
    unsoundBit_ = GetBitRegistry().GetBit("never on a molecule");
  }
  // Refuses a query with an undefined element. The warning joins the type name and the caller's
  // text, so the caller "harness test" gives "MDL SubSearch Screen : 'harness test' undefined
  // element!", which the first test compares letter for letter.
  bool IsValidQuery(const QvQMolBase& query, const char* caller) const override {
    if (!QvQueryHasUndefinedElement(query)) return true;
    QvSystem::QvErrorHandler::Warning("%s : '%s' undefined element!",
                                      GetScreenType().GetName().c_str(), caller);
    return false;
  }
  // Writes the atomic number deduced from an atom's query expression into the atom, but just where
  // the deduction is certain. SetQueryBits finds nitrogens through GetAtomicNum, so it relies on
  // this having run first.
  bool PrepareQuery(QvQMolBase& query) const override {
    std::unique_ptr<QvSystem::QvIterBase<QvQAtomBase>> atom(query.GetQAtoms());
    for (; atom->IsValid(); atom->Next()) {
      int atomicNum = 0;
      if (QvGetExprAtomicNum(QvGetQueryExpr(*atom->Target()), atomicNum) == QvExprTrue)
        atom->Target()->SetAtomicNum(atomicNum);
    }
    return true;
  }
  bool PrepareMolecule(QvMolBase& mol) const override {
    QvFoldAllHydrogens(mol);
    QvPerceiveScreenMolecule(mol);
    return mol.IsValid();
  }
  bool SetQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const override {
    // SetType clears the screen, so it has to come before the first bit is set; called later it
    // would wipe the pattern bits.
    screen.SetType(&GetScreenType());
    for (const auto& pattern : patterns_) pattern->SetBits(screen, query);
    // The unsound variant looks for atomic number 7 and demands the extra bit once, however many
    // nitrogens there are. N~C~C~N and [#7] therefore miss the same single bit on a molecule.
    if (!sound_) {
      bool nitrogen = false;
      QvForEachAtom(query, [&](const QvAtomBase& atom) {
        nitrogen = nitrogen || atom.GetAtomicNum() == 7;
      });
      if (nitrogen) screen.SetBitOn(unsoundBit_);
    }
    return true;
  }
  // Runs the same pattern list as SetQueryBits but leaves unsoundBit_ alone whatever sound_ says.
  // That one-sided bit is what breaks the subset rule on a match.
  bool SetMoleculeBits(QvSubSearchScreen& screen, const QvMolBase& mol) const override {
    screen.SetType(&GetScreenType());
    for (const auto& pattern : patterns_) pattern->SetBits(screen, mol);
    return true;
  }

 private:
  bool sound_;
  unsigned unsoundBit_ = 0;
  QvScreenPatternList patterns_;
};

const std::vector<std::pair<int, std::string>> kMolecules = {
    {1, "CCO"}, {2, "NCCN"}, {3, "c1ccncc1"}, {4, "CC(=O)NC"}, {5, "CCCC"}, {6, "[NH4+]"}};

// The last query has an undefined atom and is refused, leaving 4 accepted queries and 4 x 6 = 24
// pairs, which split into 10 matching and 14 others.
const std::vector<QvTest::ScreenNamedText> kQueries = {
    {"co", "CO"}, {"nn", "N~C~C~N"}, {"n", "[#7]"}, {"cc", "CC"}, {"any", "[*]~[#8]"}};

TEST(ScreenSubsetHarness, SoundCreatorHasNoViolationsAndScreensOut) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  const ToyCreator creator(true);
  std::vector<QvTest::ScreenTarget> targets = QvTest::ScreenTargets(creator, kMolecules);
  ASSERT_EQ(targets.size(), kMolecules.size());
  const QvTest::ScreenSubsetReport report = QvTest::CheckScreenSubsets(
      creator, "toy", QvTest::QueriesFromSmarts(kQueries), targets, "harness test");
  EXPECT_EQ(report.queries, 5u);
  EXPECT_EQ(report.accepted, 4u);
  ASSERT_EQ(report.refused.size(), 1u);
  EXPECT_EQ(report.refused[0].name, "any");
  EXPECT_EQ(report.refused[0].message, "MDL SubSearch Screen : 'harness test' undefined element!");
  // CO: 1 (the amide's C=O is no single bond); N~C~C~N: 2; [#7]: 2, 3, 4, 6; CC: 1, 2, 4, 5.
  EXPECT_EQ(report.matchingPairs, 10u);
  EXPECT_EQ(report.violationCount, 0u) << report.Summary();
  EXPECT_EQ((report.hitsPerQuery), (std::vector<unsigned>{1, 1, 4, 4}));
  // Without a C~O pair or two nitrogens the molecule is ruled out: 4 of CO's 5 and 5 of N~C~C~N's
  // non-matches, and the two of [#7] without a nitrogen; CC demands nothing.
  EXPECT_EQ(report.otherPairs, 14u);
  // Three of the 14 non-matches get through: CO on the amide, which does have a C~O pair, and CC
  // on pyridine and ammonium, because CC sets no bits.
  EXPECT_EQ(report.screenedOut, 4u + 5u + 2u);
  EXPECT_NE(report.Summary().find("1 refused"), std::string::npos);
}

TEST(ScreenSubsetHarness, UnsoundCreatorIsCaughtOnEveryMatchingPair) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  const ToyCreator creator(false);
  std::vector<QvTest::ScreenTarget> targets = QvTest::ScreenTargets(creator, kMolecules);
  const QvTest::ScreenSubsetReport report = QvTest::CheckScreenSubsets(
      creator, "toy", QvTest::QueriesFromSmarts(kQueries), targets);
  // The nitrogen queries' matches: N~C~C~N on 2, [#7] on 2, 3, 4, 6.
  EXPECT_EQ(report.violationCount, 5u);
  ASSERT_EQ(report.violations.size(), 5u);
  EXPECT_EQ(report.violations[0].line, 2);
  EXPECT_EQ(report.violations[0].missingBits.size(), 1u);
  EXPECT_NE(report.Summary().find("violation: nn N~C~C~N on NCI line 2"), std::string::npos);

  const std::vector<QvTest::ScreenQuery> single = QvTest::QueriesFromSmarts({{"n", "N"}});
  const QvTest::ScreenPairResult pair =
      QvTest::CheckScreenPair(creator, *single[0].query, *targets[1].mol);
  EXPECT_TRUE(pair.queryAccepted);
  EXPECT_FALSE(pair.subset);
  // Checking one pair must name the same bit as the whole run. The queries differ, N here and
  // N~C~C~N there, but both demand the one bit that NCCN lacks.
  EXPECT_EQ(pair.missingBits, report.violations[0].missingBits);
}

TEST(ScreenSubsetHarness, QueriesFromMoleculesMatchTheirSourceMolecules) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  const ToyCreator creator(true);
  std::vector<QvTest::ScreenTarget> targets = QvTest::ScreenTargets(creator, kMolecules);
  // Hydrogen counts are not among the options, so CNC=O, whose carbonyl carbon bears a hydrogen,
  // can still match CC(=O)NC, where that carbon bears a methyl.
  const unsigned atomOptions = QvQueryAtomOption::Element | QvQueryAtomOption::Aromaticity;
  const unsigned bondOptions = QvQueryBondOption::Order | QvQueryBondOption::Aromaticity;
  std::vector<QvTest::ScreenQuery> queries =
      QvTest::QueriesFromSmiles({{"pyridine", "C1=CC=NC=C1"}, {"bad", "C1CC"}, {"amide", "CNC=O"}},
                                atomOptions, bondOptions);
  // The ring in C1CC is never closed, so that text yields a null query but keeps its place;
  // results stay in step with the input by index.
  EXPECT_TRUE(queries[0].query && !queries[1].query && queries[2].query);
  const QvTest::ScreenSubsetReport report =
      QvTest::CheckScreenSubsets(creator, "smiles", queries, targets);
  EXPECT_EQ(report.unread, 1u);
  EXPECT_EQ((report.hitsPerQuery), (std::vector<unsigned>{1, 1}));
  EXPECT_EQ(report.violationCount, 0u);
}

// The peer's files: 300 subgraphs in every form, and the four lists.
TEST(ScreenSubsetHarness, PeerQuerySetsReadInAllForms) {
  if (QvTest::ScreenQueryFolder().empty()) GTEST_SKIP() << "RDKit or rdkit-data missing";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  const std::vector<QvTest::ScreenSubgraph> subgraphs = QvTest::ScreenSubgraphs();
  ASSERT_EQ(subgraphs.size(), 300u);
  std::vector<QvTest::ScreenNamedText> smiles, smarts;
  // Two SMARTS go in per subgraph, so fromSmarts holds subgraph i at 2 * i and 2 * i + 1; subgraph
  // 5 is at 10 and 11.
  for (const QvTest::ScreenSubgraph& subgraph : subgraphs) {
    smiles.push_back({subgraph.name, subgraph.smiles});
    smarts.push_back({subgraph.name, subgraph.anySmarts});
    smarts.push_back({subgraph.name, subgraph.kekuleSmarts});
  }
  const unsigned atomOptions = QvQueryAtomOption::Element | QvQueryAtomOption::Charge;
  const unsigned bondOptions = QvQueryBondOption::Order;
  const std::vector<QvTest::ScreenQuery> fromSmiles =
      QvTest::QueriesFromSmiles(smiles, atomOptions, bondOptions);
  const std::vector<QvTest::ScreenQuery> fromSmarts = QvTest::QueriesFromSmarts(smarts);
  const std::vector<QvTest::ScreenQuery> fromMolfiles =
      QvTest::QueriesFromMolfiles(QvTest::ScreenSubgraphMolfiles(), atomOptions, bondOptions);
  ASSERT_EQ(fromMolfiles.size(), 300u);
  for (std::size_t i = 0; i < subgraphs.size(); ++i) {
    ASSERT_TRUE(fromSmiles[i].query) << subgraphs[i].smiles;
    ASSERT_TRUE(fromSmarts[2 * i].query) << subgraphs[i].anySmarts;
    ASSERT_TRUE(fromSmarts[2 * i + 1].query) << subgraphs[i].kekuleSmarts;
    ASSERT_TRUE(fromMolfiles[i].query) << fromMolfiles[i].name;
    EXPECT_EQ(fromMolfiles[i].name, subgraphs[i].name);
    EXPECT_EQ(fromMolfiles[i].query->NumAtoms(), fromSmarts[2 * i].query->NumAtoms());
    EXPECT_EQ(fromSmiles[i].query->NumAtoms(), fromSmarts[2 * i].query->NumAtoms());
  }
  EXPECT_GT(QvTest::ScreenListQueries().size(), 1400u);
}

}  // namespace
