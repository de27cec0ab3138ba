/*
 * Holds an atom's properties and bond list, and walks its bonds and neighbours. The atom template
 * sends calls for field properties to its state object, and calls for properties kept as generic
 * data to static functions of the state class, handing over itself. Deleting a bond takes two
 * steps: RemoveBond only counts it, and Sweep later drops it from the list. Until then every
 * reader of the list consults that count: while it is zero the list is used as it stands,
 * otherwise each bond is asked whether it is deleted. Setters that change the chemistry also clear
 * the parent molecule's perceived bits, so that what was derived from the old value is not taken
 * as current.
 */
#include "chem/model/graph_atom.h"

#include <algorithm>

#include "chem/model/atom_data_cells.h"  // stores in the molecule's cells
#include "chem/model/atom_name_data.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "foundation/composite_iterators.h"   // neighbour mappings and filtered bond lists
#include "foundation/container_iterators.h"
#include "chem/model/object_predicates.h"     // NotDeleted
#include "foundation/scratch_array.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using QvSystem::QvFixedTag::AtomTypeName;
using QvSystem::QvFixedTag::Deleted;
using QvSystem::QvFixedTag::IntAtomType;
using QvSystem::QvFixedTag::PartialCharge;

// The walks over an atom's bond list. Like the walks over a molecule's vectors they read the
// list at every step, so bonds attached meanwhile are met.
class BondListIter : public QvSystem::QvOffsetIterBase<QvBondBase>, public QvSystem::QvPoolObject {
 public:
  // Keeps a pointer to the atom's own list, so the atom must outlive the iterator. Walks go by
  // position: a Sweep or OrderBonds during a walk moves entries under it, and the walk can then
  // skip or repeat bonds.
  explicit BondListIter(const QvAtomBondList& list) : list_(&list) {}

  Base* CreateCopy() const override { return new BondListIter(*this); }
  Base& ToLast() override { return SetLast(list_->size()); }
  QvBondBase* operator->() const override { return (*list_)[position_]; }
  QvBondBase* Target() const override { return (*list_)[position_]; }
  // Tests the position alone, so a null entry counts as valid here, unlike in the filtered walk
  // below.
  bool IsValid() const override { return position_ < list_->size(); }

 private:
  BondListIter(const BondListIter&) = default;
  const QvAtomBondList* list_;
};

// The neighbour across each bond of the list.
class NbrListIter : public QvSystem::QvOffsetIterBase<QvAtomBase>, public QvSystem::QvPoolObject {
 public:
  NbrListIter(const QvAtomBase* atom, const QvAtomBondList& list) : nbrOf_(atom), list_(&list) {}

  Base* CreateCopy() const override { return new NbrListIter(*this); }
  Base& ToLast() override { return SetLast(list_->size()); }
  QvAtomBase* operator->() const override { return Target(); }
  // The index is not checked, so call this only while IsValid holds. The neighbour is worked out
  // anew on each call from the bond at the position.
  QvAtomBase* Target() const override { return nbrOf_((*list_)[position_]); }
  bool IsValid() const override { return position_ < list_->size(); }

 private:
  NbrListIter(const NbrListIter&) = default;
  QvGetNbrAtom nbrOf_;
  const QvAtomBondList* list_;
};

// The bonds of the list the predicate accepts. A null entry ends the walk in either
// direction; past the end the walk rests on the last entry, valid only if that one is
// accepted; passing the front wraps the position past every size.
template <class P>
class PredBondListIter : public QvSystem::QvIterBase<QvBondBase>, public QvSystem::QvPoolObject {
 public:
  using Base = QvSystem::QvIterBase<QvBondBase>;

  // Takes its own clone of the predicate, so callers may pass a temporary; the destructor deletes
  // the clone.
  PredBondListIter(const P& predicate, const QvAtomBondList& list)
      : list_(&list), predicate_(predicate.CreateCopy()) {
    ScanForward();
    // Only the constructor pulls the position back; Next and ToFirst may leave it at the list
    // size. With three entries and none accepted, the scan stops at 3 and the position becomes 2,
    // whose entry IsValid then rejects. On an empty list 0 - 1 wraps to the largest uint32_t,
    // which is past every size and so invalid too.
    if (position_ >= list_->size()) position_ = static_cast<uint32_t>(list_->size()) - 1u;
  }
  ~PredBondListIter() override { delete predicate_; }
  PredBondListIter& operator=(const PredBondListIter&) = delete;

