// Blocks of a few kilobytes for the pools and the molecules' cell storage, cut from large
// regions that the kernel may back with 2 MB pages: building a million atoms then takes one
// page fault per 2 MB instead of one per 4 KB. Freed blocks are kept for later blocks of the
// same size, but for the latest of the short-lived blocks (aligned to less than their size
// and a page), whose room a block of any size takes next; regions are never returned to the
// system. Under the address sanitizer blocks come from the heap, so that it still sees every
// block.

#ifndef QV_FOUNDATION_PAGE_ARENA_H
#define QV_FOUNDATION_PAGE_ARENA_H

#include <cstddef>

namespace QvSystem {

// Largest block the arena cuts, room for a stream and its 64 KiB buffer; larger ones come from
// the heap.
inline constexpr std::size_t kQvArenaMaxBlock = std::size_t{128} << 10;

// bytes of storage aligned to alignment (a power of two, at most 64 KiB). Throws
// std::bad_alloc when no memory is left.
void* QvArenaAllocate(std::size_t bytes, std::size_t alignment);
// Gives back a block of QvArenaAllocate with the same bytes and alignment.
void QvArenaFree(void* block, std::size_t bytes, std::size_t alignment);

// Keeps the heap's freed pages in the process for the next large blocks. A structure read makes
// and frees some megabytes of parser tables and per-atom arrays per file; glibc gives the top of
// the heap back to the system once 128 KB is free there (more only after it has freed a large
// mapped block), so each read of a small file took all of those pages again, a page fault per
// 4 KB. Sets, once per process, blocks up to 32 MB (glibc's largest adaptive limit) to come
// from the heap, and up to 128 MB of free space (what a million-atom read leaves) to be kept at
// its top. The heap's next 8 MB are advised for 2 MB pages, so that the first read of a process
// takes a few page faults where it took one per 4 KB of its tables and vectors. Cheap after the
// first call.
void QvKeepFreedHeap();

}  // namespace QvSystem

#endif
