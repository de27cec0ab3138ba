// Exocyclic atoms, their counts and the exo-element-set setter.

#include <gtest/gtest.h>

#include "chem/screens/element_sets.h"
#include "chem/screens/exocyclic_atoms.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// Counts atoms of one element that are bonded to a ring from outside it by a given bond order,
// first by direct call on molecules, then through an element-set setter on molecules and queries.
// Ring size 0 in a case sets no size limit. An atom or bond that a query leaves open contributes
// nothing to its count.
TEST(ExocyclicAtoms, MoleculeCounts) {
  struct Case {
    const char* smiles;
    int element;
    unsigned order, ringSize, count;
    const char* why;
  };
  const Case cases[] = {
      {"O=C1CCCCC1", 8, 2, 0, 1, "cyclohexanone oxygen"},
      {"O=C1CCCCC1", 8, 1, 0, 0, ""},
      {"O=C1CCCCC1", 8, 2, 6, 1, ""},
      {"O=C1CCCCC1", 8, 2, 5, 0, "no 5-ring: 0 at once"},
      {"Cc1ccccc1", 6, 1, 0, 1, "only the methyl carbon"},
      {"c1ccccc1-c1ccccc1", 6, 1, 0, 2, "each joining atom is exocyclic to the other ring"},
      {"C1CCC2CCCCC2C1", 6, 1, 0, 6, "the neighbours of the fusion atoms, fusion atoms included"},
      {"C1CCC2CCCCC2C1", 6, 1, 6, 6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(QvCountExocyclicElement(*ScreenMol(c.smiles), c.element, c.order, c.ringSize),
              c.count)
        << c.why;
  }
}

TEST(ExocyclicAtoms, Setter) {
  QvSystem::QvBitVector halogens(119);
  // The bit index is the atomic number, so the 119 bits cover elements 0 to 118.
  for (unsigned z : {17u, 35u, 53u}) halogens.SetBitOn(z);
  const QvScreenExoElementSetSetter setter(halogens, 1, {{0, 1, "x"}});
  EXPECT_EQ(setter.CountInMolecule(*ScreenMol("Clc1ccccc1Cl")), 2u);
  EXPECT_EQ(setter.CountInQuery(*ParseScreenQuery("[Cl,Br]-c1ccccc1")), 1u);
  // Cl-or-N may match a nitrogen, which is outside the set; Cl-or-Br above counts because both
  // alternatives are inside.
  EXPECT_EQ(setter.CountInQuery(*ParseScreenQuery("[Cl,N]-c1ccccc1")), 0u);
  EXPECT_EQ(setter.CountInQuery(*ParseScreenQuery("[Cl,Br]c1ccccc1")), 0u) << "order open";
  EXPECT_EQ(QvCountQueryExocyclicElement(*ParseScreenQuery("O=C1CCCCC1"), 8, 2, 6), 1u);
  EXPECT_EQ(QvCountQueryExocyclicElement(*ParseScreenQuery("O=C1CCCC1"), 8, 2, 6), 0u);
}

}  // namespace
