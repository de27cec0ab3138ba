// Blocks of a few kilobytes for the pools and the molecules' cell storage, cut from large
// regions that the kernel may back with 2 MB pages: building a million atoms then takes one
// page fault per 2 MB instead of one per 4 KB. Freed blocks are kept for later blocks of the
// same size; regions are never returned to the system. Under the address sanitizer blocks
// come from the heap, so that it still sees every block.

#ifndef QV_FOUNDATION_PAGE_ARENA_H
#define QV_FOUNDATION_PAGE_ARENA_H

#include <cstddef>

namespace QvSystem {

// Largest block the arena cuts; larger ones come from the heap.
inline constexpr std::size_t kQvArenaMaxBlock = std::size_t{64} << 10;

// bytes of storage aligned to alignment (a power of two, at most 64 KiB). Throws
// std::bad_alloc when no memory is left.
void* QvArenaAllocate(std::size_t bytes, std::size_t alignment);
// Gives back a block of QvArenaAllocate with the same bytes and alignment.
void QvArenaFree(void* block, std::size_t bytes, std::size_t alignment);

}  // namespace QvSystem

#endif
