/*
 * Sizes, marks and releases the blocks behind QV_SCRATCH_ARRAY. The computed byte count decides
 * between stack and heap, and a mark at the block's start records the choice. The release steps
 * back 16 bytes from the array to read that mark, so it may only be given pointers that
 * QvScratchBegin returned.
 */
#include "foundation/scratch_array.h"

#include <cstring>  // the header mark is written byte-wise
#include <new>      // std::bad_alloc, operator new

namespace QvSystem {

uint64_t QvGetStackAllocLimit() { return 4096; }

std::size_t QvScratchBlockBytes(std::size_t elementSize, std::size_t count) {
  constexpr std::size_t kMax = static_cast<std::size_t>(-1);
  if (elementSize != 0 && count > kMax / elementSize) throw std::bad_alloc();
  const std::size_t bytes = elementSize * count;
  // Keeps header and rounding from wrapping: 10 elements of 4 bytes give 40 + 16 + 15 = 71, cut
  // down to 64.
  if (bytes > kMax - kScratchHeaderBytes - 15) throw std::bad_alloc();
  return (bytes + kScratchHeaderBytes + 15) & ~std::size_t{15};
}

bool QvScratchFitsStack(std::size_t blockBytes) { return blockBytes <= QvGetStackAllocLimit(); }

void* QvScratchBegin(void* stackBlock, std::size_t blockBytes) {
  auto* block = static_cast<unsigned char*>(stackBlock);
  uint16_t mark = kScratchStackMark;
  if (block == nullptr) {
    mark = kScratchHeapMark;
    block = static_cast<unsigned char*>(::operator new(blockBytes));
  }
  std::memcpy(block, &mark, sizeof(mark));
  return block + kScratchHeaderBytes;
}

void QvScratchEnd(void* array) {
  if (array == nullptr) return;
  auto* block = static_cast<unsigned char*>(array) - kScratchHeaderBytes;
  uint16_t mark;
  std::memcpy(&mark, block, sizeof(mark));
  if (mark == kScratchHeapMark) ::operator delete(block);
}

bool QvScratchIsOnStack(const void* array) {
  uint16_t mark;
  std::memcpy(&mark, static_cast<const unsigned char*>(array) - kScratchHeaderBytes, sizeof(mark));
  return mark == kScratchStackMark;
}

}  // namespace QvSystem
