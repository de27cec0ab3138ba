// Groups: typed sets of atoms and bonds of one molecule (MDL stereo groups, components,
// user groups), kept as a list of shared group objects in the molecule's generic data,
// with the list operations that molecule copies, Assign, Sweep and appends call.

#ifndef QV_CHEM_MODEL_GROUP_H
#define QV_CHEM_MODEL_GROUP_H

#include <memory>  // groups are held through shared pointers
#include <string>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/atom_bond_set.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "foundation/base.h"
#include "foundation/iterator.h"
#include "foundation/predicate.h"

namespace QvChem {

namespace QvGroupType {
enum : unsigned {
  None = 0,  // a cleared group
  MDLAbsolute = 1,
  MDLOr = 2,
  MDLAnd = 3,
  Component = 4,
  User = 5,
};
}

class QvGroupBase : public QvSystem::QvBase {
 public:
  ~QvGroupBase() override;

  QvGroupBase* CreateCopy() const override = 0;

  // Any value may be set; the type table is not consulted.
  virtual void SetGroupType(unsigned type) = 0;
  virtual unsigned GetGroupType() const = 0;
  virtual QvMolBase* GetParent() const = 0;
  // Live members only.
  virtual unsigned NumAtoms() const = 0;
  virtual unsigned NumBonds() const = 0;
  virtual bool IsEmpty() const = 0;
  // Membership, deleted members included.
  virtual bool HasAtom(const QvAtomBase* atom) const = 0;
  virtual bool HasBond(const QvBondBase* bond) const = 0;
  virtual bool AddAtom(QvAtomBase* atom) = 0;
  virtual bool AddBond(QvBondBase* bond) = 0;
  virtual bool RemoveAtom(QvAtomBase* atom) = 0;
  virtual bool RemoveBond(QvBondBase* bond) = 0;
  // Live members in member order, owned by the caller.
  virtual QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const = 0;
  virtual QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvBondBase>* GetBonds() const = 0;
  // Clears out; false for an empty group, else out holds the members as held.
  virtual bool GetAtomBondSet(QvAtomBondSet& out) const = 0;
  // Drops deleted members.
  virtual bool Sweep() = 0;
  // Marked deleted, or left without a live member.
  virtual bool IsDeleted() const = 0;

 protected:
  QvGroupBase() = default;
  QvGroupBase(const QvGroupBase&) = default;
  QvGroupBase& operator=(const QvGroupBase&) = default;
};

class QvGroupImpl : public QvGroupBase {
 public:
  QvGroupImpl(QvMolBase* parent, unsigned type);
  QvGroupImpl(const QvGroupImpl& other);
  QvGroupImpl& operator=(const QvGroupImpl&) = delete;
  ~QvGroupImpl() override;

  // Type 0 and no members; the generic data, a deleted mark included, stays.
  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // Not added to any list.
  QvGroupImpl* CreateCopy() const override;

  void SetGroupType(unsigned type) override { type_ = type; }
  unsigned GetGroupType() const override { return type_; }
  QvMolBase* GetParent() const override { return parent_; }
  unsigned NumAtoms() const override;
  unsigned NumBonds() const override;
  bool IsEmpty() const override;
  bool HasAtom(const QvAtomBase* atom) const override { return members_.HasAtom(atom); }
  bool HasBond(const QvBondBase* bond) const override { return members_.HasBond(bond); }
  // Also refuses members of another molecule than the group's parent: a group must not
  // keep pointers into a molecule whose lifetime it does not follow.
  bool AddAtom(QvAtomBase* atom) override;
  bool AddBond(QvBondBase* bond) override;
  bool RemoveAtom(QvAtomBase* atom) override { return members_.RemoveAtom(atom); }
  bool RemoveBond(QvBondBase* bond) override { return members_.RemoveBond(bond); }
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const override;
  bool GetAtomBondSet(QvAtomBondSet& out) const override;
  bool Sweep() override;
  bool IsDeleted() const override;

 private:
  QvMolBase* parent_;
  unsigned type_;
  QvAtomBondSet members_;
};

using QvGroupPtr = std::shared_ptr<QvGroupBase>;
// A molecule's groups in creation order, deleted ones included until the next sweep.
using QvGroupList = std::vector<QvGroupPtr>;

class QvHasGroupType : public QvSystem::QvUnaryPredicate<QvGroupBase> {
 public:
  explicit QvHasGroupType(unsigned type) : type_(type) {}
  bool operator()(const QvGroupBase& group) const override {
    return group.GetGroupType() == type_;
  }
  QvHasGroupType* CreateCopy() const override { return new QvHasGroupType(*this); }