  Base* CreateCopy() const override { return new PredBondListIter(*this); }
  Base& Next() override {
    // From the wrapped position left by passing the front, this increment gives 0, so the walk
    // starts again at the first accepted bond.
    ++position_;
    ScanForward();
    return *this;
  }
  Base& Prev() override {
    // From a position equal to the list size this lands on the last entry, so a walk that ran off
    // the end can turn back.
    --position_;
    ScanBack();
    return *this;
  }
  Base& ToFirst() override {
    position_ = 0;
    ScanForward();
    return *this;
  }
  Base& ToLast() override {
    // For an empty list this wraps past every size, and ScanBack then reads nothing.
    position_ = static_cast<uint32_t>(list_->size()) - 1u;
    ScanBack();
    return *this;
  }
  QvBondBase* operator->() const override { return (*list_)[position_]; }
  QvBondBase* Target() const override { return (*list_)[position_]; }
  // Asks the predicate again instead of trusting the last scan, because the position may rest on a
  // rejected last entry, or the bond may have changed since the scan, for instance by being
  // deleted.
  bool IsValid() const override {
    if (position_ >= list_->size()) return false;
    const QvBondBase* entry = (*list_)[position_];
    return entry && (*predicate_)(*entry);
  }

 private:
  // Clones the predicate as well: each iterator deletes its own, so a shared pointer would be
  // deleted twice.
  PredBondListIter(const PredBondListIter& other)
      : Base(other),
        list_(other.list_),
        position_(other.position_),
        predicate_(other.predicate_->CreateCopy()) {}

  // A null entry is not skipped, which is what makes both scans stop on it.
  bool Skips(uint32_t position) const {
    const QvBondBase* entry = (*list_)[position];
    return entry && !(*predicate_)(*entry);
  }
  void ScanForward() {
    while (position_ < list_->size() && Skips(position_)) ++position_;
  }
  // Stepping below 0 wraps the unsigned position past the list size, and the same bound that
  // guards the upper end stops the loop.
  void ScanBack() {
    while (position_ < list_->size() && Skips(position_)) --position_;
  }

  const QvAtomBondList* list_;
  uint32_t position_ = 0;
  QvSystem::QvUnaryPredicate<QvBondBase>* predicate_;
};

}  // namespace

// ---- QvAtomBondList ----

void QvAtomBondList::Grow() {
  // Called by push_back when the list is full: 4 inline entries become room for 8, then 16. The
  // allocation comes before any change, so if it throws the list is still whole.
  const uint32_t capacity = Capacity() * 2;
  auto* grown = new QvBondBase*[capacity];
  // The copy must come before the heap fields are written: they share the union with the inline
  // pointers and would overwrite the first of them.
  std::copy_n(Data(), size_, grown);
  if (onHeap_) delete[] room_.heap.data;
  room_.heap.data = grown;
  room_.heap.capacity = capacity;
  onHeap_ = true;
}

// ---- QvAtomBaseImpl ----

QvAtomBaseImpl::QvAtomBaseImpl(QvMolBase* parent, unsigned idx) : parent_(parent), idx_(idx) {}

// Reads the source through its interface, so its class does not matter. Unlike Assign it also
// takes over the source's index.
QvAtomBaseImpl::QvAtomBaseImpl(QvMolBase* parent, const QvAtomBase& source)
    : parent_(parent),
      idx_(source.GetIdx()),
      mapIdx_(source.GetMapIdx()),
      symmetryClass_(source.GetSymmetryClass()),
      isotope_(source.GetIsotope()),
      atomicNum_(static_cast<uint16_t>(source.GetAtomicNum())),
      formalCharge_(static_cast<int16_t>(source.GetFormalCharge())),
      implicitHCount_(static_cast<uint8_t>(source.GetImplicitHCount())),
      hybridization_(static_cast<uint8_t>(source.GetHyb())),
      aromatic_(source.IsAromatic()),
      inRing_(source.IsInRing()) {}

