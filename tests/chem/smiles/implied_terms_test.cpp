/*
 * Checks which terms are added to or fused in query expressions, while a pattern is parsed under
 * its flags and later by QvAddImpliedQueryTerms. Expressions are compared through the text that
 * Describe produces. The last test calls the fusion helpers on hand-built AND pairs.
 */
#include "chem/smiles/implied_terms.h"

#include <gtest/gtest.h>

#include "smarts_test_util.h"

namespace {

using namespace QvSmartsTest;

class ImpliedTermsTest : public ::testing::Test {};

TEST_F(ImpliedTermsTest, ParserRewritesUnderItsFlags) {
  struct Case {
    const char* smarts;
    unsigned flags;
    const char* atom0;
    const char* bond0;
  };
  // For "C1CCC1" flag 1 adds the ring term beside the element, and flags 3 also fuse the two into
  // one term. "C(C)(C)C" has three written bonds, so flag 2 adds a minimum degree of 3.
  const Case cases[] = {
      {"C1CCC1", 1, "AND(R,aliph6)", "AND(R,dflt)"},
      {"C1CCC1", 3, "aromRingElem(6,0,1)", "ringDflt(1)"},
      {"c1ccccc1", 1, "arom6", "AND(R,dflt)"},     // aromaticity already deduced on atoms
      {"*1**1", 1, "R", "AND(R,dflt)"},
      {"[#6;R]C", 2, "ringElem(6,1)", "dflt"},
      {"[#6;+1]C", 2, "elemChg(6,1)", "dflt"},
      {"[#6H{2,}]C", 2, "elemMinH(6,2)", "dflt"},
      {"[#6H2]C", 2, "AND(#6,H{2,2})", "dflt"},     // an exact count is not a minimum
      {"[#6H{2,3}]C", 2, "AND(#6,H{2,3})", "dflt"}, // nor is a range with an upper bound
      {"C-@C", 2, "aliph6", "AND(aromOrder(1,0),R)"},
      {"C~&@C", 2, "aliph6", "R"},
      {"C!@C", 2, "aliph6", "!R"},
      {"C!:C", 2, "aliph6", "A"},
      {"C(C)(C)C", 2, "aromElemMinD(6,0,3)", "dflt"},
      {"[CD3](C)(C)C", 2, "AND(AND(aliph6,D3),minD3)", "dflt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    bool ok = false;
    auto query = ParseQuery(c.smarts, c.flags, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Describe(AtomExpr(*query, 0)), c.atom0);
    EXPECT_EQ(Describe(BondExpr(*query, 0)), c.bond0);
  }
}

TEST_F(ImpliedTermsTest, RecursiveMinimumDegreeBlocksTheImpliedOne) {
  // The pattern inside already fixes the degree, so the three written bonds add no term and the
  // atom keeps its bare recursive expression.
  bool ok = false;
  auto query = ParseQuery("[$([#7;D3](C)(C)C)](C)(C)C", 2, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Describe(AtomExpr(*query, 0)), "$()");
}

TEST_F(ImpliedTermsTest, ScreenPreparationFusesFurther) {
  bool ok = false;
  auto query = ParseQuery("C-@C", 3, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Describe(BondExpr(*query, 0)), "AND(aromOrder(1,0),R)");
  // Parsing under both flags leaves the order and ring terms side by side; only this later call
  // joins them.
  EXPECT_TRUE(QvAddImpliedQueryTerms(*query));
  EXPECT_EQ(Describe(BondExpr(*query, 0)), "aromRingOrder(1,0,1)");

  auto aliphatic = ParseQuery("[#6;A]1CC1", 0, &ok);
  ASSERT_TRUE(ok);
  QvAddImpliedQueryTerms(*aliphatic);
  // Element with aromatic fuses first; the ring term stays beside it.
  EXPECT_EQ(Describe(AtomExpr(*aliphatic, 0)), "aromRingElem(6,0,1)");
}

TEST_F(ImpliedTermsTest, FusionsAcceptOnlyTheirPair) {
  // The -1 means no upper bound, which makes the count a minimum and allows the fusion. The caller
  // owns the fused expression.
  QvAndExpr elementCount(new QvElementExpr(6), new QvHCountExpr(2, -1));
  std::unique_ptr<QvExprBase> fused(QvFuseElementHCount(elementCount));
  EXPECT_EQ(Describe(fused.get()), "elemMinH(6,2)");
  // An upper bound of 3 would be lost in a minimum term, so the helper must return null.
  QvAndExpr bounded(new QvHCountExpr(1, 3), new QvElementExpr(6));
  EXPECT_EQ(QvFuseElementHCount(bounded), nullptr);
  QvAndExpr other(new QvElementExpr(6), new QvChargeExpr(1));
  EXPECT_EQ(QvFuseElementRing(other), nullptr);
  EXPECT_TRUE(QvIsAndOfKinds(elementCount));
  EXPECT_FALSE(QvIsAndOfKinds(other));
  // The child itself is returned, not a copy, so it stays part of the AND expression.
  EXPECT_EQ(QvGetAndChildOfKind(other, QvExprKind::Charge), other.GetRight());
}

}  // namespace
