/*
 * Checks what an atom works out from its bonds and what it keeps as tagged data, on small
 * molecules built from a list of atomic numbers and joined with Connect. Counts, neighbour lookups
 * and unsaturation follow from the bonds, while radius, chirality, ring membership and stereo pass
 * through the data store, where some tests look at the raw entry too. A stereo value only has
 * meaning relative to an order of neighbours, so the order of the Connect calls is part of those
 * tests.
 */
#include "chem/model/atom_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/model/bond_base.h"
#include "fixture_molecule.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvAtomBase;
using QvFixture::Mol;
namespace Stereo = QvChem::QvAtomStereo;

// The counter is shared by the whole process and may already be above zero, so callers take a
// reading first and compare the difference.
unsigned WarningCount() {
  return QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
}

TEST(AtomBase, DerivedCountsFollowTheBonds) {
  // C(=C)(O)[H] with one implicit hydrogen.
  Mol mol({6, 6, 8, 1});
  mol.Connect(0, 1, 2);
  mol.Connect(0, 2);
  mol.Connect(0, 3);
  QvAtomBase* carbon = mol.AtomAt(0);
  // The implicit hydrogen counts towards degree, valence and total hydrogens. The bonds give an
  // explicit valence of 2 + 1 + 1 = 4, which the hydrogen raises to 5, and three bonded neighbours
  // become a degree of 4. The heavy counts leave out the bonded hydrogen: valence 2 + 1 = 3,
  // degree 2. The call has to come before the table below, which reads the values as it is built.
  carbon->SetImplicitHCount(1);

  struct Case { const char* what; unsigned value; unsigned expected; };
  const Case cases[] = {
      {"explicit valence", carbon->GetExplicitValence(), 4},
      {"heavy valence", carbon->GetHvyValence(), 3},
      {"heavy degree", carbon->GetHvyDegree(), 2},
      {"degree", carbon->GetDegree(), 4},
      {"valence", carbon->GetValence(), 5},
      {"explicit H", carbon->GetExplicitHCount(), 1},
      {"total H", carbon->GetTotalHCount(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value, c.expected);
  }
}

TEST(AtomBase, ElementTests) {
  struct Case { unsigned atomicNum; bool metal; bool halogen; bool hetero; };
  // Hetero here means anything but hydrogen and carbon, so metals qualify as well. The rows also
  // pin the edges: 85 is a halogen, but 117 in the same column is a metal, and so is 200, a number
  // beyond the known elements.
  const Case cases[] = {
      {0, false, false, true},  // a dummy atom counts as hetero
      {1, false, false, false},
      {3, true, false, true},
      {4, true, false, true},
      {6, false, false, false},
      {9, false, true, true},
      {11, true, false, true},
      {26, true, false, true},
      {34, false, false, true},
      {85, false, true, true},
      {86, false, false, true},
      {87, true, false, true},
      {117, true, false, true},
      {200, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atomicNum);
    Mol mol({c.atomicNum});
    const QvAtomBase* atom = mol.AtomAt(0);
    EXPECT_EQ(atom->IsMetal(), c.metal);
    EXPECT_EQ(atom->IsHalogen(), c.halogen);
    EXPECT_EQ(atom->IsHetero(), c.hetero);
  }
}

TEST(AtomBase, NeighbourLookups) {
  Mol mol({8, 1, 1, 6});
  QvChem::QvBondBase* oh = mol.Connect(0, 1);
  // This hydrogen sits on carbon, so it is the counterexample for the polar test, and its bond is
  // one the oxygen has no part in.
  mol.Connect(2, 3);
  const QvAtomBase* oxygen = mol.AtomAt(0);
  EXPECT_EQ(oxygen->GetBond(mol.AtomAt(1)), oh);
  EXPECT_EQ(oxygen->GetBond(mol.AtomAt(3)), nullptr);
  EXPECT_TRUE(oxygen->IsConnected(mol.AtomAt(1)));
  EXPECT_FALSE(oxygen->IsConnected(mol.AtomAt(2)));
  EXPECT_TRUE(mol.AtomAt(1)->IsPolarHydrogen());
  EXPECT_FALSE(mol.AtomAt(2)->IsPolarHydrogen());

  // The functor is bound to one atom and returns the other end of a bond. A copy must stay bound
  // to the same atom, and a bond that does not contain that atom yields null.
  const QvChem::QvGetNbrAtom fromOxygen(oxygen);
  QvChem::QvBondBase* bond = oh;
  EXPECT_EQ(fromOxygen(bond), mol.AtomAt(1));
  std::unique_ptr<QvChem::QvGetNbrAtom> copy(fromOxygen.CreateCopy());
  EXPECT_EQ((*copy)(bond), mol.AtomAt(1));
  QvChem::QvBondBase* other = mol.AtomAt(2)->GetBond(mol.AtomAt(3));
  EXPECT_EQ(fromOxygen(other), nullptr);
}

TEST(AtomBase, PropertiesKeptAsData) {
  Mol mol({6});
  QvAtomBase* atom = mol.AtomAt(0);
  // With nothing stored yet, the getters fall back to zero or false.
  EXPECT_EQ(atom->GetRxnRole(), 0u);
  EXPECT_EQ(atom->GetRadius(), 0.0);
  EXPECT_FALSE(atom->IsChiral());
  EXPECT_TRUE(atom->SetRxnRole(2));
  EXPECT_TRUE(atom->SetRadius(1.7));
  EXPECT_TRUE(atom->SetChirality(true));
  EXPECT_TRUE(atom->SetInRing(true));
  EXPECT_EQ(atom->GetRxnRole(), 2u);
  EXPECT_EQ(atom->GetRadius(), 1.7);
  EXPECT_TRUE(atom->IsChiral());
  EXPECT_TRUE(atom->GetData<bool>(QvSystem::QvFixedTag::Ring));

  // A wrongly typed entry is kept; reading and writing it warn.
  Mol other({6});
  QvAtomBase* mismatched = other.AtomAt(0);
  mismatched->SetData<int>(QvSystem::QvFixedTag::Radius, 3);
  const unsigned before = WarningCount();
  EXPECT_FALSE(mismatched->SetRadius(1.0));
  EXPECT_EQ(mismatched->GetRadius(), 0.0);
  // The refused write and the read that falls back to 0.0 add two warnings between them, and the
  // int entry survives both.
  EXPECT_EQ(WarningCount(), before + 2);
  EXPECT_EQ(mismatched->GetData<int>(QvSystem::QvFixedTag::Radius), 3);
}

// A centre whose neighbours are C1, C2, C3 in bond order.
struct Centre {
  Mol mol{{6, 6, 6, 6}};
  Centre() {
    mol.Connect(0, 1);
    mol.Connect(0, 2);
    mol.Connect(0, 3);
  }
  // Atom indices match the order of bonding, so c(1), c(2), c(3) is also the reference order for
  // stereo.
  QvAtomBase* atom() const { return mol.AtomAt(0); }
  QvAtomBase* c(unsigned i) const { return mol.AtomAt(i); }
};

TEST(AtomBase, TetrahedralStereoIsRelativeToTheNamedOrder) {
  Centre centre;
  // The named order 2, 1, 3 is one swap away from the reference order 1, 2, 3, so Right is turned
  // into Left before it is stored.
  ASSERT_TRUE(centre.atom()->SetStereo({centre.c(2), centre.c(1), centre.c(3)}, Stereo::Tetra,
                                       Stereo::Right));
  EXPECT_EQ(centre.atom()->GetData<unsigned>(Stereo::Tetra), unsigned{Stereo::Left});

  struct Case { std::vector<unsigned> order; unsigned expected; };
  // An even rearrangement keeps the stored value and an odd one flips it: 3, 1, 2 takes two swaps
  // and stays Left, while 2, 1, 3 takes one and gives Right. With a repeated or missing neighbour
  // there is no order to compare, so the answer is Undefined.
  const Case cases[] = {
      {{1, 2, 3}, Stereo::Left},
      {{3, 1, 2}, Stereo::Left},   // a rotation
      {{2, 1, 3}, Stereo::Right},  // a swap
      {{1, 1, 3}, Stereo::Undefined},
      {{1, 2}, Stereo::Undefined},
  };
  for (const Case& c : cases) {
    std::vector<QvAtomBase*> nbrs;
    for (unsigned i : c.order) nbrs.push_back(centre.c(i));
    SCOPED_TRACE(nbrs.size());
    EXPECT_EQ(centre.atom()->GetStereo(nbrs, Stereo::Tetra), c.expected);
  }
  // Nothing is stored under this class, so it reads as 0 even for a valid list of neighbours.
  EXPECT_EQ(centre.atom()->GetStereo({centre.c(1), centre.c(2), centre.c(3)}, 56), 0u);
}

TEST(AtomBase, HydrogensComeLastInTheReferenceOrder) {
  // H bonded first, then three carbons: the reference order is C, C, C, H.
  Mol mol({6, 1, 6, 6, 6, 6});
  // Atom 5 stays unbonded and serves as the stranger in the last check.
  for (unsigned i = 1; i <= 4; ++i) mol.Connect(0, i);
  QvAtomBase* atom = mol.AtomAt(0);
  QvAtomBase* h = mol.AtomAt(1);
  QvAtomBase* c2 = mol.AtomAt(2);
  QvAtomBase* c3 = mol.AtomAt(3);
  QvAtomBase* c4 = mol.AtomAt(4);
  // The named order equals the reference order, so Right is stored unchanged. Had the hydrogen
  // kept its place as the first one bonded, the reference would be h, c2, c3, c4, three swaps
  // away, and Left would be stored.
  ASSERT_TRUE(atom->SetStereo({c2, c3, c4, h}, Stereo::Tetra, Stereo::Right));
  EXPECT_EQ(atom->GetData<unsigned>(Stereo::Tetra), unsigned{Stereo::Right});
  // The fourth atom is implied by the first three.
  EXPECT_EQ(atom->GetStereo({c2, c3, c4, c4}, Stereo::Tetra), unsigned{Stereo::Right});
  EXPECT_EQ(atom->GetStereo({c3, c2, c4, h}, Stereo::Tetra), unsigned{Stereo::Left});
  // Moving the hydrogen from last to first takes it past three carbons, an odd number of swaps, so
  // the value flips.
  EXPECT_EQ(atom->GetStereo({h, c2, c3, c4}, Stereo::Tetra), unsigned{Stereo::Left});
  EXPECT_EQ(atom->GetStereo({c2, c3, mol.AtomAt(5), h}, Stereo::Tetra), 0u);
}

TEST(AtomBase, StereoSetterRefusalsAndClearing) {
  Centre centre;
  QvAtomBase* atom = centre.atom();
  const std::vector<QvAtomBase*> nbrs = {centre.c(1), centre.c(2), centre.c(3)};
  // Each refused call differs from a valid one in a single respect: the value, the stereo class or
  // the number of neighbours. None of them may leave an entry behind.
  EXPECT_FALSE(atom->SetStereo(nbrs, Stereo::Tetra, 1));
  EXPECT_FALSE(atom->SetStereo(nbrs, 56, Stereo::Right));
  EXPECT_FALSE(atom->SetStereo({centre.c(1), centre.c(2)}, Stereo::Tetra, Stereo::Right));
  EXPECT_FALSE(atom->HasData(unsigned{Stereo::Tetra}));

  // The value 0 is accepted even for the class that has just refused Right, and it is stored as an
  // entry.
  EXPECT_TRUE(atom->SetStereo(nbrs, 56, 0));
  EXPECT_TRUE(atom->HasData(56u));
  EXPECT_EQ(atom->GetData<unsigned>(56), 0u);

  ASSERT_TRUE(atom->SetStereo(nbrs, Stereo::Tetra, Stereo::Left));
  EXPECT_TRUE(atom->HasStereoSpecified(Stereo::Any));
  EXPECT_TRUE(atom->HasStereoSpecified(Stereo::Tetra));
  // Writing 0 clears the stereo: the class no longer counts as specified, so a query for Any finds
  // nothing either.
  EXPECT_TRUE(atom->SetStereo(nbrs, Stereo::Tetra, 0));
  EXPECT_FALSE(atom->HasStereoSpecified(Stereo::Any));
}

TEST(AtomBase, ParityOfNeighbourLists) {
  Mol mol({6, 6, 6, 6, 6});
  std::vector<QvAtomBase*> a;
  for (unsigned i = 0; i < 5; ++i) a.push_back(mol.AtomAt(i));
  const std::vector<QvAtomBase*> ref3 = {a[0], a[1], a[2]};
  const std::vector<QvAtomBase*> ref4 = {a[0], a[1], a[2], a[3]};
  // Parity 1 stands for an even rearrangement, 2 for an odd one, and 0 for lists that do not match
  // because of a foreign or repeated atom.
  struct Case { std::vector<QvAtomBase*> nbrs; const std::vector<QvAtomBase*>* ref; unsigned parity; };
  const Case cases[] = {
      {{a[1], a[2], a[0]}, &ref3, 1},
      {{a[0], a[2], a[1]}, &ref3, 2},
      {{a[0], a[1], a[4]}, &ref3, 0},
      {{a[0], a[1], a[2]}, &ref4, 1},   // fourth implied: a[3]
      {{a[1], a[0], a[2]}, &ref4, 2},
      {{a[3], a[0], a[1]}, &ref4, 2},   // completed to a[3] a[0] a[1] a[2], a 4-cycle: odd
      {{a[0], a[0], a[1]}, &ref4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parity);
    // The length of the reference picks the function. The length of nbrs could not, because three
    // atoms are also valid against a reference of four, with the last one implied.
    const unsigned parity = c.ref->size() == 3 ? QvChem::QvStereoParity3(c.nbrs, *c.ref)
                                               : QvChem::QvStereoParity4(c.nbrs, *c.ref);
    EXPECT_EQ(parity, c.parity);
  }
}

TEST(AtomBase, DeprecatedAxialWarnsOncePerProcess) {
  Mol mol({6});
  QvAtomBase* atom = mol.AtomAt(0);
  const unsigned before = WarningCount();
  EXPECT_FALSE(atom->GetAxial());
  EXPECT_FALSE(atom->GetAxial());
  // The getter and the setter each have their own warning, so two calls of one add a single
  // message and two calls of the other add one more. The counts hold only if nothing earlier has
  // used up either warning.
  EXPECT_EQ(WarningCount(), before + 1);
  EXPECT_FALSE(atom->SetAxial(true));
  EXPECT_FALSE(atom->SetAxial(true));
  EXPECT_EQ(WarningCount(), before + 2);
}

TEST(AtomBase, AlphaBetaUnsaturation) {
  struct Case { const char* what; unsigned betaNum; unsigned betaOrder; bool aromatic;
                bool includePAndS; bool expected; };
  const Case cases[] = {
      {"C-C=C", 6, 2, false, false, true},
      {"C-C-C", 6, 1, false, false, false},
      {"C-C:C aromatic bond", 6, 1, true, false, true},
      {"C-C=S without P and S", 16, 2, false, false, false},
      {"C-C=S with P and S", 16, 2, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mol mol({6, 6, c.betaNum});
    mol.Connect(0, 1);
    // Atom 0 is the one tested, so this outer bond is the one that must be unsaturated. The
    // aromatic flag is enough even at order 1.
    mol.Connect(1, 2, c.betaOrder)->SetAromatic(c.aromatic);
    EXPECT_EQ(mol.AtomAt(0)->HasAlphaBetaUnsat(c.includePAndS), c.expected);
  }
  // An aromatic atom passes by itself, without any bonds.
  Mol aromatic({6});
  aromatic.AtomAt(0)->SetAromatic(true);
  EXPECT_TRUE(aromatic.AtomAt(0)->HasAlphaBetaUnsat(false));
}

TEST(AtomBase, TypeTestChainsToTheBase) {
  Mol mol({6});
  const QvAtomBase* atom = mol.AtomAt(0);
  EXPECT_TRUE(atom->IsTypeId(QvSystem::QvGetTypeId<QvAtomBase>()));
  EXPECT_TRUE(atom->IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvBase>()));
  // The bond class has the same base as the atom class, but sharing a base must not make the two
  // types match.
  EXPECT_FALSE(atom->IsTypeId(QvSystem::QvGetTypeId<QvChem::QvBondBase>()));
}

}  // namespace
