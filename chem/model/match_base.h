// The abstract substructure match: pairs of (pattern, target) atoms and bonds of one
// embedding of a pattern in a molecule, and the function objects that map a pair to one of
// its sides. The matcher itself provides the implementation.

#ifndef QV_CHEM_MODEL_MATCH_BASE_H
#define QV_CHEM_MODEL_MATCH_BASE_H

#include "foundation/iterator.h"
#include "foundation/predicate.h"  // the side converters are unary functions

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

template <class T>
class MatchConvertP : public QvSystem::QvUnaryFunction<QvMatchPair<T>*, T*, 1, 1> {
 public:
  T* operator()(QvMatchPair<T>* const& pair) const override { return pair->pattern; }
  MatchConvertP* CreateCopy() const override { return new MatchConvertP; }
};

template <class T>
class MatchConvertT : public QvSystem::QvUnaryFunction<QvMatchPair<T>*, T*, 1, 1> {
 public:
  T* operator()(QvMatchPair<T>* const& pair) const override { return pair->target; }
  MatchConvertT* CreateCopy() const override { return new MatchConvertT; }
};

}  // namespace QvChem

#endif
