// The setter base: threshold semantics, screen growth, the recursion rules of the query
// counts and the predicate classes.

#include <gtest/gtest.h>

#include "chem/screens/bond_setters.h"
#include "chem/screens/element_setters.h"
#include "chem/screens/screen_setter.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// Each pair is (bit, minimum). The third value is the same throughout, since these tests compare
// only bits and counts.
QvScreenBitThresholds Thresholds(std::initializer_list<std::pair<int, int>> bitsAndMinima) {
  QvScreenBitThresholds thresholds;
  for (const auto& [bit, minimum] : bitsAndMinima) thresholds.push_back({bit, minimum, "x"});
  return thresholds;
}

// Lists the set bits in ascending order, so a test can compare them with a literal list written in
// that order.
std::vector<unsigned> BitsOn(const QvSystem::QvBitVector& bits) {
  std::vector<unsigned> on;
  for (unsigned k = 0; k < bits.GetSize(); ++k)
    if (bits.IsBitOn(k)) on.push_back(k);
  return on;
}

TEST(ScreenSetterBase, ThresholdsSetTheBitsTheCountReaches) {
  const auto propanol = ScreenMol("CCCO");
  struct Case {
    QvScreenBitThresholds thresholds;
    std::vector<unsigned> bits;
    const char* why;
  };
  // The returned count is 3 in each case because it does not depend on the thresholds. In the
  // second case 3 reaches the minima 1, 2 and 3 but not 4, so bit 3 stays off.
  const Case cases[] = {
      {{}, {}, "an empty list still counts but sets nothing"},
      {Thresholds({{0, 1}, {1, 2}, {2, 3}, {3, 4}}), {0, 1, 2}, "three carbons"},
      {Thresholds({{5, 0}}), {5}, "minimum 0 always holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvScreenElementSetter setter(6, c.thresholds);
    QvSystem::QvBitVector screen(8);
    EXPECT_EQ(setter.SetMoleculeBits(screen, *propanol), 3u);
    EXPECT_EQ(BitsOn(screen), c.bits);
  }
}

TEST(ScreenSetterBase, ScreenGrowsOnlyForABitThatIsSet) {
  const auto ethanol = ScreenMol("CCO");
  // The one oxygen reaches the minimum for bit 40, so the 16-bit screen grows to 41 bits. Bit 90
  // needs two oxygens, so there is no growth to 91.
  QvScreenElementSetter setter(8, Thresholds({{40, 1}, {90, 2}}));
  QvSystem::QvBitVector screen(16);
  EXPECT_EQ(setter.SetMoleculeBits(screen, *ethanol), 1u);
  EXPECT_EQ(screen.GetSize(), 41u);
  EXPECT_TRUE(screen.IsBitOn(40));
  const auto empty = ScreenMol("");
  EXPECT_EQ(setter.SetMoleculeBits(screen, *empty), 0u);
  EXPECT_EQ(screen.GetSize(), 41u);
}

TEST(ScreenSetterBase, QueryBitsUseTheQueryCount) {
  QvScreenTripleBondSetter setter(Thresholds({{0, 1}, {1, 2}}));
  QvSystem::QvBitVector screen(4);
  EXPECT_EQ(setter.SetQueryBits(screen, *ParseScreenQuery("C#CC#N")), 2u);
  EXPECT_EQ(BitsOn(screen), (std::vector<unsigned>{0, 1}));
}

TEST(ScreenSetterRecursion, OrTakesTheMinimumAndAndTheMaximum) {
  struct Case {
    const char* smarts;
    unsigned triple, charged, ringCarbon;
    const char* why;
  };
  // C#CC#N has two triple bonds and N#CC has one, so the comma gives 1 and the semicolon 2. The
  // rings hold 3 and 4 carbons: OR gives 3, while AND looks only at the outer atom, which names no
  // element, and gives 0.
  const Case cases[] = {
      {"[$(CC=O),$(N#CC)]", 0, 0, 0, "the first alternative has no triple bond"},
      {"[$(C#CC#N),$(N#CC)]", 1, 0, 0, "minimum over the alternatives"},
      {"[$(C#CC#N);$(N#CC)]", 2, 0, 0, "maximum over the parts"},
      {"[$([N+]C);$([O-]C[N+])]", 0, 2, 0, "maximum of the charged atoms"},
      {"[$(C1CC1);$(C1CCC1)]", 0, 0, 0, "ring element counts the outer atom of an AND"},
      {"[$(C1CC1),$(C1CCC1)]", 0, 0, 3, "ring element takes the OR minimum"},
      {"[$(C#C)]", 1, 0, 0, "a lone recursive pattern is an OR of one"},
      {"C[$(C#C)]", 0, 0, 0, "two atoms: no recursion rule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    const auto query = ParseScreenQuery(c.smarts);
    EXPECT_EQ(QvCountQueryTripleBonds(*query), c.triple) << c.why;
    EXPECT_EQ(QvCountQueryChargedAtoms(*query), c.charged) << c.why;
    EXPECT_EQ(QvCountQueryRingElement(*query, 6), c.ringCarbon) << c.why;
  }
}

TEST(ScreenSetterRecursion, DefiniteElementsOnly) {
  QvSystem::QvBitVector cn(119);
  cn.SetBitOn(6);
  cn.SetBitOn(7);
  // The atom may be carbon or nitrogen, so neither element alone may be counted, but the set
  // holding both is certain to be met and counts 1.
  const auto either = ParseScreenQuery("[C,N]");
  EXPECT_EQ(QvCountQueryElement(*either, 6), 0u);
  EXPECT_EQ(QvCountQueryElement(*either, 7), 0u);
  EXPECT_EQ(QvCountQueryElementSet(*either, cn), 1u);
  EXPECT_EQ(QvCountQueryElement(*ParseScreenQuery("[#6;R]"), 6), 1u);
}

TEST(ScreenSetterPredicates, TestTheirProperty) {
  const auto mol = ScreenMol("c1ccccc1CC[N+](C)(C)CCl");
  // The seven are the bond from the ring to the chain, the C-C bond, the four bonds at nitrogen
  // and the C-Cl bond.
  EXPECT_EQ(QvCount(*mol, QvBondIsInChain()), 7u);
  EXPECT_EQ(QvCount(*mol, QvHasFormalCharge(1)), 1u);
  EXPECT_EQ(QvCount(*mol, QvIsAromaticAtom()), 6u);
  EXPECT_EQ(QvCount(*mol, QvIsHalide()), 1u);
  QvHasFormalCharge plus(1);
  // Counting through the base class pointer shows that the copy keeps both its predicate and the
  // charge it was built with.
  std::unique_ptr<QvAtomPred> copy(plus.CreateCopy());
  EXPECT_EQ(QvCount(*mol, *copy), 1u);
}

}  // namespace
