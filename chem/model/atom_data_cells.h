// Cells for fixed-size generic-data entries of a molecule's own atoms (the ANISOU values of a
// crystal structure, one per atom): cut from 8 KB blocks that the molecule owns and frees as a
// whole, so that such an entry costs no rounding up to a pool size and its release no pool call.

#ifndef QV_CHEM_MODEL_ATOM_DATA_CELLS_H
#define QV_CHEM_MODEL_ATOM_DATA_CELLS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QvChem {

// Bytes of one cell: the size of the largest entry that takes one.
inline constexpr std::size_t kQvAtomDataCellBytes = 56;

class QvAtomDataCells {
 public:
  QvAtomDataCells() = default;
  QvAtomDataCells(const QvAtomDataCells&) = delete;
  QvAtomDataCells& operator=(const QvAtomDataCells&) = delete;
  // Every entry in the cells must have been destroyed.
  ~QvAtomDataCells() { ReleaseBlocks(); }

  // Room for one entry of at most kQvAtomDataCellBytes, not constructed; throws std::bad_alloc.
  void* Take() {
    if (freeHead_ == nullptr) Grow();
    Cell* cell = freeHead_;
    freeHead_ = cell->next;
    return cell;
  }
  // Takes back a cell of Take, whichever store made it: its block names its store.
  static void Give(void* cell) {
    QvAtomDataCells* owner = OwnerOf(cell);
    Cell* freed = static_cast<Cell*>(cell);
    freed->next = owner->freeHead_;
    owner->freeHead_ = freed;
  }
  // Keeps the blocks for the next molecule and relinks every cell. Every entry in the cells
  // must have been destroyed.
  void RelinkAll();
  // Frees every block. Every entry in the cells must have been destroyed.
  void ReleaseBlocks();
  std::size_t BlockCount() const { return blocks_.size(); }

 private:
  union Cell {
    Cell* next;
    unsigned char bytes[kQvAtomDataCellBytes];
  };
  static_assert(sizeof(Cell) == kQvAtomDataCellBytes, "cells are packed");

  // Blocks are aligned to their size, so a cell's block, and the store named in its first
  // bytes, follow from the cell's address.
  static constexpr std::size_t kBlockBytes = 8192;
  static constexpr std::size_t kHeaderBytes = 16;
  static constexpr unsigned kCellsPerBlock = unsigned((kBlockBytes - kHeaderBytes) / sizeof(Cell));

  static QvAtomDataCells* OwnerOf(const void* cell) {
    const auto block = reinterpret_cast<std::uintptr_t>(cell) & ~std::uintptr_t{kBlockBytes - 1};
    return *reinterpret_cast<QvAtomDataCells* const*>(block);
  }
  static Cell* CellsOf(void* block) {
    return reinterpret_cast<Cell*>(static_cast<unsigned char*>(block) + kHeaderBytes);
  }
  void Grow();
  void Link(void* block);

  Cell* freeHead_ = nullptr;
  std::vector<void*> blocks_;
};

}  // namespace QvChem

#endif
