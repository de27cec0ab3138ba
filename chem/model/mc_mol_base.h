// The multi-conformer molecule interface: one graph of atoms and bonds shared by an ordered
// list of conformers, with a stack of active conformers that molecule-level calls go to.

#ifndef QV_CHEM_MODEL_MC_MOL_BASE_H
#define QV_CHEM_MODEL_MC_MOL_BASE_H

#include <vector>

#include "chem/model/conformer.h"
#include "chem/model/mol_base.h"

namespace QvChem {

class QvMCMolBase : public QvMolBase {
 public:
  ~QvMCMolBase() override;

  bool IsTypeId(QvSystem::QvTypeId id) const override;
  // A new molecule of the same class with every live conformer; owned by the caller.
  QvMCMolBase* CreateCopy() const override = 0;
  // A single-conformer graph molecule with the active conformer's geometry.
  virtual QvMolBase* CreateMolCopy() const;

  using QvMolBase::Assign;
  using QvMolBase::IsDeleted;
  // Keeps only the source's active geometry, as one conformer.
  virtual bool Assign(const QvMCMolBase& other) = 0;
  // Copies every live conformer; the maps, indexed by the source's atom and bond indices,
  // receive the new members and are needed for the conformers' groups.
  virtual bool AssignMapped(const QvMCMolBase& other, QvAtomBase** atomMap,
                            QvBondBase** bondMap) = 0;

  // The active stack. Its top is the active conformer; with an empty stack the first live
  // conformer stands in.
  virtual bool SetActive(QvConfBase* conf) = 0;
  virtual QvConfBase* GetActive() const = 0;
  virtual bool PushActive(QvConfBase* conf) = 0;
  // Pops the top, then answers GetActive.
  virtual QvConfBase* PopActive() = 0;
  // The size of the conformer index space.
  virtual unsigned GetMaxConfIdx() const = 0;

  // New conformers, appended to the list; the first conformer of an empty list becomes
  // active. The pointer forms answer null for a null argument.
  virtual QvConfBase* NewConf(const QvConfBase& source, const QvTransSequence& transforms) = 0;
  virtual QvConfBase* NewConf(const QvConfBase& source,
                              const std::vector<QvTorsionAngle>& torsions) = 0;
  virtual QvConfBase* NewConf(const QvConfBase* source) = 0;
  virtual QvConfBase* NewConf(const QvMolBase* source) = 0;
  // 3 x GetMaxAtomIdx values.
  virtual QvConfBase* NewConf(const long double* coords) = 0;
  virtual QvConfBase* NewConf(const double* coords) = 0;
  virtual QvConfBase* NewConf(const float* coords) = 0;
  virtual QvConfBase* NewConf(const QvPlatform::QvHalfFloat* coords) = 0;
  virtual QvConfBase* NewConf() = 0;

  virtual unsigned NumConfs() const = 0;
  // Puts replacement, a conformer of this molecule that is not in its list (a CreateCopy),
  // where conf stands in the list and on the active stack, and destroys conf. On success the
  // molecule owns replacement; on refusal (false) nothing changes.
  virtual bool ReplaceConf(QvConfBase* conf, QvConfBase* replacement) = 0;
  virtual QvConfBase* GetConf(const QvSystem::QvUnaryPredicate<QvConfBase>& pred) const = 0;
  // Destroys every conformer; the molecule is left with none and no active one.
  virtual void DeleteConfs() = 0;
  // Marks the conformer deleted and takes it off the active stack; SweepConfs removes it.
  virtual bool DeleteConf(QvConfBase* conf) = 0;
  virtual bool IsDeleted(const QvConfBase* conf) const = 0;
  // Destroys the marked conformers and renumbers the rest 0, 1, 2 ... in list order.
  virtual bool SweepConfs() = 0;
  // The given conformers first, then the others in their current order.
  virtual bool OrderConfs(const std::vector<QvConfBase*>& order) = 0;
  // Live conformers in list order; owned by the caller.
  virtual QvSystem::QvIterBase<QvConfBase>* GetConfs(
      const QvSystem::QvUnaryPredicate<QvConfBase>& pred) const = 0;
  virtual QvSystem::QvIterBase<QvConfBase>* GetConfs() const = 0;
  // Empties the graph and the molecule's own data; the conformers stay.
  virtual void ClearMCMol() = 0;
  // One empty, active conformer in place of all the others.
  virtual bool ResetConfs() = 0;
  // The molecule's own title, without the fallback to the active conformer.
  virtual const char* GetMCMolTitle() const = 0;

 protected:
  QvMCMolBase() = default;
  QvMCMolBase(const QvMCMolBase&) = default;
  QvMCMolBase& operator=(const QvMCMolBase&) = default;
};

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvMCMolBase)

#endif
