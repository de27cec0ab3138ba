/*
 * Exercises a set of atoms and bonds meant to come from one molecule: adding, removing, filtering,
 * copying and clearing. The set refers to members that live in their molecule, so an atom deleted
 * there stays listed in the set until Sweep is called. The molecule of a set is worked out from
 * its members, and that answer decides whether a further atom is accepted. Many checks list the
 * members with Walk and compare them in order.
 */
#include "chem/model/atom_bond_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "deletable_molecule.h"
#include "foundation/error_handler.h"
#include "chem/model/object_predicates.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvAtomBondSet;
using QvChem::QvBondBase;
using QvFixture::DelMol;
using QvSystem::QvErrorHandler;
using QvSystem::QvErrorLevel::Warning;

template <class T>
std::vector<T*> Walk(QvSystem::QvIterBase<T>* iter) {
  // The iterator is handed over to the caller, so it is owned here and freed after the walk.
  std::unique_ptr<QvSystem::QvIterBase<T>> owned(iter);
  std::vector<T*> items;
  for (; owned->IsValid(); owned->Next()) items.push_back(owned->Target());
  return items;
}

class IsCarbon : public QvSystem::QvUnaryPredicate<QvAtomBase> {
 public:
  bool operator()(const QvAtomBase& atom) const override { return atom.IsCarbon(); }
  // The caller owns the new object. The predicate has no state to carry over.
  IsCarbon* CreateCopy() const override { return new IsCarbon; }
};

class AtomBondSetTest : public ::testing::Test {
 protected:
  // With the counters at zero, a test can expect absolute warning counts instead of differences.
  void SetUp() override { QvErrorHandler::ClearCounts(); }
  DelMol molA{3};
  DelMol molB{2};
};

TEST_F(AtomBondSetTest, AddKeepsOrderAndRefusesRepeatsForeignAndDeleted) {
  QvAtomBondSet set;
  EXPECT_TRUE(set.AddAtom(molA.AtomAt(1)));
  EXPECT_FALSE(set.AddAtom(molA.AtomAt(1)));  // already present
  EXPECT_FALSE(set.AddAtom(molB.AtomAt(0)));  // another molecule
  EXPECT_FALSE(set.AddAtom(nullptr));
  // A deleted atom can still be reached through its molecule, which lets the test offer it to the
  // set.
  molA.DeleteAtom(molA.AtomAt(2));
  EXPECT_FALSE(set.AddAtom(molA.AtomAt(2)));
  EXPECT_TRUE(set.AddAtom(molA.AtomAt(0)));
  EXPECT_EQ(set.NumAtoms(), 2u);
  EXPECT_EQ(set.GetMolecule(), &molA);
  // Atoms come back in the order they were added, 1 before 0, not in index order.
  EXPECT_EQ(Walk(set.GetAtoms()), (std::vector<QvAtomBase*>{molA.AtomAt(1), molA.AtomAt(0)}));

  QvAtomBondSet empty;
  EXPECT_TRUE(empty.AddAtom(molB.AtomAt(0)));  // an empty set takes any molecule
  EXPECT_EQ(empty.GetMolecule(), &molB);
}

TEST_F(AtomBondSetTest, MoleculeComesFromFirstLiveAtomOrElseBonds) {
  QvBondBase* bond = molA.Connect(0, 1);
  QvAtomBondSet set;
  set.AddAtom(molA.AtomAt(2));
  set.AddBond(bond);
  molA.DeleteAtom(molA.AtomAt(2));
  // Only deleted atoms: no molecule, even with a live bond.
  EXPECT_EQ(set.GetMolecule(), nullptr);
  // A set without a molecule accepts an atom from elsewhere. The answer then comes from that atom,
  // although a deleted one stands before it.
  EXPECT_TRUE(set.AddAtom(molB.AtomAt(1)));
  EXPECT_EQ(set.GetMolecule(), &molB);

  QvAtomBondSet bondsOnly;
  bondsOnly.AddBond(bond);
  EXPECT_EQ(bondsOnly.GetMolecule(), &molA);
}

TEST_F(AtomBondSetTest, DeletedMembersStayUntilSweep) {
  QvAtomBondSet set;
  set.AddAtoms(molA.Atoms({0, 1, 2}));
  molA.DeleteAtom(molA.AtomAt(1));
  EXPECT_EQ(set.NumAtoms(), 3u);
  EXPECT_EQ(Walk(set.GetAtoms()).size(), 3u);
  // The plain count includes the deleted atom; it takes the predicate to leave it out.
  EXPECT_EQ(set.NumAtoms(QvChem::QvNotDeleted<QvAtomBase>()), 2u);
  EXPECT_TRUE(set.Sweep());
  EXPECT_EQ(Walk(set.GetAtoms()), molA.Atoms({0, 2}));
}

TEST_F(AtomBondSetTest, RemoveAtomClosesTheGap) {
  QvAtomBondSet set;
  set.AddAtoms(molA.Atoms({0, 1, 2}));
  EXPECT_FALSE(set.RemoveAtom(molB.AtomAt(0)));
  EXPECT_FALSE(set.RemoveAtom(nullptr));
  EXPECT_TRUE(set.RemoveAtom(molA.AtomAt(1)));
  EXPECT_FALSE(set.RemoveAtom(molA.AtomAt(1)));
  EXPECT_EQ(Walk(set.GetAtoms()), molA.Atoms({0, 2}));
}

