// Marking the rings of one size and numbering the groups they form.

#include <gtest/gtest.h>

#include <algorithm>

#include "chem/model/chem_predicates.h"
#include "chem/screens/ring_groups.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ScreenMol;

// Checks the masks that mark rings of one size and the numbering of the groups these rings form.
// Each table row runs both functions on one molecule and compares their totals, while two further
// tests look at single array entries. Group numbers start at 1, and 0 stands for an atom or bond
// in no ring of that size. All arrays are indexed by atom or bond index, not by position.
unsigned Marked(const std::vector<bool>& mask) {
  return static_cast<unsigned>(std::count(mask.begin(), mask.end(), true));
}

TEST(RingGroups, MarksAndGroups) {
  struct Case {
    const char* smiles;
    unsigned size, atoms, bonds, groups, groupedBonds;
  };
  // In naphthalene two 6-rings share two atoms and one bond, which leaves 12 - 2 = 10 atoms and 12
  // - 1 = 11 bonds.
  const Case cases[] = {
      {"c1ccccc1", 6, 6, 6, 1, 6},
      {"c1ccc2ccccc2c1", 6, 10, 11, 1, 11},  // the fusion bond is grouped too
      {"c1ccccc1-c1ccccc1", 6, 12, 12, 2, 12},
      {"C1Cc2ccccc2C1", 5, 5, 5, 1, 5},      // indane, its 5-ring
      {"C1Cc2ccccc2C1", 6, 6, 6, 1, 6},      // and its 6-ring
      {"CCCC", 6, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + " size " + std::to_string(c.size));
    const auto mol = ScreenMol(c.smiles);
    std::vector<bool> atomMask, bondMask;
    EXPECT_EQ(QvMarkRingsOfSize(*mol, c.size, atomMask, bondMask), c.atoms != 0);
    EXPECT_EQ(atomMask.size(), mol->GetMaxAtomIdx());
    EXPECT_EQ(Marked(atomMask), c.atoms);
    EXPECT_EQ(Marked(bondMask), c.bonds);
    std::vector<std::uint32_t> atomParts, bondParts;
    EXPECT_EQ(QvPartitionRingsOfSize(*mol, c.size, atomParts, bondParts), c.groups);
    EXPECT_EQ(std::count_if(atomParts.begin(), atomParts.end(), [](auto p) { return p != 0; }),
              static_cast<long>(c.atoms));
    EXPECT_EQ(std::count_if(bondParts.begin(), bondParts.end(), [](auto p) { return p != 0; }),
              static_cast<long>(c.groupedBonds));
  }
}

TEST(RingGroups, BiphenylLinkIsInNoGroup) {
  const auto mol = ScreenMol("c1ccccc1-c1ccccc1");
  std::vector<std::uint32_t> atomParts, bondParts;
  ASSERT_EQ(QvPartitionRingsOfSize(*mol, 6, atomParts, bondParts), 2u);
  const QvBondBase* link = mol->GetBond(mol->GetAtom(QvHasIdx<QvAtomBase>(5)),
                                        mol->GetAtom(QvHasIdx<QvAtomBase>(6)));
  ASSERT_NE(link, nullptr);
  // Both ends of the link are ring atoms, but of different groups, so a bond cannot be grouped by
  // its end atoms alone.
  EXPECT_EQ(bondParts[link->GetIdx()], 0u);
  EXPECT_NE(atomParts[0], atomParts[6]);
}

TEST(RingGroups, IndexGapsStayZero) {
  auto mol = ScreenMol("CC1CCCCC1");
  // The ring atoms keep indices 1 to 6 after the deletion, so the array needs GetMaxAtomIdx
  // entries; the six remaining atoms would give too few.
  mol->DeleteAtom(mol->GetAtom(QvHasIdx<QvAtomBase>(0)));
  std::vector<std::uint32_t> atomParts, bondParts;
  EXPECT_EQ(QvPartitionRingsOfSize(*mol, 6, atomParts, bondParts), 1u);
  ASSERT_EQ(atomParts.size(), mol->GetMaxAtomIdx());
  EXPECT_EQ(atomParts[0], 0u);
  EXPECT_EQ(atomParts[1], 1u);
}

}  // namespace
