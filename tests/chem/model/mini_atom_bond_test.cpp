/*
 * Exercises the atom and bond records of the mini molecule: charge storage, walks over an atom's
 * bonds, changes of bond ends, properties held as generic data, and calls that must be refused.
 * Where linked bonds matter, a QvMiniMol makes the atoms and bonds; other checks use free-standing
 * records. Warnings are checked by reading a running count before and after a call, so only the
 * difference matters.
 */
#include "chem/model/mini_atom_bond.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mini_molecule.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvMiniAtom;
using QvChem::QvMiniBond;
using QvChem::QvMiniMol;
using QvSystem::QvErrorHandler;

unsigned Warnings() { return QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning); }

// The caller owns the iterator that GetBonds returns, hence the unique_ptr. The order of the walk
// is kept, since tests compare it.
std::vector<QvBondBase*> BondsOf(const QvAtomBase* atom) {
  std::vector<QvBondBase*> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> iter(atom->GetBonds());
  for (; iter->IsValid(); iter->Next()) bonds.push_back(iter->Target());
  return bonds;
}

class MiniAtomBond : public ::testing::Test {};

TEST_F(MiniAtomBond, FormalChargeKeepsItsSixBitsAndTheFlags) {
  struct Case { int charge; bool accepted; int readBack; };
  // The limits are symmetric: 31 and -31 are taken, while 32 and -32 are refused and leave the
  // earlier charge of 1 readable.
  const Case cases[] = {
      {31, true, 31}, {-31, true, -31}, {32, false, 1}, {-32, false, 1}, {2, true, 2}, {0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charge);
    QvMiniAtom atom;
    // Both flags are set before the charge, so a charge write that spilled into them would show in
    // the last two checks.
    atom.SetAromatic(true);
    atom.SetInRing(true);
    atom.SetFormalCharge(1);
    EXPECT_EQ(atom.SetFormalCharge(c.charge), c.accepted);
    EXPECT_EQ(atom.GetFormalCharge(), c.readBack);
    EXPECT_TRUE(atom.IsAromatic());
    EXPECT_TRUE(atom.IsInRing());
  }
}

TEST_F(MiniAtomBond, BondListRunsNewestFirstAndWalksBothWays) {
  QvMiniMol mol;
  QvAtomBase* centre = mol.NewAtom(6u);
  std::vector<QvBondBase*> made;
  for (int i = 0; i < 3; ++i) made.push_back(mol.NewBond(centre, mol.NewAtom(6u), 1));
  EXPECT_EQ(BondsOf(centre), (std::vector<QvBondBase*>{made[2], made[1], made[0]}));

  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> iter(centre->GetBonds());
  iter->Prev();
  EXPECT_FALSE(iter->IsValid());  // Prev from the first bond
  // An iterator that has run off the front is usable again after ToLast, which lands on the oldest
  // bond; Prev then moves towards newer ones.
  iter->ToLast();
  ASSERT_TRUE(iter->IsValid());
  EXPECT_EQ(iter->Target(), made[0]);
  iter->Prev();
  EXPECT_EQ(iter->Target(), made[1]);
  iter->Prev();
  EXPECT_EQ(iter->Target(), made[2]);
}

TEST_F(MiniAtomBond, SetBgnRefusesASecondBeginAndWarnsOnlyForASetLink) {
  QvMiniMol mol;
  QvAtomBase* a = mol.NewAtom(6u);
  QvAtomBase* b = mol.NewAtom(8u);
  QvBondBase* bond = mol.NewBond(a, b, 1);
  const unsigned before = Warnings();
  EXPECT_FALSE(bond->SetBgn(b));  // begin atom already set: no message
  EXPECT_EQ(Warnings(), before);

  QvMiniBond loose;
  // A link value of 0 counts as set, even on a bond outside a molecule, so the next SetBgn is
  // refused with a warning.
  loose.SetBgnLink(0);
  EXPECT_FALSE(loose.SetBgn(a));  // "Bond already has valid begin atom"
  EXPECT_EQ(Warnings(), before + 1);
  EXPECT_FALSE(loose.SetEnd(nullptr));
}