// The bond list and the deleted count are reset together, since the degree is the list size minus
// the count. Heap room the list has taken is kept for later bonds.
void QvAtomBaseImpl::Clear() {
  mapIdx_ = 0;
  symmetryClass_ = 0;
  atomicNum_ = 0;
  isotope_ = 0;
  formalCharge_ = 0;
  implicitHCount_ = 0;
  hybridization_ = 0;
  aromatic_ = false;
  inRing_ = false;
  deletedBondCount_ = 0;
  bonds_.clear();
}

bool QvAtomBaseImpl::Assign(QvAtomBase& atom, const QvAtomBase& source) {
  // Without this test an atom assigned to itself would lose its bonds further down.
  if (&source == &atom) return true;
  // Assigns only the base part; the fields follow one by one. Index and parent are left alone, so
  // the atom keeps its place in its own molecule.
  static_cast<QvSystem::QvBase&>(atom) = source;
  mapIdx_ = source.GetMapIdx();
  symmetryClass_ = source.GetSymmetryClass();
  atomicNum_ = static_cast<uint16_t>(source.GetAtomicNum());
  implicitHCount_ = static_cast<uint8_t>(source.GetImplicitHCount());
  hybridization_ = static_cast<uint8_t>(source.GetHyb());
  formalCharge_ = static_cast<int16_t>(source.GetFormalCharge());
  aromatic_ = source.IsAromatic();
  inRing_ = source.IsInRing();
  isotope_ = source.GetIsotope();
  bonds_.clear();
  deletedBondCount_ = 0;
  // An atom of the same class keeps these properties in generic data, which the base assignment
  // deals with, so they are fetched separately only from another class.
  if (source.GetTypeId() != atom.GetTypeId()) CopyForeignProperties(atom, source);
  return true;
}

// The getters are called on the source itself, so each value comes from wherever its class stores
// it, and is then written as this atom's own data.
void QvAtomBaseImpl::CopyForeignProperties(QvAtomBase& atom, const QvAtomBase& source) {
  atom.SetData<float>(PartialCharge, static_cast<float>(source.GetPartialCharge()));
  atom.SetData<int>(IntAtomType, source.GetIntType());
  SetType(atom, source.GetType());
  SetName(atom, source.GetName());
  atom.SetChirality(source.IsChiral());
}

bool QvAtomBaseImpl::Sweep() {
  if (deletedBondCount_ == 0) return true;
  // Asks each listed bond whether it is deleted, so the deleted bonds must still exist when this
  // runs; free them only afterwards. Null entries go too, but only when the count is not zero. The
  // survivors keep their order, and a list already on the heap stays there even if four or fewer
  // remain.
  bonds_.EraseIf([](const QvBondBase* bond) { return !bond || bond->IsDeleted(); });
  deletedBondCount_ = 0;
  return true;
}

// Leaves the entry in the list and does not mark the bond; IsLive relies on the bond itself
// reporting that it is deleted. With three bonds and one removed, the size stays 3, the count is 1
// and the explicit degree 2. Call it once per deleted bond, as each call for a listed bond adds
// one. A bond not in the list is ignored, and the result is still true.
bool QvAtomBaseImpl::RemoveBond(QvBondBase* bond) {
  // Only bonds of the list count, so that a bond whose atom was cleared cannot push the
  // count past the list length.
  if (std::find(bonds_.begin(), bonds_.end(), bond) != bonds_.end()) ++deletedBondCount_;
  return true;
}

bool QvAtomBaseImpl::IsDeleted(const QvAtomBase& atom) { return atom.GetData<bool>(Deleted); }

bool QvAtomBaseImpl::SetHyb(unsigned hybridization) {
  hybridization_ = static_cast<uint8_t>(hybridization);
  return true;
}

