/*
 * Keeps atoms and bonds as small fixed-width records and strings each atom's bonds together by
 * index. Attaching a bond end pushes the bond's index onto the front of the atom's list and raises
 * its degree; GetBonds then asks the parent molecule for its bond store and walks the list from
 * the first index. Valence, neighbour and connection queries are built on that walk. An atom needs
 * its parent, and a bond its index, before the two are joined. Some setters clear the parent's
 * aromaticity perception, and rarer properties go to generic data.
 */
#include "chem/model/mini_atom_bond.h"

#include "chem/model/atom_name_data.h"
#include "chem/model/mini_molecule.h"        // the parent's bond store and perception bits
#include "chem/model/mol_base.h"
#include "foundation/composite_iterators.h"  // neighbour mapping and predicate filters
#include "foundation/empty_iterator.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;
namespace Tag = QvSystem::QvFixedTag;

// Turns null into an empty string, so callers can build a std::string from the result or read its
// first character without a null test.
const char* CString(const char* text) { return text ? text : ""; }

}  // namespace

// ---- QvMiniAtom ----

QvMiniAtom::QvMiniAtom(const QvMiniAtom& other)
    : QvAtomBase(other),
      QvSystem::QvPoolObject(),
      parent_(other.parent_),
      idx_(other.idx_),
      firstBond_(kMiniNoBond),
      atomicNum_(other.atomicNum_),
      implicitHCount_(other.implicitHCount_),
      degree_(other.degree_),
      flags_(other.flags_) {}

QvMiniAtom::~QvMiniAtom() = default;

// Leaves parent_ and idx_ alone, so a cleared atom still counts as a live member of its molecule
// at the same position.
void QvMiniAtom::Clear() {
  QvSystem::QvBase::Clear();
  firstBond_ = kMiniNoBond;
  atomicNum_ = 0;
  implicitHCount_ = 0;
  degree_ = 0;
  flags_ = 0;
}

QvSystem::QvTypeId QvMiniAtom::GetTypeId() const { return QvSystem::QvGetTypeId<QvMiniAtom>(); }

bool QvMiniAtom::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvMiniAtom>() || QvAtomBase::IsTypeId(id);
}

// The caller owns the copy. It names the same parent but starts with no first bond, so walking its
// bonds ends at once until bonds are attached to it.
QvMiniAtom* QvMiniAtom::CreateCopy() const { return new QvMiniAtom(*this); }

// Copies properties but not the parent, index, degree or bond list, which the caller sets. A
// charge outside the range is refused by SetFormalCharge without a word here, so QvMiniMol tests
// the charge before it assigns.
bool QvMiniAtom::Assign(const QvAtomBase& other) {
  if (&other == this) return true;
  // Comes before the setters below because they add entries to the generic data that this line
  // fills from the source.
  static_cast<QvSystem::QvBase&>(*this) = other;
  atomicNum_ = static_cast<uint8_t>(other.GetAtomicNum());
  implicitHCount_ = static_cast<uint8_t>(other.GetImplicitHCount());
  SetFormalCharge(other.GetFormalCharge());
  SetAromatic(other.IsAromatic());
  SetInRing(other.IsInRing());
  // Another mini atom keeps everything else in the generic data just copied.
  if (other.GetTypeId() == GetTypeId()) return true;
  // Only properties that differ from their defaults make entries.
  if (other.GetMapIdx() != 0) SetMapIdx(other.GetMapIdx());
  if (other.GetSymmetryClass() != 0) SetSymmetryClass(other.GetSymmetryClass());
  if (other.GetHyb() != 0) SetHyb(other.GetHyb());
  if (other.GetIsotope() != 0) SetIsotope(other.GetIsotope());
  if (other.GetPartialCharge() != 0.0) SetPartialCharge(other.GetPartialCharge());
  if (other.GetIntType() != 0) SetIntType(other.GetIntType());
  // CString covers a source that returns null for its type; null and empty alike make no entry.
  if (*CString(other.GetType()) != '\0') SetType(other.GetType());
  if (*CString(other.GetName()) != '\0') SetName(other.GetName());
  if (other.IsChiral()) SetChirality(true);
  return true;
}

