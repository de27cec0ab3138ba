// The multi-conformer molecule: a graph of atoms and bonds (the graph molecule's state) with
// an owned list of Cartesian conformers, the active-conformer stack, and the routing of every
// molecule operation to the graph or to the active conformer.

#ifndef QV_CHEM_MODEL_MC_MOLECULE_H
#define QV_CHEM_MODEL_MC_MOLECULE_H

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chem/model/conformer.h"
#include "chem/model/graph_molecule.h"  // the graph state and its atoms and bonds
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base_impl.h"
#include "foundation/half_float.h"
#include "foundation/type_id.h"

namespace QvChem {

// The conformer part: the owned conformers in order, the index counter and the active stack.
template <class T, unsigned Dim>
class QvMCMolImpl {
 public:
  explicit QvMCMolImpl(QvMCMolBase& owner) : owner_(&owner) {}
  QvMCMolImpl(const QvMCMolImpl&) = delete;
  QvMCMolImpl& operator=(const QvMCMolImpl&) = delete;
  ~QvMCMolImpl();

  // Takes ownership: the conformer gets the next index and joins the end of the list; the
  // first live conformer of an empty list becomes active.
  void AddConf(QvConfBase* conf);
  void DeleteConfs();
  bool DeleteConf(QvConfBase* conf);
  bool ReplaceConf(QvConfBase* conf, QvConfBase* replacement);
  bool SweepConfs();
  bool OrderConfs(const std::vector<QvConfBase*>& order);

  bool SetActive(QvConfBase* conf);
  bool PushActive(QvConfBase* conf);
  QvConfBase* PopActive();
  QvConfBase* GetActive() const;

  QvSystem::QvIterBase<QvConfBase>* GetConfs() const;
  QvSystem::QvIterBase<QvConfBase>* GetConfs(
      const QvSystem::QvUnaryPredicate<QvConfBase>& pred) const;
  unsigned NumConfs() const { return static_cast<unsigned>(confs_.size()) - deletedCount_; }
  unsigned GetMaxConfIdx() const { return nextIdx_; }
  // Every conformer, deleted ones included, in list order.
  const std::vector<QvConfBase*>& GetConfVector() const { return confs_; }
  // The conformers on the active stack, top first.
  const std::deque<QvConfBase*>& GetActiveStack() const { return active_; }

  // A copy of each live conformer of source (groups translated through the maps), the copy
  // of its active conformer made active.
  bool CopyConfs(const QvMCMolBase& source, QvAtomBase* const* atomMap,
                 QvBondBase* const* bondMap);
  // One conformer made from the molecule, the only one and active.
  bool SetConfFromMol(const QvMolBase& mol);

  bool NotifyDeleteAtom(QvAtomBase* atom);
  bool NotifyDeleteBond(QvBondBase* bond);
  // After the graph renumbered its atoms: drops deleted conformers, then re-indexes the
  // coordinates of every conformer.
  bool SweepCoords(const unsigned* oldIdx);

 private:
  bool Owns(const QvConfBase* conf) const;
  void RemoveFromStack(const QvConfBase* conf);

  QvMCMolBase* owner_;
  std::vector<QvConfBase*> confs_;
  unsigned nextIdx_ = 0;
  std::deque<QvConfBase*> active_;
  unsigned deletedCount_ = 0;
};

// G is the graph state, C the conformer part and Conf the conformer class.
template <class T, unsigned Dim, class G, class C, class Conf>
class QvMCMolTmplt : public QvMCMolBase {
 public:
  // One empty, active conformer.
  QvMCMolTmplt();
  // Every live conformer of the source, the copy of its active one active.
  explicit QvMCMolTmplt(const QvMCMolBase& other);
  QvMCMolTmplt(const QvMCMolTmplt& other)
      : QvMCMolTmplt(static_cast<const QvMCMolBase&>(other)) {}
  // One conformer holding the molecule's geometry, energy, dimension, title and groups.
  explicit QvMCMolTmplt(const QvMolBase& other);
  QvMCMolTmplt& operator=(const QvMCMolTmplt&) = delete;
  ~QvMCMolTmplt() override;

  void Clear() override;
  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvMCMolTmplt* CreateCopy() const override;

