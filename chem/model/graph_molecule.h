// The graph molecule, the system's ordinary molecule: QvMolTmplt implements the molecule
// interface by forwarding to one state member, and over QvMolBaseImpl with the graph atoms
// and bonds it owns its atoms, bonds, title, energy, one coordinate set and perception flags.

#ifndef QV_CHEM_MODEL_GRAPH_MOLECULE_H
#define QV_CHEM_MODEL_GRAPH_MOLECULE_H

#include <string>
#include <vector>

#include "chem/model/graph_atom.h"
#include "chem/model/graph_bond.h"
#include "chem/model/mol_base.h"
#include "chem/model/mol_base_impl.h"
#include "foundation/half_float.h"
#include "foundation/type_id.h"

namespace QvChem {

// S is the molecule state; it is built with the molecule as its owner.
template <class S>
class QvMolTmplt : public QvMolBase {
 public:
  // The state gets the molecule's address while the molecule is still being built. Its constructor
  // must not call back into the molecule's methods, because they forward to the very state under
  // construction.
  QvMolTmplt() : state_(this) {}
  // A copy of any molecule: data, live atoms and bonds, coordinates and groups.
  explicit QvMolTmplt(const QvMolBase& other) : state_(this) {
    // The same call serves operator= and Assign, so the ways of copying a molecule agree with each
    // other.
    state_.Assign(other, true, true);
  }
  // A constructor that takes QvMolBase is not a copy constructor, so this one must be declared, or
  // the compiler would generate one that copies state_ directly. The cast picks the QvMolBase
  // form; without it the constructor would delegate to itself.
  QvMolTmplt(const QvMolTmplt& other) : QvMolTmplt(static_cast<const QvMolBase&>(other)) {}
  QvMolTmplt& operator=(const QvMolTmplt& other) {
    // Contents go through the state's Assign and state_ is not replaced, since it was built with
    // this molecule as its owner.
    state_.Assign(other, true, true);
    return *this;
  }
  // Members are destroyed before base classes, so the QvMolBase part still exists while state_ is
  // torn down.
  ~QvMolTmplt() override = default;

  // Both steps are needed: state_ does not hold the generic data, which belongs to the QvBase
  // part.
  void Clear() override {
    state_.Clear();
    QvSystem::QvBase::Clear();
  }
  QvSystem::QvTypeId GetTypeId() const override {
    // There is one static per instantiation, so molecules over different states keep separate ids.
    static const QvSystem::QvTypeId kTypeId = QvSystem::QvGetTypeId<QvMolTmplt>();
    return kTypeId;
  }
  bool IsTypeId(QvSystem::QvTypeId id) const override {
    return id == GetTypeId() || QvMolBase::IsTypeId(id);
  }
  // Goes through the copy constructor, so the copy gets a state of its own. The caller owns the
  // result.
  QvMolTmplt* CreateCopy() const override { return new QvMolTmplt(*this); }

  bool Assign(const QvMolBase& other) override { return state_.Assign(other, true, true); }
  unsigned NumAtoms() const override { return state_.NumAtoms(); }
  unsigned NumBonds() const override { return state_.NumBonds(); }
  unsigned Count(unsigned kind) const override { return state_.Count(kind); }
  bool IsValid() const override { return state_.IsValid(); }
  // The energy passes through float, so a double loses its extra digits: 0.1 goes on as roughly
  // 0.100000001. The value must lie within float's range.
  bool SetEnergy(double energy) override { return state_.SetEnergy(static_cast<float>(energy)); }
  bool SetEnergy(float energy) override { return state_.SetEnergy(energy); }
  bool SetTitle(const std::string& title) override { return state_.SetTitle(title); }
  bool SetTitle(const char* title) override { return state_.SetTitle(title); }