 private:
  unsigned type_;
};

// Absolute, OR and AND stereo groups.
class QvIsMDLStereoGroup : public QvSystem::QvUnaryPredicate<QvGroupBase> {
 public:
  bool operator()(const QvGroupBase& group) const override;
  QvIsMDLStereoGroup* CreateCopy() const override { return new QvIsMDLStereoGroup; }
};

// "QvGroup": the data id of the list's store and the tag of the list inside it.
unsigned QvGetGroupDataId();
// Record names of groups in binary molecule records: "QvGroup" and "QvGroupPOD".
const char* QvGetGroupRecordName();
const char* QvGetGroupPODRecordName();

// "abs", "or", "and", "comp", "user"; "" for 0 and for codes above 5.
const char* QvGetGroupTypeName(unsigned type);
// Exact, case-sensitive match; 0 for an empty or unknown name.
unsigned QvGetGroupTypeFromName(const std::string& name);

// The list kept on x itself, or null.
QvGroupList* QvGetGroupList(QvSystem::QvBase& x);
const QvGroupList* QvGetGroupList(const QvSystem::QvBase& x);
// Takes ownership of group and appends it to x's list, making the list on first use. On
// failure (a wrongly typed entry where the list belongs) the group is destroyed and the
// result is false.
bool QvRegisterGroup(QvSystem::QvBase& x, QvGroupBase* group);
// Drops deleted groups and sweeps the others; run by Sweep before deleted atoms and bonds
// are destroyed. Dropped groups live on while a snapshot still holds them.
bool QvSweepGroups(QvSystem::QvBase& x);
// Empties x's list.
bool QvClearGroups(QvSystem::QvBase& x);
// Deletes x's whole group store.
bool QvDeleteGroupData(QvSystem::QvBase& x);
// Replaces dst's list by fresh groups made from src's live groups through the maps, which
// are indexed by src atom and bond indices; members without an image are left out and a
// group left with no member is not made. Run by molecule copies and Assign.
bool QvCloneGroups(QvMolBase& dst, const QvMolBase& src, const std::vector<QvAtomBase*>& atomMap,
                   const std::vector<QvBondBase*>& bondMap);
// Appends to dst's list groups made through dst's NewGroup from src's live groups; run
// when src is appended to dst.
bool QvCopyGroups(QvMolBase& dst, const QvMolBase& src, const std::vector<QvAtomBase*>& atomMap,
                  const std::vector<QvBondBase*>& bondMap);

// The bodies of the molecule's group operations, on the list kept in mol's own data.
unsigned QvMolNumGroups(const QvMolBase& mol);
QvGroupBase* QvMolNewGroup(QvMolBase& mol, unsigned type, const QvAtomBondSet& members);
QvGroupBase* QvMolNewGroup(QvMolBase& mol, unsigned type, const std::vector<QvAtomBase*>& atoms,
                           const std::vector<QvBondBase*>& bonds);
QvGroupBase* QvMolNewGroup(QvMolBase& mol, unsigned type, const std::vector<QvBondBase*>& bonds);
QvGroupBase* QvMolNewGroup(QvMolBase& mol, unsigned type, const std::vector<QvAtomBase*>& atoms);
bool QvMolDeleteGroup(QvMolBase& mol, QvGroupBase* group);
QvGroupBase* QvMolGetGroup(const QvMolBase& mol,
                           const QvSystem::QvUnaryPredicate<QvGroupBase>& pred);
// A snapshot of the live groups taken now; it keeps them alive, so a later sweep cannot
// leave it pointing at destroyed groups.
QvSystem::QvIterBase<QvGroupBase>* QvMolGetGroups(
    const QvMolBase& mol, const QvSystem::QvUnaryPredicate<QvGroupBase>& pred);
QvSystem::QvIterBase<QvGroupBase>* QvMolGetGroups(const QvMolBase& mol);

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvGroupBase)
QV_CLASS_TYPE_NAME(QvChem::QvGroupImpl)

template <>
struct QvSystem::QvTypeName<QvChem::QvGroupPtr> {
  static constexpr std::string Text() {
    return "class QvSystem::QvSharedPtr<class QvChem::QvGroupBase>";
  }
};

#endif