bool QvAtomBaseImpl::SetAtomicNum(unsigned atomicNum) {
  // Stored in 16 bits: a larger number is refused rather than wrapped onto another element.
  if (atomicNum > UINT16_MAX) return false;
  // An atom whose number is still 0 is being given its first element, so the molecule's bits are
  // left alone: 0 to 6 clears nothing, while 6 to 7 clears all three.
  if (atomicNum_ != 0) {
    ClearParentBits(QvPerceived::Aromaticity);
    ClearParentBits(QvPerceived::Chirality);
    ClearParentBits(QvPerceived::AtomStereo);
  }
  atomicNum_ = static_cast<uint16_t>(atomicNum);
  return true;
}

bool QvAtomBaseImpl::SetIsotope(unsigned massNumber) {
  isotope_ = massNumber;
  return true;
}

bool QvAtomBaseImpl::SetFormalCharge(int charge) {
  // Cleared even when the charge is the same as before, since the old value is not compared.
  ClearParentBits(QvPerceived::Aromaticity);
  formalCharge_ = static_cast<int16_t>(charge);
  return true;
}

bool QvAtomBaseImpl::SetPartialCharge(QvAtomBase& atom, float charge) {
  // Runs before the write, here and in both SetName overloads; SetIntType and SetType write
  // without it.
  QvAtomStore(atom);
  atom.SetData<float>(PartialCharge, charge);
  return true;
}

bool QvAtomBaseImpl::SetIntType(QvAtomBase& atom, int type) {
  atom.SetData<int>(IntAtomType, type);
  return true;
}

bool QvAtomBaseImpl::SetType(QvAtomBase& atom, const char* type) {
  // A null pointer is stored as an empty string, because constructing a std::string from null is
  // undefined.
  return atom.SetData<std::string>(AtomTypeName, std::string(type ? type : ""));
}

bool QvAtomBaseImpl::SetType(QvAtomBase& atom, const std::string& type) {
  return atom.SetData<std::string>(AtomTypeName, type);
}

bool QvAtomBaseImpl::SetName(QvAtomBase& atom, const char* name) {
  QvAtomStore(atom);
  QvSetAtomNameData(atom, name ? name : "");
  return true;
}

bool QvAtomBaseImpl::SetName(QvAtomBase& atom, const std::string& name) {
  QvAtomStore(atom);
  QvSetAtomNameData(atom, name);
  return true;
}

bool QvAtomBaseImpl::SetImplicitHCount(unsigned count) {
  ClearParentBits(QvPerceived::Aromaticity);
  implicitHCount_ = static_cast<uint8_t>(count);
  return true;
}

// The charge is held as a float, so one set as the double 0.1 comes back as the nearest float, not
// as exactly 0.1.
double QvAtomBaseImpl::GetPartialCharge(const QvAtomBase& atom) {
  return atom.GetData<float>(PartialCharge);
}

int QvAtomBaseImpl::GetIntType(const QvAtomBase& atom) { return atom.GetData<int>(IntAtomType); }

const char* QvAtomBaseImpl::GetType(const QvAtomBase& atom) {
  // Relies on GetData returning a reference to the stored string. The pointer is good only until
  // the type is set again or the atom's data is cleared, so copy the text to keep it.
  return atom.GetData<std::string>(AtomTypeName).c_str();
}

const char* QvAtomBaseImpl::GetName(const QvAtomBase& atom) { return QvGetAtomNameData(atom); }

// With no deletions pending, this answers without touching the bond, which saves a read per bond.
// It is then true for null as well, so callers test the pointer themselves.
bool QvAtomBaseImpl::IsLive(const QvBondBase* bond) const {
  return deletedBondCount_ == 0 || (bond && !bond->IsDeleted());
}

// An atom may have no parent; there is then nothing to clear.
void QvAtomBaseImpl::ClearParentBits(unsigned bits) {
  if (parent_) parent_->SetPerceived(bits, false);
}

// Sums bond orders over live bonds: one double and two single bonds give 4. Implicit hydrogens are
// added by GetValence.
unsigned QvAtomBaseImpl::GetExplicitValence() const {
  unsigned valence = 0;
  for (const QvBondBase* bond : bonds_)
    if (bond && IsLive(bond)) valence += bond->GetOrder();
  return valence;
}

