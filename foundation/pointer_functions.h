// Function objects that map one pointer to another, for the mapping iterators: a cast to a
// derived interface and the two sides of a match pair.

#ifndef QV_FOUNDATION_POINTER_FUNCTIONS_H
#define QV_FOUNDATION_POINTER_FUNCTIONS_H

#include "foundation/match_base.h"  // QvMatchPair
#include "foundation/predicate.h"

namespace QvChem {

// Passes each pointer on unchanged as the derived pointer; the caller knows the dynamic type.
template <class From, class To>
class Cast : public QvSystem::QvUnaryFunction<From, To, 1, 1> {
 public:
  To operator()(const From& pointer) const override { return static_cast<To>(pointer); }
  Cast* CreateCopy() const override { return new Cast; }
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