TEST_F(AtomBondSetTest, RemoveSetWarnsAcrossMolecules) {
  QvAtomBondSet full;
  full.AddAtoms(molA.Atoms({0, 1, 2}));
  QvAtomBondSet empty;

  // An empty set has no molecule, so it cannot match that of the full set: the call fails and
  // warns.
  EXPECT_FALSE(full.Remove(empty));
  EXPECT_EQ(QvErrorHandler::GetMessageCount(Warning), 1u);
  EXPECT_FALSE(empty.Remove(full));  // nothing to remove from, no warning
  EXPECT_EQ(QvErrorHandler::GetMessageCount(Warning), 1u);

  QvAtomBondSet some;
  // The atoms are listed in a different order than in the full set, which makes no difference to
  // the removal.
  some.AddAtoms(molA.Atoms({2, 0}));
  EXPECT_TRUE(full.Remove(some));
  EXPECT_EQ(Walk(full.GetAtoms()), molA.Atoms({1}));
}

TEST_F(AtomBondSetTest, CopyThroughMapsDropsMissingAndOutOfRangeImages) {
  QvBondBase* bond01 = molA.Connect(0, 1);
  QvBondBase* bond12 = molA.Connect(1, 2);
  QvAtomBondSet ring;
  ring.AddAtoms(molA.Atoms({0, 1, 2}));
  ring.AddBond(bond01);
  ring.AddBond(bond12);

  DelMol copy(2);
  QvBondBase* copied = copy.Connect(0, 1);
  // Atom 2 has no image, and the map is too short for it anyway.
  const std::vector<QvAtomBase*> atomMap = {copy.AtomAt(0), copy.AtomAt(1)};
  // The maps are looked up by the index of the source atom or bond. Atoms 0 and 1 have images,
  // index 2 lies past the end, and the second bond maps to null, so two atoms and one bond remain.
  const std::vector<QvBondBase*> bondMap = {copied, nullptr};
  QvAtomBondSet mapped(ring, &atomMap, &bondMap);
  EXPECT_EQ(Walk(mapped.GetAtoms()), copy.Atoms({0, 1}));
  EXPECT_EQ(Walk(mapped.GetBonds()), (std::vector<QvBondBase*>{copied}));

  // Without maps the copy refers to the very same atoms and bonds as the source.
  QvAtomBondSet plain(ring, nullptr, nullptr);
  EXPECT_EQ(Walk(plain.GetAtoms()), Walk(ring.GetAtoms()));
  EXPECT_EQ(plain.NumBonds(), 2u);
}

TEST_F(AtomBondSetTest, BuildsFromIteratorsAndFilters) {
  molA.NewAtom(8u);  // atom 3, oxygen
  QvAtomBondSet set(molA.GetAtoms(), nullptr);
  EXPECT_EQ(set.NumAtoms(), 4u);
  EXPECT_EQ(set.NumAtoms(IsCarbon()), 3u);
  EXPECT_EQ(Walk(set.GetAtoms(IsCarbon())), molA.Atoms({0, 1, 2}));

  QvAtomBondSet none;
  // An empty set still hands out an iterator object, one that is invalid from the start. The
  // message level is global, so it has to be raised again below, or later tests in the process
  // would run silenced.
  QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  EXPECT_FALSE(std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>(none.GetAtoms())->IsValid());
  EXPECT_FALSE(
      std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>(none.GetBonds(
          QvChem::QvNotDeleted<QvBondBase>()))->IsValid());
  QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Info);
}

// Exposes the protected role store so the tests can give a set roles.
class RoleSet : public QvAtomBondSet {
 public:
  void AddRole(unsigned role) { Roles().insert(role); }
  // A set that was never given a role may have no store, in which case FindRoles is null and the
  // count is 0.
  size_t RoleCount() const { return FindRoles() ? FindRoles()->size() : 0; }
};

TEST_F(AtomBondSetTest, ClearFormsAndAssignment) {
  RoleSet set;
  set.AddRole(7);
  set.AddAtom(molA.AtomAt(0));
  set.AddBond(molA.Connect(0, 1));

  RoleSet assigned;
  // The cast selects the assignment of the base class, so this checks that it carries the roles
  // along with the members.
  static_cast<QvAtomBondSet&>(assigned) = set;
  EXPECT_EQ(assigned.RoleCount(), 1u);
  EXPECT_EQ(assigned.NumAtoms(), 1u);

  // This form empties the members but keeps the roles, while Clear drops both.
  set.ClearAtomsAndBonds();
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(set.RoleCount(), 1u);
  assigned.Clear();
  EXPECT_TRUE(assigned.IsEmpty());
  EXPECT_EQ(assigned.RoleCount(), 0u);

  std::unique_ptr<QvAtomBondSet> copy(set.CreateCopy());
  EXPECT_TRUE(copy->IsEmpty());
}

}  // namespace
