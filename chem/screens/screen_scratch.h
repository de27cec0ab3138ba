// Work vectors a thread keeps from one screen call to the next: reused while small, so that
// the common small molecule allocates nothing, and given back when a call grew one past
// kQvScreenKeptScratchBytes, so that one huge molecule does not pin its memory in the thread.

#ifndef QV_CHEM_SCREENS_SCREEN_SCRATCH_H
#define QV_CHEM_SCREENS_SCREEN_SCRATCH_H

#include <climits>  // CHAR_BIT: a vector<bool> holds bits
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <vector>

namespace QvChem {

inline constexpr std::size_t kQvScreenKeptScratchBytes = std::size_t{1} << 20;

template <class T>
std::size_t QvScreenScratchBytes(const std::vector<T>& scratch) {
  if constexpr (std::is_same_v<T, bool>)
    return scratch.capacity() / CHAR_BIT;
  else
    return scratch.capacity() * sizeof(T);
}

// Gives back the storage of a vector that holds more than kQvScreenKeptScratchBytes.
template <class T>
void QvTrimScreenScratch(std::vector<T>& scratch) noexcept {
  if (QvScreenScratchBytes(scratch) > kQvScreenKeptScratchBytes) std::vector<T>().swap(scratch);
}

// Trims the thread's vectors a call works in when the call's scope ends, however it ends:
//
//   thread_local std::vector<unsigned> stack;
//   const QvScreenScratchScope trim(stack);
//
// Nothing may point into them once the scope has ended.
template <class... T>
class QvScreenScratchScope {
 public:
  explicit QvScreenScratchScope(std::vector<T>&... scratch) : scratch_(scratch...) {}
  ~QvScreenScratchScope() {
    std::apply([](auto&... scratch) { (QvTrimScreenScratch(scratch), ...); }, scratch_);
  }
  QvScreenScratchScope(const QvScreenScratchScope&) = delete;
  QvScreenScratchScope& operator=(const QvScreenScratchScope&) = delete;

 private:
  std::tuple<std::vector<T>&...> scratch_;
};

}  // namespace QvChem

#endif
