// Query molecules, the pattern side of substructure search: the graph molecule's state over
// query atoms and bonds, each owning a match expression and remembering the atom or bond of
// an ordinary molecule it was copied from.

#ifndef QV_CHEM_MODEL_QUERY_MOLECULE_H
#define QV_CHEM_MODEL_QUERY_MOLECULE_H

#include <string>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_atom.h"     // QvAtomBaseImpl, the atom state
#include "chem/model/graph_bond.h"     // QvBondBaseImpl, the bond state
#include "chem/model/mol_base.h"
#include "chem/model/mol_base_impl.h"
#include "chem/model/query_expr_base.h"
#include "foundation/half_float.h"
#include "foundation/iterator.h"
#include "foundation/predicate.h"
#include "foundation/type_id.h"

namespace QvChem {

// The expression holder of query atoms and bonds. A holder always keeps its own copy.
class QvQBase {
 public:
  virtual ~QvQBase() = default;
  // Stores a copy of expr; true when an expression is held afterwards.
  virtual bool SetExpr(const QvExprBase& expr) = 0;
  // The same; null deletes the held expression and answers false.
  virtual bool SetExpr(const QvExprBase* expr) = 0;
  virtual QvExprBase* GetExpr() = 0;
  virtual const QvExprBase* GetExpr() const = 0;

 protected:
  QvQBase() = default;
  QvQBase(const QvQBase&) = default;
  QvQBase& operator=(const QvQBase&) = default;
};

class QvQBondBase;

class QvQAtomBase : public QvAtomBase {
 public:
  // The atom this one was copied from, not owned; null for an atom made from a number.
  virtual QvAtomBase* GetSourceAtom() const = 0;
  // Neighbours and bonds as query members; owned by the caller.
  virtual QvSystem::QvIterBase<QvQAtomBase>* GetQAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvQAtomBase>* GetQAtoms() const = 0;
  virtual QvSystem::QvIterBase<QvQBondBase>* GetQBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvQBondBase>* GetQBonds() const = 0;

 protected:
  QvQAtomBase() = default;
  QvQAtomBase(const QvAtomBase& other) : QvAtomBase(other) {}
};

class QvQBondBase : public QvBondBase {
 public:
  // The bond this one was copied from, not owned; null for a bond made from two atoms.
  virtual QvBondBase* GetSourceBond() const = 0;

 protected:
  QvQBondBase() = default;
  QvQBondBase(const QvBondBase& other) : QvBondBase(other) {}
};

// A query atom over the atom state S, made by its molecule in the molecule's cells or by
// CreateCopy.
template <class S>
class QvQAtomTmplt : public QvQAtomBase, public QvQBase {
 public:
  QvQAtomTmplt(QvMolBase* parent, unsigned idx);
  // A copy of any atom without bonds and without expression; source becomes its source.
  QvQAtomTmplt(QvMolBase* parent, const QvAtomBase& source);
  QvQAtomTmplt(const QvQAtomTmplt&) = delete;
  QvQAtomTmplt& operator=(const QvQAtomTmplt&) = delete;
  // Deletes the expression.
  ~QvQAtomTmplt() override;

  // The expression and the source atom stay.
  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // In no molecule's cells, with a copy of the expression; its source is this atom.
  QvQAtomTmplt* CreateCopy() const override;

  // Records other as the source atom, then copies it as the graph atom does.
  bool Assign(const QvAtomBase& other) override;
  bool Sweep() override;
  bool AddBond(QvBondBase* bond) override;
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

  QvAtomBase* GetSourceAtom() const override { return source_; }
  QvSystem::QvIterBase<QvQAtomBase>* GetQAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  QvSystem::QvIterBase<QvQAtomBase>* GetQAtoms() const override;
  QvSystem::QvIterBase<QvQBondBase>* GetQBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override;
  QvSystem::QvIterBase<QvQBondBase>* GetQBonds() const override;

  bool SetExpr(const QvExprBase& expr) override;
  bool SetExpr(const QvExprBase* expr) override;
  QvExprBase* GetExpr() override { return expr_; }
  const QvExprBase* GetExpr() const override { return expr_; }

