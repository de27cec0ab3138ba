// The bonds of the graph molecule and of every molecule built on the same state: the bond
// state QvBondBaseImpl and QvBondTmplt, which implements the bond interface by forwarding to
// it. The type name and the deleted mark live in the bond's generic data. The state keeps
// no pointer to its bond: the bond passes itself to the calls that reach its data.

#ifndef QV_CHEM_MODEL_GRAPH_BOND_H
#define QV_CHEM_MODEL_GRAPH_BOND_H

#include <cstdint>
#include <string>
#include <type_traits>  // a state without a destructor lets the molecule skip the bond's

#include "chem/model/bond_base.h"
#include "foundation/type_id.h"

namespace QvChem {

class QvAtomBase;
class QvMolBase;

class QvBondBaseImpl {
 public:
  QvBondBaseImpl(QvMolBase* parent, QvAtomBase* bgn, QvAtomBase* end, unsigned idx, unsigned order);
  // Every field of another state: it names no bond, so a copy belongs to any bond.
  QvBondBaseImpl(const QvBondBaseImpl&) = default;
  QvBondBaseImpl& operator=(const QvBondBaseImpl&) = delete;

  // Fields only; the bond object deletes its own data.
  void Clear();
  // bond is the bond this state belongs to, here and below.
  bool Assign(QvBondBase& bond, const QvBondBase& source);

  bool SetInRing(bool inRing) { return inRing_ = inRing, true; }
  bool SetAromatic(bool aromatic) { return aromatic_ = aromatic, true; }
  bool SetBgn(QvBondBase& bond, QvAtomBase* atom);
  bool SetEnd(QvBondBase& bond, QvAtomBase* atom);
  bool SetOrder(unsigned order);
  bool SetIntType(int type) { return intType_ = type, true; }
  static bool SetType(QvBondBase& bond, const char* type);
  static bool SetType(QvBondBase& bond, const std::string& type);
  bool SetIdx(unsigned idx) { return idx_ = idx, true; }

  unsigned GetIdx() const { return idx_; }
  QvAtomBase* GetBgn() const { return bgn_; }
  QvAtomBase* GetEnd() const { return end_; }
  unsigned GetOrder() const { return order_; }
  int GetIntType() const { return intType_; }
  static const char* GetType(const QvBondBase& bond);
  QvMolBase* GetParent() const { return parent_; }
  QvAtomBase* GetNbr(const QvAtomBase* atom) const;
  static bool IsDeleted(const QvBondBase& bond);
  bool IsInRing() const { return inRing_; }
  bool IsAromatic() const { return aromatic_; }
  bool SwapEnds();

 private:
  // Shared by SetBgn and SetEnd: end is the slot to fill.
  bool AttachEnd(QvBondBase& bond, QvAtomBase*& end, QvAtomBase* atom);

  QvMolBase* parent_;
  QvAtomBase* bgn_;
  QvAtomBase* end_;
  uint32_t idx_;
  int32_t intType_ = 0;
  uint32_t order_;
  bool aromatic_ = false;
  bool inRing_ = false;
};

// A bond over the state S. Made only by its molecule (in the molecule's cells) or by
// CreateCopy; never copied by value, since the state points back at its bond.
template <class S>
class QvBondTmplt : public QvBondBase {
 public:
  QvBondTmplt(QvMolBase* parent, QvAtomBase* bgn, QvAtomBase* end, unsigned idx, unsigned order)
      : state_(parent, bgn, end, idx, order) {}
  QvBondTmplt(const QvBondTmplt&) = delete;
  QvBondTmplt& operator=(const QvBondTmplt&) = delete;
  ~QvBondTmplt() override = default;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // A heap copy with the same parent, ends and index, in no molecule and no atom's list.
  QvBondTmplt* CreateCopy() const override;
  // True when the destructor would have nothing to do: no generic data, a state without a
  // destructor. Its molecule then reuses or frees the cell without calling it.
  bool EndsWithoutWork() const {
    return std::is_trivially_destructible_v<S> && GetImpl() == nullptr;
  }

  bool Assign(const QvBondBase& other) override;
  bool Sweep() override;
  bool SetInRing(bool inRing) override;
  bool SetAromatic(bool aromatic) override;
  bool SetBgn(QvAtomBase* atom) override;
  bool SetEnd(QvAtomBase* atom) override;
  bool SetOrder(unsigned order) override;
  bool SetIntType(int type) override;
  bool SetType(const std::string& type) override;
  bool SetType(const char* type) override;
  bool SetIdx(unsigned idx) override;
  unsigned GetIdx() const override;
  QvAtomBase* GetBgn() const override;
  QvAtomBase* GetEnd() const override;
  unsigned GetOrder() const override;
  int GetIntType() const override;
  const char* GetType() const override;
  QvMolBase* GetParent() const override;
  QvAtomBase* GetNbr(const QvAtomBase* atom) const override;
  bool IsDeleted() const override;
  bool IsInRing() const override;
  bool IsAromatic() const override;
  bool SwapEnds() override;

  const S& GetState() const { return state_; }

 private:
  struct CopyTag {};
  QvBondTmplt(CopyTag, const QvBondTmplt& other) : QvBondBase(other), state_(other.state_) {}

  S state_;
};

// The bonds of the graph molecule.
using QvGraphBond = QvBondTmplt<QvBondBaseImpl>;
extern template class QvBondTmplt<QvBondBaseImpl>;

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvBondBaseImpl)

template <class S>
struct QvSystem::QvTypeName<QvChem::QvBondTmplt<S>> {
  static constexpr std::string Text() {
    const std::string state = QvTypeName<S>::Text();
    return "class QvChem::QvBondTmplt<" + state + QvTypeNameText::Close(state);
  }
};

#endif
