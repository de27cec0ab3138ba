#include "chem/model/graph_bond.h"

#include <utility>  // std::swap of the ends

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "foundation/tag_registry.h"

namespace QvChem {

// ---- QvBondBaseImpl ----

QvBondBaseImpl::QvBondBaseImpl(QvBondBase* bond, QvMolBase* parent, QvAtomBase* bgn,
                               QvAtomBase* end, unsigned idx, unsigned order)
    : bond_(bond), parent_(parent), bgn_(bgn), end_(end), idx_(idx), order_(order) {}

QvBondBaseImpl::QvBondBaseImpl(QvBondBase* bond, const QvBondBaseImpl& other)
    : bond_(bond),
      parent_(other.parent_),
      bgn_(other.bgn_),
      end_(other.end_),
      idx_(other.idx_),
      intType_(other.intType_),
      order_(other.order_),
      aromatic_(other.aromatic_),
      inRing_(other.inRing_) {}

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

bool QvBondBaseImpl::Assign(const QvBondBase& source) {
  if (&source == bond_) return true;
  static_cast<QvSystem::QvBase&>(*bond_) = source;
  intType_ = source.GetIntType();
  order_ = source.GetOrder();
  aromatic_ = source.IsAromatic();
  inRing_ = source.IsInRing();
  if (source.GetTypeId() != bond_->GetTypeId()) {
    SetType(source.GetType());
    bond_->SetChirality(source.IsChiral());
  }
  return true;
}

bool QvBondBaseImpl::AttachEnd(QvAtomBase*& end, QvAtomBase* atom) {
  if (!atom || end || !parent_ || atom->GetParent() != parent_) return false;
  parent_->SetPerceived(QvPerceived::AtomStereo | QvPerceived::BondStereo, false);
  end = atom;
  atom->AddBond(bond_);
  return true;
}

bool QvBondBaseImpl::SetBgn(QvAtomBase* atom) { return AttachEnd(bgn_, atom); }

bool QvBondBaseImpl::SetEnd(QvAtomBase* atom) { return AttachEnd(end_, atom); }

bool QvBondBaseImpl::SetOrder(unsigned order) {
  if (order_ != 0 && parent_)
    parent_->SetPerceived(QvPerceived::Aromaticity | QvPerceived::BondStereo, false);
  order_ = order;
  return true;
}

bool QvBondBaseImpl::SetType(const char* type) {
  bond_->SetData<std::string>(QvSystem::QvFixedTag::BondTypeName, std::string(type ? type : ""));
  return true;
}

bool QvBondBaseImpl::SetType(const std::string& type) {
  bond_->SetData<std::string>(QvSystem::QvFixedTag::BondTypeName, type);
  return true;
}

const char* QvBondBaseImpl::GetType() const {
  return bond_->GetData<std::string>(QvSystem::QvFixedTag::BondTypeName).c_str();
}

QvAtomBase* QvBondBaseImpl::GetNbr(const QvAtomBase* atom) const {
  if (atom == bgn_) return end_;
  if (atom == end_) return bgn_;
  return nullptr;
}

bool QvBondBaseImpl::IsDeleted() const {
  return bond_->GetData<bool>(QvSystem::QvFixedTag::Deleted);
}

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
  static constexpr QvSystem::QvTypeId kTypeId = QvSystem::QvGetTypeId<QvBondTmplt>();
  return kTypeId;
}

template <class S>
bool QvBondTmplt<S>::IsTypeId(QvSystem::QvTypeId id) const {
  return id == GetTypeId() || QvBondBase::IsTypeId(id);
}

template <class S>
QvBondTmplt<S>* QvBondTmplt<S>::CreateCopy() const {
  return new QvBondTmplt(CopyTag{}, *this);
}

template <class S>
bool QvBondTmplt<S>::Assign(const QvBondBase& other) { return state_.Assign(other); }
template <class S>
bool QvBondTmplt<S>::Sweep() { return true; }
template <class S>
bool QvBondTmplt<S>::SetInRing(bool inRing) { return state_.SetInRing(inRing); }
template <class S>
bool QvBondTmplt<S>::SetAromatic(bool aromatic) { return state_.SetAromatic(aromatic); }
template <class S>
bool QvBondTmplt<S>::SetBgn(QvAtomBase* atom) { return state_.SetBgn(atom); }
template <class S>
bool QvBondTmplt<S>::SetEnd(QvAtomBase* atom) { return state_.SetEnd(atom); }
template <class S>
bool QvBondTmplt<S>::SetOrder(unsigned order) { return state_.SetOrder(order); }
template <class S>
bool QvBondTmplt<S>::SetIntType(int type) { return state_.SetIntType(type); }
template <class S>
bool QvBondTmplt<S>::SetType(const std::string& type) { return state_.SetType(type); }
template <class S>
bool QvBondTmplt<S>::SetType(const char* type) { return state_.SetType(type); }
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
const char* QvBondTmplt<S>::GetType() const { return state_.GetType(); }
template <class S>
QvMolBase* QvBondTmplt<S>::GetParent() const { return state_.GetParent(); }
template <class S>
QvAtomBase* QvBondTmplt<S>::GetNbr(const QvAtomBase* atom) const { return state_.GetNbr(atom); }
template <class S>
bool QvBondTmplt<S>::IsDeleted() const { return state_.IsDeleted(); }
template <class S>
bool QvBondTmplt<S>::IsInRing() const { return state_.IsInRing(); }
template <class S>
bool QvBondTmplt<S>::IsAromatic() const { return state_.IsAromatic(); }
template <class S>
bool QvBondTmplt<S>::SwapEnds() { return state_.SwapEnds(); }

template class QvBondTmplt<QvBondBaseImpl>;

}  // namespace QvChem
