#include "foundation/block_pool.h"

#include <algorithm>
#include <cstdint>
#include <functional>  // std::less orders the regions' unrelated addresses
#include <mutex>
#include <new>
#include <vector>

#include "foundation/address_sanitizer.h"

namespace QvSystem {

namespace {

// 1 MiB regions: a large molecule's blocks take few of them, and the heap keeps a freed one
// for the next (glibc serves requests of a size it has seen freed from its own memory), so
// that the warm read of a protein takes no fresh pages.
constexpr std::size_t kBlocksPerRegion = 128;
// A region is one plain heap block with room to align its blocks inside: an aligned request
// would be mapped afresh each time, its size never matching the heap's own record of it.
constexpr std::size_t kRegionBytes = (kBlocksPerRegion + 1) * kQvCellBlockBytes;
constexpr std::align_val_t kBlockAlignment{kQvCellBlockBytes};

struct Region {
  void* heapBlock;
  unsigned char* base;  // the first block, aligned
  void* freeBlocks = nullptr;  // linked through their first word
  std::size_t fresh = 0;       // blocks handed out from the start of the region so far
  std::size_t inUse = 0;
  std::size_t roomAt = SIZE_MAX;  // its place in withRoom_, SIZE_MAX when not there

  bool HasRoom() const { return freeBlocks != nullptr || fresh < kBlocksPerRegion; }
};

class BlockPool {
 public:
  void* Allocate() {
    std::lock_guard<std::mutex> lock(mutex_);
    Region* region = withRoom_.empty() ? NewRegion() : withRoom_.back();
    void* block;
    if (region->freeBlocks != nullptr) {
      block = region->freeBlocks;
      region->freeBlocks = *static_cast<void**>(block);
    } else {
      block = region->base + region->fresh++ * kQvCellBlockBytes;
    }
    ++region->inUse;
    ++inUse_;
    if (!region->HasRoom()) Unlist(region);
    return block;
  }

  void Free(void* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = RegionOf(block);
    Region* region = *found;
    --inUse_;
    if (--region->inUse == 0) {
      // Empty: the whole region goes back, whatever its free list holds.
      Unlist(region);
      regions_.erase(found);
      ::operator delete(region->heapBlock);
      delete region;
      return;
    }
    *static_cast<void**>(block) = region->freeBlocks;
    region->freeBlocks = block;
    if (region->roomAt == SIZE_MAX) {
      region->roomAt = withRoom_.size();
      withRoom_.push_back(region);
    }
  }

  std::size_t InUse() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inUse_;
  }
  std::size_t Regions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return regions_.size();
  }

 private:
  Region* NewRegion() {
    // Room in both lists first, so that a failure leaves no region unrecorded; the list of
    // regions with room never outgrows the list of regions, so Free never allocates.
    if (regions_.size() == regions_.capacity()) regions_.reserve(2 * regions_.size() + 8);
    if (withRoom_.capacity() < regions_.capacity()) withRoom_.reserve(regions_.capacity());
    void* heapBlock = ::operator new(kRegionBytes);
    const auto start = reinterpret_cast<std::uintptr_t>(heapBlock);
    auto* base = reinterpret_cast<unsigned char*>((start + kQvCellBlockBytes - 1) &
                                                  ~std::uintptr_t{kQvCellBlockBytes - 1});
    Region* region;
    try {
      region = new Region{heapBlock, base};
    } catch (...) {
      ::operator delete(heapBlock);
      throw;
    }
    regions_.insert(std::upper_bound(regions_.begin(), regions_.end(), region,
                                     [](const Region* a, const Region* b) {
                                       return std::less<const unsigned char*>()(a->base, b->base);
                                     }),
                    region);
    region->roomAt = withRoom_.size();
    withRoom_.push_back(region);
    return region;
  }

  void Unlist(Region* region) {
    if (region->roomAt == SIZE_MAX) return;
    Region* last = withRoom_.back();
    withRoom_[region->roomAt] = last;
    last->roomAt = region->roomAt;
    withRoom_.pop_back();
    region->roomAt = SIZE_MAX;
  }

  // The region holding block: the last one starting at or before it.
  std::vector<Region*>::iterator RegionOf(const void* block) {
    const auto after = std::upper_bound(regions_.begin(), regions_.end(), block,
                                        [](const void* p, const Region* r) {
                                          return std::less<const void*>()(p, r->base);
                                        });
    return after - 1;
  }

  std::mutex mutex_;
  std::vector<Region*> regions_;   // by address
  std::vector<Region*> withRoom_;  // the regions with a block to hand out, in no order
  std::size_t inUse_ = 0;
};

BlockPool& Pool() {
  static BlockPool* pool = new BlockPool;  // never destroyed: blocks may be freed during exit
  return *pool;
}

}  // namespace

// Under the address sanitizer every block is a heap block of its own, which it checks.
void* QvAllocateCellBlock() {
  if (QV_ADDRESS_SANITIZER) return ::operator new(kQvCellBlockBytes, kBlockAlignment);
  return Pool().Allocate();
}

void QvFreeCellBlock(void* block) {
  if (block == nullptr) return;
  if (QV_ADDRESS_SANITIZER) return ::operator delete(block, kBlockAlignment);
  Pool().Free(block);
}

std::size_t QvCellBlocksInUse() { return Pool().InUse(); }
std::size_t QvCellBlockRegions() { return Pool().Regions(); }

}  // namespace QvSystem
