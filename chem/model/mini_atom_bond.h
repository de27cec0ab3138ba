// The compact atom and bond records of the mini molecule: bit-packed fields, rarely used
// properties in generic data, and each atom's bond list threaded through its bonds by
// 16-bit links instead of a per-atom vector.

#ifndef QV_CHEM_MODEL_MINI_ATOM_BOND_H
#define QV_CHEM_MODEL_MINI_ATOM_BOND_H

#include <cstdint>
#include <string>
#include <type_traits>  // the bond iterator tells the two stores apart
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "foundation/iterator.h"
#include "foundation/mem_pool.h"  // records allocated by themselves take pool cells
#include "foundation/predicate.h"
#include "foundation/type_id.h"

namespace QvChem {

class QvMiniMol;
class QvMiniBond;

// End of a bond list, and "no bond".
constexpr uint16_t kMiniNoBond = 0xFFFF;
// Width limits of the records.
constexpr unsigned kMiniMaxDegree = 255;
constexpr int kMiniMinCharge = -31;
constexpr int kMiniMaxCharge = 31;

class QvMiniAtom : public QvAtomBase, public QvSystem::QvPoolObject {
 public:
  QvMiniAtom() = default;
  // Generic data and fields; the copy has no bond list yet (its degree is kept).
  QvMiniAtom(const QvMiniAtom& other);
  QvMiniAtom& operator=(const QvMiniAtom&) = delete;
  ~QvMiniAtom() override;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvMiniAtom* CreateCopy() const override;

  bool Assign(const QvAtomBase& other) override;
  bool Sweep() override { return true; }
  // Bond lists change only through the bonds' SetBgn and SetEnd and the molecule.
  bool AddBond(QvBondBase* bond) override;
  bool RemoveBond(QvBondBase* bond) override;
  bool IsDeleted() const override { return parent_ == nullptr; }

  bool SetHyb(unsigned hybridization) override;
  bool SetAtomicNum(unsigned atomicNum) override;
  bool SetIsotope(unsigned massNumber) override;
  // False, with the charge unchanged, outside -31 to 31.
  bool SetFormalCharge(int charge) override;
  bool SetPartialCharge(double charge) override;
  bool SetPartialCharge(float charge) override;
  bool SetIntType(int type) override;
  bool SetType(const char* type) override;
  bool SetType(const std::string& type) override;
  bool SetName(const char* name) override;
  bool SetName(const std::string& name) override;
  bool SetImplicitHCount(unsigned count) override;
  bool SetIdx(unsigned idx) override;
  bool SetMapIdx(unsigned idx) override;
  bool SetSymmetryClass(unsigned symmetryClass) override;
  bool SetAromatic(bool aromatic) override;
  bool SetInRing(bool inRing) override;

  int GetFormalCharge() const override;
  double GetPartialCharge() const override;
  unsigned GetIdx() const override { return idx_; }
  unsigned GetMapIdx() const override;
  unsigned GetAtomicNum() const override { return atomicNum_; }
  unsigned GetIsotope() const override;
  unsigned GetHyb() const override;
  unsigned GetImplicitHCount() const override { return implicitHCount_; }
  unsigned GetSymmetryClass() const override;
  int GetIntType() const override;
  const char* GetType() const override;
  QvMolBase* GetParent() const override;
  const char* GetName() const override;
  unsigned GetExplicitValence() const override;
  unsigned GetExplicitDegree() const override { return degree_; }
  bool IsAromatic() const override { return (flags_ & kAromaticBit) != 0; }
  bool IsInRing() const override { return (flags_ & kRingBit) != 0; }
  bool IsConnected(const QvAtomBase* atom) const override;
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) override;

  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const override;

  // Record fields the molecule and the bonds maintain.
  QvMiniMol* GetMiniParent() const { return parent_; }
  void SetMiniParent(QvMiniMol* parent) { parent_ = parent; }
  uint16_t GetFirstBond() const { return firstBond_; }
  void SetFirstBond(uint16_t bond) { firstBond_ = bond; }
  void SetDegree(unsigned degree) { degree_ = static_cast<uint8_t>(degree); }

 private:
  static constexpr uint8_t kAromaticBit = 1;
  static constexpr uint8_t kRingBit = 2;

  QvMiniMol* parent_ = nullptr;
  uint16_t idx_ = 0;
  uint16_t firstBond_ = kMiniNoBond;
  uint8_t atomicNum_ = 0;
  uint8_t implicitHCount_ = 0;
  uint8_t degree_ = 0;
  // Bit 0 aromatic, bit 1 ring, bits 2-7 the formal charge as a signed 6-bit number.
  uint8_t flags_ = 0;
};

class QvMiniBond : public QvBondBase, public QvSystem::QvPoolObject {
 public:
  QvMiniBond() = default;
  // Generic data, index and the two bytes; no atoms and no links.
  QvMiniBond(const QvMiniBond& other);
  QvMiniBond& operator=(const QvMiniBond&) = delete;
  ~QvMiniBond() override;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvMiniBond* CreateCopy() const override;

  bool Assign(const QvBondBase& other) override;
  bool Sweep() override { return true; }
  bool SetInRing(bool inRing) override;
  bool SetAromatic(bool aromatic) override;
  // Attach a mini atom of a molecule once per end, pushing this bond at the front of the
  // atom's list; false for a null atom, an end already set or an atom without a parent.
  bool SetBgn(QvAtomBase* atom) override;
  bool SetEnd(QvAtomBase* atom) override;
  bool SetOrder(unsigned order) override;
  bool SetIntType(int type) override;
  bool SetType(const std::string& type) override;
  bool SetType(const char* type) override;
  bool SetIdx(unsigned idx) override;
  unsigned GetIdx() const override { return idx_; }
  QvAtomBase* GetBgn() const override;
  QvAtomBase* GetEnd() const override;
  unsigned GetOrder() const override { return order_ & kLowBits; }
  int GetIntType() const override { return type_ & kLowBits; }
  const char* GetType() const override;
  QvMolBase* GetParent() const override;
  QvAtomBase* GetNbr(const QvAtomBase* atom) const override;
  bool IsDeleted() const override;
  bool IsInRing() const override { return (order_ & kHighBit) != 0; }
  bool IsAromatic() const override { return (type_ & kHighBit) != 0; }
  bool SwapEnds() override;