unsigned QvAtomBaseImpl::GetExplicitDegree() const {
  // Needs no walk, but depends on the count never exceeding the list size, or the unsigned
  // difference would wrap. Four entries with one deleted give 3.
  return static_cast<unsigned>(bonds_.size()) - deletedBondCount_;
}

// Counts hydrogens that are atoms of the molecule, whatever their isotope; those held only as the
// implicit count are not included.
unsigned QvAtomBaseImpl::GetExplicitHCount(const QvAtomBase& atom) const {
  unsigned count = 0;
  for (const QvBondBase* bond : bonds_) {
    if (!bond || !IsLive(bond)) continue;
    const QvAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr && nbr->GetAtomicNum() == 1) ++count;
  }
  return count;
}

bool QvAtomBaseImpl::IsConnected(const QvAtomBase& atom, const QvAtomBase* other) const {
  // Answered before the walk, so that a bond with no neighbour to return cannot match a null
  // argument.
  if (!other) return false;
  for (const QvBondBase* bond : bonds_)
    if (bond && IsLive(bond) && bond->GetNbr(&atom) == other) return true;
  return false;
}

// Puts the named bonds first, in the order given, and the rest after them in their old order: a
// list a, b, c, d asked for c, a becomes c, a, b, d. Everything is gathered in a separate vector,
// so a false return leaves the list untouched. Deleted bonds not yet swept stay in the list, which
// keeps the deleted count right.
bool QvAtomBaseImpl::OrderBonds(const std::vector<QvBondBase*>& bonds) {
  const std::size_t count = bonds_.size();
  QV_SCRATCH_ARRAY(bool, taken, count);
  std::fill(taken, taken + count, false);
  std::vector<QvBondBase*> ordered;
  ordered.reserve(count);
  for (QvBondBase* bond : bonds) {
    std::size_t position = 0;
    while (position < count && (taken[position] || bonds_[position] != bond)) ++position;
    if (position == count) return false;  // not in the list, or named twice
    taken[position] = true;
    ordered.push_back(bond);
  }
  // Appending each entry not taken brings the vector to exactly the list's size, as Overwrite
  // requires.
  for (std::size_t position = 0; position < count; ++position)
    if (!taken[position]) ordered.push_back(bonds_[position]);
  bonds_.Overwrite(ordered);
  return true;
}

QvSystem::QvIterBase<QvAtomBase>* QvAtomBaseImpl::GetAtoms(
    const QvAtomBase& atom, const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return new QvSystem::QvPredIter<QvSystem::QvUnaryPredicate<QvAtomBase>>(pred, GetAtoms(atom));
}

QvSystem::QvIterBase<QvAtomBase>* QvAtomBaseImpl::GetAtoms(const QvAtomBase& atom) const {
  // The kind of walk is chosen once, here. A bond deleted while a plain walk is under way is
  // therefore still met; only walks begun afterwards leave it out.
  if (deletedBondCount_ == 0) return new NbrListIter(&atom, bonds_);
  return new QvSystem::QvDerefPtrIter<QvGetNbrAtom>(
      QvGetNbrAtom(&atom),
      new PredBondListIter<NotDeleted<QvBondBase>>(NotDeleted<QvBondBase>(), bonds_));
}

QvSystem::QvIterBase<QvBondBase>* QvAtomBaseImpl::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  using Filter = PredBondListIter<QvSystem::QvUnaryPredicate<QvBondBase>>;
  if (deletedBondCount_ == 0) return new Filter(pred, bonds_);
  // The combined predicate is a temporary that ends with this statement; the iterator survives it
  // because it holds a clone.
  return new Filter(QvSystem::QvAnd<QvBondBase>(NotDeleted<QvBondBase>(), pred), bonds_);
}

QvSystem::QvIterBase<QvBondBase>* QvAtomBaseImpl::GetBonds() const {
  if (deletedBondCount_ == 0) return new BondListIter(bonds_);
  return new PredBondListIter<NotDeleted<QvBondBase>>(NotDeleted<QvBondBase>(), bonds_);
}

// ---- QvAtomTmplt ----

