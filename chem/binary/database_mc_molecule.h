// The record-backed multi-conformer molecule (factory kind 5): a float multi-conformer
// molecule that folds itself into its own binary record and unfolds again. Folded, it holds
// only the record bytes: no atoms, bonds, conformers or generic data, so it reads as an empty
// molecule until UnCompress. Unfolded, it remembers whether it was changed since the record
// was made, so that folding an unchanged molecule writes nothing. Changes made through atoms,
// bonds, conformers or generic data are not seen.

#ifndef QV_CHEM_BINARY_DATABASE_MC_MOLECULE_H
#define QV_CHEM_BINARY_DATABASE_MC_MOLECULE_H

#include <string>
#include <vector>

#include "chem/model/mc_molecule.h"

namespace QvChem {

template <class T, unsigned Dim, class G, class C, class Conf>
class QvDBMCMolTmplt : public QvMCMolTmplt<T, Dim, G, C, Conf> {
  using Base = QvMCMolTmplt<T, Dim, G, C, Conf>;

 public:
  // Unfolded, modified, one empty active conformer and no record.
  QvDBMCMolTmplt() = default;
  // A folded source gives a folded copy with the same record.
  QvDBMCMolTmplt(const QvDBMCMolTmplt& other);
  // The graph and data of mol with its geometry as the first conformer.
  explicit QvDBMCMolTmplt(const QvMolBase& mol) : Base(mol) {}
  QvDBMCMolTmplt& operator=(const QvDBMCMolTmplt&) = delete;
  ~QvDBMCMolTmplt() override = default;

  QvSystem::QvTypeId GetTypeId() const override;
  // Its own id, then the multi-conformer and molecule ids; not the plain float molecule's.
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvDBMCMolTmplt* CreateCopy() const override { return new QvDBMCMolTmplt(*this); }
  // Writes the record when modified (or when there is none and there are atoms), then drops
  // the atoms, bonds, conformers and generic data. False, with nothing changed, when the
  // record cannot be written.
  bool Compress() override;
  // Rebuilds from the record; false when it does not read back (the molecule then holds
  // what was read and stays marked modified). The record stays either way.
  bool UnCompress() override;
  bool IsValid() const override { return !packed_ && Base::IsValid(); }
  // Without an active conformer: 0, without a warning.
  double GetEnergy() const override { return this->GetActive() ? Base::GetEnergy() : 0.0; }

  bool IsPacked() const { return packed_; }
  bool IsModified() const { return modified_; }
  const std::string& GetRecord() const { return record_; }

