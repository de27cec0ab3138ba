// Conformers: one set of coordinates, with its own energy, dimension, title, groups and data,
// for the atoms of a multi-conformer molecule. A conformer is a whole molecule to its readers:
// graph operations go to the parent, geometry is answered by the conformer itself.

#ifndef QV_CHEM_MODEL_CONFORMER_H
#define QV_CHEM_MODEL_CONFORMER_H

#include <memory>  // the coordinate array and the float view's copy are owned
#include <string>
#include <vector>

#include "chem/model/conf_transform.h"
#include "chem/model/mol_base.h"
#include "foundation/half_float.h"
#include "foundation/mem_pool.h"  // conformers live in pool cells
#include "foundation/type_id.h"

namespace QvChem {

class QvMCMolBase;

// The generic-data tag name of a conformer's own title: "QvConfTitle".
const char* QvConfTitleTagName();
// The tag under which a conformer keeps its own title ("QvConfTitle").
unsigned QvGetConfTitleTag();

// A torsion a-b-c-d and its angle in radians.
struct QvTorsionAngle {
  QvAtomBase* a = nullptr;
  QvAtomBase* b = nullptr;
  QvAtomBase* c = nullptr;
  QvAtomBase* d = nullptr;
  double angle = 0.0;
};

// The element type of a conformer's coordinate array, as GetCoordsPtr reports it.
namespace QvCoordsType {
enum : unsigned { Float = 1, Double = 2, LongDouble = 3, HalfFloat = 4 };
}

class QvConfBase : public QvMolBase {
 public:
  ~QvConfBase() override;

  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // An unregistered copy with the same parent; the molecule's generic copy comes here too.
  QvConfBase* CreateCopy() const override = 0;
  // A single-conformer graph molecule holding the parent's graph and this geometry.
  virtual QvMolBase* CreateMolCopy() const;

  using QvMolBase::Assign;
  using QvMolBase::IsDeleted;
  // Copies data, coordinates (by atom index), energy and dimension from a conformer of a
  // parent with the same atom index space; the index and deleted mark stay.
  virtual bool Assign(const QvConfBase& other) = 0;

  // Told by the parent after it made an atom: room for it, and with a source atom that
  // atom's coordinates, read from the source's own molecule.
  virtual void OnNewAtom(const QvAtomBase& source, QvAtomBase* atom) = 0;
  virtual void OnNewAtom(QvAtomBase* atom) = 0;
  virtual void OnNewBond(QvBondBase* bond) = 0;
  virtual bool OnDeleteAtom(QvAtomBase* atom) = 0;
  virtual bool OnDeleteBond(QvBondBase* bond) = 0;

  // A null parent is not taken.
  virtual void SetMCMol(QvMCMolBase* parent) = 0;
  virtual QvMCMolBase* GetMCMol() = 0;
  virtual const QvMCMolBase* GetMCMol() const = 0;
  virtual bool SetIdx(unsigned idx) = 0;
  virtual unsigned GetIdx() const = 0;
  virtual bool IsDeleted() const = 0;
  // Marks the conformer; only the parent's SweepConfs removes it.
  virtual void Delete() = 0;

  // Radians; the largest float value when an atom is missing.
  virtual double GetTorsion(const QvAtomBase* a, const QvAtomBase* b, const QvAtomBase* c,
                            const QvAtomBase* d) const;
  // Also stores the result into torsion.angle.
  virtual double GetTorsion(QvTorsionAngle& torsion) const;
  virtual bool SetTorsion(const QvAtomBase* a, const QvAtomBase* b, const QvAtomBase* c,
                          const QvAtomBase* d, double angle);
  virtual bool SetTorsion(const QvTorsionAngle& torsion);

  // Cartesian conformers hold no transformations: always an empty sequence.
  virtual const QvTransSequence& GetTransforms() const = 0;
  // Applied in float precision and stored back in the conformer's own type.
  virtual void Transform(const QvTransBase& transform) = 0;
  virtual void Transform(const QvTransSequence& transforms) = 0;

  // True when the conformer carries a title of its own.
  virtual bool HasTitle() const = 0;
  // Stores the address of the coordinate array; answers its QvCoordsType code.
  virtual unsigned GetCoordsPtr(void*& coords) = 0;
  virtual unsigned GetCoordsPtr(const void*& coords) const = 0;
  // Re-indexes the coordinates after the parent renumbered its atoms: oldIdx holds, for each
  // live atom in the parent's new order, its index before the renumbering.
  virtual bool SetCoordsArray(const unsigned* oldIdx) = 0;

