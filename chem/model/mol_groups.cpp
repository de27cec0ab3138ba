// The group operations of every molecule: the group list kept in the molecule's own data.

#include "chem/model/group.h"
#include "chem/model/mol_base.h"

namespace QvChem {

unsigned QvMolBase::NumGroups() const { return QvMolNumGroups(*this); }

// The molecule passes itself as the first argument, so the free function works on this molecule's
// groups.
QvGroupBase* QvMolBase::NewGroup(unsigned groupType, const QvAtomBondSet& members) {
  return QvMolNewGroup(*this, groupType, members);
}

// Atoms come before bonds; the element types differ, so swapped vectors do not compile.
QvGroupBase* QvMolBase::NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms,
                                 const std::vector<QvBondBase*>& bonds) {
  return QvMolNewGroup(*this, groupType, atoms, bonds);
}

// The vector's element type selects between this and the atoms-only form, so a bare {} would be
// ambiguous.
QvGroupBase* QvMolBase::NewGroup(unsigned groupType, const std::vector<QvBondBase*>& bonds) {
  return QvMolNewGroup(*this, groupType, bonds);
}

QvGroupBase* QvMolBase::NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms) {
  return QvMolNewGroup(*this, groupType, atoms);
}

bool QvMolBase::DeleteGroup(QvGroupBase* group) { return QvMolDeleteGroup(*this, group); }

// Callable on a const molecule, yet the group returned is not const, so a caller can change it
// through the pointer.
QvGroupBase* QvMolBase::GetGroup(const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const {
  return QvMolGetGroup(*this, pred);
}

QvSystem::QvIterBase<QvGroupBase>* QvMolBase::GetGroups(
    const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const {
  return QvMolGetGroups(*this, pred);
}

QvSystem::QvIterBase<QvGroupBase>* QvMolBase::GetGroups() const { return QvMolGetGroups(*this); }

}  // namespace QvChem
