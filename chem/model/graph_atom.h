// The atoms of the graph molecule and of every molecule built on the same state: the atom
// state QvAtomBaseImpl (frequent properties as fields, rare ones as generic data of the atom
// under fixed tags) and QvAtomTmplt, which implements the atom interface by forwarding to it.
// The state keeps no pointer to its atom: the atom passes itself to the calls that reach its
// data or its neighbours.

#ifndef QV_CHEM_MODEL_GRAPH_ATOM_H
#define QV_CHEM_MODEL_GRAPH_ATOM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chem/model/atom_base.h"
#include "foundation/type_id.h"

namespace QvChem {

class QvBondBase;
class QvMolBase;

// The bond pointers of one atom in the order attached: the first four inside the atom, so
// that building a molecule costs no heap block per atom; a fifth moves them all to the heap.
// The heap pointer and its capacity share the room of the inline pointers: 40 bytes, not 48.
class QvAtomBondList {
 public:
  static constexpr uint32_t kInlineBonds = 4;

  QvAtomBondList() = default;
  QvAtomBondList(const QvAtomBondList&) = delete;
  QvAtomBondList& operator=(const QvAtomBondList&) = delete;
  ~QvAtomBondList() {
    if (onHeap_) delete[] room_.heap.data;
  }

  QvBondBase* const* begin() const { return Data(); }
  QvBondBase* const* end() const { return Data() + size_; }
  QvBondBase** begin() { return Data(); }
  QvBondBase** end() { return Data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  QvBondBase* operator[](std::size_t k) const { return Data()[k]; }

  void push_back(QvBondBase* bond) {
    if (size_ == Capacity()) Grow();
    Data()[size_++] = bond;
  }
  // Keeps the room already taken.
  void clear() { size_ = 0; }
  bool OnHeap() const { return onHeap_ != 0; }
  // Drops the entries the test accepts, keeping the order of the rest.
  template <class Test>
  void EraseIf(Test test) {
    QvBondBase** data = Data();
    uint32_t kept = 0;
    for (uint32_t k = 0; k < size_; ++k)
      if (!test(data[k])) data[kept++] = data[k];
    size_ = kept;
  }
  // Overwrites the list with bonds, which must hold as many entries as the list.
  void Overwrite(const std::vector<QvBondBase*>& bonds) {
    QvBondBase** data = Data();
    for (uint32_t k = 0; k < size_; ++k) data[k] = bonds[k];
  }

 private:
  void Grow();
  QvBondBase** Data() { return onHeap_ ? room_.heap.data : room_.inline_; }
  QvBondBase* const* Data() const { return onHeap_ ? room_.heap.data : room_.inline_; }
  uint32_t Capacity() const { return onHeap_ ? room_.heap.capacity : kInlineBonds; }

  union Room {
    QvBondBase* inline_[kInlineBonds];
    struct {
      QvBondBase** data;
      uint32_t capacity;
    } heap;
  };
  Room room_;
  uint32_t size_ : 31 = 0;
  uint32_t onHeap_ : 1 = 0;
};

class QvAtomBaseImpl {
 public:
  // A fresh atom: no bonds, every property 0.
  QvAtomBaseImpl(QvMolBase* parent, unsigned idx);
  // The interface-visible fields of any atom; no bonds. The atom object has already copied
  // the source's generic data.
  QvAtomBaseImpl(QvMolBase* parent, const QvAtomBase& source);
  QvAtomBaseImpl(const QvAtomBaseImpl&) = delete;
  QvAtomBaseImpl& operator=(const QvAtomBaseImpl&) = delete;

  // Fields and bonds; index and parent stay. The atom object deletes its own data.
  void Clear();
  // atom is the atom this state belongs to, here and below.
  bool Assign(QvAtomBase& atom, const QvAtomBase& source);
  // The properties that an atom of another class keeps outside its generic data.
  void CopyForeignProperties(QvAtomBase& atom, const QvAtomBase& source);

