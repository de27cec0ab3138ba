#include "chem/model/atom_data_cells.h"

#include <new>  // the block's header is built in place

#include "foundation/page_arena.h"  // blocks come from the page arena

namespace QvChem {

void QvAtomDataCells::Link(void* block) {
  Cell* cells = CellsOf(block);
  for (unsigned k = 0; k + 1 < kCellsPerBlock; ++k) cells[k].next = &cells[k + 1];
  cells[kCellsPerBlock - 1].next = freeHead_;
  freeHead_ = &cells[0];
}

void QvAtomDataCells::Grow() {
  void* block = QvSystem::QvArenaAllocate(kBlockBytes, kBlockBytes);
  try {
    blocks_.push_back(block);
  } catch (...) {
    QvSystem::QvArenaFree(block, kBlockBytes, kBlockBytes);
    throw;
  }
  ::new (block) QvAtomDataCells*(this);
  Link(block);
}

void QvAtomDataCells::RelinkAll() {
  freeHead_ = nullptr;
  // Backwards, so that cells are handed out again from the first block on.
  for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) Link(*block);
}

void QvAtomDataCells::ReleaseBlocks() {
  for (void* block : blocks_) QvSystem::QvArenaFree(block, kBlockBytes, kBlockBytes);
  blocks_.clear();
  freeHead_ = nullptr;
}

}  // namespace QvChem