  using QvMCMolBase::Assign;
  using QvMCMolBase::IsDeleted;
  using QvMolBase::GetBond;
  bool Assign(const QvMolBase& other) override;
  bool Assign(const QvMCMolBase& other) override;
  // Null maps are replaced by scratch maps, so the conformers' groups are still copied.
  bool AssignMapped(const QvMCMolBase& other, QvAtomBase** atomMap,
                    QvBondBase** bondMap) override;
  void ClearBase() override;
  bool Compress() override;
  bool UnCompress() override;
  unsigned NumAtoms() const override;
  unsigned NumBonds() const override;
  unsigned Count(unsigned kind) const override;
  bool IsValid() const override;
  bool SetEnergy(double energy) override;
  bool SetEnergy(float energy) override;
  bool SetTitle(const std::string& title) override;
  bool SetTitle(const char* title) override;

  // Geometry goes to the active conformer; without one, writes answer false and reads
  // answer false with nothing written.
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
  // The molecule's title, else the active conformer's own.
  const char* GetTitle() const override;
  QvAtomBase* GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const override;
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

  // New atoms and bonds are announced to every conformer, deleted ones included.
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

  // Groups belong to the active conformer.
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

  bool SetActive(QvConfBase* conf) override;
  QvConfBase* GetActive() const override;
  bool PushActive(QvConfBase* conf) override;
  QvConfBase* PopActive() override;
  unsigned GetMaxConfIdx() const override;
  QvConfBase* NewConf(const QvConfBase& source, const QvTransSequence& transforms) override;
  QvConfBase* NewConf(const QvConfBase& source,
                      const std::vector<QvTorsionAngle>& torsions) override;
  QvConfBase* NewConf(const QvConfBase* source) override;
  QvConfBase* NewConf(const QvMolBase* source) override;
  QvConfBase* NewConf(const long double* coords) override;
  QvConfBase* NewConf(const double* coords) override;
  QvConfBase* NewConf(const float* coords) override;
  QvConfBase* NewConf(const QvPlatform::QvHalfFloat* coords) override;
  QvConfBase* NewConf() override;
  unsigned NumConfs() const override;
  bool ReplaceConf(QvConfBase* conf, QvConfBase* replacement) override;
  QvConfBase* GetConf(const QvSystem::QvUnaryPredicate<QvConfBase>& pred) const override;
  void DeleteConfs() override;
  bool DeleteConf(QvConfBase* conf) override;
  bool IsDeleted(const QvConfBase* conf) const override;
  bool SweepConfs() override;
  bool OrderConfs(const std::vector<QvConfBase*>& order) override;
  QvSystem::QvIterBase<QvConfBase>* GetConfs(
      const QvSystem::QvUnaryPredicate<QvConfBase>& pred) const override;
  QvSystem::QvIterBase<QvConfBase>* GetConfs() const override;
  void ClearMCMol() override;
  bool ResetConfs() override;
  const char* GetMCMolTitle() const override;

  const G& GetGraph() const { return graph_; }
  const C& GetConfPart() const { return confs_; }

 private:
  QvConfBase* Register(Conf* conf);
  // Graph copy with maps, then one conformer from the molecule (construction and Assign).
  void CopyFromMol(const QvMolBase& other);

  // Declared before the graph, so the graph part is destroyed first.
  C confs_;
  G graph_;
};

template <class T>
using QvMCMol = QvMCMolTmplt<T, 3, QvGraphMolState, QvMCMolImpl<T, 3>, QvCartConf<T>>;

// A graph part held on the heap: empty, it holds nothing, and clearing it frees its storage
// (the graph state keeps its first cells inside itself), so a molecule that drops its graph
// for a while costs a pointer. The first change builds the state again.
class QvHeldGraphMolState {
 public:
  explicit QvHeldGraphMolState(QvMolBase* owner) : owner_(owner) {}
  QvHeldGraphMolState(const QvHeldGraphMolState&) = delete;
  QvHeldGraphMolState& operator=(const QvHeldGraphMolState&) = delete;

  bool IsHeld() const { return state_ != nullptr; }
  void Clear() { state_.reset(); }
  bool Assign(const QvMolBase& src, bool copyCoords, bool copyGroups,
              QvAtomBase** atomMap = nullptr, QvBondBase** bondMap = nullptr) {
    return Live().Assign(src, copyCoords, copyGroups, atomMap, bondMap);
  }

