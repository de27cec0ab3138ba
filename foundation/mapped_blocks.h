// Large per-call arrays (tens of megabytes for a structure of a million atoms) in whole 2 MB
// pages mapped apart from the heap. A freed block is kept, resident, for the next one: the
// arrays of one step of a large read are gone before the next step takes its own, and moving
// the kept pages into the new block spares the kernel zeroing them again. Kept pages go back
// to the system when a structure step ends, when a molecule ends or is cleared, and beyond
// kQvMappedKeptLimit bytes.

#ifndef QV_FOUNDATION_MAPPED_BLOCKS_H
#define QV_FOUNDATION_MAPPED_BLOCKS_H

#include <cstddef>
#include <cstdint>  // SIZE_MAX

namespace QvSystem {

// Blocks are whole 2 MB pages, aligned on one.
inline constexpr std::size_t kQvMappedPage = std::size_t{2} << 20;
// Bytes of freed blocks kept at most, process-wide; a freed block beyond it is unmapped.
inline constexpr std::size_t kQvMappedKeptLimit = std::size_t{256} << 20;

// bytes rounded up to whole 2 MB pages; throws std::bad_alloc when that does not fit.
std::size_t QvMappedBlockBytes(std::size_t bytes);
// A block of at least bytes aligned on 2 MB and advised for 2 MB pages. Its first reuseBytes
// (rounded up to whole pages) take kept pages, as many as there are, whose contents are left
// as they were; the rest is fresh, zero, and resident only once written: a caller that leaves
// the end of its block untouched says where that starts. Throws std::bad_alloc when the
// system has no room.
void* QvMapBlock(std::size_t bytes, std::size_t reuseBytes = SIZE_MAX);
// Gives back a block of QvMapBlock with the same bytes, kept while within the limit: for a
// caller whose next steps take no more memory before the next block is mapped.
void QvKeepMappedBlock(void* block, std::size_t bytes);
// Gives back a block of QvMapBlock with the same bytes to the system at once.
void QvUnmapBlock(void* block, std::size_t bytes);
// Unmaps every kept block. Cheap when none is kept.
void QvReleaseMappedBlocks();
// Bytes of freed blocks kept; for tests and diagnostics.
std::size_t QvMappedKeptBytes();

}  // namespace QvSystem

#endif