 protected:
  QvConfBase() = default;
  QvConfBase(const QvConfBase&) = default;
  QvConfBase& operator=(const QvConfBase&) = default;
};

// The coordinate state of a Cartesian conformer over element type T.
template <class T, unsigned Dim>
class QvConfCartImpl {
 public:
  QvConfCartImpl(QvMCMolBase& parent, QvConfBase& owner);
  QvConfCartImpl(const QvConfCartImpl&) = delete;
  QvConfCartImpl& operator=(const QvConfCartImpl&) = delete;

  // Atom slots for an index space of maxAtomIdx atoms: 32 spare below 64, half again above.
  static unsigned CapacityFor(unsigned maxAtomIdx);

  // Matches the source's atoms to the parent's by position in their iteration orders.
  void CopyAtomCoords(const QvMolBase& source);

 private:
  template <class, unsigned, class>
  friend class QvConfTmplt;

  unsigned MaxAtomIdx() const;
  void Allocate(unsigned capacity);
  // Enlarges the array by the capacity rule when it holds fewer than atomSlots atoms.
  void Reserve(unsigned atomSlots);
  void ZeroAll();
  template <class S>
  void SetAll(const S* src);
  template <class D>
  void GetAll(D* dst) const;
  template <class S>
  void SetOne(unsigned idx, S x, S y, S z);
  template <class D>
  void GetOne(unsigned idx, D& x, D& y, D& z) const;
  bool SetCoordsArray(const unsigned* oldIdx);

  QvMCMolBase* parent_;
  QvConfBase* owner_;
  unsigned index_ = 0;
  std::unique_ptr<T[]> coords_;
  unsigned capacity_ = 0;
  bool deleted_ = false;
  float energy_ = 0.0f;
  int dimension_ = 0;
};

// The Cartesian conformer; instantiated for float, double, long double and half floats.
template <class T, unsigned Dim, class Impl>
class QvConfTmplt : public QvConfBase, public QvSystem::QvPoolObject {
 public:
  explicit QvConfTmplt(QvMCMolBase& parent);
  // Dimension 3; the first 3 x GetMaxAtomIdx values of the array.
  QvConfTmplt(QvMCMolBase& parent, const float* coords);
  QvConfTmplt(QvMCMolBase& parent, const double* coords);
  QvConfTmplt(QvMCMolBase& parent, const long double* coords);
  QvConfTmplt(QvMCMolBase& parent, const QvPlatform::QvHalfFloat* coords);
  // Data, energy, dimension and title of the molecule, coordinates atom by atom.
  QvConfTmplt(QvMCMolBase& parent, const QvMolBase& source);
  // Data (title included), deleted mark, energy, dimension and coordinates of the conformer.
  QvConfTmplt(QvMCMolBase& parent, const QvConfBase& source);
  // As a copy of the source, never deleted, then each torsion set in order.
  QvConfTmplt(QvMCMolBase& parent, const QvConfBase& source,
              const std::vector<QvTorsionAngle>& torsions);
  // As a copy of the source, never deleted, then transformed.
  QvConfTmplt(QvMCMolBase& parent, const QvConfBase& source, const QvTransSequence& transforms);
  ~QvConfTmplt() override;
  QvConfTmplt(const QvConfTmplt&) = delete;
  QvConfTmplt& operator=(const QvConfTmplt&) = delete;

  // Empties the parent molecule too: a conformer's graph is its parent's.
  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvConfTmplt* CreateCopy() const override;

  using QvConfBase::Assign;
  using QvConfBase::IsDeleted;
  bool Assign(const QvMolBase& other) override;
  bool Assign(const QvConfBase& other) override;
  void ClearBase() override;
  bool Compress() override;
  bool UnCompress() override;
  unsigned NumAtoms() const override;
  unsigned NumBonds() const override;
  unsigned Count(unsigned kind) const override;
  bool IsValid() const override;
  bool SetEnergy(double energy) override;
  bool SetEnergy(float energy) override;
  // Texts beyond 4,091 characters are cut; an empty text removes the conformer's own title.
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
  // The conformer's own title, else the parent's.
  const char* GetTitle() const override;
  QvAtomBase* GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
  QvBondBase* GetBond(const QvAtomBase* a, const QvAtomBase* b) const override;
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
  // Sweeps the conformer's own groups, then the parent.
  bool Sweep() override;
  bool OrderAtoms(const std::vector<QvAtomBase*>& atoms) override;
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) override;
  bool SetRxn(bool isReaction) override;
  bool IsRxn() const override;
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

