/*
 * Exercises how atom groups live on a molecule: making them from atoms, bonds or sets, marking
 * them deleted, sweeping them out, filtering them and carrying them to another molecule. Two views
 * of the same list are compared: NumGroups and GetGroups pass over deleted groups, while ListSize
 * counts the raw entries, so a gap between them is what Sweep has yet to drop. The list holds
 * shared pointers, which decides when a group dies and why copied molecule data needs a clone.
 * Refusals show up as null or false results and, for NewGroup, in a static warning count that must
 * be cleared before a block that checks it.
 */
#include "chem/model/group.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/tag_data.h"
#include "deletable_molecule.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvAtomBondSet;
using QvChem::QvBondBase;
using QvChem::QvGroupBase;
using QvChem::QvGroupImpl;
using QvFixture::DelMol;
using QvSystem::QvErrorHandler;
using QvSystem::QvErrorLevel::Warning;

// Takes ownership of the iterator and frees it on return, so a call such as GetAtoms() can be
// passed straight in. The iterator must not be null. The pointers returned are borrowed from the
// molecule or group.
template <class T>
std::vector<T*> Walk(QvSystem::QvIterBase<T>* iter) {
  std::unique_ptr<QvSystem::QvIterBase<T>> owned(iter);
  std::vector<T*> items;
  for (; owned->IsValid(); owned->Next()) items.push_back(owned->Target());
  return items;
}

// Counts raw list entries, groups marked deleted included. A molecule that has no list yet counts
// as zero.
size_t ListSize(const QvSystem::QvBase& x) {
  const QvChem::QvGroupList* list = QvChem::QvGetGroupList(x);
  return list ? list->size() : 0;
}

// Counts its own destruction, to tell when the last shared pointer to it went.
class TrackedGroup : public QvGroupImpl {
 public:
  // The counter is borrowed and must outlive the group, because the destructor writes to it.
  TrackedGroup(QvChem::QvMolBase* parent, int* destroyed)
      : QvGroupImpl(parent, QvChem::QvGroupType::User), destroyed_(destroyed) {}
  ~TrackedGroup() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Four atoms with bonds 0-1 and 1-2. Atom 3 has no bond, so a test can delete it without losing
// one. The molecule is rebuilt for each test.
class GroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The count is static and outlives a test, so warnings from an earlier one would otherwise be
    // added in.
    QvErrorHandler::ClearCounts();
    bond01 = mol.Connect(0, 1);
    bond12 = mol.Connect(1, 2);
  }
  unsigned Warnings() const { return QvErrorHandler::GetMessageCount(Warning); }

  DelMol mol{4};
  QvBondBase* bond01 = nullptr;
  QvBondBase* bond12 = nullptr;
};