 private:
  S state_;
  QvExprBase* expr_ = nullptr;
  QvAtomBase* source_ = nullptr;
};

// A query bond over the bond state S.
template <class S>
class QvQBondTmplt : public QvQBondBase, public QvQBase {
 public:
  QvQBondTmplt(QvMolBase* parent, QvAtomBase* bgn, QvAtomBase* end, unsigned idx,
               unsigned order);
  QvQBondTmplt(const QvQBondTmplt&) = delete;
  QvQBondTmplt& operator=(const QvQBondTmplt&) = delete;
  ~QvQBondTmplt() override;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // Same parent, ends and index, in no atom's list, with a copy of the expression and the
  // same source bond.
  QvQBondTmplt* CreateCopy() const override;

  bool Assign(const QvBondBase& other) override;
  bool Sweep() override { return true; }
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

  QvBondBase* GetSourceBond() const override { return source_; }

  bool SetExpr(const QvExprBase& expr) override;
  bool SetExpr(const QvExprBase* expr) override;
  QvExprBase* GetExpr() override { return expr_; }
  const QvExprBase* GetExpr() const override { return expr_; }

 private:
  struct CopyTag {};
  QvQBondTmplt(CopyTag, const QvQBondTmplt& other);

  S state_;
  QvExprBase* expr_ = nullptr;
  QvBondBase* source_ = nullptr;
};

using QvQAtom = QvQAtomTmplt<QvAtomBaseImpl>;
using QvQBond = QvQBondTmplt<QvBondBaseImpl>;

// The query-molecule interface: the molecule interface plus query copies and expressions.
class QvQMolBase : public QvMolBase {
 public:
  ~QvQMolBase() override;

  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // A new query molecule with copies of this one's expressions, owned by the caller.
  virtual QvQMolBase* CreateQueryCopy() const = 0;
  using QvMolBase::Assign;
  // Assigns with coordinates and groups and copies the expressions; false when the result
  // has no live atom.
  virtual bool Assign(const QvQMolBase& other) = 0;
  // Builds the expression of every query atom and bond from the properties it holds, under
  // the option masks, and marks the molecule with the data entry "__query_source".
  virtual bool BuildExpressions(unsigned atomOptions, unsigned bondOptions);
  // Live members as query members; owned by the caller.
  virtual QvSystem::QvIterBase<QvQAtomBase>* GetQAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvQAtomBase>* GetQAtoms() const = 0;
  virtual QvSystem::QvIterBase<QvQBondBase>* GetQBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvQBondBase>* GetQBonds() const = 0;

 protected:
  QvQMolBase() = default;
  QvQMolBase(const QvQMolBase&) = default;
  QvQMolBase& operator=(const QvQMolBase&) = default;
};

// The tag of the "__query_source" mark, interned once.
unsigned QvGetQuerySourceTag();

// The query molecule over a molecule state S of query atoms and bonds.
template <class S>
class QvQMolTmplt : public QvQMolBase {
 public:
  QvQMolTmplt();
  // A copy of any molecule with coordinates and groups; the expressions of a query
  // molecule come along.
  explicit QvQMolTmplt(const QvMolBase& other);
  QvQMolTmplt(const QvQMolTmplt& other);
  QvQMolTmplt& operator=(const QvQMolTmplt&) = delete;
  ~QvQMolTmplt() override;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // A graph molecule with the same atoms, bonds and coordinates and no expressions.
  QvMolBase* CreateCopy() const override;
  QvQMolTmplt* CreateQueryCopy() const override;