template <class S>
void QvAtomTmplt<S>::Clear() {
  // Both halves are needed: the state resets fields and bonds but does not touch the generic data,
  // which the base call handles.
  state_.Clear();
  QvSystem::QvBase::Clear();
}

// Forced to compile time: the name text is long, and Assign compares ids per member.
template <class S>
QvSystem::QvTypeId QvAtomTmplt<S>::GetTypeId() const {
  static const QvSystem::QvTypeId kTypeId = QvSystem::QvGetTypeId<QvAtomTmplt>();
  return kTypeId;
}

// Tries this class's own id first and then passes the question up to the base class.
template <class S>
bool QvAtomTmplt<S>::IsTypeId(QvSystem::QvTypeId id) const {
  return id == GetTypeId() || QvAtomBase::IsTypeId(id);
}

// The copy keeps the parent and index of the original but has no bonds. It is a separate heap
// object that the caller must delete.
template <class S>
QvAtomTmplt<S>* QvAtomTmplt<S>::CreateCopy() const {
  return new QvAtomTmplt(state_.GetParent(), *this);
}

template <class S>
bool QvAtomTmplt<S>::Assign(const QvAtomBase& other) { return state_.Assign(*this, other); }
template <class S>
bool QvAtomTmplt<S>::Sweep() { return state_.Sweep(); }
template <class S>
bool QvAtomTmplt<S>::RemoveBond(QvBondBase* bond) { return state_.RemoveBond(bond); }
// Called on the class, not on state_, because the mark lives in the atom's data; any other S must
// offer such functions as static members.
template <class S>
bool QvAtomTmplt<S>::IsDeleted() const { return S::IsDeleted(*this); }
template <class S>
bool QvAtomTmplt<S>::SetHyb(unsigned hybridization) { return state_.SetHyb(hybridization); }
template <class S>
bool QvAtomTmplt<S>::SetAtomicNum(unsigned atomicNum) { return state_.SetAtomicNum(atomicNum); }
template <class S>
bool QvAtomTmplt<S>::SetIsotope(unsigned massNumber) { return state_.SetIsotope(massNumber); }
template <class S>
bool QvAtomTmplt<S>::SetFormalCharge(int charge) { return state_.SetFormalCharge(charge); }
// Narrowed here, so both overloads store the same float.
template <class S>
bool QvAtomTmplt<S>::SetPartialCharge(double charge) {
  return S::SetPartialCharge(*this, static_cast<float>(charge));
}
template <class S>
bool QvAtomTmplt<S>::SetPartialCharge(float charge) { return S::SetPartialCharge(*this, charge); }
template <class S>
bool QvAtomTmplt<S>::SetIntType(int type) { return S::SetIntType(*this, type); }
template <class S>
bool QvAtomTmplt<S>::SetType(const char* type) { return S::SetType(*this, type); }
template <class S>
bool QvAtomTmplt<S>::SetType(const std::string& type) { return S::SetType(*this, type); }
template <class S>
bool QvAtomTmplt<S>::SetName(const char* name) { return S::SetName(*this, name); }
template <class S>
bool QvAtomTmplt<S>::SetName(const std::string& name) { return S::SetName(*this, name); }
template <class S>
bool QvAtomTmplt<S>::SetImplicitHCount(unsigned count) { return state_.SetImplicitHCount(count); }
template <class S>
bool QvAtomTmplt<S>::SetIdx(unsigned idx) { return state_.SetIdx(idx); }
template <class S>
bool QvAtomTmplt<S>::SetMapIdx(unsigned idx) { return state_.SetMapIdx(idx); }
template <class S>
bool QvAtomTmplt<S>::SetSymmetryClass(unsigned symmetryClass) {
  return state_.SetSymmetryClass(symmetryClass);
}
template <class S>
bool QvAtomTmplt<S>::SetAromatic(bool aromatic) { return state_.SetAromatic(aromatic); }
template <class S>
bool QvAtomTmplt<S>::SetInRing(bool inRing) { return state_.SetInRing(inRing); }

