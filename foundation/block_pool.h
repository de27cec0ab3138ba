// Blocks of kQvCellBlockBytes aligned on their size, for the cells whose owner follows from
// their address (a molecule's atom data cells, the pools' per-thread chunks). They are cut
// from regions of the standard heap, 128 blocks each; a freed block waits in its region for
// the next block, and a region goes back to the heap as soon as none of its blocks is in use.

#ifndef QV_FOUNDATION_BLOCK_POOL_H
#define QV_FOUNDATION_BLOCK_POOL_H

#include <cstddef>

namespace QvSystem {

inline constexpr std::size_t kQvCellBlockBytes = 8192;

// One block of kQvCellBlockBytes, aligned on kQvCellBlockBytes, its contents undefined.
// Throws std::bad_alloc when the heap has no room. Any thread may call it.
void* QvAllocateCellBlock();
// Gives back a block of QvAllocateCellBlock, from any thread.
void QvFreeCellBlock(void* block);
// Blocks in use and regions held, process-wide; for tests and diagnostics.
std::size_t QvCellBlocksInUse();
std::size_t QvCellBlockRegions();

}  // namespace QvSystem

#endif