  unsigned NumAtoms() const { return Seen().NumAtoms(); }
  unsigned NumBonds() const { return Seen().NumBonds(); }
  unsigned Count(unsigned kind) const { return Seen().Count(kind); }
  bool SetTitle(std::string_view title) { return Live().SetTitle(title); }
  bool SetTitle(const char* title) { return Live().SetTitle(title); }
  const char* GetTitle() const { return Seen().GetTitle(); }
  unsigned GetMaxAtomIdx() const { return Seen().GetMaxAtomIdx(); }
  unsigned GetMaxBondIdx() const { return Seen().GetMaxBondIdx(); }
  QvAtomBase* GetAtom(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
    return Seen().GetAtom(pred);
  }
  QvBondBase* GetBond(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
    return Seen().GetBond(pred);
  }
  QvGraphAtom* NewAtom(unsigned atomicNum) { return Live().NewAtom(atomicNum); }
  QvGraphAtom* NewAtom(const QvAtomBase& source) { return Live().NewAtom(source); }
  QvGraphBond* NewBond(QvAtomBase* bgn, QvAtomBase* end, unsigned order) {
    return Live().NewBond(bgn, end, order);
  }
  bool DeleteAtom(QvAtomBase* atom) { return state_ && state_->DeleteAtom(atom); }
  bool DeleteBond(QvBondBase* bond) { return state_ && state_->DeleteBond(bond); }
  bool Sweep() { return !state_ || state_->Sweep(); }
  bool OrderAtoms(const std::vector<QvAtomBase*>& atoms) { return Live().OrderAtoms(atoms); }
  bool OrderBonds(const std::vector<QvBondBase*>& bonds) { return Live().OrderBonds(bonds); }
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const {
    return Seen().GetAtoms(pred);
  }
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const { return Seen().GetAtoms(); }
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const {
    return Seen().GetBonds(pred);
  }
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const { return Seen().GetBonds(); }
  bool HasPerceived(unsigned bits) const { return Seen().HasPerceived(bits); }
  bool SetPerceived(unsigned bits, bool flag) { return Live().SetPerceived(bits, flag); }
  void ResetPerceived() {
    if (state_) state_->ResetPerceived();
  }

 private:
  QvGraphMolState& Live() {
    if (!state_) state_ = std::make_unique<QvGraphMolState>(owner_);
    return *state_;
  }
  // What reading sees: the state, or one empty state shared by every part without one.
  const QvGraphMolState& Seen() const {
    static const QvGraphMolState empty(nullptr);
    return state_ ? *state_ : empty;
  }

  QvMolBase* owner_;
  std::unique_ptr<QvGraphMolState> state_;
};


extern template class QvMCMolImpl<float, 3>;
extern template class QvMCMolImpl<double, 3>;
extern template class QvMCMolImpl<long double, 3>;
extern template class QvMCMolImpl<QvPlatform::QvHalfFloat, 3>;
extern template class QvMCMolTmplt<float, 3, QvGraphMolState, QvMCMolImpl<float, 3>,
                                   QvCartConf<float>>;
extern template class QvMCMolTmplt<double, 3, QvGraphMolState, QvMCMolImpl<double, 3>,
                                   QvCartConf<double>>;
extern template class QvMCMolTmplt<long double, 3, QvGraphMolState, QvMCMolImpl<long double, 3>,
                                   QvCartConf<long double>>;
extern template class QvMCMolTmplt<QvPlatform::QvHalfFloat, 3, QvGraphMolState,
                                   QvMCMolImpl<QvPlatform::QvHalfFloat, 3>,
                                   QvCartConf<QvPlatform::QvHalfFloat>>;
extern template class QvMCMolTmplt<float, 3, QvHeldGraphMolState, QvMCMolImpl<float, 3>,
                                   QvCartConf<float>>;

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvHeldGraphMolState)

namespace QvSystem {

template <class T>
struct QvTypeName<QvChem::QvMCMolImpl<T, 3>> {
  static constexpr std::string Text() {
    return "class QvChem::QvMCMolImpl<" + QvTypeName<T>::Text() + ",3>";
  }
};

template <class T, class G, class C, class Conf>
struct QvTypeName<QvChem::QvMCMolTmplt<T, 3, G, C, Conf>> {
  static constexpr std::string Text() {
    const std::string conf = QvTypeName<Conf>::Text();
    return "class QvChem::QvMCMolTmplt<" + QvTypeName<T>::Text() + ",3," +
           QvTypeName<G>::Text() + "," + QvTypeName<C>::Text() + "," + conf +
           QvTypeNameText::Close(conf);
  }
};

}  // namespace QvSystem

#endif
