// The iterator objects of the sequence classes (Python class SwigPyIterator). An iterator
// names a place in one vector by (vector, index), never by address: the vector is read
// through the pointer object of the sequence it came from, at every step, so a vector that
// grew, shrank or was deleted is seen as it is now. Reading outside the vector stops the
// iterator instead of touching storage.

#ifndef QV_PYTHON_QVFP_SEQUENCE_ITERATORS_H
#define QV_PYTHON_QVFP_SEQUENCE_ITERATORS_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "python/qvfp_types.h"

namespace QvFPMethods {

// swig::SwigPyIterator: the operations every iterator object answers. A stop sets
// StopIteration with the value None and answers null.
class SequenceIterator {
 public:
  virtual ~SequenceIterator() = default;
  SequenceIterator(const SequenceIterator&) = delete;
  SequenceIterator& operator=(const SequenceIterator&) = delete;

  // A new reference to the element at the position, or null with an error set.
  virtual PyObject* Value() const = 0;
  // n steps on or back; this iterator, or null after a stop.
  virtual SequenceIterator* Incr(std::size_t n) = 0;
  virtual SequenceIterator* Decr(std::size_t n) { return Stop(n); }
  // Both throw std::invalid_argument "bad iterator type" for another element type or
  // direction.
  virtual std::int64_t Distance(const SequenceIterator& other) const = 0;
  virtual bool Equal(const SequenceIterator& other) const = 0;
  // A new forward-only iterator at the same place, owned by the caller.
  virtual SequenceIterator* Copy() const = 0;
  // Element type and direction: iterators of one family measure and compare each other.
  virtual const void* Family() const = 0;

  static SequenceIterator* Stop(std::size_t = 0) {
    StopValue();
    return nullptr;
  }
  static PyObject* StopValue() {
    PyErr_SetObject(PyExc_StopIteration, Py_None);
    return nullptr;
  }

 protected:
  SequenceIterator() = default;
};

// The family tag of the iterators over T in one direction.
template <class T, bool Reverse>
inline const char kIteratorFamily = 0;

// One vector's iterator. A forward position is an element index (the size is the end); a
// reverse one is the index behind its element (rbegin holds the size, rend 0). A closed
// iterator walks [rangeBegin, rangeEnd) and stops at its ends; an open one moves freely and
// stops only when read outside the vector. Forward-only iterators (copies) stop on every
// step back.
template <class T, bool Reverse>
class VectorIterator final : public SequenceIterator {
 public:
  using Vector = std::vector<T>;

  // owner: the Python object of the sequence (kept alive); wrapped: its pointer object.
  VectorIterator(PyObject* owner, QvPy::SwigPyObject* wrapped, std::int64_t position, bool closed,
                 std::int64_t rangeBegin, std::int64_t rangeEnd, bool forwardOnly)
      : owner_(QvPy::PyRef::Borrow(owner)),
        wrapped_(QvPy::PyRef::Borrow(reinterpret_cast<PyObject*>(wrapped))),
        position_(position),
        rangeBegin_(rangeBegin),
        rangeEnd_(rangeEnd),
        closed_(closed),
        forwardOnly_(forwardOnly) {}

  // The vector now; null once it was deleted.
  Vector* vector() const {
    return static_cast<Vector*>(reinterpret_cast<QvPy::SwigPyObject*>(wrapped_.get())->ptr);
  }
  std::int64_t position() const { return position_; }
  // The element index the iterator reads.
  std::int64_t element() const { return Reverse ? position_ - 1 : position_; }

  PyObject* Value() const override {
    if (closed_ && position_ == rangeEnd_) return StopValue();
    const Vector* values = vector();
    const std::int64_t at = element();
    if (values == nullptr || at < 0 || at >= static_cast<std::int64_t>(values->size())) {
      return StopValue();
    }
    return ElementValue((*values)[static_cast<std::size_t>(at)]);
  }

  SequenceIterator* Incr(std::size_t n) override {
    if (closed_) {
      const auto room = static_cast<std::uint64_t>(rangeEnd_ - position_);
      if (n > room) {
        position_ = rangeEnd_;
        return Stop();
      }
      position_ += static_cast<std::int64_t>(n);
      return this;
    }
    position_ = Move(position_, n, !Reverse);
    return this;
  }

  SequenceIterator* Decr(std::size_t n) override {
    if (forwardOnly_) return Stop();
    if (closed_) {
      const auto room = static_cast<std::uint64_t>(position_ - rangeBegin_);
      if (n > room) {
        position_ = rangeBegin_;
        return Stop();
      }
      position_ -= static_cast<std::int64_t>(n);
      return this;
    }
    position_ = Move(position_, n, Reverse);
    return this;
  }

  std::int64_t Distance(const SequenceIterator& other) const override {
    const auto& same = Same(other);
    return Reverse ? position_ - same.position_ : same.position_ - position_;
  }
  bool Equal(const SequenceIterator& other) const override {
    return Same(other).position_ == position_;
  }

  SequenceIterator* Copy() const override {
    return new VectorIterator(owner_.get(), reinterpret_cast<QvPy::SwigPyObject*>(wrapped_.get()),
                              position_, closed_, rangeBegin_, rangeEnd_, true);
  }
  const void* Family() const override { return &kIteratorFamily<T, Reverse>; }

 private:
  // Positions stay well inside 64 bits however far an open iterator is moved, so
  // differences between two of them never overflow.
  static constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max() / 4;
  static std::int64_t Move(std::int64_t from, std::size_t n, bool up) {
    const std::uint64_t step = n > static_cast<std::uint64_t>(kFar) ? kFar : n;
    const std::int64_t to = up ? from + static_cast<std::int64_t>(step)
                               : from - static_cast<std::int64_t>(step);
    return to > kFar ? kFar : to < -kFar ? -kFar : to;
  }

  const VectorIterator& Same(const SequenceIterator& other) const {
    if (other.Family() != Family()) throw std::invalid_argument("bad iterator type");
    return static_cast<const VectorIterator&>(other);
  }

  // Numbers and strings as Python values; a class element as an owning copy.
  static PyObject* ElementValue(const T& value);

  QvPy::PyRef owner_;
  QvPy::PyRef wrapped_;
  std::int64_t position_;
  std::int64_t rangeBegin_;
  std::int64_t rangeEnd_;
  bool closed_;
  bool forwardOnly_;
};

// The record of iterator objects, and a new object owning an iterator (null with the error
// set; the iterator is then freed).
QvPy::RegistryType* IteratorRecord();
PyObject* WrapIterator(SequenceIterator* iterator);

// The iterator an object wraps, or null (no error set).
SequenceIterator* IteratorOf(PyObject* object);

}  // namespace QvFPMethods

#endif
