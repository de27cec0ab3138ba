// The iterator that runs through several iterators one after the other, and the default
// Append of every iterator, which builds one.

#ifndef QV_FOUNDATION_CONCAT_ITERATOR_H
#define QV_FOUNDATION_CONCAT_ITERATOR_H

#include <cstdint>
#include <vector>

#include "foundation/iterator.h"

namespace QvSystem {

// Owns its parts. A part is entered from its first element going forward and from its last
// going back, whatever position it had when it was appended. Null parts count as empty.
template <class T>
class QvConcatIter : public QvIterBase<T> {
 public:
  using Base = QvIterBase<T>;

  QvConcatIter(Base* first, Base* second) : parts_{first, second} {}
  ~QvConcatIter() override {
    for (Base* part : parts_) delete part;
  }
  QvConcatIter(const QvConcatIter&) = delete;
  QvConcatIter& operator=(const QvConcatIter&) = delete;

  Base* CreateCopy() const override {
    auto* copy = new QvConcatIter();
    copy->parts_.reserve(parts_.size());
    for (const Base* part : parts_) copy->parts_.push_back(part ? part->CreateCopy() : nullptr);
    copy->current_ = current_;
    return copy;
  }

  Base* Append(Base* other) override {
    parts_.push_back(other);
    if (!IsValid()) Next();
    return this;
  }

  Base& Next() override {
    if (parts_.empty()) return *this;
    if (Step(current_, &Base::Next)) return *this;
    while (current_ + 1 < parts_.size()) {
      ++current_;
      if (Step(current_, &Base::ToFirst)) break;
    }
    return *this;
  }

  Base& Prev() override {
    if (parts_.empty()) return *this;
    if (Step(current_, &Base::Prev)) return *this;
    while (current_ > 0) {
      --current_;
      if (Step(current_, &Base::ToLast)) break;
    }
    return *this;
  }

  Base& ToFirst() override {
    current_ = 0;
    for (uint32_t i = 0; i < parts_.size(); ++i) {
      if (Step(i, &Base::ToFirst)) {
        current_ = i;
        return *this;
      }
    }
    return *this;
  }

  Base& ToLast() override {
    if (parts_.empty()) return *this;
    current_ = static_cast<uint32_t>(parts_.size() - 1);
    for (uint32_t i = current_ + 1; i-- > 0;) {
      if (Step(i, &Base::ToLast)) {
        current_ = i;
        return *this;
      }
    }
    return *this;
  }

  T* operator->() const override { return parts_[current_]->operator->(); }
  T* Target() const override { return parts_[current_]->operator->(); }

  bool IsValid() const override {
    return current_ < parts_.size() && parts_[current_] && parts_[current_]->IsValid();
  }

 private:
  QvConcatIter() = default;

  // Applies one stepping operation to part index; true when that part is then valid.
  bool Step(uint32_t index, Base& (Base::*step)()) {
    if (index >= parts_.size() || !parts_[index]) return false;
    return (parts_[index]->*step)().IsValid();
  }

  std::vector<Base*> parts_;
  uint32_t current_ = 0;
};

template <class T>
QvIterBase<T>* QvIterBase<T>::Append(QvIterBase<T>* other) {
  auto* joined = new QvConcatIter<T>(this, other);
  if (!joined->IsValid()) joined->Next();
  return joined;
}

}  // namespace QvSystem

#endif
