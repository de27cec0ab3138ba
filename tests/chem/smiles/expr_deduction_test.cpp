/*
 * Checks what can be concluded from a SMARTS atom or bond expression without matching it to a
 * molecule. The fixture parses a pattern and hands out the expression of its first atom or bond,
 * and the deduction functions answer with a three-way result plus an output value. Many cases pin
 * down when that value is left alone.
 */
#include "chem/smiles/expr_deduction.h"

#include <gtest/gtest.h>

#include "smarts_test_util.h"

namespace {

using namespace QvSmartsTest;

class ExprDeductionTest : public ::testing::Test {
 protected:
  // The returned pointer belongs to query_, so the next call to Atom or Bond invalidates it. Use
  // it up before asking for another expression.
  const QvExprBase* Atom(const char* smarts) {
    bool ok = false;
    query_ = ParseQuery(smarts, 0, &ok);
    EXPECT_TRUE(ok) << smarts;
    return AtomExpr(*query_, 0);
  }
  const QvExprBase* Bond(const char* smarts) {
    bool ok = false;
    query_ = ParseQuery(smarts, 0, &ok);
    EXPECT_TRUE(ok) << smarts;
    return BondExpr(*query_, 0);
  }

  std::unique_ptr<QvQMolBase> query_;
};

// Preset in output variables so that a test can tell an untouched value from a written one.
constexpr int kUnset = -99;

TEST_F(ExprDeductionTest, AtomicNumber) {
  struct Case {
    const char* smarts;
    QvExprTriState result;
    int value;
  };
  // Alternatives must agree on one element: "[#6,#6]" gives 6 and "[#6,#7]" gives none. In an AND
  // one decisive part is enough, unless another part contradicts it as in "[C;#7]".
  const Case cases[] = {
      {"[#6]", QvExprTrue, 6},        {"[#6,#6]", QvExprTrue, 6},
      {"[#6,#7]", QvExprFalse, kUnset}, {"[#6;R]", QvExprTrue, 6},
      {"[!#6]", QvExprFalse, kUnset}, {"[*]", QvExprUndetermined, kUnset},
      {"[C;#7]", QvExprFalse, kUnset}, {"[#6;!#7]", QvExprTrue, 6},
      {"[#6,$(N)]", QvExprFalse, kUnset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    int value = kUnset;
    EXPECT_EQ(QvGetExprAtomicNum(Atom(c.smarts), value), c.result);
    EXPECT_EQ(value, c.value);
  }
  int value = kUnset;
  EXPECT_EQ(QvGetExprAtomicNum(nullptr, value), QvExprFalse);
}

TEST_F(ExprDeductionTest, BondOrderAndAromaticity) {
  struct Case {
    const char* smarts;
    QvExprTriState order;
    int orderValue;
    QvExprTriState aromatic;
  };
  // "C~C" is a definite no for both questions, while the unwritten bond in "CC" leaves them open.
  // "C=,:C" writes order 2 although the result is undetermined, so a caller must test the result
  // before using the value.
  const Case cases[] = {
      {"C=C", QvExprTrue, 2, QvExprTrue},
      {"C-,=C", QvExprFalse, kUnset, QvExprTrue},
      {"c:c", QvExprUndetermined, kUnset, QvExprTrue},
      {"C~C", QvExprFalse, kUnset, QvExprFalse},
      {"CC", QvExprUndetermined, kUnset, QvExprUndetermined},
      {"C=,:C", QvExprUndetermined, 2, QvExprFalse},  // lenient OR copies the one order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    int order = kUnset;
    EXPECT_EQ(QvGetExprBondOrder(Bond(c.smarts), order), c.order);
    EXPECT_EQ(order, c.orderValue);
    bool aromatic = true;
    EXPECT_EQ(QvGetExprAromaticity(Bond(c.smarts), aromatic), c.aromatic);
  }
  // Starting from true proves that "C=C" writes false; that false then proves that "c:c" writes
  // true.
  bool aromatic = true;
  EXPECT_EQ(QvGetExprAromaticity(Bond("C=C"), aromatic), QvExprTrue);
  EXPECT_FALSE(aromatic);
  EXPECT_EQ(QvGetExprAromaticity(Bond("c:c"), aromatic), QvExprTrue);
  EXPECT_TRUE(aromatic);
}

TEST_F(ExprDeductionTest, HydrogensChargeDegreeRings) {
  // The bare flag separates "[CH]" from a count written with a digit. For a range the lower bound
  // is reported, and -1 stands for a missing one.
  int count = kUnset;
  bool bare = false;
  EXPECT_EQ(QvGetExprHCount(Atom("[CH2]"), count, &bare), QvExprTrue);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(bare);
  EXPECT_EQ(QvGetExprHCount(Atom("[CH]"), count, &bare), QvExprTrue);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(bare);
  EXPECT_EQ(QvGetExprHCount(Atom("[CH{1,3}]"), count), QvExprTrue);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(QvGetExprHCount(Atom("[CH{,3}]"), count), QvExprTrue);
  EXPECT_EQ(count, -1);

  int charge = kUnset;
  EXPECT_EQ(QvGetExprFormalCharge(Atom("[N+,N+1]"), charge), QvExprTrue);
  EXPECT_EQ(charge, 1);

  // A heavy-atom degree says nothing definite about the full degree, so the answer is no and not
  // 2.
  QvHvyDegreeExpr heavy(2);
  int degree = kUnset;
  EXPECT_EQ(QvGetExprDegree(&heavy, degree), QvExprFalse);
  EXPECT_EQ(QvGetExprDegree(Atom("[CD3]"), degree), QvExprTrue);
  EXPECT_EQ(degree, 3);

  bool inRing = false;
  EXPECT_EQ(QvGetExprRingMembership(Atom("[C;!!R]"), inRing), QvExprTrue);
  EXPECT_TRUE(inRing);
  int size = kUnset;
  QvSizeExpr anyFive(5, false);
  EXPECT_EQ(QvGetExprRingSize(&anyFive, size), QvExprTrue);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(QvGetExprRingSize(Atom("[r6]"), size), QvExprTrue);
  EXPECT_EQ(size, 6);
}

TEST_F(ExprDeductionTest, HalogensAndElementSets) {
  // Astatine is not accepted as a halogen. One halogen part settles an AND, but a recursive
  // pattern alone does not.
  EXPECT_EQ(QvExprDemandsHalogen(Atom("[F,Cl]")), QvExprTrue);
  EXPECT_EQ(QvExprDemandsHalogen(Atom("[At]")), QvExprFalse);
  EXPECT_EQ(QvExprDemandsHalogen(Atom("[F;$(CC)]")), QvExprTrue);
  EXPECT_EQ(QvExprDemandsHalogen(Atom("[$(CC)]")), QvExprFalse);

  QvSystem::QvBitVector carbonNitrogen(119);
  carbonNitrogen.SetBitOn(6);
  carbonNitrogen.SetBitOn(7);
  // The last argument decides whether "$(N)" may be looked into. With true its nitrogen is found
  // in the set; with false the alternative cannot be confirmed.
  const QvExprBase* expr = Atom("[#6,$(N)]");
  EXPECT_EQ(QvGetExprAllowedElements(expr, carbonNitrogen, true), QvExprTrue);
  EXPECT_EQ(QvGetExprAllowedElements(expr, carbonNitrogen, false), QvExprFalse);
  EXPECT_EQ(QvGetExprAllowedElements(Atom("[#6,#8]"), carbonNitrogen, true), QvExprFalse);

  EXPECT_TRUE(QvIsDefaultBondExpr(Bond("CC")));
  EXPECT_FALSE(QvIsDefaultBondExpr(Bond("C-C")));
}

}  // namespace