bool QvMiniAtom::AddBond(QvBondBase*) {
  QvErrorHandler::Error("%s method is not implemented yet!", "QvMiniAtom::AddBond");
  return true;
}

bool QvMiniAtom::RemoveBond(QvBondBase*) {
  QvErrorHandler::Error("%s method is not implemented yet!", "QvMiniAtom::RemoveBond");
  return true;
}

bool QvMiniAtom::SetHyb(unsigned hybridization) {
  SetData<unsigned int>(Tag::Hybridization, hybridization);
  return true;
}

bool QvMiniAtom::SetAtomicNum(unsigned atomicNum) {
  // Stored in 8 bits: a larger number is refused rather than wrapped onto another element.
  if (atomicNum > UINT8_MAX) return false;
  // The first number given to a fresh atom, whose number is still 0, leaves the parent's
  // aromaticity flag as it is; a later change of element clears it.
  if (atomicNum_ != 0 && parent_ != nullptr)
    GetParent()->SetPerceived(QvPerceived::Aromaticity, false);
  atomicNum_ = static_cast<uint8_t>(atomicNum);
  return true;
}

bool QvMiniAtom::SetIsotope(unsigned massNumber) {
  SetData<unsigned int>(Tag::Isotope, massNumber);
  return true;
}

// The mask with 0x03 keeps the aromatic and ring bits. A charge of -1 becomes 0x3F in six bits and
// 0xFC after the shift; a charge of 2 becomes 0x08.
bool QvMiniAtom::SetFormalCharge(int charge) {
  if (charge < kMiniMinCharge || charge > kMiniMaxCharge) return false;
  flags_ = static_cast<uint8_t>((flags_ & 0x03) | ((static_cast<unsigned>(charge) & 0x3F) << 2));
  return true;
}

// Narrowed to float because the entry is stored and read back as float; the tag must be used with
// one type throughout.
bool QvMiniAtom::SetPartialCharge(double charge) {
  return SetPartialCharge(static_cast<float>(charge));
}

bool QvMiniAtom::SetPartialCharge(float charge) {
  SetData<float>(Tag::PartialCharge, charge);
  return true;
}

bool QvMiniAtom::SetIntType(int type) {
  SetData<int>(Tag::IntAtomType, type);
  return true;
}

bool QvMiniAtom::SetType(const char* type) { return SetType(std::string(CString(type))); }

bool QvMiniAtom::SetType(const std::string& type) {
  SetData<std::string>(Tag::AtomTypeName, type);
  return true;
}

bool QvMiniAtom::SetName(const char* name) { return SetName(std::string(CString(name))); }

bool QvMiniAtom::SetName(const std::string& name) {
  QvSetAtomNameData(*this, name);
  return true;
}

// Clears the aromaticity flag on any call for an atom with a parent, even when the count stays the
// same.
bool QvMiniAtom::SetImplicitHCount(unsigned count) {
  if (parent_ != nullptr) GetParent()->SetPerceived(QvPerceived::Aromaticity, false);
  implicitHCount_ = static_cast<uint8_t>(count);
  return true;
}

// The number must equal the atom's position in the molecule's store: ownership tests, atom maps
// and the coordinate array all look the atom up by it.
bool QvMiniAtom::SetIdx(unsigned idx) {
  idx_ = static_cast<uint16_t>(idx);
  return true;
}

bool QvMiniAtom::SetMapIdx(unsigned idx) {
  SetData<unsigned int>(Tag::MapIndex, idx);
  return true;
}

bool QvMiniAtom::SetSymmetryClass(unsigned symmetryClass) {
  SetData<unsigned int>(Tag::SymmetryClass, symmetryClass);
  return true;
}