  bool Sweep();
  // Inline: a structure's connectivity adds a million bonds in a row.
  bool AddBond(QvBondBase* bond) {
    bonds_.push_back(bond);
    return true;
  }
  bool RemoveBond(QvBondBase* bond);
  static bool IsDeleted(const QvAtomBase& atom);

  bool SetHyb(unsigned hybridization);
  bool SetAtomicNum(unsigned atomicNum);
  bool SetIsotope(unsigned massNumber);
  bool SetFormalCharge(int charge);
  static bool SetPartialCharge(QvAtomBase& atom, float charge);
  static bool SetIntType(QvAtomBase& atom, int type);
  static bool SetType(QvAtomBase& atom, const char* type);
  static bool SetType(QvAtomBase& atom, const std::string& type);
  static bool SetName(QvAtomBase& atom, const char* name);
  static bool SetName(QvAtomBase& atom, const std::string& name);
  bool SetImplicitHCount(unsigned count);
  bool SetIdx(unsigned idx) { return idx_ = idx, true; }
  bool SetMapIdx(unsigned idx) { return mapIdx_ = idx, true; }
  bool SetSymmetryClass(unsigned symmetryClass) { return symmetryClass_ = symmetryClass, true; }
  bool SetAromatic(bool aromatic) { return aromatic_ = aromatic, true; }
  bool SetInRing(bool inRing) { return inRing_ = inRing, true; }

  int GetFormalCharge() const { return formalCharge_; }
  static double GetPartialCharge(const QvAtomBase& atom);
  unsigned GetIdx() const { return idx_; }
  unsigned GetMapIdx() const { return mapIdx_; }
  unsigned GetAtomicNum() const { return atomicNum_; }
  unsigned GetIsotope() const { return isotope_; }
  unsigned GetHyb() const { return hybridization_; }
  unsigned GetImplicitHCount() const { return implicitHCount_; }
  unsigned GetSymmetryClass() const { return symmetryClass_; }
  static int GetIntType(const QvAtomBase& atom);
  static const char* GetType(const QvAtomBase& atom);
  QvMolBase* GetParent() const { return parent_; }
  static const char* GetName(const QvAtomBase& atom);

  unsigned GetValence() const { return GetExplicitValence() + implicitHCount_; }
  unsigned GetDegree() const { return GetExplicitDegree() + implicitHCount_; }
  unsigned GetExplicitValence() const;
  unsigned GetExplicitDegree() const;
  unsigned GetExplicitHCount(const QvAtomBase& atom) const;
  bool IsHydrogen() const { return atomicNum_ == 1; }
  bool IsAromatic() const { return aromatic_; }
  bool IsInRing() const { return inRing_; }
  bool IsConnected(const QvAtomBase& atom, const QvAtomBase* other) const;
  bool OrderBonds(const std::vector<QvBondBase*>& bonds);

  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvAtomBase& atom, const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const;
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(const QvAtomBase& atom) const;
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const;
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const;

  // The bond list as attached, deleted bonds included until Sweep.
  const QvAtomBondList& GetBondList() const { return bonds_; }
  // True while the bond list holds bonds deleted since the last Sweep.
  bool HasDeletedBonds() const { return deletedBondCount_ != 0; }
  // True when ending the state would free nothing.
  bool EndsWithoutWork() const { return !bonds_.OnHeap(); }

 private:
  bool IsLive(const QvBondBase* bond) const;
  void ClearParentBits(unsigned bits);

