#include "foundation/page_arena.h"

#include <sys/mman.h>  // regions are mapped and advised for 2 MB pages
#include <unistd.h>    // sbrk: where the heap ends
#if defined(__GLIBC__)
#include <malloc.h>  // mallopt
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>  // malloc: the heap is grown through glibc itself
#include <mutex>
#include <new>
#include <type_traits>  // the arena is never destroyed

#include "foundation/address_sanitizer.h"

#if QV_ADDRESS_SANITIZER
#define QV_ARENA_ON_HEAP 1  // each block its own heap block, which the sanitizer checks
#endif

namespace QvSystem {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// One 2 MB page: the read of a protein of some thousand atoms fits, and a first read then
// takes the kernel's zeroing of one page, not two.
constexpr std::size_t kFirstRegion = kHugePage;
constexpr std::size_t kLargestRegion = std::size_t{64} << 20;
constexpr std::size_t kGranule = 64;  // block sizes are rounded up to it

std::uintptr_t AlignUp(std::uintptr_t value, std::size_t alignment) {
  return (value + alignment - 1) & ~std::uintptr_t(alignment - 1);
}

std::uintptr_t AlignDown(std::uintptr_t value, std::size_t alignment) {
  return value & ~std::uintptr_t(alignment - 1);
}

// Blocks aligned to their own size or to a page are the pools' and the molecules' cell
// blocks (a cell finds its block by its address), which live as long as what they hold.
bool Lasting(std::size_t bytes, std::size_t alignment) {
  return alignment >= bytes || alignment >= 4096;
}

class Arena {
 public:
  void* Allocate(std::size_t bytes, std::size_t alignment) {
    bytes = AlignUp(bytes, kGranule);
    std::lock_guard<std::mutex> lock(mutex_);
    const bool lasting = Lasting(bytes, alignment);
    if (!lasting) {
      for (std::size_t k = 0; k < spareCount_; ++k) {
        const Spare spare = spares_[k];
        if (spare.bytes != bytes || spare.start % alignment != 0) continue;
        spares_[k] = spares_[--spareCount_];
        return reinterpret_cast<void*>(spare.start);
      }
    }
    if (void** list = FreeList(Key(bytes, alignment)); list != nullptr && *list != nullptr) {
      void* block = *list;
      void* next = *static_cast<void**>(block);
      *list = next;
      // The freed blocks are cold: the link of the next one is fetched now, so that the next
      // call, a block's worth of cells later, does not wait for it. Unfetched, it was a miss to
      // memory per cell block, some 40,000 when a million atoms are built again.
      if (next != nullptr) __builtin_prefetch(next);
      return block;
    }
    if (lasting) {
      std::uintptr_t start = AlignUp(low_, alignment);
      if (low_ == 0 || start + bytes > high_) {
        NewRegion(bytes + alignment);
        start = AlignUp(low_, alignment);
      }
      low_ = start + bytes;
      return reinterpret_cast<void*>(start);
    }
    if (low_ == 0 || high_ - low_ < bytes + alignment) NewRegion(bytes + alignment);
    high_ = AlignDown(high_ - bytes, alignment);
    return reinterpret_cast<void*>(high_);
  }

  void Free(void* block, std::size_t bytes, std::size_t alignment) {
    bytes = AlignUp(bytes, kGranule);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    if (!Lasting(bytes, alignment) && start >= high_ && start + bytes <= end_) {
      // The lowest block of the short-lived end goes back to the region, and the spare blocks
      // next above it with it, where a block of any size takes them: buffers and scratch
      // arrays of many sizes come and go in nearly nested order.
      if (start == high_) {
        high_ += bytes;
        for (std::size_t k = 0; k < spareCount_;) {
          if (spares_[k].start != high_) {
            ++k;
            continue;
          }
          high_ += spares_[k].bytes;
          spares_[k] = spares_[--spareCount_];
          k = 0;
        }
        return;
      }
      if (spareCount_ < kSpares) {
        spares_[spareCount_++] = Spare{start, uint32_t(bytes), uint32_t(alignment)};
        return;
      }
    }
    PushFree(block, bytes, alignment);
  }