// Touches the one bit and leaves the molecule's perception flags alone, so code that computes
// aromaticity can write its results here without clearing its own flag.
bool QvMiniAtom::SetAromatic(bool aromatic) {
  flags_ = aromatic ? (flags_ | kAromaticBit) : (flags_ & ~kAromaticBit);
  return true;
}

bool QvMiniAtom::SetInRing(bool inRing) {
  flags_ = inRing ? (flags_ | kRingBit) : (flags_ & ~kRingBit);
  return true;
}

// For a charge of -1 the byte 0xFC reads as -4, and shifting by two gives -1. The aromatic and
// ring bits drop out in the shift: 0xFF is -1 and also gives -1.
int QvMiniAtom::GetFormalCharge() const {
  // The byte read as signed, shifted right: the sign of bit 7 carries.
  return static_cast<int8_t>(flags_) >> 2;
}

double QvMiniAtom::GetPartialCharge() const { return GetData<float>(Tag::PartialCharge); }
unsigned QvMiniAtom::GetMapIdx() const { return GetData<unsigned int>(Tag::MapIndex); }
unsigned QvMiniAtom::GetIsotope() const { return GetData<unsigned int>(Tag::Isotope); }
unsigned QvMiniAtom::GetHyb() const { return GetData<unsigned int>(Tag::Hybridization); }
unsigned QvMiniAtom::GetSymmetryClass() const {
  return GetData<unsigned int>(Tag::SymmetryClass);
}
int QvMiniAtom::GetIntType() const { return GetData<int>(Tag::IntAtomType); }
const char* QvMiniAtom::GetType() const {
  return GetData<std::string>(Tag::AtomTypeName).c_str();
}
const char* QvMiniAtom::GetName() const { return QvGetAtomNameData(*this); }

QvMolBase* QvMiniAtom::GetParent() const { return parent_; }

// Adds the orders over the atom's list, so one double and two single bonds give 4. Implicit
// hydrogens are not included, and a bond of order 0 adds nothing.
unsigned QvMiniAtom::GetExplicitValence() const {
  unsigned valence = 0;
  QvSystem::QvIterBase<QvBondBase>* bonds = GetBonds();
  for (; bonds->IsValid(); bonds->Next()) valence += bonds->Target()->GetOrder();
  // GetBonds hands out a heap iterator, even for an atom without bonds, and the caller has to
  // delete it.
  delete bonds;
  return valence;
}

// Null is refused first because a bond with an unset far end reports a null neighbour, which would
// otherwise match.
bool QvMiniAtom::IsConnected(const QvAtomBase* atom) const {
  if (atom == nullptr) return false;
  bool connected = false;
  QvSystem::QvIterBase<QvBondBase>* bonds = GetBonds();
  for (; bonds->IsValid() && !connected; bonds->Next())
    connected = bonds->Target()->GetNbr(this) == atom;
  delete bonds;
  return connected;
}

bool QvMiniAtom::OrderBonds(const std::vector<QvBondBase*>&) { return false; }

QvSystem::QvIterBase<QvAtomBase>* QvMiniAtom::GetAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return new QvSystem::QvPredIter<QvSystem::QvUnaryPredicate<QvAtomBase>>(pred, GetAtoms());
}

// Neighbours come in bond-list order, one per bond, found by asking the bond for the end across
// from this atom.
QvSystem::QvIterBase<QvAtomBase>* QvMiniAtom::GetAtoms() const {
  return new QvSystem::QvDerefPtrIter<GetMiniAtomNbr>(GetMiniAtomNbr(this), GetBonds());
}

QvSystem::QvIterBase<QvBondBase>* QvMiniAtom::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return new QvSystem::QvPredIter<QvSystem::QvUnaryPredicate<QvBondBase>>(pred, GetBonds());
}