  // Every query atom and bond is made anew, without expression.
  bool Assign(const QvMolBase& other) override;
  bool Assign(const QvQMolBase& other) override;
  unsigned NumAtoms() const override;
  unsigned NumBonds() const override;
  unsigned Count(unsigned kind) const override;
  bool IsValid() const override;
  bool SetEnergy(double energy) override;
  bool SetEnergy(float energy) override;
  bool SetTitle(const std::string& title) override;
  bool SetTitle(const char* title) override;
  bool SetCoords(const long double* coords) override;
  bool SetCoords(const double* coords) override;
  bool SetCoords(const float* coords) override;
  bool SetCoords(const QvPlatform::QvHalfFloat* coords) override;
  bool SetCoords(const QvAtomBase* atom, long double x, long double y, long double z) override;
  bool SetCoords(const QvAtomBase* atom, double x, double y, double z) override;
  bool SetCoords(const QvAtomBase* atom, float x, float y, float z) override;
  bool SetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat x, QvPlatform::QvHalfFloat y,
                 QvPlatform::QvHalfFloat z) override;
  void ClearCoords() override;
  double GetEnergy() const override;
  unsigned GetMaxAtomIdx() const override;
  unsigned GetMaxBondIdx() const override;
  const char* GetTitle() const override;
  QvAtomBase* GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  using QvMolBase::GetBond;
  QvBondBase* GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override;
  bool GetCoords(long double* coords) const override;
  bool GetCoords(double* coords) const override;
  bool GetCoords(float* coords) const override;
  bool GetCoords(QvPlatform::QvHalfFloat* coords) const override;
  bool GetCoords(const QvAtomBase* atom, long double& x, long double& y,
                 long double& z) const override;
  bool GetCoords(const QvAtomBase* atom, double& x, double& y, double& z) const override;
  bool GetCoords(const QvAtomBase* atom, float& x, float& y, float& z) const override;
  bool GetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat& x, QvPlatform::QvHalfFloat& y,
                 QvPlatform::QvHalfFloat& z) const override;
  QvAtomBase* NewAtom(const QvAtomBase& atom) override;
  QvAtomBase* NewAtom(unsigned atomicNum) override;
  QvBondBase* NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) override;
  bool DeleteAtom(QvAtomBase* atom) override;
  bool DeleteBond(QvBondBase* bond) override;
  bool IsDeleted(const QvBondBase* bond) const override;
  bool IsDeleted(const QvAtomBase* atom) const override;
  bool Sweep() override;
  bool OrderAtoms(const std::vector<QvAtomBase*>& atoms) override;
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) override;
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override;
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const override;
  bool SetDimension(unsigned dimension) override;
  unsigned GetDimension() const override;
  bool HasPerceived(unsigned bits) const override;
  bool SetPerceived(unsigned bits, bool flag) override;
  void ResetPerceived() override;

  QvSystem::QvIterBase<QvQAtomBase>* GetQAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  QvSystem::QvIterBase<QvQAtomBase>* GetQAtoms() const override;
  QvSystem::QvIterBase<QvQBondBase>* GetQBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override;
  QvSystem::QvIterBase<QvQBondBase>* GetQBonds() const override;

  const S& GetState() const { return state_; }

 private:
  // Gives each live member the expression of the member at the same position in other.
  void CopyExpressions(const QvQMolBase& other);

  S state_;
};

using QvQMolState = QvMolBaseImpl<QvQAtom, QvQBond>;
// The query molecule of factory kind 1.
using QvQueryMolecule = QvQMolTmplt<QvQMolState>;

extern template class QvQAtomTmplt<QvAtomBaseImpl>;
extern template class QvQBondTmplt<QvBondBaseImpl>;
extern template class QvMolBaseImpl<QvQAtom, QvQBond>;
extern template class QvQMolTmplt<QvQMolState>;

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvQAtomBase)
QV_CLASS_TYPE_NAME(QvChem::QvQBondBase)
QV_CLASS_TYPE_NAME(QvChem::QvQMolBase)

template <class S>
struct QvSystem::QvTypeName<QvChem::QvQAtomTmplt<S>> {
  static constexpr std::string Text() {
    const std::string state = QvTypeName<S>::Text();
    return "class QvChem::QvQAtomTmplt<" + state + QvTypeNameText::Close(state);
  }
};

template <class S>
struct QvSystem::QvTypeName<QvChem::QvQBondTmplt<S>> {
  static constexpr std::string Text() {
    const std::string state = QvTypeName<S>::Text();
    return "class QvChem::QvQBondTmplt<" + state + QvTypeNameText::Close(state);
  }
};

template <class S>
struct QvSystem::QvTypeName<QvChem::QvQMolTmplt<S>> {
  static constexpr std::string Text() {
    const std::string state = QvTypeName<S>::Text();
    return "class QvChem::QvQMolTmplt<" + state + QvTypeNameText::Close(state);
  }
};

#endif
