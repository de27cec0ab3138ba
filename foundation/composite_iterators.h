// Iterators built on a container or on other iterators: a read-only view, filters that skip
// what a predicate rejects, and mappings of each element through a pointer function.

#ifndef QV_FOUNDATION_COMPOSITE_ITERATORS_H
#define QV_FOUNDATION_COMPOSITE_ITERATORS_H

#include <cstdint>
#include <type_traits>  // element types come from the predicate and function types
#include <vector>

#include "foundation/container_iterators.h"  // QvOffsetIterBase
#include "foundation/iterator.h"
#include "foundation/mem_pool.h"             // the mapping iterators take pool cells
#include "foundation/predicate.h"

namespace QvSystem {

// Read-only view of an iterator it owns.
template <class T>
class QvConstIter : public QvIterBase<const T> {
 public:
  using Base = QvIterBase<const T>;

  explicit QvConstIter(QvIterBase<T>* inner) : inner_(inner) {}
  ~QvConstIter() override { delete inner_; }
  QvConstIter(const QvConstIter&) = delete;
  QvConstIter& operator=(const QvConstIter&) = delete;

  Base* CreateCopy() const override {
    return new QvConstIter(inner_ ? inner_->CreateCopy() : nullptr);
  }
  Base& Next() override { return Forwarded(&QvIterBase<T>::Next); }
  Base& Prev() override { return Forwarded(&QvIterBase<T>::Prev); }
  Base& Advance(int n) override {
    if (inner_) inner_->Advance(n);
    return *this;
  }
  Base& Forward(unsigned n) override {
    if (inner_) inner_->Forward(n);
    return *this;
  }
  Base& Retreat(int n) override {
    if (inner_) inner_->Retreat(n);
    return *this;
  }
  Base& Backward(unsigned n) override {
    if (inner_) inner_->Backward(n);
    return *this;
  }
  Base& ToFirst() override { return Forwarded(&QvIterBase<T>::ToFirst); }
  Base& ToLast() override { return Forwarded(&QvIterBase<T>::ToLast); }
  const T* operator->() const override { return inner_->Target(); }
  const T* Target() const override { return inner_->Target(); }
  bool IsValid() const override { return inner_ && inner_->IsValid(); }

 private:
  Base& Forwarded(QvIterBase<T>& (QvIterBase<T>::*step)()) {
    if (inner_) (inner_->*step)();
    return *this;
  }
  QvIterBase<T>* inner_;
};

// Walks a borrowed vector of element pointers, yielding those the predicate accepts. A null
// entry ends the walk in either direction: the iterator stops on it, not valid.
template <class P>
class QvPredVectorPtrIter : public QvIterBase<typename P::ArgumentType> {
 public:
  using T = typename P::ArgumentType;
  using Base = QvIterBase<T>;

  QvPredVectorPtrIter(const P& predicate, const std::vector<T*>& vector)
      : QvPredVectorPtrIter(predicate, &vector) {}
  QvPredVectorPtrIter(const P& predicate, const std::vector<T*>* vector)
      : vector_(vector), predicate_(predicate.CreateCopy()) {
    if (!vector_) return;
    ScanForward();
    // Past the end the iterator rests on the last entry, valid only if that one is accepted.
    if (position_ >= vector_->size()) position_ = static_cast<uint32_t>(vector_->size()) - 1u;
  }
  ~QvPredVectorPtrIter() override { delete predicate_; }
  QvPredVectorPtrIter& operator=(const QvPredVectorPtrIter&) = delete;

  Base* CreateCopy() const override { return new QvPredVectorPtrIter(*this); }
  Base& Next() override {
    if (vector_) {
      ++position_;
      ScanForward();
    }
    return *this;
  }
  Base& Prev() override {
    if (vector_) {
      --position_;
      ScanBack();
    }
    return *this;
  }
  Base& ToFirst() override {
    position_ = 0;
    if (vector_) ScanForward();
    return *this;
  }
  Base& ToLast() override {
    if (!vector_) return *this;
    position_ = static_cast<uint32_t>(vector_->size()) - 1u;
    ScanBack();
    return *this;
  }
  T* operator->() const override { return (*vector_)[position_]; }
  T* Target() const override { return (*vector_)[position_]; }
  bool IsValid() const override {
    if (!vector_ || position_ >= vector_->size()) return false;
    const T* entry = (*vector_)[position_];
    return entry && (*predicate_)(*entry);
  }

 private:
  QvPredVectorPtrIter(const QvPredVectorPtrIter& other)
      : Base(other), vector_(other.vector_), position_(other.position_),
        predicate_(other.predicate_->CreateCopy()) {}

  // Stops past the end, on a null entry, or on an accepted one; the size is re-read each step.
  void ScanForward() {
    while (position_ < vector_->size() && (*vector_)[position_] &&
           !(*predicate_)(*(*vector_)[position_]))
      ++position_;
  }
  // Passing the front wraps the position past every size.
  void ScanBack() {
    while (position_ < vector_->size() && (*vector_)[position_] &&
           !(*predicate_)(*(*vector_)[position_]))
      --position_;
  }

  const std::vector<T*>* vector_;
  uint32_t position_ = 0;
  QvUnaryPredicate<T>* predicate_;
};

// Filters an iterator it owns by a predicate, re-tested on every IsValid.
template <class P>
class QvPredIter : public QvIterBase<typename P::ArgumentType> {
 public:
  using T = typename P::ArgumentType;
  using Base = QvIterBase<T>;

