/*
 * Keeps a molecule's groups, which are typed sets of its atoms and bonds, as a list of shared
 * pointers in the molecule's tag data. The creating functions check their input, build a group
 * through MakeGroup and append it with QvRegisterGroup. Deleting a group only marks it; lookups,
 * counts and iterators skip marked groups and groups without live members until QvSweepGroups
 * rebuilds the list. Copying between molecules goes through maps indexed by source atom or bond
 * index, where a missing entry means the member was not copied.
 */
#include "chem/model/group.h"

#include <memory>
#include <utility>

#include "chem/model/tag_data.h"  // the list lives in a tag-data store
#include "foundation/container_iterators.h"
#include "foundation/empty_iterator.h"
#include "foundation/error_handler.h"
#include "chem/model/object_predicates.h"  // QvNotDeleted, the live-member filter
#include "foundation/composite_iterators.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using QvSystem::QvIterBase;
using QvSystem::QvUnaryPredicate;

const char* const kNewGroupName = "QvMolBase::NewGroup()";

// Walks a snapshot of groups that it shares ownership of, so a sweep that drops them from
// the molecule's list while the walk is under way does not destroy them under it.
class QvGroupSnapshotIter : public QvSystem::QvOffsetIterBase<QvGroupBase> {
 public:
  explicit QvGroupSnapshotIter(QvGroupList groups) : groups_(std::move(groups)) {}

  // The copy shares ownership of the same groups, so either iterator may be deleted first.
  QvIterBase<QvGroupBase>* CreateCopy() const override { return new QvGroupSnapshotIter(*this); }
  QvIterBase<QvGroupBase>& ToLast() override { return SetLast(groups_.size()); }
  // The position is not checked here or in Target, so call them only while IsValid is true.
  QvGroupBase* operator->() const override { return groups_[position_].get(); }
  QvGroupBase* Target() const override { return groups_[position_].get(); }
  bool IsValid() const override { return position_ < groups_.size(); }

 private:
  QvGroupSnapshotIter(const QvGroupSnapshotIter&) = default;
  QvGroupList groups_;
};

// IsDeleted is also true for a group without live members, so such a group is not live even when
// nobody deleted it.
bool IsLive(const QvGroupPtr& group) { return group && !group->IsDeleted(); }

// An index past the end and a null entry both mean "no image": with a map of 3 entries, index 5
// gives null.
template <class T>
T* Mapped(const std::vector<T*>& map, unsigned idx) {
  return idx < map.size() ? map[idx] : nullptr;
}

// Takes ownership of the iterator and deletes it; a null iterator gives an empty vector. The items
// are plain pointers, so the iterator's share in any groups ends here and they last only as long
// as their container keeps them.
template <class T>
std::vector<T*> Collect(QvIterBase<T>* iter) {
  std::unique_ptr<QvIterBase<T>> owned(iter);
  std::vector<T*> items;
  for (; owned && owned->IsValid(); owned->Next()) items.push_back(owned->Target());
  return items;
}

// Stores list as x's group list, replacing any list x has.
bool StoreList(QvSystem::QvBase& x, const QvGroupList& list) {
  // The same id names both the tag-data object and the entry inside it, which is the pair
  // QvGetGroupList searches for.
  return QvSetTagDataValue(x, QvGetGroupDataId(), list, QvGetGroupDataId());
}

// Gives access to the molecule that the atoms name as their parent. Callers compare with that
// parent and not with &mol, so the checks also work when the two differ. Null means that the
// molecule has no atoms.
QvAtomBase* FirstAtom(const QvMolBase& mol) {
  return mol.GetAtom(QvSystem::QvIsTrue<QvAtomBase>());
}

enum class Required { Atoms, Bonds, Either };

// The counts cover live members only, so a group made entirely of deleted atoms fails the test for
// Atoms.
bool HasRequired(const QvGroupBase& group, Required required) {
  switch (required) {
    case Required::Atoms:
      return group.NumAtoms() > 0;
    case Required::Bonds:
      return group.NumBonds() > 0;
    case Required::Either:
      return group.NumAtoms() > 0 || group.NumBonds() > 0;
  }
  return false;
}

