// An ordered collection of atoms and bonds of one molecule, used to hand members around
// (rings, groups, stereo centres). It borrows its members; the molecule is derived from them.

#ifndef QV_CHEM_MODEL_ATOM_BOND_SET_H
#define QV_CHEM_MODEL_ATOM_BOND_SET_H

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "foundation/base_data.h"  // QvRoleSet
#include "foundation/iterator.h"
#include "foundation/predicate.h"

namespace QvChem {

class QvAtomBondSet : public QvSystem::QvRoleSet {
 public:
  QvAtomBondSet() = default;
  QvAtomBondSet(const QvAtomBondSet& other) = default;
  // Copies other's members through maps indexed by other's atom and bond indices, as a
  // molecule copy fills them; a null map copies that kind unchanged. Members whose index
  // lies outside the map, or whose image is null or refused by the add rules, are dropped.
  QvAtomBondSet(const QvAtomBondSet& other, const std::vector<QvAtomBase*>* atomMap,
                const std::vector<QvBondBase*>* bondMap);
  // Adds what the iterators yield under the add rules, then deletes both iterators
  // (either may be null).
  QvAtomBondSet(QvSystem::QvIterBase<QvAtomBase>* atoms, QvSystem::QvIterBase<QvBondBase>* bonds);
  QvAtomBondSet& operator=(const QvAtomBondSet& other);
  ~QvAtomBondSet() override;

  virtual QvAtomBondSet* CreateCopy() const;
  // Empties roles, atoms and bonds.
  virtual void Clear();
  // Empties atoms and bonds; the roles stay.
  virtual void ClearAtomsAndBonds();
  virtual void ClearAtoms();
  virtual void ClearBonds();

  // False for a null or deleted member, one of another molecule than the set's, or one
  // already present.
  bool AddAtom(QvAtomBase* atom);
  bool AddBond(QvBondBase* bond);
  // True when at least one was added.
  bool AddAtoms(const std::vector<QvAtomBase*>& atoms);
  bool AddBonds(const std::vector<QvBondBase*>& bonds);
  // Removes keeping the order of the rest; false for a null member, one of another
  // molecule, or one not in the set.
  bool RemoveAtom(QvAtomBase* atom);
  bool RemoveBond(QvBondBase* bond);
  // Removes every member of other; warns and refuses when the sets are of two molecules.
  bool Remove(const QvAtomBondSet& other);
  bool HasAtom(const QvAtomBase* atom) const;
  bool HasBond(const QvBondBase* bond) const;
  // Drops null and deleted members. Always true.
  bool Sweep();

  // The parent of the first live atom; of the first live bond only when there are no atoms.
  QvMolBase* GetMolecule() const;
  bool IsEmpty() const { return atoms_.empty() && bonds_.empty(); }
  // Entries, deleted ones included.
  unsigned NumAtoms() const { return static_cast<unsigned>(atoms_.size()); }
  unsigned NumBonds() const { return static_cast<unsigned>(bonds_.size()); }
  unsigned NumAtoms(const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const;
  unsigned NumBonds(const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const;

  // Iterators over the entries in order (deleted ones not skipped), owned by the caller;
  // they borrow the set and must not outlive a change of it.
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms() const;
  QvSystem::QvIterBase<QvAtomBase>* GetAtoms(
      const QvSystem::QvUnaryPredicate<QvAtomBase>& pred) const;
  QvSystem::QvIterBase<QvBondBase>* GetBonds() const;
  QvSystem::QvIterBase<QvBondBase>* GetBonds(
      const QvSystem::QvUnaryPredicate<QvBondBase>& pred) const;

  const std::vector<QvAtomBase*>& GetAtomVector() const { return atoms_; }
  const std::vector<QvBondBase*>& GetBondVector() const { return bonds_; }

 private:
  std::vector<QvAtomBase*> atoms_;
  std::vector<QvBondBase*> bonds_;
};

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvAtomBondSet)

#endif
