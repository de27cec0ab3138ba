// The record-backed molecule (factory kind 2): a graph molecule that can drop its live graph
// and keep only its binary "QvMolBase" record, rebuilt on demand. Compress packs, UnCompress
// unpacks; a molecule changed since its record was made through its own operations (atoms,
// bonds, coordinates, title, energy, dimension, order, groups, reaction roles; cleared or
// assigned) writes a fresh record when packed, an unchanged one just drops its graph. Changes
// made through an atom or bond object are not seen.

#ifndef QV_CHEM_BINARY_DATABASE_MOLECULE_H
#define QV_CHEM_BINARY_DATABASE_MOLECULE_H

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/type_id.h"

namespace QvChem {

// The record-backed state: the modified mark, the owner, the live graph (null while packed)
// and the record bytes.
class QvMolBaseDBImpl {
 public:
  explicit QvMolBaseDBImpl(QvMolBase* owner);
  ~QvMolBaseDBImpl();
  QvMolBaseDBImpl(const QvMolBaseDBImpl&) = delete;
  QvMolBaseDBImpl& operator=(const QvMolBaseDBImpl&) = delete;

  // Packs: writes the record when there is none or the graph changed, then drops the graph.
  // Groups go into the record and leave memory. False, with the molecule left unpacked and
  // unchanged, when the write fails or writes nothing.
  bool Compress();
  // Unpacks: a fresh graph read from the record. False when the record does not read back;
  // the molecule then holds what was read and its record stays.
  bool UnCompress();

  bool IsPacked() const { return graph_ == nullptr; }
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  const std::string& GetRecord() const { return record_; }
  void SetRecord(std::string record) { record_ = std::move(record); }
  // The live graph; a packed molecule is unpacked first, so every molecule operation works.
  QvGraphMolState& Live();
  // An empty live graph in place of whatever was there.
  void ResetGraph();

 private:
  bool modified_ = false;
  QvMolBase* owner_;
  std::unique_ptr<QvGraphMolState> graph_;
  std::string record_;
};

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvMolBaseDBImpl)

namespace QvChem {

template <>
class QvMolTmplt<QvMolBaseDBImpl> : public QvMolBase {
 public:
  QvMolTmplt() : state_(this) {}
  explicit QvMolTmplt(const QvMolBase& other) : state_(this) {
    state_.SetModified(true);
    state_.Live().Assign(other, true, true);
  }
  QvMolTmplt(const QvMolTmplt& other);
  QvMolTmplt& operator=(const QvMolTmplt& other) {
    Assign(other);
    return *this;
  }
  ~QvMolTmplt() override = default;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override {
    // Not constexpr: clang builds hash type names at run time.
    static const QvSystem::QvTypeId kTypeId = QvSystem::QvGetTypeId<QvMolTmplt>();
    return kTypeId;
  }
  bool IsTypeId(QvSystem::QvTypeId id) const override {
    return id == GetTypeId() || QvMolBase::IsTypeId(id);
  }
  QvMolTmplt* CreateCopy() const override { return new QvMolTmplt(*this); }
  bool Assign(const QvMolBase& other) override {
    if (&other == this) return true;
    state_.SetModified(true);
    return state_.Live().Assign(other, true, true);
  }
  bool Compress() override { return state_.Compress(); }
  bool UnCompress() override { return state_.UnCompress(); }

  QvAtomBase* NewAtom(const QvAtomBase& atom) override {
    state_.SetModified(true);
    return Live().NewAtom(atom);
  }
  QvAtomBase* NewAtom(unsigned atomicNum) override {
    state_.SetModified(true);
    return Live().NewAtom(atomicNum);
  }
  QvBondBase* NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) override {
    state_.SetModified(true);
    return Live().NewBond(bgn, end, order);
  }
  bool DeleteAtom(QvAtomBase* atom) override {
    Live().ResetPerceived();
    state_.SetModified(true);
    return Live().DeleteAtom(atom);
  }
  bool DeleteBond(QvBondBase* bond) override {
    Live().ResetPerceived();
    state_.SetModified(true);
    return Live().DeleteBond(bond);
  }