  // A list of the conformer's own, apart from its parent's and its siblings'.
  unsigned NumGroups() const override;
  QvGroupBase* NewGroup(unsigned groupType, const QvAtomBondSet& members) override;
  QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms,
                        const std::vector<QvBondBase*>& bonds) override;
  QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvBondBase*>& bonds) override;
  QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms) override;
  bool DeleteGroup(QvGroupBase* group) override;
  QvGroupBase* GetGroup(const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const override;
  QvSystem::QvIterBase<QvGroupBase>* GetGroups(
      const QvSystem::QvUnaryPredicate<QvGroupBase>& pred) const override;
  QvSystem::QvIterBase<QvGroupBase>* GetGroups() const override;

  void OnNewAtom(const QvAtomBase& source, QvAtomBase* atom) override;
  void OnNewAtom(QvAtomBase* atom) override;
  void OnNewBond(QvBondBase* bond) override;
  bool OnDeleteAtom(QvAtomBase* atom) override;
  bool OnDeleteBond(QvBondBase* bond) override;
  void SetMCMol(QvMCMolBase* parent) override;
  QvMCMolBase* GetMCMol() override;
  const QvMCMolBase* GetMCMol() const override;
  bool SetIdx(unsigned idx) override;
  unsigned GetIdx() const override;
  bool IsDeleted() const override;
  void Delete() override;
  const QvTransSequence& GetTransforms() const override;
  void Transform(const QvTransBase& transform) override;
  void Transform(const QvTransSequence& transforms) override;
  bool HasTitle() const override;
  unsigned GetCoordsPtr(void*& coords) override;
  unsigned GetCoordsPtr(const void*& coords) const override;
  bool SetCoordsArray(const unsigned* oldIdx) override;

  // Atom slots the coordinate array holds.
  unsigned GetCapacity() const { return impl_.capacity_; }

 private:
  Impl impl_;
};

template <class T>
using QvCartConf = QvConfTmplt<T, 3, QvConfCartImpl<T, 3>>;

extern template class QvConfCartImpl<float, 3>;
extern template class QvConfCartImpl<double, 3>;
extern template class QvConfCartImpl<long double, 3>;
extern template class QvConfCartImpl<QvPlatform::QvHalfFloat, 3>;
extern template class QvConfTmplt<float, 3, QvConfCartImpl<float, 3>>;
extern template class QvConfTmplt<double, 3, QvConfCartImpl<double, 3>>;
extern template class QvConfTmplt<long double, 3, QvConfCartImpl<long double, 3>>;
extern template class QvConfTmplt<QvPlatform::QvHalfFloat, 3,
                                  QvConfCartImpl<QvPlatform::QvHalfFloat, 3>>;

// A float view of a conformer's coordinates: the conformer's own array when it stores
// floats, otherwise a copy that Commit writes back (views of a const conformer only read).
class QvConfFloatCoords {
 public:
  explicit QvConfFloatCoords(QvConfBase& conf);
  explicit QvConfFloatCoords(const QvConfBase& conf);
  QvConfFloatCoords(const QvConfFloatCoords&) = delete;
  QvConfFloatCoords& operator=(const QvConfFloatCoords&) = delete;
  ~QvConfFloatCoords();

  // 3 x GetMaxAtomIdx floats; null when the conformer stores another type and has no atoms.
  float* GetCoords() { return coords_; }
  const float* GetCoords() const { return coords_; }
  // Writes a copy back into the conformer and frees it.
  void Commit();

 private:
  float* coords_ = nullptr;
  std::unique_ptr<std::vector<float>> copy_;
  QvConfBase* writeback_ = nullptr;
};

}  // namespace QvChem

namespace QvSystem {

// "class QvChem::QvConfTmplt<float,3,class QvChem::QvConfCartImpl<float,3> >" and so on.
template <class T>
struct QvTypeName<QvChem::QvConfTmplt<T, 3, QvChem::QvConfCartImpl<T, 3>>> {
  static constexpr std::string Text() {
    const std::string element = QvTypeName<T>::Text();
    const std::string impl = "class QvChem::QvConfCartImpl<" + element + ",3>";
    return "class QvChem::QvConfTmplt<" + element + ",3," + impl + QvTypeNameText::Close(impl);
  }
};

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvChem::QvConfBase)

#endif
