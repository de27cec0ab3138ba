// The match records the substructure matcher hands out: one embedding of a pattern as
// (pattern, target) atom and bond pairs.

#ifndef QV_CHEM_SMILES_MATCH_RECORDS_H
#define QV_CHEM_SMILES_MATCH_RECORDS_H

#include <vector>

#include "chem/model/match_base.h"  // MatchConvertP, MatchConvertT walk one side
#include "foundation/base_data.h"   // QvRoleSet
#include "foundation/mem_pool.h"    // QvPoolObject: matches and their pair records take cells

namespace QvChem {

using QvAtomPairs = std::vector<QvMatchPair<QvAtomBase>>;
using QvBondPairs = std::vector<QvMatchPair<QvBondBase>>;

class QvMatch : public QvMatchBase, public QvSystem::QvRoleSet, public QvSystem::QvPoolObject {
 public:
  // Takes ownership of both heap vectors; either may be null (no pairs of that kind).
  // Pair i of atoms refers to the pattern's i-th atom in its atom order.
  QvMatch(QvAtomPairs* atoms, QvBondPairs* bonds);
  ~QvMatch() override;
  QvMatch(const QvMatch&) = delete;
  QvMatch& operator=(const QvMatch&) = delete;

  // Empties both vectors but keeps them.
  void Clear() override;
  bool IsValid() const override;
  unsigned NumAtoms() const override;
  unsigned NumBonds() const override;
  // The pair iterators read this match's vectors: the match must outlive them.
  QvSystem::QvIterBase<QvMatchPair<QvAtomBase>>* GetAtoms() const override;
  QvSystem::QvIterBase<QvMatchPair<QvBondBase>>* GetBonds() const override;
  QvSystem::QvIterBase<QvAtomBase>* GetPatternAtoms() const override;
  QvSystem::QvIterBase<QvBondBase>* GetPatternBonds() const override;
  QvSystem::QvIterBase<QvAtomBase>* GetTargetAtoms() const override;
  QvSystem::QvIterBase<QvBondBase>* GetTargetBonds() const override;
  QvMatchBase* CreateCopy() const override;

 private:
  struct PairStorage : QvSystem::QvPoolObject {
    QvAtomPairs* atoms = nullptr;
    QvBondPairs* bonds = nullptr;
  };
  PairStorage* pairs_;
};

}  // namespace QvChem

#endif