 private:
  void PushFree(void* block, std::size_t bytes, std::size_t alignment) {
    void** list = FreeList(Key(bytes, alignment));
    if (list == nullptr) return;  // a full table: the block stays unused
    *static_cast<void**>(block) = *list;
    *list = block;
  }

  static uint64_t Key(std::size_t bytes, std::size_t alignment) {
    return uint64_t(bytes) << 20 | uint64_t(alignment);
  }

  // The head of the freed blocks of one size and alignment, from a table of fixed size at the
  // start of the first region: a table on the heap would put its nodes amid the heap's freed
  // space during a read and split it, so that the next read's large blocks took fresh pages;
  // in the library's static storage it took a page fault of its own in a process's first read,
  // where the first region's 2 MB page is written anyway. Null before the first region and
  // when the table is full, far beyond the few dozen sizes the toolkit uses.
  void** FreeList(uint64_t key) {
    if (lists_ == nullptr) return nullptr;
    for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> (64 - kListBits);;
         i = (i + 1) & (kLists - 1)) {
      FreeListEntry& entry = lists_[i];
      if (entry.key == key) return &entry.head;
      if (entry.key == 0) {
        if (listCount_ + 1 >= kLists / 2) return nullptr;
        ++listCount_;
        entry.key = key;
        return &entry.head;
      }
    }
  }

  static constexpr unsigned kListBits = 9;
  static constexpr std::size_t kLists = std::size_t{1} << kListBits;
  struct FreeListEntry {
    uint64_t key;  // never 0 for a real size: bytes are at least one granule
    void* head;
  };
  static_assert(std::is_trivial_v<FreeListEntry>);

  // Short-lived blocks of the current region freed above its lowest one, held apart from the
  // free lists until the blocks below them are freed too; a block of the same size may take
  // one first. In the first region after the free lists, for the reason the lists are there.
  // Beyond kSpares the free lists take them.
  static constexpr std::size_t kSpares = 256;
  struct Spare {
    std::uintptr_t start;
    uint32_t bytes, alignment;  // blocks are at most kQvArenaMaxBlock
  };
  static_assert(std::is_trivial_v<Spare>);

  // A region aligned to the huge page size, so that every 2 MB of it can be one page.
  void NewRegion(std::size_t atLeast) {
    const std::size_t tableBytes =
        lists_ == nullptr ? kLists * sizeof(FreeListEntry) + kSpares * sizeof(Spare) : 0;
    atLeast += tableBytes;
    std::size_t size = regionSize_;
    while (size < atLeast) size *= 2;
    regionSize_ = std::min(kLargestRegion, size * 2);
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = AlignUp(base, kHugePage);
    // The unaligned head and tail of the mapping go back at once.
    if (aligned > base) munmap(mapped, aligned - base);
    const std::uintptr_t tail = aligned + size;
    if (base + size + kHugePage > tail)
      munmap(reinterpret_cast<void*>(tail), base + size + kHugePage - tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    // The tables go first in the first region: fresh mapped pages are zero, every entry empty.
    if (tableBytes != 0) {
      lists_ = reinterpret_cast<FreeListEntry*>(aligned);
      spares_ = reinterpret_cast<Spare*>(aligned + kLists * sizeof(FreeListEntry));
    }
    // The spare blocks of the region left behind serve later blocks of their size.
    for (std::size_t k = 0; k < spareCount_; ++k)
      PushFree(reinterpret_cast<void*>(spares_[k].start), spares_[k].bytes, spares_[k].alignment);
    spareCount_ = 0;
    low_ = aligned + tableBytes;
    high_ = end_ = aligned + size;
  }

  std::mutex mutex_;
  // Lasting blocks are cut upwards from low_, the others (stream buffers, scratch arrays,
  // short-lived records) downwards from high_, so that the freed ones leave no holes amid
  // the lasting blocks that only their own size could fill.
  std::uintptr_t low_ = 0, high_ = 0, end_ = 0;
  std::size_t regionSize_ = kFirstRegion;
  FreeListEntry* lists_ = nullptr;  // kLists heads of lists linked through the blocks
  std::size_t listCount_ = 0;
  Spare* spares_ = nullptr;  // kSpares entries, spareCount_ of them in use
  std::size_t spareCount_ = 0;
};

// Constant-initialised in static storage: nothing runs to make it, and blocks freed during
// exit still find it, since it has nothing to destroy.
static_assert(std::is_trivially_destructible_v<Arena>);
constinit Arena gArena;

[[maybe_unused]] Arena& TheArena() { return gArena; }  // unused where blocks go to the heap

}  // namespace

