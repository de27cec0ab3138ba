// The bonds of the graph molecule and of every molecule built on the same state: the bond
// state QvBondBaseImpl and QvBondTmplt, which implements the bond interface by forwarding to
// it. The type name and the deleted mark live in the bond's generic data.

#ifndef QV_CHEM_MODEL_GRAPH_BOND_H
#define QV_CHEM_MODEL_GRAPH_BOND_H

#include <cstdint>
#include <string>

#include "chem/model/bond_base.h"
#include "foundation/type_id.h"

namespace QvChem {

class QvAtomBase;
class QvMolBase;

class QvBondBaseImpl {
 public:
  QvBondBaseImpl(QvBondBase* bond, QvMolBase* parent, QvAtomBase* bgn, QvAtomBase* end,
                 unsigned idx, unsigned order);
  // Every field of another state; the new state names its own bond.
  QvBondBaseImpl(QvBondBase* bond, const QvBondBaseImpl& other);
  QvBondBaseImpl(const QvBondBaseImpl&) = delete;
  QvBondBaseImpl& operator=(const QvBondBaseImpl&) = delete;

  // Fields only; the bond object deletes its own data.
  void Clear();
  bool Assign(const QvBondBase& source);

  bool SetInRing(bool inRing) { return inRing_ = inRing, true; }
  bool SetAromatic(bool aromatic) { return aromatic_ = aromatic, true; }
  bool SetBgn(QvAtomBase* atom);
  bool SetEnd(QvAtomBase* atom);
  bool SetOrder(unsigned order);
  bool SetIntType(int type) { return intType_ = type, true; }
  bool SetType(const char* type);
  bool SetType(const std::string& type);
  bool SetIdx(unsigned idx) { return idx_ = idx, true; }

  unsigned GetIdx() const { return idx_; }
  QvAtomBase* GetBgn() const { return bgn_; }
  QvAtomBase* GetEnd() const { return end_; }
  unsigned GetOrder() const { return order_; }
  int GetIntType() const { return intType_; }
  const char* GetType() const;
  QvMolBase* GetParent() const { return parent_; }
  QvAtomBase* GetNbr(const QvAtomBase* atom) const;
  bool IsDeleted() const;
  bool IsInRing() const { return inRing_; }
  bool IsAromatic() const { return aromatic_; }
  bool SwapEnds();

 private:
  // Shared by SetBgn and SetEnd: end is the slot to fill.
  bool AttachEnd(QvAtomBase*& end, QvAtomBase* atom);

  QvBondBase* bond_;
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
      : state_(this, parent, bgn, end, idx, order) {}
  QvBondTmplt(const QvBondTmplt&) = delete;
  QvBondTmplt& operator=(const QvBondTmplt&) = delete;
  ~QvBondTmplt() override = default;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // A heap copy with the same parent, ends and index, in no molecule and no atom's list.
  QvBondTmplt* CreateCopy() const override;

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

 private:
  struct CopyTag {};
  QvBondTmplt(CopyTag, const QvBondTmplt& other) : QvBondBase(other), state_(this, other.state_) {}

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
