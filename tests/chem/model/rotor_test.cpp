/*
 * Holds rotor perception to a small table of four-carbon chains that vary the first bond's order
 * and the middle bond's ring flag, then checks how hydrogens change whether an atom counts as a
 * rotor end.
 */
#include "chem/model/rotor.h"

#include <gtest/gtest.h>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "fixture_molecule.h"

namespace {

using QvFixture::Mol;

TEST(Rotor, RotatableBonds) {
  struct Case { const char* what; unsigned firstOrder; bool inRing; bool rotor; };
  const Case cases[] = {
      {"C-C-C-C", 1, false, true},
      {"C#C-C-C", 3, false, false},  // one end carries a triple bond
      {"C=C-C-C", 2, false, true},
      {"ring bond", 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mol mol({6, 6, 6, 6});
    mol.Connect(0, 1, c.firstOrder);
    QvFixture::Bond* middle = mol.Connect(1, 2);
    mol.Connect(2, 3);
    middle->SetRing(c.inRing);
    EXPECT_EQ(middle->IsRotor(), c.rotor);
    // The free function, called with true, must agree with the member on each row, so the two
    // cannot drift apart.
    EXPECT_EQ(QvChem::QvIsRotorBond(middle, true), c.rotor);
  }

  Mol doubleBond({6, 6, 6, 6});
  doubleBond.Connect(0, 1);
  QvFixture::Bond* middle = doubleBond.Connect(1, 2, 2);
  doubleBond.Connect(2, 3);
  EXPECT_FALSE(middle->IsRotor());
  EXPECT_FALSE(QvChem::QvIsRotorBond(nullptr, false));
}

TEST(Rotor, EndAtomCountsHydrogensOnlyWhenAsked) {
  // A methyl carbon with three implicit hydrogens, and an ethane-like carbon with an
  // explicit hydrogen.
  Mol mol({6, 6, 1});
  mol.Connect(0, 1);
  mol.Connect(1, 2);
  mol.AtomAt(0)->SetImplicitHCount(3);
  EXPECT_FALSE(QvChem::QvIsRotorEndAtom(mol.AtomAt(0), false));
  EXPECT_TRUE(QvChem::QvIsRotorEndAtom(mol.AtomAt(0), true));
  // Without hydrogens atom 1 has one neighbour, carbon 0; counting the explicit hydrogen gives it
  // two.
  EXPECT_FALSE(QvChem::QvIsRotorEndAtom(mol.AtomAt(1), false));
  EXPECT_TRUE(QvChem::QvIsRotorEndAtom(mol.AtomAt(1), true));
  EXPECT_FALSE(QvChem::QvIsRotorEndAtom(nullptr, true));
}

}  // namespace