template <class S>
int QvAtomTmplt<S>::GetFormalCharge() const { return state_.GetFormalCharge(); }
template <class S>
double QvAtomTmplt<S>::GetPartialCharge() const { return S::GetPartialCharge(*this); }
template <class S>
unsigned QvAtomTmplt<S>::GetIdx() const { return state_.GetIdx(); }
template <class S>
unsigned QvAtomTmplt<S>::GetMapIdx() const { return state_.GetMapIdx(); }
template <class S>
unsigned QvAtomTmplt<S>::GetAtomicNum() const { return state_.GetAtomicNum(); }
template <class S>
unsigned QvAtomTmplt<S>::GetIsotope() const { return state_.GetIsotope(); }
template <class S>
unsigned QvAtomTmplt<S>::GetHyb() const { return state_.GetHyb(); }
template <class S>
unsigned QvAtomTmplt<S>::GetImplicitHCount() const { return state_.GetImplicitHCount(); }
template <class S>
unsigned QvAtomTmplt<S>::GetSymmetryClass() const { return state_.GetSymmetryClass(); }
template <class S>
int QvAtomTmplt<S>::GetIntType() const { return S::GetIntType(*this); }
template <class S>
const char* QvAtomTmplt<S>::GetType() const { return S::GetType(*this); }
template <class S>
QvMolBase* QvAtomTmplt<S>::GetParent() const { return state_.GetParent(); }
template <class S>
const char* QvAtomTmplt<S>::GetName() const { return S::GetName(*this); }
// Explicit bond orders plus implicit hydrogens. A carbon with one double bond and two implicit
// hydrogens has valence 2 + 2 = 4, but degree 1 + 2 = 3.
template <class S>
unsigned QvAtomTmplt<S>::GetValence() const { return state_.GetValence(); }
template <class S>
unsigned QvAtomTmplt<S>::GetDegree() const { return state_.GetDegree(); }
template <class S>
unsigned QvAtomTmplt<S>::GetExplicitValence() const { return state_.GetExplicitValence(); }
template <class S>
unsigned QvAtomTmplt<S>::GetExplicitDegree() const { return state_.GetExplicitDegree(); }
template <class S>
unsigned QvAtomTmplt<S>::GetExplicitHCount() const { return state_.GetExplicitHCount(*this); }
template <class S>
bool QvAtomTmplt<S>::IsHydrogen() const { return state_.IsHydrogen(); }
template <class S>
bool QvAtomTmplt<S>::IsAromatic() const { return state_.IsAromatic(); }
template <class S>
bool QvAtomTmplt<S>::IsInRing() const { return state_.IsInRing(); }
template <class S>
bool QvAtomTmplt<S>::IsConnected(const QvAtomBase* atom) const {
  return state_.IsConnected(*this, atom);
}
template <class S>
bool QvAtomTmplt<S>::OrderBonds(const std::vector<QvBondBase*>& bonds) {
  return state_.OrderBonds(bonds);
}

// Each of the four walks returns a new iterator, which the caller must delete.
template <class S>
QvSystem::QvIterBase<QvAtomBase>* QvAtomTmplt<S>::GetAtoms(
    const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
  return state_.GetAtoms(*this, pred);
}
template <class S>
QvSystem::QvIterBase<QvAtomBase>* QvAtomTmplt<S>::GetAtoms() const {
  return state_.GetAtoms(*this);
}
template <class S>
QvSystem::QvIterBase<QvBondBase>* QvAtomTmplt<S>::GetBonds(
    const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
  return state_.GetBonds(pred);
}
template <class S>
QvSystem::QvIterBase<QvBondBase>* QvAtomTmplt<S>::GetBonds() const { return state_.GetBonds(); }

// Pairs with the extern declaration in the header. It must stay below the member definitions,
// since only members defined by this point are instantiated; an atom over another state needs its
// own instantiation where these bodies are visible.
template class QvAtomTmplt<QvAtomBaseImpl>;
// With 8-byte pointers the state takes 72 bytes, which leaves 16 for the base. This holds only
// because the deleted count sits in the bond list's tail padding; placed after the padding it
// would push the state to 80 and the atom past the limit.
static_assert(sizeof(QvGraphAtom) <= 88,
              "a graph atom is its base, its bond list and nine words of state");

}  // namespace QvChem
