// Temporary work arrays of per-atom or per-bond scratch data: small ones are carved from the
// calling function's stack, larger ones come from the heap and go back to it on scope exit.

#ifndef QV_FOUNDATION_SCRATCH_ARRAY_H
#define QV_FOUNDATION_SCRATCH_ARRAY_H

#include <cstddef>
#include <cstdint>
#include <type_traits>  // scratch elements are never constructed, so they must be trivial

namespace QvSystem {

// The largest block, header included, that is taken from the stack: 4,096 bytes.
uint64_t QvGetStackAllocLimit();

// Every block starts with a 16-byte header whose mark tells where the block came from.
constexpr std::size_t kScratchHeaderBytes = 16;
constexpr uint16_t kScratchStackMark = 0xCCCC;
constexpr uint16_t kScratchHeapMark = 0xDDDD;

// Bytes to reserve for count elements of elementSize bytes, header included and rounded up
// to 16; throws std::bad_alloc when the size does not fit.
std::size_t QvScratchBlockBytes(std::size_t elementSize, std::size_t count);
bool QvScratchFitsStack(std::size_t blockBytes);
// Marks the block (a stack block, or null to take one from the heap) and gives the array.
void* QvScratchBegin(void* stackBlock, std::size_t blockBytes);
// Frees the block of an array from QvScratchBegin when it came from the heap.
void QvScratchEnd(void* array);

// Where the array was taken from; for tests and diagnostics.
bool QvScratchIsOnStack(const void* array);

class QvScratchRelease {
 public:
  explicit QvScratchRelease(void* array) : array_(array) {}
  ~QvScratchRelease() { QvScratchEnd(array_); }
  QvScratchRelease(const QvScratchRelease&) = delete;
  QvScratchRelease& operator=(const QvScratchRelease&) = delete;

 private:
  void* array_;
};

}  // namespace QvSystem

// Declares `Type* name` pointing at count uninitialised elements that live until the end of
// the enclosing scope. The stack part lasts until the function returns, so do not use it
// inside a loop.
#define QV_SCRATCH_ARRAY(Type, name, count)                                                  \
  static_assert(std::is_trivial_v<Type>, "scratch elements are not constructed");          \
  const std::size_t name##ScratchBytes_ = QvSystem::QvScratchBlockBytes(sizeof(Type), (count)); \
  Type* const name = static_cast<Type*>(QvSystem::QvScratchBegin(                          \
      QvSystem::QvScratchFitsStack(name##ScratchBytes_) ? __builtin_alloca(name##ScratchBytes_) \
                                                         : nullptr,                       \
      name##ScratchBytes_));                                                                \
  const QvSystem::QvScratchRelease name##ScratchRelease_(name)

#endif
