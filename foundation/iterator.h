// The polymorphic iterator protocol through which every sequence of the library is walked:
// a heap object owned by the caller, stepped in place, valid while it stands on an element.

#ifndef QV_FOUNDATION_ITERATOR_H
#define QV_FOUNDATION_ITERATOR_H

#include <memory>  // the owned-iterator alias

namespace QvSystem {

template <class T>
class QvConcatIter;

template <class T>
class QvIterBase {
 public:
  virtual ~QvIterBase() = default;

  // A new, independent iterator over the same sequence, owned by the caller.
  virtual QvIterBase* CreateCopy() const = 0;
  // Takes ownership of other; the caller continues with the returned iterator, which yields
  // this iterator's elements and then other's.
  virtual QvIterBase* Append(QvIterBase* other);

  virtual QvIterBase& Next() = 0;
  virtual QvIterBase& Prev() = 0;
  // Counts wrap as unsigned values: a negative count moves the other way.
  virtual QvIterBase& Advance(int n) {
    return n >= 0 ? Forward(static_cast<unsigned>(n)) : Backward(0u - static_cast<unsigned>(n));
  }
  virtual QvIterBase& Forward(unsigned n) {
    for (unsigned i = 0; i < n; ++i) Next();
    return *this;
  }
  virtual QvIterBase& Retreat(int n) {
    return n >= 0 ? Backward(static_cast<unsigned>(n)) : Forward(0u - static_cast<unsigned>(n));
  }
  virtual QvIterBase& Backward(unsigned n) {
    for (unsigned i = 0; i < n; ++i) Prev();
    return *this;
  }
  virtual QvIterBase& ToFirst() = 0;
  virtual QvIterBase& ToLast() = 0;

  // The current element, for member access. Meaningful only while IsValid().
  virtual T* operator->() const = 0;
  // The current element again; the form Get() and operator* go through.
  virtual T* Target() const = 0;
  virtual bool IsValid() const { return false; }
  virtual T* Get() const { return Target(); }

  T& operator*() const { return *Target(); }
  explicit operator bool() const { return IsValid(); }
  QvIterBase& operator++() { return Next(); }
  QvIterBase& operator--() { return Prev(); }

 protected:
  QvIterBase() = default;
  QvIterBase(const QvIterBase&) = default;
  QvIterBase& operator=(const QvIterBase&) = default;
};

// How callers hold an iterator they were handed: the one owned-iterator type of the tree.
template <class T>
using QvOwnedIter = std::unique_ptr<QvIterBase<T>>;

}  // namespace QvSystem

// The default Append builds a concatenation, so the two are always seen together.
#include "foundation/concat_iterator.h"

#endif
