// Cells for the fixed-size objects of a molecule's own atoms (the data stores of their generic
// data, their residue entries, the ANISOU values of a crystal structure): cut from 8 KB blocks
// that the molecule owns and frees as a whole, so that such an object costs no rounding up to
// a pool size and its release no pool call, and a molecule whose atoms hold nothing else frees
// them with its blocks, without ending them one by one.

#ifndef QV_CHEM_MODEL_ATOM_DATA_CELLS_H
#define QV_CHEM_MODEL_ATOM_DATA_CELLS_H

#include <cstddef>
#include <cstdint>
#include <new>  // the block's header is built in place
#include <vector>

#include "foundation/base.h"        // QvCellOwner: a store or entry finds its cells' owner
#include "foundation/block_pool.h"  // the blocks

namespace QvChem {

class QvAtomBase;

// Bytes of one cell of the ANISOU entries' cells.
inline constexpr std::size_t kQvAtomDataCellBytes = 56;

// Cells of CellBytes after a header of HeaderBytes in each block: a header of 64 keeps cells
// of 64 on cache lines of their own.
template <std::size_t CellBytes, std::size_t HeaderBytes>
class QvAtomCells final : public QvSystem::QvCellOwner {
 public:
  static constexpr std::size_t kCellBytes = CellBytes;

  QvAtomCells() = default;
  QvAtomCells(const QvAtomCells&) = delete;
  QvAtomCells& operator=(const QvAtomCells&) = delete;
  // Every object in the cells must have ended, or be one that may be dropped unended.
  ~QvAtomCells() { ReleaseBlocks(); }

  // Room for one object of at most CellBytes, not constructed; throws std::bad_alloc.
  void* Take() {
    if (freeHead_ == nullptr) [[unlikely]] Grow();
    Cell* cell = freeHead_;
    freeHead_ = cell->next;
    return cell;
  }
  // Takes back a cell of Take, whichever store made it: its block names its store.
  static void Give(void* cell) {
    auto* owner = static_cast<QvAtomCells*>(QvSystem::QvCellOwnerOf(cell));
    Cell* freed = static_cast<Cell*>(cell);
    freed->next = owner->freeHead_;
    owner->freeHead_ = freed;
  }
  void GiveCell(void* cell) override { Give(cell); }
  // Keeps the blocks for the next molecule and relinks every cell, so that cells are handed
  // out again from the first block on. The objects in the cells must be done with.
  void RelinkAll() {
    freeHead_ = nullptr;
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) Link(*block);
    ForgetWork();
  }
  // Frees every block. The objects in the cells must be done with.
  void ReleaseBlocks() {
    for (void* block : blocks_) QvSystem::QvFreeCellBlock(block);
    blocks_.clear();
    freeHead_ = nullptr;
    ForgetWork();
  }
  std::size_t BlockCount() const { return blocks_.size(); }

 private:
  union Cell {
    Cell* next;
    unsigned char bytes[CellBytes];
  };
  static_assert(sizeof(Cell) == CellBytes, "cells are packed");
  static_assert(HeaderBytes >= sizeof(QvSystem::QvCellOwner*) && HeaderBytes % 8 == 0);

  // Blocks are aligned to their size, so a cell's block, and the store named in its first
  // bytes, follow from the cell's address.
  static constexpr std::size_t kBlockBytes = QvSystem::kQvCellBlockBytes;
  static constexpr unsigned kCellsPerBlock = unsigned((kBlockBytes - HeaderBytes) / CellBytes);

  static Cell* CellsOf(void* block) {
    return reinterpret_cast<Cell*>(static_cast<unsigned char*>(block) + HeaderBytes);
  }
  // Out of line: inlined into every caller of Take, it made each save registers it needs
  // only once a block.
  [[gnu::noinline]] void Grow() {
    void* block = QvSystem::QvAllocateCellBlock();
    try {
      blocks_.push_back(block);
    } catch (...) {
      QvSystem::QvFreeCellBlock(block);
      throw;
    }
    ::new (block) QvSystem::QvCellOwner*(this);
    Link(block);
  }
  void Link(void* block) {
    Cell* cells = CellsOf(block);
    for (unsigned k = 0; k + 1 < kCellsPerBlock; ++k) cells[k].next = &cells[k + 1];
    cells[kCellsPerBlock - 1].next = freeHead_;
    freeHead_ = &cells[0];
  }

  Cell* freeHead_ = nullptr;
  std::vector<void*> blocks_;
};

// The ANISOU entries' cells.
using QvAtomDataCells = QvAtomCells<kQvAtomDataCellBytes, 16>;
// The atoms' data stores and residue entries, one cache line each: both are read in every
// pass over a structure's atoms, and a reader's atom takes one of each in turn, side by side.
using QvAtomLineCells = QvAtomCells<64, 64>;
static_assert(sizeof(QvSystem::QvBaseImpl) <= QvAtomLineCells::kCellBytes);
// Made once, in the library: a module using a molecule carries no copy of their tables.
extern template class QvAtomCells<kQvAtomDataCellBytes, 16>;
extern template class QvAtomCells<64, 64>;

// The atom's data store: made, when it has none, in a cell of its molecule when the molecule
// keeps such cells (see QvMolBase::TakeAtomDataCell), else as QvBase::GetOrCreateImpl does.
QvSystem::QvBaseImpl& QvAtomStore(QvAtomBase& atom);

}  // namespace QvChem

#endif