void* QvArenaAllocate(std::size_t bytes, std::size_t alignment) {
#ifdef QV_ARENA_ON_HEAP
  return ::operator new(bytes, std::align_val_t(alignment));
#else
  if (bytes > kQvArenaMaxBlock) return ::operator new(bytes, std::align_val_t(alignment));
  return TheArena().Allocate(bytes, alignment < alignof(void*) ? alignof(void*) : alignment);
#endif
}

void QvArenaFree(void* block, std::size_t bytes, std::size_t alignment) {
  if (block == nullptr) return;
#ifdef QV_ARENA_ON_HEAP
  // The sized form lets the sanitizer check the size against the allocation's.
  ::operator delete(block, bytes, std::align_val_t(alignment));
#else
  if (bytes > kQvArenaMaxBlock) return ::operator delete(block, std::align_val_t(alignment));
  TheArena().Free(block, bytes, alignment < alignof(void*) ? alignof(void*) : alignment);
#endif
}

#if defined(__GLIBC__) && !defined(QV_ARENA_ON_HEAP)
namespace {

// The part of the heap's free top below its first 2 MB boundary, held so that later blocks
// start on the boundary; never written, so it costs address space only.
void* gHeapPad = nullptr;

// Grows the heap by bytes and advises the growth for 2 MB pages, so that a first read takes
// one fault per 2 MB of its parser tables and per-atom vectors where it took one per 4 KB
// (about 20 us each on a virtual machine: more than the warm read of a small file). A 2 MB
// range that already holds a 4 KB page cannot become one page, so the advice comes before
// anything is written there. glibc cuts new blocks from the bottom of the free top of the
// heap: a block that large shows where that is, and a pad held up to the next boundary makes
// later blocks start on it. The growth, freed, stays at the top, below the trim threshold.
void AdviseHeapGrowth(std::size_t bytes) {
  constexpr std::size_t kChunkHeader = 2 * sizeof(std::size_t);
  void* probe = std::malloc(bytes);
  if (probe == nullptr) return;
  const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(probe) - kChunkHeader;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
  std::free(probe);
  // The page of the top's header is written already.
  const std::uintptr_t start = AlignUp(top + 1, kHugePage);
  if (end <= start) return;
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
  gHeapPad = std::malloc(start - top - kChunkHeader);
  if (reinterpret_cast<std::uintptr_t>(gHeapPad) != top + kChunkHeader) {
    std::free(gHeapPad);  // taken from elsewhere: it would not move the next blocks
    gHeapPad = nullptr;
  }
}

}  // namespace
#endif

void QvKeepFreedHeap() {
#if defined(__GLIBC__)
  static const bool kept = [] {
    // glibc's largest adaptive mapping limit (DEFAULT_MMAP_THRESHOLD_MAX on 64-bit).
    constexpr int kMapAbove = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    // A million-atom read frees some 70 MB at the top of the heap when its molecule goes.
    // Given back, the next read took it again in 9,000 fresh 4 KB pages, 100-150 ms of faults
    // on a virtual machine; kept, that read reuses it. A larger free top (the parse of a
    // large mmCIF file) still goes back whole.
    mallopt(M_TRIM_THRESHOLD, 4 * kMapAbove);
#if !defined(QV_ARENA_ON_HEAP)
    // Enough for the read of a protein of some thousand atoms; beyond it 4 KB pages, so
    // that the sparse arrays of large reads do not turn into resident 2 MB pages.
    AdviseHeapGrowth(std::size_t{8} << 20);
#endif
    return true;
  }();
  (void)kept;
#endif
}

}  // namespace QvSystem