// The common tail of the NewGroup forms, once the given members are known not to be empty.
QvGroupBase* MakeGroup(QvMolBase& mol, unsigned type, const std::vector<QvAtomBase*>& atoms,
                       const std::vector<QvBondBase*>& bonds, Required required) {
  QvAtomBase* first = FirstAtom(mol);
  if (first == nullptr) {
    QvSystem::QvErrorHandler::Warning("%s not allowed to create an group for an empty molecule!",
                                      kNewGroupName);
    return nullptr;
  }
  auto group = std::make_unique<QvGroupImpl>(first->GetParent(), type);
  // A member of another molecule is refused by AddAtom or AddBond and left out without a warning.
  // With one own and one foreign atom the group gets one atom; with two foreign atoms it stays
  // empty and the next check rejects it.
  for (QvAtomBase* atom : atoms) group->AddAtom(atom);
  for (QvBondBase* bond : bonds) group->AddBond(bond);
  if (!HasRequired(*group, required)) {
    QvSystem::QvErrorHandler::Warning("%s not allowed to create an empty group!", kNewGroupName);
    return nullptr;
  }
  // The address is taken before release hands the group over. If registering fails, the group has
  // already been freed, so null is returned in its place.
  QvGroupBase* made = group.get();
  return QvRegisterGroup(mol, group.release()) ? made : nullptr;
}

// Copies the shared pointers, so the result keeps its groups alive whatever happens to the
// molecule's list. A null pred accepts every live group.
QvGroupList LiveGroups(const QvMolBase& mol, const QvUnaryPredicate<QvGroupBase>* pred) {
  QvGroupList live;
  if (const QvGroupList* list = QvGetGroupList(mol))
    for (const QvGroupPtr& group : *list)
      if (IsLive(group) && (pred == nullptr || (*pred)(*group))) live.push_back(group);
  return live;
}

}  // namespace

QvGroupBase::~QvGroupBase() = default;

QvGroupImpl::QvGroupImpl(QvMolBase* parent, unsigned type) : parent_(parent), type_(type) {}

QvGroupImpl::QvGroupImpl(const QvGroupImpl& other) = default;

QvGroupImpl::~QvGroupImpl() = default;

// The parent stays, so members added later are still checked against the same molecule.
void QvGroupImpl::Clear() {
  type_ = QvGroupType::None;
  members_.Clear();
}

QvSystem::QvTypeId QvGroupImpl::GetTypeId() const { return QvSystem::QvGetTypeId<QvGroupImpl>(); }

bool QvGroupImpl::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvGroupImpl>() ||
         id == QvSystem::QvGetTypeId<QvGroupBase>() || QvBase::IsTypeId(id);
}

// The copy refers to the same atoms and bonds and is in no molecule's list. The caller owns it.
QvGroupImpl* QvGroupImpl::CreateCopy() const { return new QvGroupImpl(*this); }

unsigned QvGroupImpl::NumAtoms() const { return members_.NumAtoms(QvNotDeleted<QvAtomBase>()); }

unsigned QvGroupImpl::NumBonds() const { return members_.NumBonds(QvNotDeleted<QvBondBase>()); }

// Deleted members do not count, so a group can be empty here while its member set still holds
// pointers waiting for Sweep.
bool QvGroupImpl::IsEmpty() const { return NumAtoms() == 0 && NumBonds() == 0; }

// A group without a parent takes atoms of any molecule. Null skips the parent test and is left to
// the member set to judge.
bool QvGroupImpl::AddAtom(QvAtomBase* atom) {
  if (atom != nullptr && parent_ != nullptr && atom->GetParent() != parent_) return false;
  return members_.AddAtom(atom);
}

bool QvGroupImpl::AddBond(QvBondBase* bond) {
  if (bond != nullptr && parent_ != nullptr && bond->GetParent() != parent_) return false;
  return members_.AddBond(bond);
}

// The member vector may still hold deleted atoms, so the live test is joined to the caller's
// predicate. The caller owns the iterator.
QvIterBase<QvAtomBase>* QvGroupImpl::GetAtoms(const QvUnaryPredicate<QvAtomBase>& pred) const {
  const QvSystem::QvAnd<QvAtomBase> liveAndAccepted(QvNotDeleted<QvAtomBase>(), pred);
  return new QvSystem::QvPredVectorPtrIter<QvUnaryPredicate<QvAtomBase>>(
      liveAndAccepted, members_.GetAtomVector());
}

QvIterBase<QvAtomBase>* QvGroupImpl::GetAtoms() const {
  return new QvSystem::QvPredVectorPtrIter<QvNotDeleted<QvAtomBase>>(
      QvNotDeleted<QvAtomBase>(), members_.GetAtomVector());
}