// Each refusal must return null, give exactly one warning and leave no entry behind, not even one
// marked deleted.
TEST_F(GroupTest, NewGroupRefusalsWarnAndListNothing) {
  DelMol empty;
  DelMol other(2);
  QvAtomBondSet foreign;
  foreign.AddAtom(other.AtomAt(0));
  // Without a sweep the atom is just marked, so it can still be looked up and offered to NewGroup
  // as a deleted member.
  mol.DeleteAtom(mol.AtomAt(3));

  struct Case {
    const char* why;
    // Lambdas without captures convert to this plain function pointer, which is why the molecules
    // and the set come in as arguments.
    QvGroupBase* (*make)(DelMol& mol, DelMol& empty, const QvAtomBondSet& foreign);
  };
  const Case cases[] = {
      {"no atoms given",
       [](DelMol& m, DelMol&, const QvAtomBondSet&) {
         // The vector type is spelled out to select the atom overload; bare braces would not say
         // whether atoms or bonds are meant.
         return m.NewGroup(1, std::vector<QvAtomBase*>{});
       }},
      {"no bonds given",
       [](DelMol& m, DelMol&, const QvAtomBondSet&) {
         return m.NewGroup(1, std::vector<QvBondBase*>{});
       }},
      {"neither given",
       [](DelMol& m, DelMol&, const QvAtomBondSet&) {
         return m.NewGroup(1, std::vector<QvAtomBase*>{}, std::vector<QvBondBase*>{});
       }},
      {"only a deleted atom",
       [](DelMol& m, DelMol&, const QvAtomBondSet&) { return m.NewGroup(1, m.Atoms({3})); }},
      {"atoms of another molecule",
       [](DelMol& m, DelMol&, const QvAtomBondSet& f) {
         return m.NewGroup(1, std::vector<QvAtomBase*>(f.GetAtomVector()));
       }},
      {"molecule without atoms",
       [](DelMol& m, DelMol& e, const QvAtomBondSet&) { return e.NewGroup(1, m.Atoms({0})); }},
      {"empty set",
       [](DelMol& m, DelMol&, const QvAtomBondSet&) { return m.NewGroup(1, QvAtomBondSet()); }},
      {"set of another molecule",
       [](DelMol& m, DelMol&, const QvAtomBondSet& f) { return m.NewGroup(1, f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Cleared per case, so the expected count of 1 belongs to this case alone.
    QvErrorHandler::ClearCounts();
    EXPECT_EQ(c.make(mol, empty, foreign), nullptr);
    EXPECT_EQ(Warnings(), 1u);
  }
  EXPECT_EQ(mol.NumGroups(), 0u);
  EXPECT_EQ(ListSize(mol), 0u);
  EXPECT_EQ(empty.NumGroups(), 0u);
}

// From {2, 3, 0, 2} with atom 3 deleted the group keeps {2, 0}: the dead atom is skipped, the
// repeated 2 is taken once, and the given order stays instead of being sorted by index.
TEST_F(GroupTest, NewGroupKeepsLiveMembersInOrder) {
  mol.DeleteAtom(mol.AtomAt(3));
  QvGroupBase* group =
      mol.NewGroup(QvChem::QvGroupType::MDLOr, mol.Atoms({2, 3, 0, 2}), {bond12});
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetParent(), &mol);
  EXPECT_EQ(group->GetGroupType(), 2u);
  EXPECT_EQ(Walk(group->GetAtoms()), mol.Atoms({2, 0}));
  EXPECT_EQ(Walk(group->GetBonds()), (std::vector<QvBondBase*>{bond12}));
  EXPECT_EQ(mol.NumGroups(), 1u);

  QvAtomBondSet set;
  set.AddAtoms(mol.Atoms({1, 0}));
  QvGroupBase* fromSet = mol.NewGroup(QvChem::QvGroupType::Component, set);
  ASSERT_NE(fromSet, nullptr);
  // Building from a set keeps the order in which atoms were added, here 1 before 0.
  EXPECT_EQ(Walk(fromSet->GetAtoms()), mol.Atoms({1, 0}));
  QvAtomBondSet out;
  EXPECT_TRUE(fromSet->GetAtomBondSet(out));
  EXPECT_EQ(out.GetAtomVector(), mol.Atoms({1, 0}));
  EXPECT_EQ(mol.NumGroups(), 2u);
}

TEST_F(GroupTest, DeleteMarksAtOnceAndSweepDrops) {
  QvGroupBase* kept = mol.NewGroup(1, mol.Atoms({0}));
  QvGroupBase* doomed = mol.NewGroup(2, mol.Atoms({1}));
  DelMol other(1);
  // Tried before the real deletion, so the refusal can come just from the group belonging to
  // another molecule.
  EXPECT_FALSE(other.DeleteGroup(doomed));  // not its group
  EXPECT_FALSE(mol.DeleteGroup(nullptr));
  EXPECT_TRUE(mol.DeleteGroup(doomed));
  // A second deletion reports false and must not lower the count again.
  EXPECT_FALSE(mol.DeleteGroup(doomed));
  EXPECT_EQ(mol.NumGroups(), 1u);
  // The marked group still fills its entry: two entries, one live group. The sweep then brings the
  // list down to one.
  EXPECT_EQ(ListSize(mol), 2u);
  EXPECT_EQ(Walk(mol.GetGroups()), (std::vector<QvGroupBase*>{kept}));
  mol.Sweep();
  EXPECT_EQ(ListSize(mol), 1u);
  EXPECT_EQ(mol.NumGroups(), 1u);
}

// No DeleteGroup call is made here. Once atoms 2 and 3 are both deleted, the first group has no
// live member and counts as deleted, while the second still has atom 0.
TEST_F(GroupTest, GroupLosingEveryMemberCountsDeleted) {
  QvGroupBase* group = mol.NewGroup(1, mol.Atoms({2, 3}));
  QvGroupBase* survivor = mol.NewGroup(1, mol.Atoms({0, 2}));
  mol.DeleteAtom(mol.AtomAt(2));
  mol.DeleteAtom(mol.AtomAt(3));
  EXPECT_TRUE(group->IsDeleted());
  EXPECT_EQ(mol.NumGroups(), 1u);
  EXPECT_TRUE(survivor->HasAtom(mol.AtomAt(2)));  // still held until the sweep
  // Counting passes over the deleted atom although HasAtom still finds it, so {0, 2} counts as 1.
  EXPECT_EQ(survivor->NumAtoms(), 1u);
  mol.Sweep();
  EXPECT_EQ(ListSize(mol), 1u);
  EXPECT_EQ(Walk(survivor->GetAtoms()), mol.Atoms({0}));
}

TEST_F(GroupTest, SnapshotKeepsGroupsAliveAcrossSweep) {
  int destroyed = 0;
  auto* tracked = new TrackedGroup(&mol, &destroyed);
  tracked->AddAtom(mol.AtomAt(1));
  // Registering hands the raw pointer to the molecule's list, which from then on keeps the group
  // alive through a shared pointer.
  ASSERT_TRUE(QvChem::QvRegisterGroup(mol, tracked));

  // Must be taken before the deletion: the iterator holds its own shared pointers to the groups
  // that were live at this moment.
  std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> snapshot(mol.GetGroups());
  EXPECT_TRUE(mol.DeleteGroup(tracked));
  mol.DeleteAtom(mol.AtomAt(1));
  mol.Sweep();
  EXPECT_EQ(destroyed, 0);
  ASSERT_TRUE(snapshot->IsValid());
  EXPECT_EQ(snapshot->Target(), tracked);
  EXPECT_EQ(snapshot->Target()->GetGroupType(), QvChem::QvGroupType::User);
  // The dropped group was swept with the list, so it holds no destroyed atom.
  EXPECT_EQ(snapshot->Target()->NumAtoms(), 0u);
  // The copy shares the hold on the group, so dropping the first iterator destroys nothing; the
  // count reaches 1 when the copy goes too.
  std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> copy(snapshot->CreateCopy());
  snapshot.reset();
  EXPECT_EQ(destroyed, 0);
  copy.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(GroupTest, PredicatesSelectLiveGroupsInCreationOrder) {
  QvGroupBase* or1 = mol.NewGroup(2, mol.Atoms({0}));
  QvGroupBase* abs = mol.NewGroup(1, mol.Atoms({1}));
  QvGroupBase* or2 = mol.NewGroup(2, mol.Atoms({2}));
  QvGroupBase* comp = mol.NewGroup(4, mol.Atoms({3}));
  QvGroupBase* user = mol.NewGroup(5, mol.Atoms({3}));
  QvGroupBase* deletedOr = mol.NewGroup(2, mol.Atoms({1}));
  mol.DeleteGroup(deletedOr);

  // The third group of type 2 was deleted, so the filter returns two although three were made.
  EXPECT_EQ(Walk(mol.GetGroups(QvChem::QvHasGroupType(2))),
            (std::vector<QvGroupBase*>{or1, or2}));
  // Of the live types 2, 1, 2, 4 and 5 this predicate takes 1 and 2, in creation order and not
  // sorted by type.
  EXPECT_EQ(Walk(mol.GetGroups(QvChem::QvIsMDLStereoGroup())),
            (std::vector<QvGroupBase*>{or1, abs, or2}));
  EXPECT_EQ(mol.GetGroup(QvChem::QvHasGroupType(5)), user);
  EXPECT_EQ(mol.GetGroup(QvChem::QvHasGroupType(4)), comp);
  EXPECT_EQ(mol.GetGroup(QvChem::QvHasGroupType(3)), nullptr);

  DelMol bare(1);
  QvErrorHandler::ClearCounts();
  // Asking a molecule that never had groups is an ordinary empty answer: null or an empty walk,
  // and no warning.
  EXPECT_EQ(bare.GetGroup(QvChem::QvHasGroupType(2)), nullptr);
  EXPECT_TRUE(Walk(bare.GetGroups()).empty());
  EXPECT_EQ(Warnings(), 0u);
}

TEST_F(GroupTest, TypeNames) {
  struct Case {
    unsigned type;
    const char* name;
  };
  const Case cases[] = {{0, ""}, {1, "abs"}, {2, "or"}, {3, "and"}, {4, "comp"}, {5, "user"},
                        {6, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(QvChem::QvGetGroupTypeName(c.type), c.name);
    // Types 0 to 5 must survive the trip to a name and back; 6 is checked in one direction.
    if (c.type <= 5) {
      EXPECT_EQ(QvChem::QvGetGroupTypeFromName(c.name), c.type);
    }
  }
  // Lookup is case-sensitive and needs the whole name; anything it does not know gives type 0.
  EXPECT_EQ(QvChem::QvGetGroupTypeFromName("AND"), 0u);
  EXPECT_EQ(QvChem::QvGetGroupTypeFromName("absolute"), 0u);
}

TEST_F(GroupTest, GroupMembersAndClear) {
  QvGroupBase* group = mol.NewGroup(3, mol.Atoms({0, 1}), {bond01});
  DelMol other(1);
  EXPECT_FALSE(group->AddAtom(other.AtomAt(0)));
  // Atom 0 is already a member, so adding it again is refused. With 2 added and 1 removed, {0, 1}
  // ends as {0, 2}.
  EXPECT_FALSE(group->AddAtom(mol.AtomAt(0)));
  EXPECT_TRUE(group->AddAtom(mol.AtomAt(2)));
  EXPECT_TRUE(group->RemoveAtom(mol.AtomAt(1)));
  EXPECT_EQ(Walk(group->GetAtoms()), mol.Atoms({0, 2}));

  class IsAtomTwo : public QvSystem::QvUnaryPredicate<QvAtomBase> {
   public:
    bool operator()(const QvAtomBase& atom) const override { return atom.GetIdx() == 2; }
    IsAtomTwo* CreateCopy() const override { return new IsAtomTwo; }
  };
  EXPECT_EQ(Walk(group->GetAtoms(IsAtomTwo())), mol.Atoms({2}));

  // The copy is not in the molecule's list and is owned here, so deleting and clearing the
  // original leaves it as it was.
  std::unique_ptr<QvGroupBase> copy(group->CreateCopy());
  EXPECT_EQ(copy->GetGroupType(), 3u);
  EXPECT_EQ(Walk(copy->GetAtoms()), mol.Atoms({0, 2}));
  EXPECT_TRUE(copy->IsTypeId(QvSystem::QvGetTypeId<QvGroupBase>()));
  EXPECT_TRUE(copy->IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvBase>()));

  EXPECT_TRUE(mol.DeleteGroup(group));
  // The group was marked but not swept, so the pointer is still valid.
  group->Clear();
  EXPECT_EQ(group->GetGroupType(), 0u);
  EXPECT_TRUE(group->IsEmpty());
  // A live member is put back so that being empty cannot be the reason the group still counts as
  // deleted.
  EXPECT_TRUE(group->AddAtom(mol.AtomAt(1)));
  EXPECT_TRUE(group->IsDeleted());  // the deleted mark survived Clear
  QvAtomBondSet out;
  // Filled beforehand to show that a false result also empties the output set instead of leaving
  // old members in it.
  out.AddAtom(mol.AtomAt(3));
  copy->Clear();
  EXPECT_FALSE(copy->GetAtomBondSet(out));
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(GroupTest, CloneMapsMembersAndDropsUnmappedOnes) {
  QvGroupBase* partial = mol.NewGroup(2, mol.Atoms({0, 1, 2}), {bond01, bond12});
  partial->SetData<std::string>("label", "kept");
  mol.NewGroup(3, mol.Atoms({3}));  // nothing of it is copied
  DelMol copy(2);
  QvBondBase* copied01 = copy.Connect(0, 1);
  // Atom 2 lies beyond the atom map; bond 1 maps but loses an end.
  const std::vector<QvAtomBase*> atomMap = {copy.AtomAt(0), copy.AtomAt(1)};
  // Maps are indexed by the source's index. Both bonds map to a bond, but bond 1 ends at unmapped
  // atom 2 and is dropped, which leaves atoms {0, 1} and bond 0.
  const std::vector<QvBondBase*> bondMap = {copied01, copied01};
  QvChem::QvRegisterGroup(copy, new QvGroupImpl(&copy, 5));  // replaced by the clone

  EXPECT_TRUE(QvChem::QvCloneGroups(copy, mol, atomMap, bondMap));
  std::vector<QvGroupBase*> groups = Walk(copy.GetGroups());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->GetGroupType(), 2u);
  EXPECT_EQ(groups[0]->GetParent(), &copy);
  EXPECT_EQ(Walk(groups[0]->GetAtoms()), copy.Atoms({0, 1}));
  EXPECT_EQ(Walk(groups[0]->GetBonds()), (std::vector<QvBondBase*>{copied01}));
  EXPECT_EQ(groups[0]->GetData<std::string>(QvSystem::QvGetTag("label")), "kept");
  // One entry in all: the earlier group of type 5 was replaced, and the group holding just atom 3
  // got no entry.
  EXPECT_EQ(ListSize(copy), 1u);

  DelMol bare(1);
  // A source without groups still replaces the target's list, leaving it empty.
  EXPECT_TRUE(QvChem::QvCloneGroups(copy, bare, {}, {}));
  EXPECT_EQ(copy.NumGroups(), 0u);
}

TEST_F(GroupTest, CopiedDataSharesGroupsUntilCloned) {
  QvGroupBase* group = mol.NewGroup(1, mol.Atoms({0}));
  DelMol copy(4);
  // Copying the data copies shared pointers, so both molecules now list the very same group
  // object.
  copy.CopyDataFrom(mol);
  EXPECT_EQ(QvChem::QvGetGroupList(copy)->front().get(), group);

  std::vector<QvAtomBase*> atomMap = copy.Atoms({0, 1, 2, 3});
  std::vector<QvBondBase*> bondMap;
  // Cloning gives the copy a group of its own, and must do so without touching the source, whose
  // list still holds the original object.
  QvChem::QvCloneGroups(copy, mol, atomMap, bondMap);
  ASSERT_EQ(copy.NumGroups(), 1u);
  EXPECT_NE(QvChem::QvGetGroupList(copy)->front().get(), group);
  EXPECT_EQ(QvChem::QvGetGroupList(mol)->front().get(), group);
}

TEST_F(GroupTest, CopyGroupsAppendsThroughNewGroup) {
  mol.NewGroup(2, mol.Atoms({0, 1}), {bond01});
  mol.NewGroup(4, mol.Atoms({3}));
  DelMol dst(3);
  QvGroupBase* existing = dst.NewGroup(5, dst.Atoms({2}));
  const std::vector<QvAtomBase*> atomMap = {dst.AtomAt(0), dst.AtomAt(1)};
  const std::vector<QvBondBase*> bondMap;  // too short for bond 0: it is left out

  QvErrorHandler::ClearCounts();
  EXPECT_TRUE(QvChem::QvCopyGroups(dst, mol, atomMap, bondMap));
  // The second source group holds just atom 3, which the map does not reach. It is passed over
  // quietly, though NewGroup itself warns when given no atoms.
  EXPECT_EQ(Warnings(), 0u);
  std::vector<QvGroupBase*> groups = Walk(dst.GetGroups());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], existing);
  EXPECT_EQ(groups[1]->GetGroupType(), 2u);
  EXPECT_EQ(Walk(groups[1]->GetAtoms()), dst.Atoms({0, 1}));
  EXPECT_EQ(groups[1]->NumBonds(), 0u);
}

TEST_F(GroupTest, WronglyTypedListEntryRefusesNewGroups) {
  QvChem::QvTagData store;
  store.SetData<int>(QvChem::QvGetGroupDataId(), 1);
  // Puts an int where the group list is expected. NewGroup then refuses with a warning instead of
  // overwriting the entry, and works again once the entry is deleted.
  mol.SetData<QvChem::QvTagData>(QvChem::QvGetGroupDataId(), store);
  EXPECT_EQ(mol.NewGroup(1, mol.Atoms({0})), nullptr);
  EXPECT_EQ(Warnings(), 1u);
  EXPECT_EQ(mol.NumGroups(), 0u);
  EXPECT_TRUE(QvChem::QvDeleteGroupData(mol));
  EXPECT_NE(mol.NewGroup(1, mol.Atoms({0})), nullptr);
}

}  // namespace
