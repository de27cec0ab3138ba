// The iterator with no elements, returned instead of null when there is nothing to walk.

#ifndef QV_FOUNDATION_EMPTY_ITERATOR_H
#define QV_FOUNDATION_EMPTY_ITERATOR_H

#include "foundation/iterator.h"
#include "foundation/mem_pool.h"  // its objects take one 8-byte pool cell

namespace QvSystem {

// Reports "Dereferencing empty iterator" at the error level.
void QvReportEmptyIterDereference();

template <class T>
class QvEmptyIter : public QvIterBase<T>, public QvPoolObject {
 public:
  using Base = QvIterBase<T>;

  QvEmptyIter() = default;

  Base* CreateCopy() const override { return new QvEmptyIter; }
  Base& Next() override { return *this; }
  Base& Prev() override { return *this; }
  Base& Advance(int) override { return *this; }
  Base& Forward(unsigned) override { return *this; }
  Base& Retreat(int) override { return *this; }
  Base& Backward(unsigned) override { return *this; }
  Base& ToFirst() override { return *this; }
  Base& ToLast() override { return *this; }
  // Null after the message; the iterator stays usable.
  T* operator->() const override {
    QvReportEmptyIterDereference();
    return nullptr;
  }
  T* Target() const override {
    QvReportEmptyIterDereference();
    return nullptr;
  }
};

}  // namespace QvSystem

#endif