QvIterBase<QvBondBase>* QvGroupImpl::GetBonds(const QvUnaryPredicate<QvBondBase>& pred) const {
  const QvSystem::QvAnd<QvBondBase> liveAndAccepted(QvNotDeleted<QvBondBase>(), pred);
  return new QvSystem::QvPredVectorPtrIter<QvUnaryPredicate<QvBondBase>>(
      liveAndAccepted, members_.GetBondVector());
}

QvIterBase<QvBondBase>* QvGroupImpl::GetBonds() const {
  return new QvSystem::QvPredVectorPtrIter<QvNotDeleted<QvBondBase>>(
      QvNotDeleted<QvBondBase>(), members_.GetBondVector());
}

// The output is cleared even when the result is false. On success it receives the whole member
// set, including deleted members not yet swept.
bool QvGroupImpl::GetAtomBondSet(QvAtomBondSet& out) const {
  out.Clear();
  if (IsEmpty()) return false;
  out = members_;
  return true;
}

bool QvGroupImpl::Sweep() { return members_.Sweep(); }

// Deleting the last live member is enough to make the group count as deleted, without any mark on
// the group itself.
bool QvGroupImpl::IsDeleted() const {
  return GetData<bool>(QvSystem::QvFixedTag::Deleted) || IsEmpty();
}

bool QvIsMDLStereoGroup::operator()(const QvGroupBase& group) const {
  const unsigned type = group.GetGroupType();
  return type == QvGroupType::MDLAbsolute || type == QvGroupType::MDLOr ||
         type == QvGroupType::MDLAnd;
}

unsigned QvGetGroupDataId() {
  static const unsigned id = QvSystem::QvGetTag(QvGetGroupRecordName());
  return id;
}

// QvGetGroupDataId derives its tag from this name, so changing it also changes the tag under which
// the list is stored.
const char* QvGetGroupRecordName() { return "QvGroup"; }

const char* QvGetGroupPODRecordName() { return "QvGroupPOD"; }

namespace {
// The position in the table is the group type's number, so entries must not be reordered.
const char* const kGroupTypeNames[] = {"", "abs", "or", "and", "comp", "user"};
constexpr unsigned kGroupTypeCount = sizeof(kGroupTypeNames) / sizeof(kGroupTypeNames[0]);
}  // namespace

// Type 2 gives "or"; 6 and above lie past the table and give an empty string.
const char* QvGetGroupTypeName(unsigned type) {
  return type < kGroupTypeCount ? kGroupTypeNames[type] : "";
}

// The match is exact and case-sensitive. The search starts at 1 because entry 0 is the empty name,
// and an unknown name gives None just as an empty one does.
unsigned QvGetGroupTypeFromName(const std::string& name) {
  if (name.empty()) return QvGroupType::None;
  for (unsigned type = 1; type < kGroupTypeCount; ++type)
    if (name == kGroupTypeNames[type]) return type;
  return QvGroupType::None;
}

// Searches the tag-data objects under the group id, then their entries, for one with the same tag
// and the list's type. The pointer leads into the store itself, so do not use it after
// QvClearGroups or after the list is replaced.
QvGroupList* QvGetGroupList(QvSystem::QvBase& x) {
  const unsigned id = QvGetGroupDataId();
  for (QvTagData* object : detail::GetTagDataObjects(x, id)) {
    const QvSystem::QvBaseImpl* impl = object->GetImpl();
    if (impl == nullptr) continue;
    for (QvSystem::QvBaseData* entry : impl->GetEntries()) {
      if (entry == nullptr || entry->GetTag() != id ||
          entry->GetTypeId() != QvSystem::QvGetTypeId<QvGroupList>())
        continue;
      if (auto* typed = dynamic_cast<QvSystem::QvBaseDataT<QvGroupList>*>(entry))
        return &typed->GetValue();
    }
  }
  return nullptr;
}

const QvGroupList* QvGetGroupList(const QvSystem::QvBase& x) {
  return QvGetGroupList(const_cast<QvSystem::QvBase&>(x));
}

// Takes ownership at once, so the group is freed if it cannot be stored. The first group creates
// the list; later ones are appended to it.
bool QvRegisterGroup(QvSystem::QvBase& x, QvGroupBase* group) {
  QvGroupPtr shared(group);
  if (!shared) return false;
  if (QvGroupList* list = QvGetGroupList(x)) {
    list->push_back(std::move(shared));
    return true;
  }
  return StoreList(x, QvGroupList{std::move(shared)});
}

