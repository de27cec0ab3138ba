// The group operations of a molecule that keeps no group list: no groups, and nothing can
// be added. Replaced by the group-list implementation.

#include "chem/model/mol_base.h"

namespace QvChem {

namespace {

class QvNoGroupsIter : public QvSystem::QvIterBase<QvGroupBase> {
 public:
  QvSystem::QvIterBase<QvGroupBase>* CreateCopy() const override { return new QvNoGroupsIter; }
  QvSystem::QvIterBase<QvGroupBase>& Next() override { return *this; }
  QvSystem::QvIterBase<QvGroupBase>& Prev() override { return *this; }
  QvSystem::QvIterBase<QvGroupBase>& ToFirst() override { return *this; }
  QvSystem::QvIterBase<QvGroupBase>& ToLast() override { return *this; }
  QvGroupBase* operator->() const override { return nullptr; }
  QvGroupBase* Target() const override { return nullptr; }
};

}  // namespace

unsigned QvMolBase::NumGroups() const { return 0; }

QvGroupBase* QvMolBase::NewGroup(unsigned, const QvAtomBondSet&) { return nullptr; }

QvGroupBase* QvMolBase::NewGroup(unsigned, const std::vector<QvAtomBase*>&,
                                 const std::vector<QvBondBase*>&) {
  return nullptr;
}

QvGroupBase* QvMolBase::NewGroup(unsigned, const std::vector<QvBondBase*>&) { return nullptr; }

QvGroupBase* QvMolBase::NewGroup(unsigned, const std::vector<QvAtomBase*>&) { return nullptr; }

bool QvMolBase::DeleteGroup(QvGroupBase*) { return false; }

QvGroupBase* QvMolBase::GetGroup(const QvSystem::QvUnaryPredicate<QvGroupBase>&) const {
  return nullptr;
}

QvSystem::QvIterBase<QvGroupBase>* QvMolBase::GetGroups(
    const QvSystem::QvUnaryPredicate<QvGroupBase>&) const {
  return new QvNoGroupsIter;
}

QvSystem::QvIterBase<QvGroupBase>* QvMolBase::GetGroups() const { return new QvNoGroupsIter; }

}  // namespace QvChem
