// A function object that maps one pointer to another for the mapping iterators: a cast to a
// derived interface. The two sides of a match pair are mapped in chem/model/match_base.h.

#ifndef QV_FOUNDATION_POINTER_FUNCTIONS_H
#define QV_FOUNDATION_POINTER_FUNCTIONS_H

#include "foundation/predicate.h"

namespace QvChem {

// Passes each pointer on unchanged as the derived pointer; the caller knows the dynamic type.
template <class From, class To>
class Cast : public QvSystem::QvUnaryFunction<From, To, 1, 1> {
 public:
  To operator()(const From& pointer) const override { return static_cast<To>(pointer); }
  Cast* CreateCopy() const override { return new Cast; }
};

}  // namespace QvChem

#endif
