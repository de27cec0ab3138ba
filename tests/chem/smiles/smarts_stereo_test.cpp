/*
 * Checks how the "/" and "\" marks on single bonds turn into a cis or trans term on the double
 * bond between them. Each pattern is parsed, then a helper reduces the first double bond's
 * expression to one number for comparison. A fused-ring pattern adds the case where there are more
 * bonds than atoms.
 */
#include "chem/smiles/smarts_stereo.h"

#include <gtest/gtest.h>

#include "chem/smiles/expr_deduction.h"
#include "smarts_test_util.h"

namespace {

using namespace QvSmartsTest;

class SmartsStereoTest : public ::testing::Test {};

// The stereo value the double bond carries after parsing: 0 none, -1 matches nothing.
int DoubleBondStereo(const QvQMolBase& query) {
  for (QvQBondBase* bond : Members(query.GetQBonds())) {
    const QvExprBase* expr = QvGetQueryExpr(*bond);
    // Marks that contradict each other leave a NOT at the top of the bond's expression. It has to
    // be tested first, before the order is deduced.
    if (expr->GetExprType() == QvExprKind::Not) return -1;
    int order = 0;
    if (QvGetExprBondOrder(expr, order) != QvExprTrue || order != 2) continue;
    const auto* top = dynamic_cast<const QvAndExpr*>(expr);
    // The stereo term is expected as the right child of the topmost AND; a double bond without one
    // counts as 0.
    const auto* stereo = top ? dynamic_cast<const QvStereoExpr*>(top->GetRight()) : nullptr;
    return stereo ? stereo->GetStereo() : 0;
  }
  return 0;
}

TEST_F(SmartsStereoTest, DirectionsBecomeCisTrans) {
  struct Case {
    const char* smarts;
    int stereo;
  };
  // Turning one of the two marks around swaps 4 and 3. A "?" on either mark adds 4 to the plain
  // value: F/C=C/F gives 4 and F/C=C/?F gives 8, while F/?C=C\F gives 7 instead of 3.
  const Case cases[] = {
      {"F/C=C/F", 4},       {"F/C=C\\F", 3},    {"F\\C=C\\F", 4},
      {"C(/F)=C/F", 3},     // the first mark leaves the double-bond atom
      {"F/C=C/?F", 8},      {"F/?C=C\\F", 7},
      {"F/C(/Cl)=C/F", 4},  // both marked neighbours agree
      {"F/C(\\Cl)=C/F", -1}, // they disagree: the bond matches nothing
      {"F/C-C/F", 0},       {"F/C~C/F", 0},     {"FC=CF", 0},
      {"F/C=C/C=C/F", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    bool ok = false;
    auto query = ParseQuery(c.smarts, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(DoubleBondStereo(*query), c.stereo);
  }
}

TEST_F(SmartsStereoTest, HighBondIndicesOfFusedRings) {
  bool ok = false;
  auto query = ParseQuery("C1CC2CCC3CCC(C1)C23C/C=C/F", 3, &ok);
  ASSERT_TRUE(ok);
  // The pattern has 15 atoms, and its three ring closures bring the bonds to 17. Bond indices
  // therefore run past the last atom index, which would expose any table sized by atoms but
  // indexed by bonds.
  EXPECT_GT(query->NumBonds(), query->NumAtoms());
  EXPECT_EQ(DoubleBondStereo(*query), 4);
}

}  // namespace
