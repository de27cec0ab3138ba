/*
 * Keeps atoms and bonds as two lists of borrowed pointers in the order they were added. No
 * molecule is stored: GetMolecule works it out from the members on each call, and adding and
 * removing compare a candidate's parent with that answer. The templates below hold the logic once
 * for both kinds, and the class methods pass them the right list. Members deleted from their
 * molecule stay listed until Sweep, so counts, lookups and iterators may still meet them.
 */
#include "chem/model/atom_bond_set.h"

#include <algorithm>
#include <memory>

#include "foundation/container_iterators.h"
#include "foundation/empty_iterator.h"
#include "foundation/error_handler.h"
#include "foundation/composite_iterators.h"

namespace QvChem {

namespace {

// The deleted flag is read through the pointer, so a member must still be allocated when it is
// tested.
bool IsLive(const QvAtomBase* atom) { return atom != nullptr && !atom->IsDeleted(); }
bool IsLive(const QvBondBase* bond) { return bond != nullptr && !bond->IsDeleted(); }

// Gives null for an empty list and for one without a live entry.
template <class T>
QvMolBase* ParentOfFirstLive(const std::vector<T*>& members) {
  for (const T* member : members)
    if (IsLive(member)) return member->GetParent();
  return nullptr;
}

// The add rules shared by atoms and bonds; owner is the set's molecule at the time.
template <class T>
bool AddMember(std::vector<T*>& members, T* member, const QvMolBase* owner) {
  if (!IsLive(member)) return false;
  // A null owner skips this test, so the first member of an empty set may come from any molecule;
  // later ones are measured against its parent.
  if (owner != nullptr && member->GetParent() != owner) return false;
  // This linear search keeps duplicates out, at a cost that grows with the list for each member
  // added.
  if (std::find(members.begin(), members.end(), member) != members.end()) return false;
  members.push_back(member);
  return true;
}

// Unlike adding, this does not look at the deleted flag: a deleted member can be taken out as long
// as its parent equals the owner.
template <class T>
bool RemoveMember(std::vector<T*>& members, T* member, const QvMolBase* owner) {
  if (member == nullptr || members.empty()) return false;
  if (member->GetParent() != owner) return false;
  auto found = std::find(members.begin(), members.end(), member);
  if (found == members.end()) return false;
  members.erase(found);
  return true;
}

// The live entries move forward in their order and the tail is cut off, so a, deleted, b becomes
// a, b in one pass.
template <class T>
void DropDead(std::vector<T*>& members) {
  members.erase(std::remove_if(members.begin(), members.end(),
                               [](const T* member) { return !IsLive(member); }),
                members.end());
}

// Deleted entries are put to the predicate like live ones, so a count of live members needs a
// Sweep first or a predicate that tests for it.
template <class T>
unsigned CountAccepted(const std::vector<T*>& members,
                       const QvSystem::QvUnaryPredicate<T>& pred) {
  unsigned count = 0;
  for (const T* member : members)
    if (member != nullptr && pred(*member)) ++count;
  return count;
}

// An empty list gives an empty iterator rather than null, so callers can walk the result without a
// test.
template <class T>
QvSystem::QvIterBase<T>* IterOver(const std::vector<T*>& members) {
  if (members.empty()) return new QvSystem::QvEmptyIter<T>;
  return new QvSystem::QvVectorPtrIter<T>(members);
}

template <class T>
QvSystem::QvIterBase<T>* IterOver(const std::vector<T*>& members,
                                  const QvSystem::QvUnaryPredicate<T>& pred) {
  if (members.empty()) return new QvSystem::QvEmptyIter<T>;
  return new QvSystem::QvPredVectorPtrIter<QvSystem::QvUnaryPredicate<T>>(pred, members);
}

// The image of a member through a map, or null when its index lies outside the map.
template <class T>
T* Mapped(const std::vector<T*>& map, unsigned idx) {
  // With a map of 3 entries, index 2 gives map[2] and index 3 gives null, which AddMember then
  // refuses.
  return idx < map.size() ? map[idx] : nullptr;
}

}  // namespace

QvAtomBondSet::QvAtomBondSet(const QvAtomBondSet& other,
                             const std::vector<QvAtomBase*>* atomMap,
                             const std::vector<QvBondBase*>* bondMap)
    : QvSystem::QvRoleSet(other) {
  if (atomMap == nullptr) {
    // The plain copy bypasses the add rules, so deleted entries come along too.
    atoms_ = other.atoms_;
  } else {
    // Atoms go before bonds, so that mapped bonds are checked against the molecule of the atoms
    // already taken in. Two atoms with the same image leave one entry, as the second is refused as
    // a duplicate.
    for (const QvAtomBase* atom : other.atoms_)
      if (atom != nullptr) AddAtom(Mapped(*atomMap, atom->GetIdx()));
  }
  if (bondMap == nullptr) {
    bonds_ = other.bonds_;
  } else {
    for (const QvBondBase* bond : other.bonds_)
      if (bond != nullptr) AddBond(Mapped(*bondMap, bond->GetIdx()));
  }
}

QvAtomBondSet::QvAtomBondSet(QvSystem::QvIterBase<QvAtomBase>* atoms,
                             QvSystem::QvIterBase<QvBondBase>* bonds) {
  // Both iterators are taken over before the first add, so they are deleted even if a loop throws.
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atomIter(atoms);
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bondIter(bonds);
  if (atomIter)
    for (atomIter->ToFirst(); atomIter->IsValid(); atomIter->Next()) AddAtom(atomIter->Target());
  if (bondIter)
    for (bondIter->ToFirst(); bondIter->IsValid(); bondIter->Next()) AddBond(bondIter->Target());
}

QvAtomBondSet& QvAtomBondSet::operator=(const QvAtomBondSet& other) {
  if (this == &other) return *this;
  QvSystem::QvRoleSet::operator=(other);
  atoms_ = other.atoms_;
  bonds_ = other.bonds_;
  return *this;
}

QvAtomBondSet::~QvAtomBondSet() = default;

// The copy has lists of its own but points to the same atoms and bonds.
QvAtomBondSet* QvAtomBondSet::CreateCopy() const { return new QvAtomBondSet(*this); }

// The lists are emptied through the virtual method, so a derived set's override takes part.
void QvAtomBondSet::Clear() {
  ClearRoles();
  ClearAtomsAndBonds();
}

void QvAtomBondSet::ClearAtomsAndBonds() {
  atoms_.clear();
  bonds_.clear();
}

void QvAtomBondSet::ClearAtoms() { atoms_.clear(); }

void QvAtomBondSet::ClearBonds() { bonds_.clear(); }

bool QvAtomBondSet::AddAtom(QvAtomBase* atom) { return AddMember(atoms_, atom, GetMolecule()); }

bool QvAtomBondSet::AddBond(QvBondBase* bond) { return AddMember(bonds_, bond, GetMolecule()); }

// A refused atom does not stop the loop, so true may mean that only some were added. On an empty
// set the first live atom of the list decides the molecule the others must share.
bool QvAtomBondSet::AddAtoms(const std::vector<QvAtomBase*>& atoms) {
  bool added = false;
  for (QvAtomBase* atom : atoms)
    if (AddAtom(atom)) added = true;
  return added;
}

bool QvAtomBondSet::AddBonds(const std::vector<QvBondBase*>& bonds) {
  bool added = false;
  for (QvBondBase* bond : bonds)
    if (AddBond(bond)) added = true;
  return added;
}

bool QvAtomBondSet::RemoveAtom(QvAtomBase* atom) {
  return RemoveMember(atoms_, atom, GetMolecule());
}

bool QvAtomBondSet::RemoveBond(QvBondBase* bond) {
  return RemoveMember(bonds_, bond, GetMolecule());
}

bool QvAtomBondSet::Remove(const QvAtomBondSet& other) {
  const QvMolBase* mine = GetMolecule();
  // A set with no molecule of its own passes this test and is left to the checks made for each
  // member.
  if (mine != nullptr && mine != other.GetMolecule()) {
    QvSystem::QvErrorHandler::Warning(
        "%s QvAtomBondSet collection objects are not from the same molecules!",
        "QvAtomBondSet::Remove()");
    return false;
  }
  // The molecule is derived afresh for every member, as removals may change it.
  bool removed = false;
  for (QvAtomBase* atom : other.atoms_)
    if (RemoveMember(atoms_, atom, GetMolecule())) removed = true;
  // Once the last atom is gone GetMolecule answers from the bonds, so this loop still has an owner
  // to compare with.
  for (QvBondBase* bond : other.bonds_)
    if (RemoveMember(bonds_, bond, GetMolecule())) removed = true;
  return removed;
}

// Compares pointers only, so a deleted atom is found until Sweep drops it.
bool QvAtomBondSet::HasAtom(const QvAtomBase* atom) const {
  return std::find(atoms_.begin(), atoms_.end(), atom) != atoms_.end();
}

bool QvAtomBondSet::HasBond(const QvBondBase* bond) const {
  return std::find(bonds_.begin(), bonds_.end(), bond) != bonds_.end();
}

bool QvAtomBondSet::Sweep() {
  DropDead(atoms_);
  DropDead(bonds_);
  return true;
}

// An atom entry, live or not, keeps the bonds from being asked: two deleted atoms and one live
// bond give null until Sweep empties the atom list.
QvMolBase* QvAtomBondSet::GetMolecule() const {
  if (!atoms_.empty()) return ParentOfFirstLive(atoms_);
  return ParentOfFirstLive(bonds_);
}

unsigned QvAtomBondSet::NumAtoms(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return CountAccepted(atoms_, pred);
}

unsigned QvAtomBondSet::NumBonds(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return CountAccepted(bonds_, pred);
}

QvSystem::QvIterBase<QvAtomBase>* QvAtomBondSet::GetAtoms() const { return IterOver(atoms_); }

QvSystem::QvIterBase<QvAtomBase>* QvAtomBondSet::GetAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return IterOver(atoms_, pred);
}

QvSystem::QvIterBase<QvBondBase>* QvAtomBondSet::GetBonds() const { return IterOver(bonds_); }

QvSystem::QvIterBase<QvBondBase>* QvAtomBondSet::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return IterOver(bonds_, pred);
}

}  // namespace QvChem
