/*
 * Holds the out-of-line code of a bond in two layers. The state stores the parent molecule, the
 * two end atoms, the index and the bond's properties, while the bond object forwards its virtual
 * calls to that state. Calls that reach the bond's generic data, or that register it with an atom,
 * also receive the bond itself. Filling an end or changing a set order clears perception flags on
 * the parent, because what was perceived before may no longer hold.
 */
#include "chem/model/graph_bond.h"

#include <utility>  // std::swap of the ends

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "foundation/tag_registry.h"

namespace QvChem {

// ---- QvBondBaseImpl ----

QvBondBaseImpl::QvBondBaseImpl(QvMolBase* parent, QvAtomBase* bgn, QvAtomBase* end, unsigned idx,
                               unsigned order)
    : parent_(parent), bgn_(bgn), end_(end), idx_(idx), order_(order) {}

// The parent goes too, and the state has no setter for it, so SetBgn and SetEnd return false on a
// cleared bond.
void QvBondBaseImpl::Clear() {
  parent_ = nullptr;
  bgn_ = nullptr;
  end_ = nullptr;
  idx_ = 0;
  intType_ = 0;
  order_ = 0;
  aromatic_ = false;
  inRing_ = false;
}

// Takes over the source's properties but keeps this bond's parent, ends and index, so the bond
// stays where it is in its own molecule. The order is written straight to the field, so no
// perception flag is reset here.
bool QvBondBaseImpl::Assign(QvBondBase& bond, const QvBondBase& source) {
  if (&source == &bond) return true;
  static_cast<QvSystem::QvBase&>(bond) = source;
  intType_ = source.GetIntType();
  order_ = source.GetOrder();
  aromatic_ = source.IsAromatic();
  inRing_ = source.IsInRing();
  // A bond of another class may hold its type name and chirality outside its generic data, so both
  // are read through its interface.
  if (source.GetTypeId() != bond.GetTypeId()) {
    SetType(bond, source.GetType());
    bond.SetChirality(source.IsChiral());
  }
  return true;
}

// An end is filled once: a slot already set, a null atom, a missing parent or an atom of another
// molecule gives false and changes nothing.
bool QvBondBaseImpl::AttachEnd(QvBondBase& bond, QvAtomBase*& end, QvAtomBase* atom) {
  if (!atom || end || !parent_ || atom->GetParent() != parent_) return false;
  parent_->SetPerceived(QvPerceived::AtomStereo | QvPerceived::BondStereo, false);
  end = atom;
  // The slot is filled first, so the bond already names the atom when the atom receives it.
  atom->AddBond(&bond);
  return true;
}

bool QvBondBaseImpl::SetBgn(QvBondBase& bond, QvAtomBase* atom) {
  return AttachEnd(bond, bgn_, atom);
}

bool QvBondBaseImpl::SetEnd(QvBondBase& bond, QvAtomBase* atom) {
  return AttachEnd(bond, end_, atom);
}

bool QvBondBaseImpl::SetOrder(unsigned order) {
  // Order 0 stands for not yet set: going from 0 to 2 keeps the parent's flags, while 2 to 1
  // clears aromaticity and bond stereo.
  if (order_ != 0 && parent_)
    parent_->SetPerceived(QvPerceived::Aromaticity | QvPerceived::BondStereo, false);
  order_ = order;
  return true;
}

bool QvBondBaseImpl::SetType(QvBondBase& bond, const char* type) {
  bond.SetData<std::string>(QvSystem::QvFixedTag::BondTypeName, std::string(type ? type : ""));
  return true;
}

bool QvBondBaseImpl::SetType(QvBondBase& bond, const std::string& type) {
  bond.SetData<std::string>(QvSystem::QvFixedTag::BondTypeName, type);
  return true;
}

const char* QvBondBaseImpl::GetType(const QvBondBase& bond) {
  return bond.GetData<std::string>(QvSystem::QvFixedTag::BondTypeName).c_str();
}

// An atom that is not on the bond gives null. The test compares addresses, so a copy of an end
// atom does not match.
QvAtomBase* QvBondBaseImpl::GetNbr(const QvAtomBase* atom) const {
  if (atom == bgn_) return end_;
  if (atom == end_) return bgn_;
  return nullptr;
}

bool QvBondBaseImpl::IsDeleted(const QvBondBase& bond) {
  return bond.GetData<bool>(QvSystem::QvFixedTag::Deleted);
}

// The same two atoms stay joined, so neither the atoms' bond lists nor the parent's flags are
// touched.
bool QvBondBaseImpl::SwapEnds() {
  std::swap(bgn_, end_);
  return true;
}

// ---- QvBondTmplt ----

template <class S>
void QvBondTmplt<S>::Clear() {
  state_.Clear();
  QvSystem::QvBase::Clear();
}

// Forced to compile time: the name text is long, and Assign compares ids per member.
template <class S>
QvSystem::QvTypeId QvBondTmplt<S>::GetTypeId() const {
  static const QvSystem::QvTypeId kTypeId = QvSystem::QvGetTypeId<QvBondTmplt>();
  return kTypeId;
}

template <class S>
bool QvBondTmplt<S>::IsTypeId(QvSystem::QvTypeId id) const {
  return id == GetTypeId() || QvBondBase::IsTypeId(id);
}

// The tag selects the private constructor, since the public copy constructor is deleted. The
// caller owns the result.
template <class S>
QvBondTmplt<S>* QvBondTmplt<S>::CreateCopy() const {
  return new QvBondTmplt(CopyTag{}, *this);
}

template <class S>
bool QvBondTmplt<S>::Assign(const QvBondBase& other) {
  return state_.Assign(*this, other);
}
template <class S>
bool QvBondTmplt<S>::Sweep() { return true; }
template <class S>
bool QvBondTmplt<S>::SetInRing(bool inRing) { return state_.SetInRing(inRing); }
template <class S>
bool QvBondTmplt<S>::SetAromatic(bool aromatic) { return state_.SetAromatic(aromatic); }
template <class S>
bool QvBondTmplt<S>::SetBgn(QvAtomBase* atom) {
  return state_.SetBgn(*this, atom);
}
template <class S>
bool QvBondTmplt<S>::SetEnd(QvAtomBase* atom) {
  return state_.SetEnd(*this, atom);
}
template <class S>
bool QvBondTmplt<S>::SetOrder(unsigned order) { return state_.SetOrder(order); }
template <class S>
bool QvBondTmplt<S>::SetIntType(int type) { return state_.SetIntType(type); }
template <class S>
bool QvBondTmplt<S>::SetType(const std::string& type) {
  return S::SetType(*this, type);
}
template <class S>
bool QvBondTmplt<S>::SetType(const char* type) {
  return S::SetType(*this, type);
}
template <class S>
bool QvBondTmplt<S>::SetIdx(unsigned idx) { return state_.SetIdx(idx); }
template <class S>
unsigned QvBondTmplt<S>::GetIdx() const { return state_.GetIdx(); }
template <class S>
QvAtomBase* QvBondTmplt<S>::GetBgn() const { return state_.GetBgn(); }
template <class S>
QvAtomBase* QvBondTmplt<S>::GetEnd() const { return state_.GetEnd(); }
template <class S>
unsigned QvBondTmplt<S>::GetOrder() const { return state_.GetOrder(); }
template <class S>
int QvBondTmplt<S>::GetIntType() const { return state_.GetIntType(); }
template <class S>
const char* QvBondTmplt<S>::GetType() const {
  return S::GetType(*this);
}
template <class S>
QvMolBase* QvBondTmplt<S>::GetParent() const { return state_.GetParent(); }
template <class S>
QvAtomBase* QvBondTmplt<S>::GetNbr(const QvAtomBase* atom) const { return state_.GetNbr(atom); }
template <class S>
bool QvBondTmplt<S>::IsDeleted() const {
  return S::IsDeleted(*this);
}
template <class S>
bool QvBondTmplt<S>::IsInRing() const { return state_.IsInRing(); }
template <class S>
bool QvBondTmplt<S>::IsAromatic() const { return state_.IsAromatic(); }
template <class S>
bool QvBondTmplt<S>::SwapEnds() { return state_.SwapEnds(); }

// The member bodies live in this file, so a bond over another state needs its own instantiation
// here.
template class QvBondTmplt<QvBondBaseImpl>;

// A protein holds about as many bonds as atoms: the bond's size counts at every read.
static_assert(sizeof(QvGraphBond) <= 56, "a graph bond is its base and five words of state");

}  // namespace QvChem
