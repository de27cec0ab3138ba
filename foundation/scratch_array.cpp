#include "foundation/scratch_array.h"

#include <cstring>  // the header mark is written byte-wise
#include <new>      // std::bad_alloc, operator new

#include "foundation/address_sanitizer.h"
#include "foundation/page_arena.h"  // the middle-sized blocks

namespace QvSystem {

uint64_t QvGetStackAllocLimit() { return 4096; }

std::size_t QvScratchBlockBytes(std::size_t elementSize, std::size_t count) {
  constexpr std::size_t kMax = static_cast<std::size_t>(-1);
  if (elementSize != 0 && count > kMax / elementSize) throw std::bad_alloc();
  const std::size_t bytes = elementSize * count;
  if (bytes > kMax - kScratchHeaderBytes - 15) throw std::bad_alloc();
  return (bytes + kScratchHeaderBytes + 15) & ~std::size_t{15};
}

bool QvScratchFitsStack(std::size_t blockBytes) { return blockBytes <= QvGetStackAllocLimit(); }

namespace {

// Large scratch blocks are kept per thread for the next call. A molecule of 100,000 atoms
// needs megabytes of scratch per call; a fresh block from the allocator comes back as pages
// the kernel faults in again on every call, which made big molecules cost more per atom.
constexpr bool kKeepBlocks = !QV_ADDRESS_SANITIZER;  // reuse would hide use-after-free
constexpr std::size_t kKeepFromBytes = std::size_t{64} << 10;  // smaller ones: the arena
constexpr std::size_t kKeptBytesPerThread = std::size_t{64} << 20;
constexpr unsigned kKeptSlots = 16;  // the nested arrays of one aromaticity pass

// Trivially destructible, so a scratch array released by another thread-local destructor
// after this thread's blocks were freed still finds a valid (closed) record.
struct KeptBlocks {
  unsigned char* Block[kKeptSlots];
  std::size_t Bytes[kKeptSlots];
  std::size_t Total;
  bool Closed;
};
thread_local KeptBlocks tKept{};

void FreeKept(KeptBlocks& kept) {
  for (unsigned i = 0; i < kKeptSlots; ++i) {
    ::operator delete(kept.Block[i]);
    kept.Block[i] = nullptr;
    kept.Bytes[i] = 0;
  }
  kept.Total = 0;
}

struct KeptBlocksRelease {
  ~KeptBlocksRelease() {
    FreeKept(tKept);
    tKept.Closed = true;
  }
};

KeptBlocks& Kept() {
  thread_local KeptBlocksRelease release;  // frees the kept blocks when the thread ends
  (void)release;
  return tKept;
}

// Blocks too large for the stack and too small to keep come from the page arena, in four
// sizes per doubling so that its lists of freed blocks stay few. From the heap, the first
// arrays of a process took fresh pages, one fault per 4 KiB, a sizeable part of a first
// structure read; the arena's pages are shared with the molecules' storage.
constexpr std::size_t kArenaAlignment = 16;

// The smallest of the sizes (4 + k) * 2^e / 4, k < 4, that holds bytes; bytes is above the
// stack limit.
std::size_t ArenaBlockBytes(std::size_t bytes) {
  std::size_t step = 1024;
  while (8 * step < bytes) step *= 2;
  return (bytes + step - 1) / step * step;
}

// The block's capacity sits in the header after the mark.
void StoreCapacity(unsigned char* block, std::size_t bytes) {
  std::memcpy(block + 8, &bytes, sizeof(bytes));
}
std::size_t LoadCapacity(const unsigned char* block) {
  std::size_t bytes;
  std::memcpy(&bytes, block + 8, sizeof(bytes));
  return bytes;
}

// The smallest kept block that holds bytes without wasting more than three quarters of it.
unsigned char* TakeKept(std::size_t bytes) {
  KeptBlocks& kept = Kept();
  if (kept.Closed) return nullptr;
  unsigned best = kKeptSlots;
  for (unsigned i = 0; i < kKeptSlots; ++i) {
    const std::size_t have = kept.Bytes[i];
    if (kept.Block[i] == nullptr || have < bytes || have / 4 > bytes) continue;
    if (best == kKeptSlots || have < kept.Bytes[best]) best = i;
  }
  if (best == kKeptSlots) return nullptr;
  unsigned char* block = kept.Block[best];
  kept.Total -= kept.Bytes[best];
  kept.Block[best] = nullptr;
  kept.Bytes[best] = 0;
  return block;
}

// Keeps the block when it fits the thread's budget, dropping smaller kept ones for it;
// false when the caller should free it.
bool Keep(unsigned char* block, std::size_t bytes) {
  if (bytes > kKeptBytesPerThread) return false;
  KeptBlocks& kept = Kept();
  if (kept.Closed) return false;
  for (;;) {
    unsigned empty = kKeptSlots, smallest = kKeptSlots;
    for (unsigned i = 0; i < kKeptSlots; ++i) {
      if (kept.Block[i] == nullptr) {
        if (empty == kKeptSlots) empty = i;
      } else if (smallest == kKeptSlots || kept.Bytes[i] < kept.Bytes[smallest]) {
        smallest = i;
      }
    }
    if (empty != kKeptSlots && kept.Total + bytes <= kKeptBytesPerThread) {
      kept.Block[empty] = block;
      kept.Bytes[empty] = bytes;
      kept.Total += bytes;
      return true;
    }
    if (smallest == kKeptSlots || kept.Bytes[smallest] >= bytes) return false;
    ::operator delete(kept.Block[smallest]);
    kept.Total -= kept.Bytes[smallest];
    kept.Block[smallest] = nullptr;
    kept.Bytes[smallest] = 0;
  }
}

}  // namespace

void* QvScratchBegin(void* stackBlock, std::size_t blockBytes) {
  auto* block = static_cast<unsigned char*>(stackBlock);
  uint16_t mark = kScratchStackMark;
  if (!block && blockBytes < kKeepFromBytes) {
    mark = kScratchArenaMark;
    const std::size_t bytes = ArenaBlockBytes(blockBytes);
    block = static_cast<unsigned char*>(QvArenaAllocate(bytes, kArenaAlignment));
    StoreCapacity(block, bytes);
  } else if (!block) {
    mark = kScratchHeapMark;
    if (kKeepBlocks) block = TakeKept(blockBytes);
    if (!block) {
      block = static_cast<unsigned char*>(::operator new(blockBytes));
      StoreCapacity(block, blockBytes);
    }
  }
  std::memcpy(block, &mark, sizeof(mark));
  return block + kScratchHeaderBytes;
}

void QvScratchEnd(void* array) {
  if (!array) return;
  auto* block = static_cast<unsigned char*>(array) - kScratchHeaderBytes;
  uint16_t mark;
  std::memcpy(&mark, block, sizeof(mark));
  if (mark == kScratchArenaMark) return QvArenaFree(block, LoadCapacity(block), kArenaAlignment);
  if (mark != kScratchHeapMark) return;
  const std::size_t bytes = LoadCapacity(block);
  if (kKeepBlocks && bytes >= kKeepFromBytes && Keep(block, bytes)) return;
  ::operator delete(block);
}

std::size_t QvScratchKeptBytes() { return Kept().Total; }

void QvScratchReleaseKept() { FreeKept(Kept()); }

bool QvScratchIsOnStack(const void* array) {
  uint16_t mark;
  std::memcpy(&mark, static_cast<const unsigned char*>(array) - kScratchHeaderBytes, sizeof(mark));
  return mark == kScratchStackMark;
}

}  // namespace QvSystem
