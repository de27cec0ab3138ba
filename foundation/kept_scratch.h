// The rule for work memory a thread keeps from one call to the next (a thread_local
// container, or a struct of them): it is reused while small, so that the common small
// molecule allocates nothing, and a call that grew it past kQvKeptScratchBytes gives it back
// when the call ends. Put a scope next to the scratch:
//
//   thread_local std::vector<unsigned> order;
//   const QvSystem::QvScratchScope trim(order);
//
// A struct kept as scratch names its containers in
// `auto ScratchParts() const { return std::tie(...); }`. Nothing may point into the scratch
// once the scope has ended.

#ifndef QV_FOUNDATION_KEPT_SCRATCH_H
#define QV_FOUNDATION_KEPT_SCRATCH_H

#include <array>
#include <climits>  // CHAR_BIT: a vector<bool> holds bits
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace QvSystem {

// The most the scratch of one scope keeps between calls.
inline constexpr std::size_t kQvKeptScratchBytes = std::size_t{1} << 20;

namespace detail {

template <class T>
concept ScratchStruct = requires(const T& scratch) { scratch.ScratchParts(); };
template <class T>
concept ScratchContainer = requires(const T& scratch) {
  typename T::value_type;
  scratch.capacity();
};
template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T>
concept ScratchArray = std::is_array_v<T> || IsStdArray<T>::value;
template <class T>
concept Scratch = ScratchStruct<T> || ScratchContainer<T> || ScratchArray<T>;

}  // namespace detail

// Heap bytes a scratch holds: a container's storage (and that of the containers inside it),
// the sum over an array of them, or over what a struct's ScratchParts() names.
template <detail::Scratch T>
std::size_t QvScratchBytes(const T& scratch) {
  if constexpr (detail::ScratchStruct<T>) {
    return std::apply(
        [](const auto&... parts) { return (std::size_t{0} + ... + QvScratchBytes(parts)); },
        scratch.ScratchParts());
  } else if constexpr (detail::ScratchArray<T>) {
    std::size_t bytes = 0;
    for (const auto& element : scratch) bytes += QvScratchBytes(element);
    return bytes;
  } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
    return scratch.capacity() / CHAR_BIT;
  } else {
    using Value = typename T::value_type;
    std::size_t bytes = scratch.capacity() * sizeof(Value);
    if constexpr (detail::Scratch<Value>)
      for (const Value& element : scratch) bytes += QvScratchBytes(element);
    return bytes;
  }
}

// Makes the scratch as new, its storage given back. A struct whose making allocates and
// fails is kept as it is.
template <detail::Scratch T>
void QvReleaseScratch(T& scratch) noexcept {
  try {
    T fresh{};
    using std::swap;
    swap(scratch, fresh);
  } catch (...) {
  }
}

// Releases all of the scratch given when together it holds more than kQvKeptScratchBytes.
template <detail::Scratch... T>
void QvTrimScratch(T&... scratch) noexcept {
  if ((std::size_t{0} + ... + QvScratchBytes(scratch)) > kQvKeptScratchBytes)
    (QvReleaseScratch(scratch), ...);
}

// Trims the scratch when the scope ends, however it ends.
template <detail::Scratch... T>
class QvScratchScope {
 public:
  explicit QvScratchScope(T&... scratch) : scratch_(scratch...) {}
  ~QvScratchScope() {
    std::apply([](T&... scratch) { QvTrimScratch(scratch...); }, scratch_);
  }
  QvScratchScope(const QvScratchScope&) = delete;
  QvScratchScope& operator=(const QvScratchScope&) = delete;

 private:
  std::tuple<T&...> scratch_;
};

}  // namespace QvSystem

#endif
