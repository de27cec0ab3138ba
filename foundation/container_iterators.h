// Iterators that walk one container by position: vectors and deques of pointers or values,
// borrowed or owned, and plain pointer arrays. Small ones live in pool cells.

#ifndef QV_FOUNDATION_CONTAINER_ITERATORS_H
#define QV_FOUNDATION_CONTAINER_ITERATORS_H

#include <cstdint>
#include <deque>
#include <utility>  // std::move of owned containers
#include <vector>

#include "foundation/iterator.h"
#include "foundation/mem_pool.h"  // QvPoolObject: the small iterators take pool cells

namespace QvSystem {

// Base of the positional iterators. Steps are unsigned 32-bit arithmetic: a step before
// the first element leaves 4294967295, which is never below a size, and the next Next()
// comes back to 0. Sizes are re-read on every call; nothing caches the end.
template <class T>
class QvOffsetIterBase : public QvIterBase<T> {
 public:
  using Base = QvIterBase<T>;

  Base& Next() override {
    ++position_;
    return *this;
  }
  Base& Prev() override {
    --position_;
    return *this;
  }
  Base& Advance(int n) override {
    position_ += static_cast<uint32_t>(n);
    return *this;
  }
  Base& Forward(unsigned n) override {
    position_ += n;
    return *this;
  }
  Base& Retreat(int n) override {
    position_ -= static_cast<uint32_t>(n);
    return *this;
  }
  Base& Backward(unsigned n) override {
    position_ -= n;
    return *this;
  }
  Base& ToFirst() override {
    position_ = 0;
    return *this;
  }

  uint32_t GetPosition() const { return position_; }

 protected:
  QvOffsetIterBase() = default;
  QvOffsetIterBase(const QvOffsetIterBase&) = default;

  // size - 1 in 32-bit arithmetic: an empty container leaves the iterator not valid.
  Base& SetLast(std::size_t size) {
    position_ = static_cast<uint32_t>(size) - 1u;
    return *this;
  }

  uint32_t position_ = 0;
};

// Borrowed vector of element pointers.
template <class T>
class QvVectorPtrIter : public QvOffsetIterBase<T>, public QvPoolObject {
 public:
  using Base = QvIterBase<T>;

  explicit QvVectorPtrIter(const std::vector<T*>& vector) : vector_(&vector) {}
  explicit QvVectorPtrIter(const std::vector<T*>* vector) : vector_(vector) {}

  Base* CreateCopy() const override { return new QvVectorPtrIter(*this); }
  Base& ToLast() override { return this->SetLast(vector_ ? vector_->size() : 0); }
  T* operator->() const override { return (*vector_)[this->position_]; }
  T* Target() const override { return (*vector_)[this->position_]; }
  bool IsValid() const override { return vector_ && this->position_ < vector_->size(); }

 private:
  QvVectorPtrIter(const QvVectorPtrIter&) = default;
  const std::vector<T*>* vector_;
};

// Borrowed vector of values; yields the address of each element. The container lends its
// elements: a const T forbids changing them through the iterator.
template <class T>
class QvVectorIter : public QvOffsetIterBase<T> {
 public:
  using Base = QvIterBase<T>;

  explicit QvVectorIter(const std::vector<T>& vector) : vector_(&vector) {}
  explicit QvVectorIter(const std::vector<T>* vector) : vector_(vector) {}

  Base* CreateCopy() const override { return new QvVectorIter(*this); }
  Base& ToLast() override { return this->SetLast(vector_ ? vector_->size() : 0); }
  T* operator->() const override { return Current(); }
  T* Target() const override { return Current(); }
  bool IsValid() const override { return vector_ && this->position_ < vector_->size(); }

 private:
  QvVectorIter(const QvVectorIter&) = default;
  T* Current() const { return const_cast<T*>(&(*vector_)[this->position_]); }
  const std::vector<T>* vector_;
};

// A vector of values that the iterator may own; copies always own a copy of the values.
template <class T>
class QvVectorCacheIter : public QvOffsetIterBase<T> {
 public:
  using Base = QvIterBase<T>;

  QvVectorCacheIter(std::vector<T>* vector, bool owns) : vector_(vector), owns_(owns) {}
  explicit QvVectorCacheIter(std::vector<T> values)
      : vector_(new std::vector<T>(std::move(values))), owns_(true) {}
  ~QvVectorCacheIter() override {
    if (owns_) delete vector_;
  }
  QvVectorCacheIter(const QvVectorCacheIter&) = delete;
  QvVectorCacheIter& operator=(const QvVectorCacheIter&) = delete;

  Base* CreateCopy() const override {
    auto* copy = new QvVectorCacheIter(vector_ ? new std::vector<T>(*vector_) : nullptr, true);
    copy->position_ = this->position_;
    return copy;
  }
  Base& ToLast() override { return this->SetLast(vector_ ? vector_->size() : 0); }
  T* operator->() const override { return &(*vector_)[this->position_]; }
  T* Target() const override { return &(*vector_)[this->position_]; }
  bool IsValid() const override { return vector_ && this->position_ < vector_->size(); }

