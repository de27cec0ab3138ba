/*
 * Checks what a molecule class gets from QvMolBase, run through the fixture molecule Mol, whose
 * constructor list gives one number per atom. The tests cover the dependencies between
 * perceived-property flags, bond lookup by atom pair, the state of an empty molecule, and the
 * making and deleting of groups. They share no state, since each builds its own molecules.
 */
#include "chem/model/mol_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/model/group.h"

#include "fixture_molecule.h"

namespace {

using QvChem::QvMolBase;
using QvFixture::Mol;
namespace Perceived = QvChem::QvPerceived;

TEST(MolBase, FullPerceptionNeedsTheWholeChain) {
  struct Case { unsigned set; unsigned bit; bool expected; };
  // A flag that is set may still not count as fully perceived. AtomStereo stays false with
  // Chirality and Aromaticity beside it and turns true once Rings joins them, while Rings and
  // SecondaryStructure need nothing but themselves.
  const Case cases[] = {
      {Perceived::AtomStereo | Perceived::Chirality, Perceived::AtomStereo, false},
      {Perceived::AtomStereo | Perceived::Chirality | Perceived::Aromaticity,
       Perceived::AtomStereo, false},
      {Perceived::AtomStereo | Perceived::Chirality | Perceived::Aromaticity | Perceived::Rings,
       Perceived::AtomStereo, true},
      {Perceived::Aromaticity, Perceived::Aromaticity, false},
      {Perceived::Hybridization | Perceived::Aromaticity | Perceived::Rings,
       Perceived::Hybridization, true},
      {Perceived::Rings, Perceived::Rings, true},
      {Perceived::SecondaryStructure, Perceived::SecondaryStructure, true},
      {0, Perceived::Rings, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Mol mol;
    mol.SetPerceived(c.set, true);
    EXPECT_EQ(QvChem::QvIsFullyPerceived(mol, c.bit), c.expected);
  }
}

TEST(MolBase, BondBetweenTwoAtoms) {
  Mol mol({6, 6, 8});
  QvChem::QvBondBase* cc = mol.Connect(0, 1);
  EXPECT_EQ(mol.GetBond(mol.AtomAt(0), mol.AtomAt(1)), cc);
  EXPECT_EQ(mol.GetBond(mol.AtomAt(1), mol.AtomAt(0)), cc);
  EXPECT_EQ(mol.GetBond(mol.AtomAt(0), mol.AtomAt(2)), nullptr);
  // A null atom is a legal argument and finds no bond.
  EXPECT_EQ(mol.GetBond(nullptr, mol.AtomAt(0)), nullptr);
}

TEST(MolBase, Defaults) {
  Mol empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_STREQ(empty.GetTitle(), "");
  EXPECT_FALSE(empty.Compress());
  EXPECT_FALSE(empty.UnCompress());
  EXPECT_FALSE(empty.IsRxn());
  EXPECT_TRUE(empty.SetRxn(true));
  EXPECT_TRUE(empty.IsRxn());
  // ClearBase also drops the flag that SetRxn raised.
  empty.ClearBase();
  EXPECT_FALSE(empty.IsRxn());
  EXPECT_TRUE(Mol({6}).IsValid());

  // IsTypeId answers for base classes too, and refuses a type that is not an ancestor.
  EXPECT_TRUE(empty.IsTypeId(QvSystem::QvGetTypeId<QvMolBase>()));
  EXPECT_TRUE(empty.IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvBase>()));
  EXPECT_FALSE(empty.IsTypeId(QvSystem::QvGetTypeId<QvChem::QvAtomBase>()));
}

TEST(MolBase, NoGroupsUntilOneIsMade) {
  Mol mol({6});
  EXPECT_EQ(mol.NumGroups(), 0u);
  EXPECT_EQ(mol.GetGroup(QvSystem::QvIsTrue<QvChem::QvGroupBase>()), nullptr);
  // The caller owns the iterator that GetGroups returns, so it goes into a unique_ptr. Without
  // groups it is invalid from the start.
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvGroupBase>> groups(mol.GetGroups());
  EXPECT_FALSE(groups->IsValid());

  QvChem::QvGroupBase* group = mol.NewGroup(5, std::vector<QvChem::QvAtomBase*>{mol.AtomAt(0)});
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(mol.NumGroups(), 1u);
  EXPECT_EQ(mol.GetGroup(QvSystem::QvIsTrue<QvChem::QvGroupBase>()), group);
  EXPECT_TRUE(mol.DeleteGroup(group));
  EXPECT_EQ(mol.NumGroups(), 0u);
}

}  // namespace
