// Charge and element setters and their free counts, molecule and query side.

#include <gtest/gtest.h>

#include "chem/screens/element_sets.h"
#include "chem/screens/element_setters.h"
#include "chem/smiles/expr_deduction.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// The zwitterion row separates the charge counts: one atom is +1, but two are charged. The iron
// row shows that the charge must be equal, not just of the same sign.
TEST(ElementSetters, MoleculeCounts) {
  struct Case {
    const char* smiles;
    unsigned nPlus, anyPlus, charged, dummy, aromaticC, aliphaticC, ringN, halides;
  };
  const Case cases[] = {
      {"C[N+](C)(C)C", 1, 1, 1, 0, 0, 4, 0, 0},
      {"[NH3+]CC(=O)[O-]", 1, 1, 2, 0, 0, 2, 0, 0},  // zwitterion
      {"[Fe+2]", 0, 0, 1, 0, 0, 0, 0, 0},            // +2 counts for neither +1 setter
      {"*C*", 0, 0, 0, 2, 0, 1, 0, 0},               // element 0 is the dummy atom
      {"c1ccncc1CCl", 0, 0, 0, 0, 5, 1, 1, 1},
      {"FC(Cl)(Br)I", 0, 0, 0, 0, 0, 1, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = ScreenMol(c.smiles);
    EXPECT_EQ(QvCountChargedElement(*mol, 1, 7), c.nPlus);
    // Element 0 means any element here, whereas for QvCountElement below it means the dummy atom
    // itself.
    EXPECT_EQ(QvCountChargedElement(*mol, 1, 0), c.anyPlus);
    EXPECT_EQ(QvCountChargedAtoms(*mol), c.charged);
    EXPECT_EQ(QvCountElement(*mol, 0), c.dummy);
    EXPECT_EQ(QvCountAromaticElement(*mol, 6), c.aromaticC);
    EXPECT_EQ(QvCountAliphaticElement(*mol, 6), c.aliphaticC);
    EXPECT_EQ(QvCountRingElement(*mol, 7), c.ringN);
    EXPECT_EQ(QvCountHalides(*mol), c.halides);
  }
}

// Elements beyond a set's last position must count as not in the set. The six positions of short6
// end at 5, so carbon, 6, is already outside.
TEST(ElementSetters, ElementSetPastItsEnd) {
  const auto mol = ScreenMol("[Og]C");  // element 118
  QvSystem::QvBitVector upTo118(119);
  upTo118.SetBitOn(118);
  EXPECT_EQ(QvCountElementSet(*mol, upTo118), 1u);
  QvSystem::QvBitVector short6(6);
  short6.SetBitOn(5);
  EXPECT_EQ(QvCountElementSet(*mol, short6), 0u);  // carbon lies past the set's end
  // The molecule's carbon is not in this set, but element 118 is, so exactly one atom counts.
  EXPECT_EQ(QvCountElementSet(*mol, QvMakeUncommonElementSet()), 1u);
}

// An atom is counted only for what the query states. [#6] is a carbon, yet neither aromatic nor
// aliphatic for certain, so it adds to the element count alone.
TEST(ElementSetters, QueryCounts) {
  struct Case {
    const char* smarts;
    unsigned aromaticC, aliphaticC, element6, ringC, nPlus, oPlus, halides;
    const char* why;
  };
  // In [F,Cl]C[Br,I,N] the first list holds halogens only and counts, but the second could match
  // nitrogen, so the result is 1. The column for O+ stays 0 throughout, checking that a charged
  // nitrogen is not credited to another element.
  const Case cases[] = {
      {"[c]", 1, 0, 1, 0, 0, 0, 0, ""},
      {"C", 0, 1, 1, 0, 0, 0, 0, ""},
      {"[#6]", 0, 0, 1, 0, 0, 0, 0, "aromaticity left open"},
      {"C1CC1", 0, 3, 3, 3, 0, 0, 0, "ring flags of the query graph"},
      {"[C;R]", 0, 1, 1, 0, 0, 0, 0, "a ring term without the atom's own ring flag"},
      {"[N+]C", 0, 1, 1, 0, 1, 0, 0, ""},
      {"[$([N+]C),$([N+]=O)]", 0, 0, 0, 0, 1, 0, 0, "every alternative holds an N+"},
      {"Cl[$(*Br)]", 0, 0, 0, 0, 0, 0, 1, "the recursive pattern replaces the chlorine"},
      {"[F,Cl]C[Br,I,N]", 0, 1, 1, 0, 0, 0, 1, "only halogen lists count"},
      {"Br[$(*Br),$(*Cl)]", 0, 0, 0, 0, 0, 0, 1,
       "the halogen of a recursive pattern may be the bromine itself: BrC matches"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    const auto query = ParseScreenQuery(c.smarts);
    EXPECT_EQ(QvCountQueryAromaticElement(*query, 6), c.aromaticC) << c.why;
    EXPECT_EQ(QvCountQueryAliphaticElement(*query, 6), c.aliphaticC) << c.why;
    EXPECT_EQ(QvCountQueryElement(*query, 6), c.element6) << c.why;
    EXPECT_EQ(QvCountQueryRingElement(*query, 6), c.ringC) << c.why;
    EXPECT_EQ(QvCountQueryChargedElement(*query, 1, 7), c.nPlus) << c.why;
    EXPECT_EQ(QvCountQueryChargedElement(*query, 1, 8), c.oPlus) << c.why;
    // The halide count takes its test for a single atom as an argument; this one decides whether
    // an atom must be a halogen.
    EXPECT_EQ(QvCountQueryHalides(*query, QvQueryAtomDemandsHalogen), c.halides) << c.why;
  }
}

// The benzoate ion gives the setters different answers: six aromatic ring carbons, one aliphatic
// carbon, two oxygens and one negative charge. A setter calling the wrong count would therefore
// mostly show a wrong number.
TEST(ElementSetters, SettersCallTheirCounts) {
  const QvScreenBitThresholds one = {{0, 1, "x"}};
  const auto mol = ScreenMol("c1ccccc1C(=O)[O-]");
  const auto query = ParseScreenQuery("c1ccccc1C(=O)[O-]");
  // The charge is the first argument and the element the second; only one of the two oxygens
  // carries -1.
  EXPECT_EQ(QvScreenChargeSetter(-1, 8, one).CountInMolecule(*mol), 1u);
  EXPECT_EQ(QvScreenChargeSetter(-1, 8, one).CountInQuery(*query), 1u);
  EXPECT_EQ(QvScreenAnyChargeSetter(one).CountInQuery(*query), 1u);
  EXPECT_EQ(QvScreenElementSetter(8, one).CountInQuery(*query), 2u);
  EXPECT_EQ(QvScreenElementSetSetter(QvMakeElementSetOS(), one).CountInMolecule(*mol), 2u);
  EXPECT_EQ(QvScreenAromaticElementSetter(6, one).CountInMolecule(*mol), 6u);
  EXPECT_EQ(QvScreenAromaticElementSetter(6, one).CountInQuery(*query), 6u);
  EXPECT_EQ(QvScreenAliphaticElementSetter(6, one).CountInQuery(*query), 1u);
  EXPECT_EQ(QvScreenRingElementSetter(6, one).CountInQuery(*query), 6u);
  // No halogen is present, so this checks that the count stays at zero.
  EXPECT_EQ(QvScreenHalideSetter(one).CountInMolecule(*mol), 0u);
}

}  // namespace