// The parent offers its value store or its pointer store according to its mode, and the iterator
// type follows. Because attaching pushes at the front, bonds 0, 3 and 5 attached in that order are
// walked as 5, 3, 0.
QvSystem::QvIterBase<QvBondBase>* QvMiniAtom::GetBonds() const {
  if (degree_ == 0 || parent_ == nullptr) return new QvSystem::QvEmptyIter<QvBondBase>;
  if (const auto* values = parent_->GetBondValueStore())
    return new QvMiniAtomBondIter<std::vector<QvMiniBond>>(this, values, firstBond_);
  if (const auto* pointers = parent_->GetBondPointerStore())
    return new QvMiniAtomBondIter<std::vector<QvMiniBond*>>(this, pointers, firstBond_);
  return new QvSystem::QvEmptyIter<QvBondBase>;
}

// ---- QvMiniBond ----

QvMiniBond::QvMiniBond(const QvMiniBond& other)
    : QvBondBase(other),
      QvSystem::QvPoolObject(),
      idx_(other.idx_),
      type_(other.type_),
      order_(other.order_) {}

QvMiniBond::~QvMiniBond() = default;

// The order byte becomes 0 rather than 0xFF, so a cleared bond has no atoms but does not count as
// deleted.
void QvMiniBond::Clear() {
  QvSystem::QvBase::Clear();
  idx_ = 0;
  type_ = 0;
  order_ = 0;
  bgn_ = nullptr;
  end_ = nullptr;
}

QvSystem::QvTypeId QvMiniBond::GetTypeId() const { return QvSystem::QvGetTypeId<QvMiniBond>(); }

bool QvMiniBond::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvMiniBond>() || QvBondBase::IsTypeId(id);
}

QvMiniBond* QvMiniBond::CreateCopy() const { return new QvMiniBond(*this); }

// Copies no index and no ends; the caller sets the index and then attaches the atoms. The flags
// share bytes with the numbers: a double bond in a ring gives an order byte of 0x82.
bool QvMiniBond::Assign(const QvBondBase& other) {
  if (&other == this) return true;
  static_cast<QvSystem::QvBase&>(*this) = other;
  type_ = static_cast<uint8_t>((other.IsAromatic() ? kHighBit : 0) |
                               (static_cast<unsigned>(other.GetIntType()) & kLowBits));
  order_ = static_cast<uint8_t>((other.IsInRing() ? kHighBit : 0) | (other.GetOrder() & kLowBits));
  if (other.GetTypeId() == GetTypeId()) return true;
  if (*CString(other.GetType()) != '\0') SetType(other.GetType());
  if (other.IsChiral()) SetChirality(true);
  return true;
}

bool QvMiniBond::SetInRing(bool inRing) {
  order_ = inRing ? (order_ | kHighBit) : (order_ & kLowBits);
  return true;
}

bool QvMiniBond::SetAromatic(bool aromatic) {
  type_ = aromatic ? (type_ | kHighBit) : (type_ & kLowBits);
  return true;
}

// Shared by both ends, with the end and its link passed by reference. The tests run before
// anything is written, so a refusal changes nothing. With bond 7 on an atom whose first bond is 4
// and degree 2, the link becomes 4, the first bond 7 and the degree 3.
bool QvMiniBond::AttachEnd(QvMiniAtom*& end, uint16_t& link, QvAtomBase* atom,
                           const char* message) {
  if (atom == nullptr || end != nullptr) return false;
  auto* mini = dynamic_cast<QvMiniAtom*>(atom);
  if (mini == nullptr || mini->GetMiniParent() == nullptr) return false;
  // An end can be null while its link is still set, as MarkDeleted leaves the links in place;
  // overwriting such a link is refused.
  if (link != kMiniNoBond) {
    QvErrorHandler::Warning("%s", message);
    return false;
  }
  // The degree is 8 bits wide: one more bond would wrap it and lose the list.
  if (mini->GetExplicitDegree() >= kMiniMaxDegree) {
    QvErrorHandler::Warning("atom %u already has the maximum of %u bonds in QvMiniMol",
                            mini->GetIdx(), kMiniMaxDegree);
    return false;
  }
  end = mini;
  // The old head has to be saved before SetFirstBond replaces it; in the other order the bond
  // would link to itself and the rest of the list would be lost.
  link = mini->GetFirstBond();
  mini->SetDegree(mini->GetExplicitDegree() + 1);
  mini->SetFirstBond(idx_);
  return true;
}