bool QvSweepGroups(QvSystem::QvBase& x) {
  QvGroupList* list = QvGetGroupList(x);
  if (list == nullptr) return true;
  QvGroupList kept;
  for (const QvGroupPtr& group : *list) {
    if (!group) continue;
    // Dropped groups are swept too: a snapshot may keep them past the destruction of
    // their deleted members.
    const bool deleted = group->IsDeleted();
    group->Sweep();
    if (!deleted) kept.push_back(group);
  }
  // The survivors were gathered first because this call destroys the list being read. When none
  // survive, no list is stored and QvGetGroupList returns null again. Of three groups with one
  // deleted, a new list of two is stored.
  QvClearGroups(x);
  if (!kept.empty()) StoreList(x, kept);
  return true;
}

bool QvClearGroups(QvSystem::QvBase& x) {
  QvDeleteTagDataValue(x, QvGetGroupDataId(), QvGetGroupDataId());
  return true;
}

bool QvDeleteGroupData(QvSystem::QvBase& x) {
  x.DeleteData(QvGetGroupDataId());
  return true;
}

// Replaces the groups of dst, so a source without live groups, or one whose groups have no image,
// leaves dst with none. A group over atoms 0, 4 and 7 with images for 0 and 4 becomes a group of
// two atoms.
bool QvCloneGroups(QvMolBase& dst, const QvMolBase& src, const std::vector<QvAtomBase*>& atomMap,
                   const std::vector<QvBondBase*>& bondMap) {
  if (src.NumGroups() == 0) return QvClearGroups(dst);
  QvGroupList fresh;
  for (QvGroupBase* group : Collect(src.GetGroups())) {
    std::vector<QvAtomBase*> atoms;
    for (QvAtomBase* atom : Collect(group->GetAtoms()))
      if (QvAtomBase* image = Mapped(atomMap, atom->GetIdx())) atoms.push_back(image);
    std::vector<QvBondBase*> bonds;
    for (QvBondBase* bond : Collect(group->GetBonds())) {
      QvBondBase* image = Mapped(bondMap, bond->GetIdx());
      // A bond is taken over only when both its end atoms have images too.
      if (image != nullptr && Mapped(atomMap, bond->GetBgnIdx()) != nullptr &&
          Mapped(atomMap, bond->GetEndIdx()) != nullptr)
        bonds.push_back(image);
    }
    if (atoms.empty() && bonds.empty()) continue;
    // The parent comes from an image, so AddAtom and AddBond below compare the members with their
    // own molecule.
    QvMolBase* parent = atoms.empty() ? bonds.front()->GetParent() : atoms.front()->GetParent();
    auto copy = std::make_shared<QvGroupImpl>(parent, group->GetGroupType());
    for (QvAtomBase* atom : atoms) copy->AddAtom(atom);
    for (QvBondBase* bond : bonds) copy->AddBond(bond);
    copy->CopyDataFrom(*group);
    fresh.push_back(std::move(copy));
  }
  if (fresh.empty()) return QvClearGroups(dst);
  StoreList(dst, fresh);
  return true;
}

// Adds to the groups dst already has, where QvCloneGroups replaces them, and creates them through
// NewGroup. The source groups are collected before the first one is made, so new groups are not
// visited even if both molecules are the same.
bool QvCopyGroups(QvMolBase& dst, const QvMolBase& src, const std::vector<QvAtomBase*>& atomMap,
                  const std::vector<QvBondBase*>& bondMap) {
  if (src.NumGroups() == 0) return true;
  for (QvGroupBase* group : Collect(src.GetGroups())) {
    std::vector<QvAtomBase*> atoms;
    for (QvAtomBase* atom : Collect(group->GetAtoms()))
      if (QvAtomBase* image = Mapped(atomMap, atom->GetIdx())) atoms.push_back(image);
    std::vector<QvBondBase*> bonds;
    for (QvBondBase* bond : Collect(group->GetBonds()))
      if (QvBondBase* image = Mapped(bondMap, bond->GetIdx())) bonds.push_back(image);
    if (atoms.empty() && bonds.empty()) continue;
    // A group that NewGroup refuses is skipped, and the result is still true.
    if (QvGroupBase* made = dst.NewGroup(group->GetGroupType(), atoms, bonds))
      made->CopyDataFrom(*group);
  }
  return true;
}