  // Record fields the molecule maintains.
  QvMiniAtom* GetMiniBgn() const { return bgn_; }
  QvMiniAtom* GetMiniEnd() const { return end_; }
  uint16_t GetBgnLink() const { return bgnLink_; }
  uint16_t GetEndLink() const { return endLink_; }
  void SetBgnLink(uint16_t link) { bgnLink_ = link; }
  void SetEndLink(uint16_t link) { endLink_ = link; }
  // The link continuing atom's list: the begin link when atom is the begin atom.
  uint16_t LinkFor(const QvMiniAtom* atom) const { return bgn_ == atom ? bgnLink_ : endLink_; }
  void SetLinkFor(const QvMiniAtom* atom, uint16_t link);
  // Both atoms null and the order byte 0xFF; the links are left to the molecule.
  void MarkDeleted();

 private:
  static constexpr uint8_t kHighBit = 0x80;
  static constexpr uint8_t kLowBits = 0x7F;

  bool AttachEnd(QvMiniAtom*& end, uint16_t& link, QvAtomBase* atom, const char* message);

  QvMiniAtom* bgn_ = nullptr;
  QvMiniAtom* end_ = nullptr;
  uint16_t idx_ = 0;
  uint8_t type_ = 0;   // bit 7 aromatic, bits 0-6 the integer type
  uint8_t order_ = 0;  // bit 7 in ring, bits 0-6 the order
  uint16_t bgnLink_ = kMiniNoBond;
  uint16_t endLink_ = kMiniNoBond;
};

// Walks one atom's bond list in the molecule's bond store. Store is the store of bond
// values of a compressed molecule or the store of bond pointers of an uncompressed one.
template <class Store>
class QvMiniAtomBondIter : public QvSystem::QvIterBase<QvBondBase>, public QvSystem::QvPoolObject {
 public:
  using Base = QvSystem::QvIterBase<QvBondBase>;

  QvMiniAtomBondIter(const QvMiniAtom* atom, const Store* store, uint16_t current)
      : atom_(atom), store_(store), current_(current) {}

  Base* CreateCopy() const override { return new QvMiniAtomBondIter(*this); }
  Base& Next() override {
    if (IsValid()) current_ = Bond(current_)->LinkFor(atom_);
    return *this;
  }
  Base& Prev() override {
    if (!IsValid()) return *this;
    if (current_ == atom_->GetFirstBond()) {
      current_ = kMiniNoBond;
      return *this;
    }
    const uint16_t old = current_;
    current_ = kMiniNoBond;
    for (uint16_t at = atom_->GetFirstBond(), steps = 0; InStore(at) && steps < Limit();
         ++steps) {
      const uint16_t next = Bond(at)->LinkFor(atom_);
      if (next == old) {
        current_ = at;
        break;
      }
      at = next;
    }
    return *this;
  }
  Base& Forward(unsigned n) override {
    for (unsigned i = 0; i < n && IsValid(); ++i) Next();
    return *this;
  }
  Base& Backward(unsigned n) override {
    for (unsigned i = 0; i < n && IsValid(); ++i) Prev();
    return *this;
  }
  Base& ToFirst() override {
    current_ = atom_->GetFirstBond();
    return *this;
  }
  Base& ToLast() override {
    current_ = atom_->GetFirstBond();
    for (std::size_t steps = 0; InStore(current_) && steps < Limit(); ++steps) {
      const uint16_t next = Bond(current_)->LinkFor(atom_);
      if (!InStore(next)) break;
      current_ = next;
    }
    return *this;
  }
  QvBondBase* operator->() const override { return Bond(current_); }
  QvBondBase* Target() const override { return Bond(current_); }
  bool IsValid() const override { return InStore(current_); }

 private:
  QvMiniAtomBondIter(const QvMiniAtomBondIter&) = default;

  // A link outside the store ends the walk like the end mark, so a damaged list cannot
  // lead outside the store.
  bool InStore(uint16_t index) const {
    return index != kMiniNoBond && store_ != nullptr && index < store_->size();
  }
  // No list is longer than the store; the bound keeps a damaged list from looping.
  std::size_t Limit() const { return store_ ? store_->size() : 0; }
  QvMiniBond* Bond(uint16_t index) const {
    if constexpr (std::is_pointer_v<typename Store::value_type>) {
      return (*store_)[index];
    } else {
      return const_cast<QvMiniBond*>(&(*store_)[index]);
    }
  }

  const QvMiniAtom* atom_;
  const Store* store_;
  uint16_t current_;
};

// Maps a bond to its end across from the held atom.
class GetMiniAtomNbr : public QvSystem::QvUnaryFunction<QvBondBase*, QvAtomBase*, 1, 1> {
 public:
  explicit GetMiniAtomNbr(const QvAtomBase* atom) : atom_(atom) {}
  QvAtomBase* operator()(QvBondBase* const& bond) const override {
    return bond ? bond->GetNbr(atom_) : nullptr;
  }
  GetMiniAtomNbr* CreateCopy() const override { return new GetMiniAtomNbr(*this); }

 private:
  const QvAtomBase* atom_;
};

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvMiniAtom)
QV_CLASS_TYPE_NAME(QvChem::QvMiniBond)

#endif