  // A virtual function cannot be a template, so there is one overload per scalar type, and each
  // passes its type on unchanged. No length comes with the pointer: the caller's array must cover
  // what the state reads.
  bool SetCoords(const long double* coords) override { return state_.SetCoords(coords); }
  bool SetCoords(const double* coords) override { return state_.SetCoords(coords); }
  bool SetCoords(const float* coords) override { return state_.SetCoords(coords); }
  bool SetCoords(const QvPlatform::QvHalfFloat* coords) override {
    return state_.SetCoords(coords);
  }
  bool SetCoords(const QvAtomBase* atom, long double x, long double y, long double z) override {
    return state_.SetCoords(atom, x, y, z);
  }
  bool SetCoords(const QvAtomBase* atom, double x, double y, double z) override {
    return state_.SetCoords(atom, x, y, z);
  }
  bool SetCoords(const QvAtomBase* atom, float x, float y, float z) override {
    return state_.SetCoords(atom, x, y, z);
  }
  bool SetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat x, QvPlatform::QvHalfFloat y,
                 QvPlatform::QvHalfFloat z) override {
    return state_.SetCoords(atom, x, y, z);
  }
  void ClearCoords() override { state_.ClearCoords(); }
  double GetEnergy() const override { return state_.GetEnergy(); }
  unsigned GetMaxAtomIdx() const override { return state_.GetMaxAtomIdx(); }
  unsigned GetMaxBondIdx() const override { return state_.GetMaxBondIdx(); }
  const char* GetTitle() const override { return state_.GetTitle(); }
  QvAtomBase* GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override {
    return state_.GetAtom(pred);
  }
  using QvMolBase::GetBond;
  // An override hides the base's other GetBond overloads by name, and the using declaration above
  // makes them visible again on this class.
  QvBondBase* GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override {
    return state_.GetBond(pred);
  }
  // The caller supplies the buffer, again without a length, so it must have room for what the
  // state writes.
  bool GetCoords(long double* coords) const override { return state_.GetCoords(coords); }
  bool GetCoords(double* coords) const override { return state_.GetCoords(coords); }
  bool GetCoords(float* coords) const override { return state_.GetCoords(coords); }
  bool GetCoords(QvPlatform::QvHalfFloat* coords) const override {
    return state_.GetCoords(coords);
  }
  bool GetCoords(const QvAtomBase* atom, long double& x, long double& y,
                 long double& z) const override {
    return state_.GetCoords(atom, x, y, z);
  }
  bool GetCoords(const QvAtomBase* atom, double& x, double& y, double& z) const override {
    return state_.GetCoords(atom, x, y, z);
  }
  bool GetCoords(const QvAtomBase* atom, float& x, float& y, float& z) const override {
    return state_.GetCoords(atom, x, y, z);
  }
  bool GetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat& x, QvPlatform::QvHalfFloat& y,
                 QvPlatform::QvHalfFloat& z) const override {
    return state_.GetCoords(atom, x, y, z);
  }

  // The atom given is a pattern to copy from; the result is a different atom, owned by this
  // molecule. Remove it through DeleteAtom, never with delete.
  QvAtomBase* NewAtom(const QvAtomBase& atom) override { return state_.NewAtom(atom); }
  QvAtomBase* NewAtom(unsigned atomicNum) override { return state_.NewAtom(atomicNum); }
  void ReserveAtoms(unsigned count) override { state_.ReserveAtoms(count); }
  void* TakeAtomDataCell(const QvAtomBase& atom, std::size_t bytes) override {
    return state_.TakeAtomDataCell(atom, bytes);
  }
  QvBondBase* NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) override {
    return state_.NewBond(bgn, end, order);
  }
  // Deleting and sweeping are separate calls, and IsDeleted takes a pointer to a member that is
  // still there. Do not keep pointers to deleted atoms or bonds across Sweep.
  bool DeleteAtom(QvAtomBase* atom) override { return state_.DeleteAtom(atom); }
  bool DeleteBond(QvBondBase* bond) override { return state_.DeleteBond(bond); }
  bool IsDeleted(const QvBondBase* bond) const override { return state_.IsDeleted(bond); }
  bool IsDeleted(const QvAtomBase* atom) const override { return state_.IsDeleted(atom); }
  bool Sweep() override { return state_.Sweep(); }
  bool OrderAtoms(const std::vector<QvAtomBase*>& atoms) override {
    return state_.OrderAtoms(atoms);
  }
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) override {
    return state_.OrderBonds(bonds);
  }

  // The iterator comes back as a raw pointer that the caller must delete. Collect in group.cpp
  // does this by wrapping it in a unique_ptr.
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override {
    return state_.GetAtoms(pred);
  }
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const override { return state_.GetAtoms(); }
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override {
    return state_.GetBonds(pred);
  }
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const override { return state_.GetBonds(); }

  bool SetDimension(unsigned dimension) override { return state_.SetDimension(dimension); }
  unsigned GetDimension() const override { return state_.GetDimension(); }
  bool HasPerceived(unsigned bits) const override { return state_.HasPerceived(bits); }
  // Bonds call this through their parent pointer. Changing a bond's order from 2 to 1, for
  // example, arrives here with the aromaticity and bond stereo bits and flag false.
  bool SetPerceived(unsigned bits, bool flag) override { return state_.SetPerceived(bits, flag); }
  void ResetPerceived() override { state_.ResetPerceived(); }

  const S& GetState() const { return state_; }
  // Work done through this reference bypasses the molecule's own methods. Clear on the state, for
  // one, does not run QvBase::Clear as the molecule's Clear does.
  S& GetState() { return state_; }

 private:
  S state_;
};

// The state and class of the graph molecule (factory kind 1).
using QvGraphMolState = QvMolBaseImpl<QvGraphAtom, QvGraphBond>;
using QvGraphMolecule = QvMolTmplt<QvGraphMolState>;

// These keep files that include this header from instantiating the classes themselves; they link
// to the instances in graph_molecule.cpp, so the two lists must stay in step.
extern template class QvMolBaseImpl<QvGraphAtom, QvGraphBond>;
extern template class QvMolTmplt<QvGraphMolState>;

}  // namespace QvChem

template <class S>
struct QvSystem::QvTypeName<QvChem::QvMolTmplt<S>> {
  // The name is built from the inside out: the state's own name comes first from QvTypeName<S>,
  // then the molecule's text is put around it.
  static constexpr std::string Text() {
    const std::string state = QvTypeName<S>::Text();
    return "class QvChem::QvMolTmplt<" + state + QvTypeNameText::Close(state);
  }
};

#endif