 private:
  std::vector<T>* vector_;
  bool owns_;
};

// Its own copy of the pointers; the elements are borrowed.
template <class T>
class QvVectorPtrCacheIter : public QvOffsetIterBase<T>, public QvPoolObject {
 public:
  using Base = QvIterBase<T>;

  explicit QvVectorPtrCacheIter(std::vector<T*> pointers) : pointers_(std::move(pointers)) {}

  Base* CreateCopy() const override { return new QvVectorPtrCacheIter(*this); }
  Base& ToLast() override { return this->SetLast(pointers_.size()); }
  T* operator->() const override { return pointers_[this->position_]; }
  T* Target() const override { return pointers_[this->position_]; }
  bool IsValid() const override { return this->position_ < pointers_.size(); }

 private:
  QvVectorPtrCacheIter(const QvVectorPtrCacheIter&) = default;
  std::vector<T*> pointers_;
};

// Owns its elements. A copy holds each element's own CreateCopy and starts at the first.
template <class T>
class QvVectorOwnedPtrIter : public QvOffsetIterBase<T> {
 public:
  using Base = QvIterBase<T>;

  explicit QvVectorOwnedPtrIter(std::vector<T*> owned) : elements_(std::move(owned)) {}
  ~QvVectorOwnedPtrIter() override {
    for (T* element : elements_) delete element;
  }
  QvVectorOwnedPtrIter(const QvVectorOwnedPtrIter&) = delete;
  QvVectorOwnedPtrIter& operator=(const QvVectorOwnedPtrIter&) = delete;

  Base* CreateCopy() const override {
    std::vector<T*> copies;
    copies.reserve(elements_.size());
    try {
      for (const T* element : elements_)
        copies.push_back(element ? static_cast<T*>(element->CreateCopy()) : nullptr);
    } catch (...) {
      for (T* element : copies) delete element;
      throw;
    }
    return new QvVectorOwnedPtrIter(std::move(copies));
  }
  Base& ToLast() override { return this->SetLast(elements_.size()); }
  T* operator->() const override { return elements_[this->position_]; }
  T* Target() const override { return elements_[this->position_]; }
  bool IsValid() const override { return this->position_ < elements_.size(); }

 private:
  std::vector<T*> elements_;
};

// Borrowed array of element pointers with its count.
template <class T>
class QvPtrArrayIter : public QvOffsetIterBase<T>, public QvPoolObject {
 public:
  using Base = QvIterBase<T>;

  QvPtrArrayIter(T* const* array, uint32_t count) : array_(array), count_(count) {}

  Base* CreateCopy() const override { return new QvPtrArrayIter(*this); }
  Base& ToLast() override { return this->SetLast(count_); }
  T* operator->() const override { return array_[this->position_]; }
  T* Target() const override { return array_[this->position_]; }
  bool IsValid() const override { return array_ && this->position_ < count_; }

 private:
  QvPtrArrayIter(const QvPtrArrayIter&) = default;
  T* const* array_;
  uint32_t count_;
};

// Borrowed deque of element pointers.
template <class T>
class QvDequePtrIter : public QvOffsetIterBase<T>, public QvPoolObject {
 public:
  using Base = QvIterBase<T>;

  explicit QvDequePtrIter(const std::deque<T*>& deque) : deque_(&deque) {}
  explicit QvDequePtrIter(const std::deque<T*>* deque) : deque_(deque) {}

  Base* CreateCopy() const override { return new QvDequePtrIter(*this); }
  Base& ToLast() override { return this->SetLast(deque_ ? deque_->size() : 0); }
  T* operator->() const override { return (*deque_)[this->position_]; }
  T* Target() const override { return (*deque_)[this->position_]; }
  bool IsValid() const override { return deque_ && this->position_ < deque_->size(); }

 private:
  QvDequePtrIter(const QvDequePtrIter&) = default;
  const std::deque<T*>* deque_;
};

template <class T>
QvIterBase<T>* QvNewDequePtrIter(const std::deque<T*>& deque) {
  return new QvDequePtrIter<T>(deque);
}

// A deque of element pointers that the iterator may own; copies own a copy of the deque.
template <class T>
class QvDequePtrCacheIter : public QvOffsetIterBase<T>, public QvPoolObject {
 public:
  using Base = QvIterBase<T>;

  QvDequePtrCacheIter(std::deque<T*>* deque, bool owns) : deque_(deque), owns_(owns) {}
  ~QvDequePtrCacheIter() override {
    if (owns_) delete deque_;
  }
  QvDequePtrCacheIter(const QvDequePtrCacheIter&) = delete;
  QvDequePtrCacheIter& operator=(const QvDequePtrCacheIter&) = delete;

  Base* CreateCopy() const override {
    auto* copy = new QvDequePtrCacheIter(deque_ ? new std::deque<T*>(*deque_) : nullptr, true);
    copy->position_ = this->position_;
    return copy;
  }
  Base& ToLast() override { return this->SetLast(deque_ ? deque_->size() : 0); }
  T* operator->() const override { return (*deque_)[this->position_]; }
  T* Target() const override { return (*deque_)[this->position_]; }
  bool IsValid() const override { return deque_ && this->position_ < deque_->size(); }

 private:
  std::deque<T*>* deque_;
  bool owns_;
};

}  // namespace QvSystem

#endif
