/*
 * Builds substructure queries from SMARTS text or from a hand-made query molecule and checks what
 * construction leaves behind: whether the query is valid, which facts were derived from the
 * pattern, and what a copy owns. The derived facts are read straight from the implementation
 * object. No target molecule is searched, so matching itself is not exercised.
 */
#include "chem/smiles/subsearch.h"

#include <gtest/gtest.h>

#include "smarts_test_util.h"

namespace {

using namespace QvSmartsTest;

class SubSearchTest : public ::testing::Test {};

TEST_F(SubSearchTest, ValidityFromSmarts) {
  EXPECT_FALSE(QvSubSearch("").IsValid());
  {
    QuietWarnings quiet;
    QvSubSearch broken("C(");
    EXPECT_FALSE(broken.IsValid());
    EXPECT_EQ(broken.GetPattern().NumAtoms(), 0u);  // a failed parse leaves nothing behind
  }
  QvSubSearch search("c1ccccc1");
  EXPECT_TRUE(search.IsValid());
  EXPECT_EQ(search.GetMaxMatches(), 1024);
  EXPECT_TRUE(search.SetMaxMatches(0));
  EXPECT_EQ(search.GetMaxMatches(), 0);
}

TEST_F(SubSearchTest, AnalysisOfThePattern) {
  struct Case {
    const char* smarts;
    int required;
    bool hydrogenAtoms;
    bool minHydrogens;
  };
  // NCCO[N+](=O)[O-] gives 5, its two N and three O; the two carbons add nothing there, nor do the
  // six of benzene, while a run of nineteen counts in full.
  const Case cases[] = {
      {"c1ccccc1", 0, false, false},
      {"ClCCl", 2, false, false},
      {"NCCO[N+](=O)[O-]", 5, false, false},
      {"CCCCCCCCCCCCCCCCCCC", 19, false, false},  // 19 carbons count
      {"[#1]C", 0, true, false},
      {"[C;H{2,}]", 0, false, true},
      {"[CH2]", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    QvSubSearch search(c.smarts);
    ASSERT_TRUE(search.IsValid());
    EXPECT_EQ(search.GetImpl().requiredElementCount, c.required);
    EXPECT_EQ(search.GetImpl().matchesHydrogenAtoms, c.hydrogenAtoms);
    EXPECT_EQ(search.GetImpl().hasMinHCountTerms, c.minHydrogens);
  }
  QvSubSearch groups("(C.C).[C@H](F)Cl.F/C=C/F");
  EXPECT_EQ(groups.GetImpl().componentGroups.size(), 2u);
  EXPECT_EQ(groups.GetImpl().atomStereoAtoms.size(), 1u);
  EXPECT_EQ(groups.GetImpl().bondStereoBonds.size(), 1u);
  // One role for each of the four atoms, two on either side of the arrow.
  QvSubSearch reaction("CC>>CO");
  EXPECT_EQ(reaction.GetImpl().reactionRoles.size(), 4u);
}

TEST_F(SubSearchTest, QueriesMissingExpressionsAreRefused) {
  auto query = QvNewQMolBasePtr();
  // NewAtom sets an element but attaches no query expression, which the constructor reports once
  // and refuses.
  query->NewAtom(6u);
  WarningCounter warnings;
  QvSubSearch search(*query);
  EXPECT_FALSE(search.IsValid());
  EXPECT_EQ(warnings.Issued(), 1u);
}

TEST_F(SubSearchTest, CopiesAreIndependent) {
  auto original = std::make_unique<QvSubSearch>("[C@H](F)Cl");
  original->SetMaxMatches(7);
  QvSubSearch copy(*original);
  EXPECT_TRUE(copy.IsValid());
  EXPECT_EQ(copy.GetMaxMatches(), 7);
  ASSERT_EQ(copy.GetImpl().atomStereoAtoms.size(), 1u);
  // The stereo list holds pointers, so a copy must point them at its own pattern's atoms.
  EXPECT_EQ(copy.GetImpl().atomStereoAtoms[0]->GetParent(), &copy.GetPattern());
  const std::string before = Describe(AtomExpr(copy.GetPattern(), 0));
  original.reset();
  EXPECT_EQ(Describe(AtomExpr(copy.GetPattern(), 0)), before);
}

}  // namespace
