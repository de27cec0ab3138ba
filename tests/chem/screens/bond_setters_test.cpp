// Bond setters and their free counts, molecule and query side.

#include <gtest/gtest.h>

#include "chem/screens/bond_setters.h"
#include "chem/screens/element_sets.h"
#include "chem/smiles/query_expr.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// Each row runs through six counts, so a bond that should be seen by one count is also checked
// against the others. C=CC=O has two double bonds but three carbons with one, as the oxygen end is
// not a carbon.
TEST(BondSetters, MoleculeCounts) {
  struct Case {
    const char* smiles;
    unsigned triple, aliphaticDouble, aliphaticCO, chainN, carbonWithDouble, nitrogenChain;
    const char* why;
  };
  const Case cases[] = {
      {"c1ccccc1", 0, 0, 0, 0, 6, 0, "Kekulé orders with aromatic flags: no aliphatic double, "
                                       "but every carbon carries an order-2 bond"},
      {"OCC", 0, 0, 1, 0, 0, 0, "C-O whichever end begins the bond"},
      {"CCO", 0, 0, 1, 0, 0, 0, ""},
      {"NN", 0, 0, 0, 1, 0, 1, "an N-N chain bond counts once"},
      {"C1CCNC1N", 0, 0, 0, 1, 0, 0, "ring C-N bonds are not chain bonds"},
      {"C#CC#N", 2, 0, 0, 1, 0, 0, ""},
      {"C=CC=O", 0, 2, 0, 0, 3, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = ScreenMol(c.smiles);
    EXPECT_EQ(QvCountTripleBonds(*mol), c.triple) << c.why;
    // The arguments after the molecule are the bond order and the two end elements, with 0 leaving
    // an element open. Chain bonds take the same arguments, and there order 0 is open too.
    EXPECT_EQ(QvCountAliphaticBonds(*mol, 2, 0, 0), c.aliphaticDouble) << c.why;
    EXPECT_EQ(QvCountAliphaticBonds(*mol, 1, 6, 8), c.aliphaticCO) << c.why;
    EXPECT_EQ(QvCountChainBonds(*mol, 0, 7, 0), c.chainN) << c.why;
    // Counts atoms, not bonds: carbons with at least one bond of order 2.
    EXPECT_EQ(QvCountElementWithBondOrder(*mol, 6, 2, 1), c.carbonWithDouble) << c.why;
    EXPECT_EQ(QvCountChainBonds(*mol, 1, 7, 7), c.nitrogenChain) << c.why;
  }
}

// Either end of the bond may take either element, and 0 accepts any. For 6 and 6 both ends must be
// carbon; the one carbon of CO cannot fill both places.
TEST(BondSetters, BondJoinsElements) {
  const auto mol = ScreenMol("CO");
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bond(mol->GetBonds());
  EXPECT_TRUE(QvBondJoinsElements(*bond->Target(), 0, 0));
  EXPECT_TRUE(QvBondJoinsElements(*bond->Target(), 8, 0));
  EXPECT_TRUE(QvBondJoinsElements(*bond->Target(), 0, 6));
  EXPECT_TRUE(QvBondJoinsElements(*bond->Target(), 8, 6));
  EXPECT_FALSE(QvBondJoinsElements(*bond->Target(), 6, 6));
  EXPECT_FALSE(QvBondJoinsElements(*bond->Target(), 7, 0));
}

// In C=CC(=O)NC=N the carbonyl oxygen and the last nitrogen each have a double bond, giving 2,
// while only the middle nitrogen has two single bonds.
TEST(BondSetters, ElementSetAndHydrogenCounts) {
  const auto mol = ScreenMol("C=CC(=O)NC=N");
  EXPECT_EQ(QvCountElementSetWithBondOrder(*mol, QvMakeElementSetNO(), 2, 1), 2u);
  EXPECT_EQ(QvCountElementSetWithBondOrder(*mol, QvMakeElementSetNO(), 1, 2), 1u);
  EXPECT_EQ(QvCountElementWithHAndBondOrder(*mol, 6, 2, 2), 1u);  // only the CH2=
  // The CH2, the CH next to it and the CH of C=N qualify. The carbonyl carbon has a double bond
  // but no hydrogen.
  EXPECT_EQ(QvCountElementWithHAndBondOrder(*mol, 6, 2, 1), 3u);
}

// Query counts are lower bounds on what a matching molecule holds. Alternatives therefore give
// their minimum, triple bonds 1 and 2 giving 1, while parts that must all hold give their maximum,
// double bonds 1 and 2 giving 2.
TEST(BondSetters, QueryCounts) {
  struct Case {
    const char* smarts;
    unsigned triple, aliphaticDouble, chainN, carbonWithDouble, carbonH2Double;
    const char* why;
  };
  const Case cases[] = {
      {"C~C", 0, 0, 0, 0, 0, "~ fixes neither aromaticity nor order"},
      {"C#N", 1, 0, 0, 0, 0, "a ring-less bond is not a chain bond unless the query says so"},
      {"C#!@N", 1, 0, 1, 0, 0, ""},
      {"C=C", 0, 1, 0, 2, 0, ""},
      {"[CH2]=C", 0, 1, 0, 2, 0, "H2 is an exact count, not a minimum-hydrogen term"},
      {"[C;!H0]=C", 0, 1, 0, 2, 0, ""},
      {"c:c", 0, 0, 0, 0, 0, ""},
      {"[$(C#N),$(C#CC#N)]", 1, 0, 0, 0, 0, "minimum over the alternatives"},
      {"[$(C=C);$(C=CC=C)]", 0, 2, 0, 4, 0, "maximum over the parts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    const auto query = ParseScreenQuery(c.smarts);
    EXPECT_EQ(QvCountQueryTripleBonds(*query), c.triple) << c.why;
    EXPECT_EQ(QvCountQueryAliphaticBonds(*query, 2, 0, 0), c.aliphaticDouble) << c.why;
    EXPECT_EQ(QvCountQueryChainBonds(*query, 0, 7, 0), c.chainN) << c.why;
    EXPECT_EQ(QvCountQueryElementWithBondOrder(*query, 6, 2, 1), c.carbonWithDouble) << c.why;
    EXPECT_EQ(QvCountQueryElementWithHAndBondOrder(*query, 6, 2, 2), c.carbonH2Double) << c.why;
  }
}

TEST(BondSetters, MinimumHydrogensOfTheQuery) {
  // Minimum-hydrogen terms come from queries made from molecules; written here by hand.
  auto query = ParseScreenQuery("C=C");
  // The iterator stands on the first atom, and only that atom gets the new expression. The second
  // carbon has no hydrogen term, so the count is 1 although both carry the double bond.
  std::unique_ptr<QvSystem::QvIterBase<QvQAtomBase>> atom(query->GetQAtoms());
  dynamic_cast<QvQBase*>(atom->Target())->SetExpr(QvElemMinHCountExpr(6, 2));
  EXPECT_EQ(QvCountQueryElementWithHAndBondOrder(*query, 6, 2, 2), 1u);
  // A stated minimum of two hydrogens does not promise three, and the next line fails on the bond
  // order instead.
  EXPECT_EQ(QvCountQueryElementWithHAndBondOrder(*query, 6, 2, 3), 0u);
  EXPECT_EQ(QvCountQueryElementWithHAndBondOrder(*query, 6, 1, 1), 0u);
}

// An element list is not definite: [C,N] may match nitrogen, so the bond cannot be promised as
// C-O, though its oxygen end is certain. With * at both ends, only the fully open question holds.
TEST(BondSetters, QueryBondJoinsDefiniteElementsOnly) {
  const auto query = ParseScreenQuery("[C,N]-O");
  std::unique_ptr<QvSystem::QvIterBase<QvQBondBase>> bond(query->GetQBonds());
  EXPECT_TRUE(QvQueryBondJoinsElements(*bond->Target(), 0, 0));
  EXPECT_TRUE(QvQueryBondJoinsElements(*bond->Target(), 8, 0));
  EXPECT_FALSE(QvQueryBondJoinsElements(*bond->Target(), 6, 8));
  const auto open = ParseScreenQuery("*-*");
  std::unique_ptr<QvSystem::QvIterBase<QvQBondBase>> any(open->GetQBonds());
  EXPECT_FALSE(QvQueryBondJoinsElements(*any->Target(), 6, 0));
  EXPECT_TRUE(QvQueryBondJoinsElements(*any->Target(), 0, 0));
}

// Checks that each setter hands its constructor arguments to the matching count on both sides,
// using one small molecule and the same text as a query.
TEST(BondSetters, SettersCallTheirCounts) {
  const QvScreenBitThresholds one = {{0, 1, "x"}};
  const auto mol = ScreenMol("C#CC=O");
  const auto query = ParseScreenQuery("C#CC=O");
  QvSystem::QvBitVector screen(1);
  const QvScreenBondOrderElementSetter bondOrder(6, 3, 1, one);
  // SetMoleculeBits returns the count as well as writing to the screen: here the two carbons of
  // the triple bond.
  EXPECT_EQ(bondOrder.SetMoleculeBits(screen, *mol), 2u);
  EXPECT_EQ(bondOrder.CountInQuery(*query), 2u);
  const QvScreenBondOrderElementSetSetter bondOrderSet(QvMakeElementSetNOS(), 2, 1, one);
  EXPECT_EQ(bondOrderSet.CountInMolecule(*mol), 1u);
  EXPECT_EQ(bondOrderSet.CountInQuery(*query), 1u);
  const QvScreenAliphaticBondSetter aliphatic(2, 8, 0, one);
  EXPECT_EQ(aliphatic.CountInMolecule(*mol), 1u);
  EXPECT_EQ(aliphatic.CountInQuery(*query), 1u);
  const QvScreenChainBondSetter chain(0, 6, 6, one);
  // Both carbon-carbon bonds lie outside rings, and order 0 accepts the triple and the single one
  // alike.
  EXPECT_EQ(chain.CountInMolecule(*mol), 2u);
  EXPECT_EQ(chain.CountInQuery(*query), 0u);  // the query leaves ring membership open
}

}  // namespace