TEST_F(MiniAtomBond, SwapEndsKeepsTheBondInBothLists) {
  QvMiniMol mol;
  QvAtomBase* a = mol.NewAtom(6u);
  QvAtomBase* b = mol.NewAtom(7u);
  QvAtomBase* c = mol.NewAtom(8u);
  QvBondBase* ab = mol.NewBond(a, b, 2);
  QvBondBase* bc = mol.NewBond(b, c, 1);
  ASSERT_TRUE(ab->SwapEnds());
  EXPECT_EQ(ab->GetBgn(), b);
  EXPECT_EQ(BondsOf(a), (std::vector<QvBondBase*>{ab}));
  // The swap does not reorder the list: bc was made after ab and still comes first.
  EXPECT_EQ(BondsOf(b), (std::vector<QvBondBase*>{bc, ab}));
  EXPECT_EQ(a->GetExplicitValence(), 2u);
  EXPECT_TRUE(b->IsConnected(a));
}

TEST_F(MiniAtomBond, RarePropertiesLiveInGenericDataOnlyOnceSet) {
  QvMiniAtom atom;
  EXPECT_EQ(atom.GetPartialCharge(), 0.0);
  EXPECT_EQ(atom.GetImpl(), nullptr);
  atom.SetPartialCharge(0.25);
  EXPECT_EQ(atom.GetPartialCharge(), 0.25);
  // The cast picks the const char* overload. A null pointer reads back as an empty string, yet it
  // still creates the data entry, as the HasData check shows.
  atom.SetType(static_cast<const char*>(nullptr));
  atom.SetName(static_cast<const char*>(nullptr));
  EXPECT_STREQ(atom.GetType(), "");
  EXPECT_STREQ(atom.GetName(), "");
  EXPECT_TRUE(atom.HasData(QvSystem::QvFixedTag::AtomTypeName));

  QvChem::QvGraphMolecule graph;
  QvAtomBase* plain = graph.NewAtom(6u);
  QvMiniAtom copy;
  copy.Assign(*plain);
  EXPECT_FALSE(copy.HasData(QvSystem::QvFixedTag::MapIndex));
  EXPECT_FALSE(copy.HasData(QvSystem::QvFixedTag::PartialCharge));
  plain->SetMapIdx(4);
  plain->SetName("CA");
  copy.Assign(*plain);
  EXPECT_EQ(copy.GetMapIdx(), 4u);
  EXPECT_STREQ(copy.GetName(), "CA");
}

TEST_F(MiniAtomBond, DegreeZeroGivesAnEmptyIterator) {
  QvMiniAtom orphan;
  // Without bonds the getters still return an iterator object, which is invalid from the start.
  EXPECT_FALSE(std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>(orphan.GetBonds())->IsValid());
  EXPECT_FALSE(std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>(orphan.GetAtoms())->IsValid());
  QvMiniMol mol;
  QvAtomBase* lone = mol.NewAtom(6u);
  EXPECT_TRUE(BondsOf(lone).empty());
}

TEST_F(MiniAtomBond, AddAndRemoveBondReportAndChangeNothing) {
  QvMiniAtom atom;
  const unsigned before = QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Error);
  // A true result does not mean that a bond was added or removed: both calls return true for null,
  // and the degree stays 0.
  EXPECT_TRUE(atom.AddBond(nullptr));
  EXPECT_TRUE(atom.RemoveBond(nullptr));
  EXPECT_FALSE(atom.OrderBonds({}));
  EXPECT_GE(QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Error) +
                QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning),
            before + 2);
  EXPECT_EQ(atom.GetExplicitDegree(), 0u);
}

}  // namespace