bool QvMiniBond::SetBgn(QvAtomBase* atom) {
  return AttachEnd(bgn_, bgnLink_, atom, "Bond already has valid begin atom");
}

// If both ends are the same atom, the degree grows by two but the list passes through the bond
// once: the end link holds the bond's own index, and LinkFor picks the begin link, which leads on.
bool QvMiniBond::SetEnd(QvAtomBase* atom) {
  return AttachEnd(end_, endLink_, atom, "Bond already has valid end atom");
}

bool QvMiniBond::SetOrder(unsigned order) {
  // Tests the whole byte, so a set ring bit counts too. On a fresh bond the byte is 0 and the
  // first order leaves the parent's aromaticity flag alone.
  if (order_ != 0) {
    if (QvMolBase* parent = GetParent()) parent->SetPerceived(QvPerceived::Aromaticity, false);
  }
  order_ = static_cast<uint8_t>((order_ & kHighBit) | (order & kLowBits));
  return true;
}

bool QvMiniBond::SetIntType(int type) {
  type_ = static_cast<uint8_t>((type_ & kHighBit) | (static_cast<unsigned>(type) & kLowBits));
  return true;
}

bool QvMiniBond::SetType(const std::string& type) {
  SetData<std::string>(QvSystem::QvFixedTag::BondTypeName, type);
  return true;
}

bool QvMiniBond::SetType(const char* type) { return SetType(std::string(CString(type))); }

bool QvMiniBond::SetIdx(unsigned idx) {
  idx_ = static_cast<uint16_t>(idx);
  return true;
}

QvAtomBase* QvMiniBond::GetBgn() const { return bgn_; }
QvAtomBase* QvMiniBond::GetEnd() const { return end_; }

const char* QvMiniBond::GetType() const {
  return GetData<std::string>(QvSystem::QvFixedTag::BondTypeName).c_str();
}

// A bond stores no parent and borrows it from an atom, trying the end atom when the begin atom is
// missing or has lost its parent. A bond marked as deleted therefore has no parent.
QvMolBase* QvMiniBond::GetParent() const {
  if (bgn_ != nullptr && bgn_->GetMiniParent() != nullptr) return bgn_->GetParent();
  if (end_ != nullptr) return end_->GetParent();
  return nullptr;
}

// Without the null test, a null argument would match an unset end and return the other atom.
QvAtomBase* QvMiniBond::GetNbr(const QvAtomBase* atom) const {
  if (atom == nullptr) return nullptr;
  if (atom == bgn_) return end_;
  if (atom == end_) return bgn_;
  return nullptr;
}

// All three conditions are needed: a new bond also has two null ends, but its order byte is 0.
bool QvMiniBond::IsDeleted() const {
  return bgn_ == nullptr && end_ == nullptr && order_ == 0xFF;
}

// The links must move with the atoms, since LinkFor chooses by which end the atom is; otherwise
// each atom would continue along the other's list. The atoms' own records need no change, as the
// bond's index stays the same.
bool QvMiniBond::SwapEnds() {
  std::swap(bgn_, end_);
  std::swap(bgnLink_, endLink_);
  return true;
}

// An atom that is not the begin atom is taken to be the end atom, so the caller must pass one of
// the two.
void QvMiniBond::SetLinkFor(const QvMiniAtom* atom, uint16_t link) {
  if (bgn_ == atom) bgnLink_ = link;
  else endLink_ = link;
}

// Forgets the atoms, so the caller must first take the bond out of their lists and lower their
// degrees, as DeleteBond does.
void QvMiniBond::MarkDeleted() {
  bgn_ = nullptr;
  end_ = nullptr;
  order_ = 0xFF;
}

}  // namespace QvChem