unsigned QvMolNumGroups(const QvMolBase& mol) {
  const QvGroupList* list = QvGetGroupList(mol);
  if (list == nullptr) return 0;
  unsigned live = 0;
  for (const QvGroupPtr& group : *list)
    if (IsLive(group)) ++live;
  return live;
}

QvGroupBase* QvMolNewGroup(QvMolBase& mol, unsigned type, const QvAtomBondSet& members) {
  QvAtomBase* first = FirstAtom(mol);
  if (first == nullptr) {
    QvSystem::QvErrorHandler::Warning("%s not allowed to create an group for an empty molecule!",
                                      kNewGroupName);
    return nullptr;
  }
  // The molecule must have an atom before this point, since the parent test below needs one to
  // compare with.
  if (members.IsEmpty()) {
    QvSystem::QvErrorHandler::Warning(
        "%s not allowed to create an group from empty QvAtomBondSet object!", kNewGroupName);
    return nullptr;
  }
  if (members.GetMolecule() != first->GetParent()) {
    QvSystem::QvErrorHandler::Warning(
        "%s the given molecule is not the same as the molecule of the atoms and bonds stored "
        "in the QvAtomBondSet object!",
        kNewGroupName);
    return nullptr;
  }
  return MakeGroup(mol, type, Collect(members.GetAtoms()), Collect(members.GetBonds()),
                   Required::Either);
}

QvGroupBase* QvMolNewGroup(QvMolBase& mol, unsigned type, const std::vector<QvAtomBase*>& atoms,
                           const std::vector<QvBondBase*>& bonds) {
  if (atoms.empty() && bonds.empty()) {
    QvSystem::QvErrorHandler::Warning("%s not allowed to create an empty group!", kNewGroupName);
    return nullptr;
  }
  return MakeGroup(mol, type, atoms, bonds, Required::Either);
}

QvGroupBase* QvMolNewGroup(QvMolBase& mol, unsigned type, const std::vector<QvBondBase*>& bonds) {
  if (bonds.empty()) {
    QvSystem::QvErrorHandler::Warning("%s not allowed to create an empty group!", kNewGroupName);
    return nullptr;
  }
  // At least one bond must be accepted and live, or no group is made.
  return MakeGroup(mol, type, {}, bonds, Required::Bonds);
}

QvGroupBase* QvMolNewGroup(QvMolBase& mol, unsigned type, const std::vector<QvAtomBase*>& atoms) {
  if (atoms.empty()) {
    QvSystem::QvErrorHandler::Warning("%s not allowed to create an empty group!", kNewGroupName);
    return nullptr;
  }
  return MakeGroup(mol, type, atoms, {}, Required::Atoms);
}

// Marks the group and leaves it in the list, so its pointer stays usable until a sweep. A group
// already deleted or without live members gives false, as does one from another molecule.
bool QvMolDeleteGroup(QvMolBase& mol, QvGroupBase* group) {
  if (group == nullptr || group->IsDeleted()) return false;
  QvAtomBase* first = FirstAtom(mol);
  if (first == nullptr || group->GetParent() != first->GetParent()) return false;
  return group->SetData<bool>(QvSystem::QvFixedTag::Deleted, true);
}

// The molecule's list keeps ownership, so the pointer must not be deleted or kept across a sweep.
QvGroupBase* QvMolGetGroup(const QvMolBase& mol, const QvUnaryPredicate<QvGroupBase>& pred) {
  if (const QvGroupList* list = QvGetGroupList(mol))
    for (const QvGroupPtr& group : *list)
      if (IsLive(group) && pred(*group)) return group.get();
  return nullptr;
}

// The predicate runs now, over the whole list, not during the walk. A group deleted after this
// call is therefore still visited, and one added later is not. The caller owns the iterator.
QvIterBase<QvGroupBase>* QvMolGetGroups(const QvMolBase& mol,
                                        const QvUnaryPredicate<QvGroupBase>& pred) {
  if (QvGetGroupList(mol) == nullptr) return new QvSystem::QvEmptyIter<QvGroupBase>;
  return new QvGroupSnapshotIter(LiveGroups(mol, &pred));
}

QvIterBase<QvGroupBase>* QvMolGetGroups(const QvMolBase& mol) {
  if (QvGetGroupList(mol) == nullptr) return new QvSystem::QvEmptyIter<QvGroupBase>;
  return new QvGroupSnapshotIter(LiveGroups(mol, nullptr));
}

}  // namespace QvChem