  // Groups and reaction roles are written into the record too; a change to them that left the
  // old record in place would be lost at the next Compress.
  bool SetRxn(bool isReaction) override {
    state_.SetModified(true);
    return QvMolBase::SetRxn(isReaction);
  }
  QvGroupBase* NewGroup(unsigned groupType, const QvAtomBondSet& members) override {
    state_.SetModified(true);
    return QvMolBase::NewGroup(groupType, members);
  }
  QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms,
                        const std::vector<QvBondBase*>& bonds) override {
    state_.SetModified(true);
    return QvMolBase::NewGroup(groupType, atoms, bonds);
  }
  QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvBondBase*>& bonds) override {
    state_.SetModified(true);
    return QvMolBase::NewGroup(groupType, bonds);
  }
  QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms) override {
    state_.SetModified(true);
    return QvMolBase::NewGroup(groupType, atoms);
  }
  bool DeleteGroup(QvGroupBase* group) override {
    state_.SetModified(true);
    return QvMolBase::DeleteGroup(group);
  }

  unsigned NumAtoms() const override { return Live().NumAtoms(); }
  unsigned NumBonds() const override { return Live().NumBonds(); }
  unsigned Count(unsigned kind) const override { return Live().Count(kind); }
  bool IsValid() const override { return Live().IsValid(); }
  bool SetEnergy(double energy) override {
    state_.SetModified(true);
    return Live().SetEnergy(static_cast<float>(energy));
  }
  bool SetEnergy(float energy) override {
    state_.SetModified(true);
    return Live().SetEnergy(energy);
  }
  bool SetTitle(const std::string& title) override {
    state_.SetModified(true);
    return Live().SetTitle(title);
  }
  bool SetTitle(const char* title) override {
    state_.SetModified(true);
    return Live().SetTitle(title);
  }

  bool SetCoords(const long double* coords) override {
    state_.SetModified(true);
    return Live().SetCoords(coords);
  }
  bool SetCoords(const double* coords) override {
    state_.SetModified(true);
    return Live().SetCoords(coords);
  }
  bool SetCoords(const float* coords) override {
    state_.SetModified(true);
    return Live().SetCoords(coords);
  }
  bool SetCoords(const QvPlatform::QvHalfFloat* coords) override {
    state_.SetModified(true);
    return Live().SetCoords(coords);
  }
  bool SetCoords(const QvAtomBase* atom, long double x, long double y, long double z) override {
    state_.SetModified(true);
    return Live().SetCoords(atom, x, y, z);
  }
  bool SetCoords(const QvAtomBase* atom, double x, double y, double z) override {
    state_.SetModified(true);
    return Live().SetCoords(atom, x, y, z);
  }
  bool SetCoords(const QvAtomBase* atom, float x, float y, float z) override {
    state_.SetModified(true);
    return Live().SetCoords(atom, x, y, z);
  }
  bool SetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat x, QvPlatform::QvHalfFloat y,
                 QvPlatform::QvHalfFloat z) override {
    state_.SetModified(true);
    return Live().SetCoords(atom, x, y, z);
  }
  void ClearCoords() override {
    state_.SetModified(true);
    Live().ClearCoords();
  }
  double GetEnergy() const override { return Live().GetEnergy(); }
  unsigned GetMaxAtomIdx() const override { return Live().GetMaxAtomIdx(); }
  unsigned GetMaxBondIdx() const override { return Live().GetMaxBondIdx(); }
  const char* GetTitle() const override { return Live().GetTitle(); }
  QvAtomBase* GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override {
    return Live().GetAtom(pred);
  }
  using QvMolBase::GetBond;
  QvBondBase* GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override {
    return Live().GetBond(pred);
  }
  bool GetCoords(long double* coords) const override { return Live().GetCoords(coords); }
  bool GetCoords(double* coords) const override { return Live().GetCoords(coords); }
  bool GetCoords(float* coords) const override { return Live().GetCoords(coords); }
  bool GetCoords(QvPlatform::QvHalfFloat* coords) const override {
    return Live().GetCoords(coords);
  }
  bool GetCoords(const QvAtomBase* atom, long double& x, long double& y,
                 long double& z) const override {
    return Live().GetCoords(atom, x, y, z);
  }
  bool GetCoords(const QvAtomBase* atom, double& x, double& y, double& z) const override {
    return Live().GetCoords(atom, x, y, z);
  }
  bool GetCoords(const QvAtomBase* atom, float& x, float& y, float& z) const override {
    return Live().GetCoords(atom, x, y, z);
  }
  bool GetCoords(const QvAtomBase* atom, QvPlatform::QvHalfFloat& x, QvPlatform::QvHalfFloat& y,
                 QvPlatform::QvHalfFloat& z) const override {
    return Live().GetCoords(atom, x, y, z);
  }

  bool IsDeleted(const QvBondBase* bond) const override { return Live().IsDeleted(bond); }
  bool IsDeleted(const QvAtomBase* atom) const override { return Live().IsDeleted(atom); }
  bool Sweep() override {
    state_.SetModified(true);
    return Live().Sweep();
  }
  bool OrderAtoms(const std::vector<QvAtomBase*>& atoms) override {
    state_.SetModified(true);
    return Live().OrderAtoms(atoms);
  }
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) override {
    state_.SetModified(true);
    return Live().OrderBonds(bonds);
  }

  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override {
    return Live().GetAtoms(pred);
  }
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const override { return Live().GetAtoms(); }
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const override {
    return Live().GetBonds(pred);
  }
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const override { return Live().GetBonds(); }

  bool SetDimension(unsigned dimension) override {
    state_.SetModified(true);
    return Live().SetDimension(dimension);
  }
  unsigned GetDimension() const override { return Live().GetDimension(); }
  bool HasPerceived(unsigned bits) const override { return Live().HasPerceived(bits); }
  bool SetPerceived(unsigned bits, bool flag) override { return Live().SetPerceived(bits, flag); }
  void ResetPerceived() override { Live().ResetPerceived(); }

  const QvMolBaseDBImpl& GetState() const { return state_; }
  QvMolBaseDBImpl& GetState() { return state_; }

 private:
  // Reading operations unpack a packed molecule as well: the state is logically the same.
  QvGraphMolState& Live() const { return const_cast<QvMolBaseDBImpl&>(state_).Live(); }

  QvMolBaseDBImpl state_;
};

using QvDBMolecule = QvMolTmplt<QvMolBaseDBImpl>;

// Installs the maker of kind 2 in the molecule factory (done at start-up).
bool QvInstallDatabaseMolecules();

}  // namespace QvChem

#endif