  QvPredIter(const P& predicate, Base* inner) : inner_(inner), predicate_(predicate.CreateCopy()) {
    SkipForward();
  }
  ~QvPredIter() override {
    delete inner_;
    delete predicate_;
  }
  QvPredIter(const QvPredIter&) = delete;
  QvPredIter& operator=(const QvPredIter&) = delete;

  Base* CreateCopy() const override {
    return new QvPredIter(inner_ ? inner_->CreateCopy() : nullptr, predicate_->CreateCopy());
  }
  Base& Next() override {
    if (inner_) {
      inner_->Next();
      SkipForward();
    }
    return *this;
  }
  Base& Prev() override {
    if (inner_) {
      inner_->Prev();
      SkipBack();
    }
    return *this;
  }
  // Passes n accepted elements and stops on the n-th, or where the inner iterator ends.
  Base& Forward(unsigned n) override { return Pass(n, &Base::Next); }
  Base& Backward(unsigned n) override { return Pass(n, &Base::Prev); }
  Base& ToFirst() override {
    if (inner_) {
      inner_->ToFirst();
      SkipForward();
    }
    return *this;
  }
  Base& ToLast() override {
    if (inner_) {
      inner_->ToLast();
      SkipBack();
    }
    return *this;
  }
  T* operator->() const override { return inner_->operator->(); }
  T* Target() const override { return inner_->operator->(); }
  bool IsValid() const override {
    return inner_ && inner_->IsValid() && (*predicate_)(*inner_->operator->());
  }

 private:
  // Adopts both; the copy keeps the inner iterator's position as it is.
  QvPredIter(Base* inner, QvUnaryPredicate<T>* predicate) : inner_(inner), predicate_(predicate) {}

  bool Accepted() const { return (*predicate_)(*inner_->operator->()); }
  void SkipForward() {
    while (inner_ && inner_->IsValid() && !Accepted()) inner_->Next();
  }
  void SkipBack() {
    while (inner_ && inner_->IsValid() && !Accepted()) inner_->Prev();
  }
  Base& Pass(unsigned n, Base& (Base::*step)()) {
    if (!inner_) return *this;
    for (unsigned passed = 0; passed < n;) {
      if (!((*inner_).*step)().IsValid()) break;
      if (Accepted()) ++passed;
    }
    return *this;
  }

  Base* inner_;
  QvUnaryPredicate<T>* predicate_;
};

// The element types a pointer function F : QvUnaryFunction<S*, R*> maps between.
template <class F>
using QvSourceOf = std::remove_pointer_t<typename F::ArgumentType>;
template <class F>
using QvResultOf = std::remove_pointer_t<typename F::ResultType>;

// Maps each element of an iterator it owns through F; nothing is cached.
template <class F>
class QvDerefPtrIter : public QvIterBase<QvResultOf<F>>, public QvPoolObject {
 public:
  using S = QvSourceOf<F>;
  using R = QvResultOf<F>;
  using Base = QvIterBase<R>;

  QvDerefPtrIter(const F& function, QvIterBase<S>* inner) : function_(function), inner_(inner) {}
  ~QvDerefPtrIter() override { delete inner_; }
  QvDerefPtrIter(const QvDerefPtrIter&) = delete;
  QvDerefPtrIter& operator=(const QvDerefPtrIter&) = delete;

  Base* CreateCopy() const override {
    return new QvDerefPtrIter(function_, inner_ ? inner_->CreateCopy() : nullptr);
  }
  Base& Next() override { return Forwarded(&QvIterBase<S>::Next); }
  Base& Prev() override { return Forwarded(&QvIterBase<S>::Prev); }
  Base& Advance(int n) override {
    if (inner_) inner_->Advance(n);
    return *this;
  }
  Base& Forward(unsigned n) override {
    if (inner_) inner_->Forward(n);
    return *this;
  }
  Base& Retreat(int n) override {
    if (inner_) inner_->Retreat(n);
    return *this;
  }
  Base& Backward(unsigned n) override {
    if (inner_) inner_->Backward(n);
    return *this;
  }
  Base& ToFirst() override { return Forwarded(&QvIterBase<S>::ToFirst); }
  Base& ToLast() override { return Forwarded(&QvIterBase<S>::ToLast); }
  R* operator->() const override { return function_(inner_->Get()); }
  R* Target() const override { return function_(inner_->Get()); }
  bool IsValid() const override { return inner_ && inner_->IsValid(); }

 private:
  Base& Forwarded(QvIterBase<S>& (QvIterBase<S>::*step)()) {
    if (inner_) (inner_->*step)();
    return *this;
  }
  F function_;
  QvIterBase<S>* inner_;
};

// Maps each pointer of a borrowed vector through F.
template <class F>
class QvDerefVectorPtrIter : public QvOffsetIterBase<QvResultOf<F>>, public QvPoolObject {
 public:
  using S = QvSourceOf<F>;
  using R = QvResultOf<F>;
  using Base = QvIterBase<R>;

  QvDerefVectorPtrIter(const F& function, const std::vector<S*>& vector)
      : function_(function), vector_(&vector) {}
  QvDerefVectorPtrIter(const F& function, const std::vector<S*>* vector)
      : function_(function), vector_(vector) {}

  Base* CreateCopy() const override { return new QvDerefVectorPtrIter(*this); }
  Base& ToLast() override { return this->SetLast(vector_ ? vector_->size() : 0); }
  R* operator->() const override { return function_((*vector_)[this->position_]); }
  R* Target() const override { return function_((*vector_)[this->position_]); }
  bool IsValid() const override { return vector_ && this->position_ < vector_->size(); }

 private:
  QvDerefVectorPtrIter(const QvDerefVectorPtrIter&) = default;
  F function_;
  const std::vector<S*>* vector_;
};

}  // namespace QvSystem

#endif
