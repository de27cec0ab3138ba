#include "foundation/mapped_blocks.h"

#include <sys/mman.h>  // blocks are mapped, advised for 2 MB pages and moved with mremap

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>  // the record of kept blocks is never destroyed

#include "foundation/address_sanitizer.h"

namespace QvSystem {

namespace {

// Under the sanitizer a use after the end should fault, not read kept pages.
constexpr bool kKeepBlocks = !QV_ADDRESS_SANITIZER;

// The few arrays of one step of a large read, and the pieces left of them.
constexpr unsigned kKeptSlots = 16;

// An aligned stretch of fresh pages, advised for 2 MB pages before anything touches them:
// a 2 MB range that holds a 4 KB page already cannot become one page, and the kernel backs
// only aligned stretches with them (the 4 KB pages of an unaligned head and tail, over a
// thousand faults a million atoms, cost more than the work on them).
void* MapFresh(std::size_t size) {
  void* const mapped = mmap(nullptr, size + kQvMappedPage, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kQvMappedPage - 1) & ~std::uintptr_t(kQvMappedPage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (const std::size_t tail = start + kQvMappedPage - aligned; tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* const block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

class KeptBlocks {
 public:
  // reuse: the bytes at the start that take kept pages.
  void* Take(std::size_t size, std::size_t reuse) {
    char* const block = static_cast<char*>(MapFresh(size));
    std::lock_guard<std::mutex> lock(mutex_);
    // The kept pages move into the fresh address space, largest blocks first: mremap moves a
    // 2 MB page by its page-table entry, which costs nothing beside zeroing it.
    std::size_t filled = 0;
    while (filled < reuse && total_ != 0) {
      unsigned largest = 0;
      for (unsigned i = 1; i < kKeptSlots; ++i)
        if (slots_[i].bytes > slots_[largest].bytes) largest = i;
      Slot& slot = slots_[largest];
      const std::size_t moved = slot.bytes < reuse - filled ? slot.bytes : reuse - filled;
      void* const target = block + filled;
      if (mremap(reinterpret_cast<void*>(slot.start), moved, moved, MREMAP_MAYMOVE | MREMAP_FIXED,
                 target) == MAP_FAILED) {
        // The target may be unmapped by now: fresh pages there again, and the rest stays fresh.
        if (mmap(target, moved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                 -1, 0) == MAP_FAILED) {
          munmap(block, size);
          throw std::bad_alloc();
        }
        break;
      }
      slot.start += moved;
      slot.bytes -= moved;
      SetTotal(total_ - moved);
      filled += moved;
    }
    return block;
  }

  void Give(void* block, std::size_t size) {
    if (kKeepBlocks) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (total_ + size <= kQvMappedKeptLimit)
        for (Slot& slot : slots_)
          if (slot.bytes == 0) {
            slot = Slot{reinterpret_cast<std::uintptr_t>(block), size};
            SetTotal(total_ + size);
            return;
          }
    }
    munmap(block, size);
  }

  void Release() {
    if (kept_.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Slot& slot : slots_) {
      if (slot.bytes != 0) munmap(reinterpret_cast<void*>(slot.start), slot.bytes);
      slot = Slot{};
    }
    SetTotal(0);
  }

  std::size_t KeptBytes() const { return kept_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    std::uintptr_t start;
    std::size_t bytes;  // 0 for an empty slot
  };
  static_assert(std::is_trivial_v<Slot>);

  void SetTotal(std::size_t total) {
    total_ = total;
    kept_.store(total, std::memory_order_relaxed);
  }

  std::mutex mutex_;
  Slot slots_[kKeptSlots] = {};
  std::size_t total_ = 0;
  // total_ as read without the lock, by a release that finds nothing to do.
  std::atomic<std::size_t> kept_{0};
};

// Constant-initialised: blocks given back during exit still find it.
static_assert(std::is_trivially_destructible_v<KeptBlocks>);
constinit KeptBlocks gKept;

}  // namespace

std::size_t QvMappedBlockBytes(std::size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kQvMappedPage) throw std::bad_alloc();
  if (bytes == 0) return kQvMappedPage;
  return (bytes + kQvMappedPage - 1) & ~(kQvMappedPage - 1);
}

void* QvMapBlock(std::size_t bytes, std::size_t reuseBytes) {
  const std::size_t size = QvMappedBlockBytes(bytes);
  const std::size_t reuse =
      reuseBytes < size ? (reuseBytes + kQvMappedPage - 1) & ~(kQvMappedPage - 1) : size;
  return gKept.Take(size, reuse);
}

void QvKeepMappedBlock(void* block, std::size_t bytes) {
  if (block != nullptr) gKept.Give(block, QvMappedBlockBytes(bytes));
}

void QvUnmapBlock(void* block, std::size_t bytes) {
  if (block != nullptr) munmap(block, QvMappedBlockBytes(bytes));
}

void QvReleaseMappedBlocks() { gKept.Release(); }

std::size_t QvMappedKeptBytes() { return gKept.KeptBytes(); }

}  // namespace QvSystem