  // The deleted-bond count takes the list's tail padding: a graph atom is 88 bytes.
  [[no_unique_address]] QvAtomBondList bonds_;
  uint32_t deletedBondCount_ = 0;
  QvMolBase* parent_;
  uint32_t idx_ = 0;
  uint32_t mapIdx_ = 0;
  uint32_t symmetryClass_ = 0;
  uint32_t isotope_ = 0;
  uint16_t atomicNum_ = 0;
  int16_t formalCharge_ = 0;
  uint8_t implicitHCount_ = 0;
  uint8_t hybridization_ = 0;
  bool aromatic_ = false;
  bool inRing_ = false;
};

// An atom over the state S. Made only by its molecule (in the molecule's cells) or by
// CreateCopy; never copied by value, since the state points back at its atom.
template <class S>
class QvAtomTmplt : public QvAtomBase {
 public:
  QvAtomTmplt(QvMolBase* parent, unsigned idx) : state_(parent, idx) {}
  // A copy of any atom, without bonds: generic data and fields, and for an atom of another
  // class also what that class keeps outside its generic data.
  QvAtomTmplt(QvMolBase* parent, const QvAtomBase& source)
      : QvAtomBase(source), state_(parent, source) {
    if (source.GetTypeId() != GetTypeId()) state_.CopyForeignProperties(*this, source);
  }
  QvAtomTmplt(const QvAtomTmplt&) = delete;
  QvAtomTmplt& operator=(const QvAtomTmplt&) = delete;
  ~QvAtomTmplt() override = default;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvAtomTmplt* CreateCopy() const override;
  // True when the destructor would have nothing to do but give cells back to its molecule:
  // no generic data, or a store in the molecule's cells holding nothing else (see
  // QvBaseImpl::EndsWithoutWork); bonds inline. The molecule then reuses or frees the cells
  // without calling it.
  bool EndsWithoutWork() const
    requires requires(const S& state) { state.EndsWithoutWork(); }
  {
    const QvSystem::QvBaseImpl* store = GetImpl();
    return (store == nullptr || store->EndsWithoutWork()) && state_.EndsWithoutWork();
  }

  bool Assign(const QvAtomBase& other) override;
  bool Sweep() override;
  bool AddBond(QvBondBase* bond) override {
    const bool added = state_.AddBond(bond);
    if constexpr (requires { state_.EndsWithoutWork(); }) {
      // A store in the molecule's cells passes the news on to the molecule (see
      // QvBaseImpl::NoteWork), which then ends this atom when it ends.
      if (!state_.EndsWithoutWork())
        if (QvSystem::QvBaseImpl* store = GetImpl()) store->NoteWork();
    }
    return added;
  }
  bool RemoveBond(QvBondBase* bond) override;
  bool IsDeleted() const override;
  bool SetHyb(unsigned hybridization) override;
  bool SetAtomicNum(unsigned atomicNum) override;
  bool SetIsotope(unsigned massNumber) override;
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
  unsigned GetIdx() const override;
  unsigned GetMapIdx() const override;
  unsigned GetAtomicNum() const override;
  unsigned GetIsotope() const override;
  unsigned GetHyb() const override;
  unsigned GetImplicitHCount() const override;
  unsigned GetSymmetryClass() const override;
  int GetIntType() const override;
  const char* GetType() const override;
  QvMolBase* GetParent() const override;
  const char* GetName() const override;
  unsigned GetValence() const override;
  unsigned GetDegree() const override;
  unsigned GetExplicitValence() const override;
  unsigned GetExplicitDegree() const override;
  unsigned GetExplicitHCount() const override;
  bool IsHydrogen() const override;
  bool IsAromatic() const override;
  bool IsInRing() const override;
  bool IsConnected(const QvAtomBase* atom) const override;
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) override;

  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const override;

  const S& GetState() const { return state_; }

 private:
  S state_;
};

// The atoms of the graph molecule.
using QvGraphAtom = QvAtomTmplt<QvAtomBaseImpl>;
extern template class QvAtomTmplt<QvAtomBaseImpl>;

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvAtomBaseImpl)

template <class S>
struct QvSystem::QvTypeName<QvChem::QvAtomTmplt<S>> {
  static constexpr std::string Text() {
    const std::string state = QvTypeName<S>::Text();
    return "class QvChem::QvAtomTmplt<" + state + QvTypeNameText::Close(state);
  }
};

#endif
