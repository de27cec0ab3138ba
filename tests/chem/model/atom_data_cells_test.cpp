#include "chem/model/atom_data_cells.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

namespace {

using QvChem::QvAtomDataCells;

// Cells of two stores given back in mixed order each go home: every store then hands out
// exactly its own cells again, without a new block, and its cells never overlap.
TEST(AtomDataCellsTest, CellsGoBackToTheStoreOfTheirBlock) {
  constexpr unsigned kCells = 500;  // several blocks each
  QvAtomDataCells first, second;
  std::vector<void*> firstCells, secondCells;
  for (unsigned k = 0; k < kCells; ++k) {
    firstCells.push_back(first.Take());
    secondCells.push_back(second.Take());
  }
  const std::size_t blocks = first.BlockCount();
  EXPECT_GE(blocks, 3u);
  std::set<std::uintptr_t> starts;
  for (const std::vector<void*>* cells : {&firstCells, &secondCells})
    for (void* cell : *cells) starts.insert(reinterpret_cast<std::uintptr_t>(cell));
  ASSERT_EQ(starts.size(), 2 * kCells);
  for (auto at = starts.begin(); std::next(at) != starts.end(); ++at)
    EXPECT_GE(*std::next(at) - *at, QvChem::kQvAtomDataCellBytes);

  for (unsigned k = 0; k < kCells; ++k) {
    QvAtomDataCells::Give(secondCells[k]);
    QvAtomDataCells::Give(firstCells[kCells - 1 - k]);
  }
  // The most recently given cell comes out first.
  EXPECT_EQ(first.Take(), firstCells[0]);
  EXPECT_EQ(second.Take(), secondCells[kCells - 1]);
  std::set<void*> ownFirst(firstCells.begin(), firstCells.end());
  for (unsigned k = 1; k < kCells; ++k) EXPECT_EQ(ownFirst.count(first.Take()), 1u) << k;
  EXPECT_EQ(first.BlockCount(), blocks);

  // Relinked, a store starts again from its first block's first cell.
  first.RelinkAll();
  EXPECT_EQ(first.Take(), firstCells[0]);
  first.ReleaseBlocks();
  EXPECT_EQ(first.BlockCount(), 0u);
  EXPECT_NE(first.Take(), nullptr);
}

}  // namespace
