/*
 * Checks the cis/trans stereo, the reference neighbours and the stored properties of a bond.
 * Stereo is kept as one value relative to a reference neighbour at each end, and a query that
 * names other neighbours is translated through those references. The reference depends on the
 * order of bonding, with hydrogens considered last, so the order of the Connect calls in the
 * fixture matters.
 */
#include "chem/model/bond_base.h"

#include <gtest/gtest.h>

#include <vector>

#include "chem/model/atom_base.h"
#include "fixture_molecule.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvFixture::Mol;
namespace Stereo = QvChem::QvBondStereo;

// A-C1=C2-B with a second neighbour D on C2 (bonded after B) and a hydrogen H on C1
// (bonded before A), so the reference neighbours are A and B.
struct DoubleBond {
  Mol mol{{6, 6, 6, 6, 6, 1}};
  QvBondBase* bond;
  DoubleBond() {
    mol.Connect(1, 5);
    bond = mol.Connect(1, 2, 2);
    mol.Connect(0, 1);
    // B has to be bonded before D. With these two lines swapped, D would be the reference
    // neighbour and the raw stored value would be the opposite one.
    mol.Connect(2, 3);
    mol.Connect(2, 4);
  }
  QvAtomBase* A() const { return mol.AtomAt(0); }
  QvAtomBase* B() const { return mol.AtomAt(3); }
  QvAtomBase* D() const { return mol.AtomAt(4); }
  QvAtomBase* H() const { return mol.AtomAt(5); }
};

TEST(BondBase, CisTransIsRelativeToTheReferenceNeighbours) {
  DoubleBond db;
  ASSERT_TRUE(db.bond->SetStereo({db.A(), db.B()}, Stereo::CisTrans, Stereo::Cis));
  EXPECT_EQ(db.bond->GetData<unsigned>(Stereo::CisTrans), unsigned{Stereo::Cis});

  struct Case { const char* what; std::vector<QvAtomBase*> nbrs; unsigned expected; };
  // Replacing a neighbour by the other one on the same carbon flips the value, while naming the
  // far end first does not. B and D sit on the same carbon, so together they describe no
  // arrangement across the bond.
  const Case cases[] = {
      {"reference neighbours", {db.A(), db.B()}, Stereo::Cis},
      {"other neighbour of the end", {db.A(), db.D()}, Stereo::Trans},
      {"hydrogen on the begin", {db.H(), db.B()}, Stereo::Trans},
      {"named end first", {db.B(), db.A()}, Stereo::Cis},
      {"named end first, other", {db.D(), db.A()}, Stereo::Trans},
      {"not neighbours", {db.B(), db.D()}, Stereo::Undefined},
      {"one atom", {db.A()}, Stereo::Undefined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(db.bond->GetStereo(c.nbrs, Stereo::CisTrans), c.expected);
  }
  EXPECT_EQ(db.bond->GetStereo({db.A(), db.B()}, 57), 0u);

  // Setting from the other side stores the value as seen from the references.
  ASSERT_TRUE(db.bond->SetStereo({db.D(), db.A()}, Stereo::CisTrans, Stereo::Cis));
  // D and B share a carbon, so D being cis to A puts B trans to A.
  EXPECT_EQ(db.bond->GetStereo({db.A(), db.B()}, Stereo::CisTrans), unsigned{Stereo::Trans});
}

TEST(BondBase, CisTransSetterRefusalsAndClearing) {
  DoubleBond db;
  // The refused calls name two atoms on one end, a value that is not accepted, another class and a
  // single atom. None of them leaves an entry.
  EXPECT_FALSE(db.bond->SetStereo({db.B(), db.D()}, Stereo::CisTrans, Stereo::Cis));
  EXPECT_FALSE(db.bond->SetStereo({db.A(), db.B()}, Stereo::CisTrans, 2));
  EXPECT_FALSE(db.bond->SetStereo({db.A(), db.B()}, 57, Stereo::Cis));
  EXPECT_FALSE(db.bond->SetStereo({db.A()}, Stereo::CisTrans, Stereo::Cis));
  EXPECT_FALSE(db.bond->HasData(unsigned{Stereo::CisTrans}));

  ASSERT_TRUE(db.bond->SetStereo({db.A(), db.B()}, Stereo::CisTrans, Stereo::Trans));
  EXPECT_TRUE(db.bond->HasStereoSpecified(Stereo::Any));
  // Clearing needs no neighbours, since 0 does not depend on their order.
  EXPECT_TRUE(db.bond->SetStereo({}, Stereo::CisTrans, 0));
  EXPECT_FALSE(db.bond->HasStereoSpecified(Stereo::Any));
  EXPECT_TRUE(db.bond->SetStereo({}, 70, 0));
  EXPECT_TRUE(db.bond->HasData(70u));
}

TEST(BondBase, ReferenceNeighbourFallsBackToHydrogens) {
  // H-C1=C2: the only neighbour of C1 besides C2 is a hydrogen.
  Mol mol({1, 6, 6});
  mol.Connect(0, 1);
  mol.Connect(1, 2, 2);
  EXPECT_TRUE(QvChem::QvIsReferenceNeighbour(mol.AtomAt(1), mol.AtomAt(0), mol.AtomAt(2)));
  // The candidate is the other end of the double bond itself, which does not count as a reference
  // neighbour.
  EXPECT_FALSE(QvChem::QvIsReferenceNeighbour(mol.AtomAt(2), mol.AtomAt(1), mol.AtomAt(1)));
}

TEST(BondBase, DefaultsKeptAsDataAndEndIndices) {
  Mol mol({6, 8});
  // The ends stay in the order given, here with the higher index first.
  QvBondBase* bond = mol.Connect(1, 0);
  EXPECT_EQ(bond->GetBgnIdx(), 1u);
  EXPECT_EQ(bond->GetEndIdx(), 0u);
  QvFixture::Bond dangling(&mol, mol.AtomAt(0), nullptr, 1, 5);
  // A missing end atom reads as the largest 32-bit value instead of being dereferenced.
  EXPECT_EQ(dangling.GetEndIdx(), 0xffffffffu);
  EXPECT_FALSE(bond->IsChiral());
  EXPECT_TRUE(bond->SetChirality(true));
  EXPECT_TRUE(bond->IsChiral());
  EXPECT_TRUE(bond->SetInRing(true));
  EXPECT_TRUE(bond->GetData<bool>(QvSystem::QvFixedTag::Ring));
  EXPECT_TRUE(bond->IsTypeId(QvSystem::QvGetTypeId<QvBondBase>()));
  EXPECT_TRUE(bond->IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvBase>()));
  EXPECT_FALSE(bond->IsTypeId(QvSystem::QvGetTypeId<QvAtomBase>()));
}

}  // namespace
