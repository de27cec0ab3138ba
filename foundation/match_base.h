// The abstract substructure match: pairs of (pattern, target) atoms and bonds of one
// embedding of a pattern in a molecule. The matcher itself provides the implementation.

#ifndef QV_FOUNDATION_MATCH_BASE_H
#define QV_FOUNDATION_MATCH_BASE_H

#include "foundation/iterator.h"

namespace QvChem {

class QvAtomBase;
class QvBondBase;

// Neither pointer is owned.
template <class T>
struct QvMatchPair {
  T* pattern = nullptr;
  T* target = nullptr;
};

class QvMatchBase {
 public:
  virtual ~QvMatchBase() = default;
  virtual void Clear() = 0;
  virtual bool IsValid() const = 0;
  virtual unsigned NumAtoms() const = 0;
  virtual unsigned NumBonds() const = 0;
  // Every iterator below is owned by the caller.
  virtual QvSystem::QvIterBase<QvMatchPair<QvAtomBase>>* GetAtoms() const = 0;
  virtual QvSystem::QvIterBase<QvMatchPair<QvBondBase>>* GetBonds() const = 0;
  virtual QvSystem::QvIterBase<QvAtomBase>* GetPatternAtoms() const = 0;
  virtual QvSystem::QvIterBase<QvBondBase>* GetPatternBonds() const = 0;
  virtual QvSystem::QvIterBase<QvAtomBase>* GetTargetAtoms() const = 0;
  virtual QvSystem::QvIterBase<QvBondBase>* GetTargetBonds() const = 0;
  virtual QvMatchBase* CreateCopy() const = 0;
};

}  // namespace QvChem

#endif
