/*
 * Checks counts and ratios computed from small molecules against values worked out by hand. A
 * shared helper turns each SMILES string into a perceived molecule that goes straight to a
 * calculator, so an expectation depends on that perception as well as on the calculator. One test
 * builds its molecule atom by atom instead, to pin down the results when no rings have been
 * perceived.
 */
#include "fp/sources/property_calculators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

TEST(AromaticRingCountTest, IndependentRingsOfAromaticSystems) {
  struct Case {
    const char* smiles;
    unsigned rings;
  };
  const Case cases[] = {
      {"c1ccccc1", 1}, {"c1ccc2ccccc2c1", 2}, {"c1ccc(cc1)-c1ccccc1", 2},
      {"C1CCCCC1", 0}, {"c1ccc2[nH]ccc2c1", 2}, {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(QvFP::QvCountAromaticRings(*Smiles(c.smiles)), c.rings);
  }
}

TEST(FractionCsp3Test, FourConnectionsOverCarbons) {
  EXPECT_EQ(QvFP::QvComputeFractionCsp3(*Smiles("CCO")), 1.0f);
  EXPECT_EQ(QvFP::QvComputeFractionCsp3(*Smiles("c1ccccc1")), 0.0f);
  // One of toluene's seven carbons has four connections. The expected value is written as a float
  // division because the comparison is exact and a rounded decimal could miss it.
  EXPECT_EQ(QvFP::QvComputeFractionCsp3(*Smiles("Cc1ccccc1")), 1.0f / 7.0f);
  // Hydrogens written as atoms must count as connections just like implicit ones: this carbon has
  // four of them, which gives 1 / 1.
  EXPECT_EQ(QvFP::QvComputeFractionCsp3(*Smiles("[H]C([H])([H])[H]")), 1.0f);
  // NaN compares unequal even to itself, so the case without carbon needs isnan instead of
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(QvFP::QvComputeFractionCsp3(*Smiles("O"))));
}

TEST(RotatableBondCountTest, RotorsAndExclusions) {
  struct Case {
    const char* smiles;
    unsigned plain;
    unsigned withRings;
    const char* why;
  };
  const Case cases[] = {
      {"CCCC", 1, 1, "only the central bond has two heavy neighbours at both ends"},
      {"CC", 0, 0, "ethane"},
      {"CNC(C)=O", 0, 0, "amide C-N excluded, the rest end at a methyl"},
      {"CCNC(C)=O", 1, 1, "the N-CH2 bond"},
      {"CCOC(C)=O", 1, 1, "the O-CH2 bond; the ester C-O is excluded"},
      {"CC(=N)NC", 0, 0, "amidine C-N excluded"},
      {"CCC#CCC", 1, 1, "the triple bond, with crowded ends on both sides"},
      {"CC#CCCC", 1, 1, "2-hexyne: the CH2-CH2 bond; its triple bond has a bare methyl end"},
      {"CC#CC", 0, 0, "2-butyne"},
      {"C1CCCCC1", 0, 2, "ring bonds are no rotors; six flexible ring bonds add 6 - 4"},
      {"c1ccccc1", 0, 0, "no non-aromatic ring bond"},
      {"C1CCCC1", 0, 0, "fewer than six ring bonds"},
      {"C1CCCCCCC1", 0, 4, "cyclooctane: 8 - 4"},
      {"C1CCC2CCCCC2C1", 0, 2, "decalin: 11 - 4, less 1 + 4 for the six-ring fusion bond"},
      {"CCc1ccccc1", 1, 1, "the ring-CH2 bond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    const auto mol = Smiles(c.smiles);
    EXPECT_EQ(QvFP::QvCountRotatableBonds(*mol, false), c.plain);
    EXPECT_EQ(QvFP::QvCountRotatableBonds(*mol, true), c.withRings);
  }
}

// Cyclohexane built atom by atom, with no ring perception run.
TEST(RotatableBondCountTest, UnperceivedRingBondsCountAsRotors) {
  QvChem::QvGraphMolecule mol;
  std::vector<QvChem::QvAtomBase*> ring;
  for (unsigned i = 0; i < 6; ++i) {
    ring.push_back(mol.NewAtom(6));
    ring.back()->SetImplicitHCount(2);
  }
  // The modulo closes the ring: at i = 5 the bond joins atom 5 to atom 0.
  for (unsigned i = 0; i < 6; ++i) mol.NewBond(ring[i], ring[(i + 1) % 6], 1);
  // Without ring data the six single bonds pass as chain bonds; the perceived cyclohexane in the
  // table above gives 0.
  EXPECT_EQ(QvFP::QvCountRotatableBonds(mol, false), 6u);
  EXPECT_EQ(QvFP::QvCountAromaticRings(mol), 0u);
}

TEST(RotatableBondCountTest, TripleBondNeedsCrowdedEndsOnBothSides) {
  struct Case {
    const char* smiles;
    bool rotatable;
  };
  for (const Case& c : {Case{"CCC#CCC", true}, Case{"CC#CCCC", false}, Case{"CC#CC", false}}) {
    SCOPED_TRACE(c.smiles);
    const auto mol = Smiles(c.smiles);
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol->GetBonds());
    for (; bonds->IsValid(); bonds->Next())
      if (bonds->Target()->GetOrder() == 3) {
        EXPECT_EQ(QvFP::is_rotatable_triple_bond(*bonds->Target()), c.rotatable);
      }
  }
}

}  // namespace
