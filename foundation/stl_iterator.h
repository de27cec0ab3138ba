// Iterators over standard containers of values (strings, string pairs, bool values) that
// yield the address of each element read-only.

#ifndef QV_FOUNDATION_STL_ITERATOR_H
#define QV_FOUNDATION_STL_ITERATOR_H

#include <cstdint>
#include <iterator>  // std::next

#include "foundation/iterator.h"

namespace QvSystem {

// Names the container and the position type a QvSTLIter walks with.
template <class C>
struct ConstIterGuts {
  using Container = C;
  using Element = typename C::value_type;
  using Position = typename C::const_iterator;
};

// Covers only the elements present when it was made. The container position never leaves
// them: past either end only the counter moves, so coming back needs no bounds test.
template <class Guts>
class QvSTLIter : public QvIterBase<const typename Guts::Element> {
  using C = typename Guts::Container;
  using E = const typename Guts::Element;

 public:
  using Base = QvIterBase<E>;

  explicit QvSTLIter(const C& container)
      : container_(&container),
        current_(container.begin()),
        count_(static_cast<uint32_t>(container.size())) {}
  explicit QvSTLIter(const C* container)
      : container_(container),
        current_(container ? container->begin() : typename Guts::Position()),
        count_(container ? static_cast<uint32_t>(container->size()) : 0) {}

  Base* CreateCopy() const override { return new QvSTLIter(*this); }

  Base& Next() override {
    const uint64_t old = position_++;
    if (old < count_ && position_ < count_) ++current_;
    return *this;
  }
  Base& Prev() override {
    const uint64_t old = position_--;
    if (old < count_ && position_ < count_) --current_;
    return *this;
  }
  Base& ToFirst() override {
    if (container_) current_ = container_->begin();
    position_ = 0;
    return *this;
  }
  Base& ToLast() override {
    if (!container_ || container_->empty() || count_ == 0) return ToFirst();
    current_ = std::next(container_->begin(), count_ - 1);
    position_ = count_ - 1;
    return *this;
  }

  E* operator->() const override { return &*current_; }
  E* Target() const override { return &*current_; }
  bool IsValid() const override { return container_ && position_ < count_; }

 private:
  QvSTLIter(const QvSTLIter&) = default;

  const C* container_;
  uint64_t position_ = 0;
  typename Guts::Position current_;
  uint32_t count_;
};

}  // namespace QvSystem

#endif
