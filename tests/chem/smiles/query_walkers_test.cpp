/*
 * Tests the functions that walk query expression trees to answer what a query contains: hydrogen,
 * stereo or hybridization terms, the kinds present and the number of nodes. Some trees are built
 * by hand from expression nodes, others come from parsed SMARTS. Much of the checking concerns
 * recursive terms, whose inner pattern some walkers enter and others leave alone.
 */
#include "chem/smiles/query_walkers.h"

#include <gtest/gtest.h>

#include "smarts_test_util.h"

namespace {

using namespace QvSmartsTest;

class QueryWalkersTest : public ::testing::Test {};

TEST_F(QueryWalkersTest, HydrogenAndMinimumHydrogenTerms) {
  QvNotExpr notHydrogen(new QvElementExpr(1));
  QvNotExpr notCarbon(new QvElementExpr(6));
  QvAndExpr proton(new QvElementExpr(1), new QvChargeExpr(1));
  // A term under NOT does not count as matching hydrogen, not even "not carbon", which hydrogen
  // would satisfy. In an AND one hydrogen element term is enough, as the proton shows.
  EXPECT_FALSE(QvExprMatchesHydrogen(&notHydrogen));
  EXPECT_FALSE(QvExprMatchesHydrogen(&notCarbon));
  EXPECT_TRUE(QvExprMatchesHydrogen(&proton));

  QvHCountExpr exact(2, 2);
  // An upper bound of -1 leaves the range open, which makes this a minimum count; equal bounds of
  // 2 and 2 make the one above exact.
  QvHCountExpr open(2, -1);
  QvImplicitExpr implicitNone(0);
  EXPECT_FALSE(QvExprHasMinHCountTerm(&exact));
  EXPECT_TRUE(QvExprHasMinHCountTerm(&open));
  EXPECT_FALSE(QvExprHasMinHCountTerm(&implicitNone));
}

TEST_F(QueryWalkersTest, StereoKindsAndRecursion) {
  QvAndExpr unspecified(new QvElementExpr(6), new QvStereoExpr(0));
  QvAndExpr left(new QvElementExpr(6), new QvStereoExpr(3));
  EXPECT_FALSE(QvExprHasAtomStereo(&unspecified));
  // The same node satisfies both the atom and the bond walker, since the stereo value is read
  // according to the question asked. Value 0 counts as no stereo.
  EXPECT_TRUE(QvExprHasAtomStereo(&left));
  EXPECT_TRUE(QvExprHasBondStereo(&left));  // 3 is cis on a bond

  bool ok = false;
  auto query = ParseQuery("[$(C[^2])]", 0, &ok);
  ASSERT_TRUE(ok);
  // The hybridization term sits inside the recursive pattern, so a true result shows that the
  // walker enters it.
  EXPECT_TRUE(QvExprHasHybridization(AtomExpr(*query, 0)));
  EXPECT_TRUE(QvQueryHasHybridization(*query));
  EXPECT_FALSE(QvQueryHasAtomStereo(*query));

  auto stereo = ParseQuery("F/C=C/F", 0, &ok);
  EXPECT_TRUE(QvQueryHasBondStereo(*stereo));
  auto hydrogen = ParseQuery("C[$([#1])]", 0, &ok);
  EXPECT_TRUE(QvQueryHasHydrogenAtom(*hydrogen));
}

TEST_F(QueryWalkersTest, KindsAndTermCounts) {
  bool ok = false;
  auto query = ParseQuery("[#6;!+1]", 0, &ok);
  ASSERT_TRUE(ok);
  std::set<int> kinds;
  // The tree is an AND of an element term and a NOT over a charge term: four nodes of four
  // different kinds, so the kind count and the term count agree here.
  EXPECT_EQ(QvCollectAtomExprKinds(*query, kinds), 4u);
  EXPECT_EQ(kinds, (std::set<int>{1, 3, 5, 11}));
  EXPECT_EQ(QvCountExprTerms(AtomExpr(*query, 0)), 4u);

  auto recursive = ParseQuery("[$(C=O)]", 0, &ok);
  ASSERT_TRUE(ok);
  std::set<int> atomKinds, bondKinds;
  QvCollectAtomExprKinds(*recursive, atomKinds);
  QvCollectBondExprKinds(*recursive, bondKinds);
  // The recursive node and its two inner atoms make three terms but only two kinds, because both
  // inner atoms use the same kind.
  EXPECT_EQ(atomKinds, (std::set<int>{6, 21}));
  EXPECT_TRUE(bondKinds.empty());  // the inner bond is reached only through atom terms
  // One recursive node plus two atoms and an AND of two bond terms inside.
  EXPECT_EQ(QvCountQueryExprTerms(*recursive), 6u);
  // Starting from an atom expression, the search for a kind still reaches the inner C=O bond.
  EXPECT_TRUE(QvExprHasKind(AtomExpr(*recursive, 0), QvExprKind::BondOrder));
}

TEST_F(QueryWalkersTest, ClearRingSizeFlagsStaysOutOfRecursion) {
  bool ok = false;
  auto query = ParseQuery("[r5,$([r6])]", 0, &ok);
  ASSERT_TRUE(ok);
  QvClearRingSizeFlags(*query);
  // The unchecked casts rely on the comma producing an OR with r5 on the left and the recursive
  // term on the right. The outer size loses its "s" suffix, while the inner pattern keeps its own.
  const auto* alternatives = static_cast<const QvOrExpr*>(AtomExpr(*query, 0));
  EXPECT_EQ(Describe(alternatives->GetLeft()), "r5");
  const auto* inner = static_cast<const QvRecursExpr*>(alternatives->GetRight());
  EXPECT_EQ(Describe(AtomExpr(inner->GetSearch()->GetPattern(), 0)), "r6s");
}

}  // namespace