  // The changing operations: each sets the modified mark, then does its work.
  using Base::Assign;
  using Base::GetBond;
  using Base::IsDeleted;
  void Clear() override;
  bool Assign(const QvMolBase& other) override { return Mark(), Unfold(), Base::Assign(other); }
  bool Assign(const QvMCMolBase& other) override { return Mark(), Unfold(), Base::Assign(other); }
  bool AssignMapped(const QvMCMolBase& other, QvAtomBase** atomMap,
                    QvBondBase** bondMap) override {
    return Mark(), Unfold(), Base::AssignMapped(other, atomMap, bondMap);
  }
  void ClearBase() override { Mark(), Base::ClearBase(); }
  bool SetEnergy(double energy) override { return Mark(), Base::SetEnergy(energy); }
  bool SetEnergy(float energy) override { return Mark(), Base::SetEnergy(energy); }
  bool SetTitle(const std::string& title) override { return Mark(), Base::SetTitle(title); }
  bool SetTitle(const char* title) override { return Mark(), Base::SetTitle(title); }
  bool SetCoords(const long double* c) override { return Mark(), Base::SetCoords(c); }
  bool SetCoords(const double* c) override { return Mark(), Base::SetCoords(c); }
  bool SetCoords(const float* c) override { return Mark(), Base::SetCoords(c); }
  bool SetCoords(const QvPlatform::QvHalfFloat* c) override { return Mark(), Base::SetCoords(c); }
  bool SetCoords(const QvAtomBase* a, long double x, long double y, long double z) override {
    return Mark(), Base::SetCoords(a, x, y, z);
  }
  bool SetCoords(const QvAtomBase* a, double x, double y, double z) override {
    return Mark(), Base::SetCoords(a, x, y, z);
  }
  bool SetCoords(const QvAtomBase* a, float x, float y, float z) override {
    return Mark(), Base::SetCoords(a, x, y, z);
  }
  bool SetCoords(const QvAtomBase* a, QvPlatform::QvHalfFloat x, QvPlatform::QvHalfFloat y,
                 QvPlatform::QvHalfFloat z) override {
    return Mark(), Base::SetCoords(a, x, y, z);
  }
  void ClearCoords() override { Mark(), Base::ClearCoords(); }
  QvAtomBase* NewAtom(const QvAtomBase& atom) override { return Mark(), Base::NewAtom(atom); }
  QvAtomBase* NewAtom(unsigned atomicNum) override { return Mark(), Base::NewAtom(atomicNum); }
  QvBondBase* NewBond(QvAtomBase* b, QvAtomBase* e, unsigned order) override {
    return Mark(), Base::NewBond(b, e, order);
  }
  bool DeleteAtom(QvAtomBase* atom) override { return Mark(), Base::DeleteAtom(atom); }
  bool DeleteBond(QvBondBase* bond) override { return Mark(), Base::DeleteBond(bond); }
  bool Sweep() override { return Mark(), Base::Sweep(); }
  bool OrderAtoms(const std::vector<QvAtomBase*>& atoms) override {
    return Mark(), Base::OrderAtoms(atoms);
  }
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) override {
    return Mark(), Base::OrderBonds(bonds);
  }
  bool SetDimension(unsigned dimension) override { return Mark(), Base::SetDimension(dimension); }
  // Groups and reaction roles are written into the record too; a change to them that left the
  // old record in place would be lost at the next fold.
  bool SetRxn(bool isReaction) override { return Mark(), Base::SetRxn(isReaction); }
  QvGroupBase* NewGroup(unsigned groupType, const QvAtomBondSet& members) override {
    return Mark(), Base::NewGroup(groupType, members);
  }
  QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms,
                        const std::vector<QvBondBase*>& bonds) override {
    return Mark(), Base::NewGroup(groupType, atoms, bonds);
  }
  QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvBondBase*>& bonds) override {
    return Mark(), Base::NewGroup(groupType, bonds);
  }
  QvGroupBase* NewGroup(unsigned groupType, const std::vector<QvAtomBase*>& atoms) override {
    return Mark(), Base::NewGroup(groupType, atoms);
  }
  bool DeleteGroup(QvGroupBase* group) override { return Mark(), Base::DeleteGroup(group); }

  bool SetPerceived(unsigned bits, bool flag) override {
    return Mark(), Base::SetPerceived(bits, flag);
  }
  void ResetPerceived() override { Mark(), Base::ResetPerceived(); }
  bool SetActive(QvConfBase* conf) override { return Mark(), Base::SetActive(conf); }
  bool PushActive(QvConfBase* conf) override { return Mark(), Base::PushActive(conf); }
  QvConfBase* PopActive() override { return Mark(), Base::PopActive(); }
  QvConfBase* NewConf(const QvConfBase& source, const QvTransSequence& transforms) override {
    return Made(Base::NewConf(source, transforms));
  }
  QvConfBase* NewConf(const QvConfBase& source,
                      const std::vector<QvTorsionAngle>& torsions) override {
    return Made(Base::NewConf(source, torsions));
  }
  QvConfBase* NewConf(const QvConfBase* source) override { return Made(Base::NewConf(source)); }
  QvConfBase* NewConf(const QvMolBase* source) override { return Made(Base::NewConf(source)); }
  QvConfBase* NewConf(const long double* c) override { return Made(Base::NewConf(c)); }
  QvConfBase* NewConf(const double* c) override { return Made(Base::NewConf(c)); }
  QvConfBase* NewConf(const float* c) override { return Made(Base::NewConf(c)); }
  QvConfBase* NewConf(const QvPlatform::QvHalfFloat* c) override {
    return Made(Base::NewConf(c));
  }
  QvConfBase* NewConf() override { return Made(Base::NewConf()); }
  bool ReplaceConf(QvConfBase* conf, QvConfBase* replacement) override {
    return Mark(), Base::ReplaceConf(conf, replacement);
  }
  void DeleteConfs() override { Mark(), Base::DeleteConfs(); }
  bool DeleteConf(QvConfBase* conf) override { return Mark(), Base::DeleteConf(conf); }
  bool SweepConfs() override { return Mark(), Base::SweepConfs(); }
  bool OrderConfs(const std::vector<QvConfBase*>& order) override {
    return Mark(), Base::OrderConfs(order);
  }
  void ClearMCMol() override { Mark(), Base::ClearMCMol(); }
  bool ResetConfs() override { return Mark(), Base::ResetConfs(); }

 private:
  void Mark() { modified_ = true; }
  QvConfBase* Made(QvConfBase* conf) {
    if (conf != nullptr) modified_ = true;
    return conf;
  }
  // Operations that rebuild the whole molecule also leave the folded state.
  void Unfold() { packed_ = false; }
  static const Base& Empty();
  // Drops atoms, bonds, conformers and generic data, storage included.
  void Drop();

  bool modified_ = true;
  bool packed_ = false;
  std::string record_;
};

// The graph part on the heap, so that folding frees it whole.
using QvDBMCMol = QvDBMCMolTmplt<float, 3, QvHeldGraphMolState, QvMCMolImpl<float, 3>,
                                 QvCartConf<float>>;

extern template class QvDBMCMolTmplt<float, 3, QvHeldGraphMolState, QvMCMolImpl<float, 3>,
                                     QvCartConf<float>>;

// Installs the makers of kind 5 in the molecule factory (done at start-up).
bool QvInstallDatabaseMCMolecules();

}  // namespace QvChem

namespace QvSystem {

template <class T, class G, class C, class Conf>
struct QvTypeName<QvChem::QvDBMCMolTmplt<T, 3, G, C, Conf>> {
  static constexpr std::string Text() {
    const std::string conf = QvTypeName<Conf>::Text();
    return "class QvChem::QvDBMCMolTmplt<" + QvTypeName<T>::Text() + ",3," +
           QvTypeName<G>::Text() + "," + QvTypeName<C>::Text() + "," + conf +
           QvTypeNameText::Close(conf);
  }
};

}  // namespace QvSystem

#endif
