/*
 * The tests check a process-wide pool that hands out fixed-size aligned blocks carved from larger
 * regions. They compare its counters before and after use, since other code may hold blocks, and
 * write patterns into the blocks to detect overlap. Under the address sanitizer the checks on
 * counters and reuse are left out.
 */
#include "foundation/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "foundation/address_sanitizer.h"

namespace {

// Blocks are aligned on their size, apart, writable to their last byte, and the regions they
// came from go back once every block is free, whatever the order of the frees.
TEST(BlockPoolTest, RegionsGoBackOnceTheirBlocksAreFree) {
  if (QV_ADDRESS_SANITIZER) GTEST_SKIP() << "blocks are plain heap blocks under the sanitizer";
  const std::size_t inUse = QvSystem::QvCellBlocksInUse();
  const std::size_t regions = QvSystem::QvCellBlockRegions();
  struct Case { const char* order; bool reversed; std::size_t stride; };
  // With stride 7 the frees go 0, 7, 14 and so on, then 1, 8, 15, which scatters them over the
  // regions; stride 1 is a single plain pass.
  const Case cases[] = {{"in order", false, 1}, {"reversed", true, 1}, {"every seventh first", false, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    std::vector<void*> blocks;
    for (int k = 0; k < 200; ++k) {
      blocks.push_back(QvSystem::QvAllocateCellBlock());
      EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back()) % QvSystem::kQvCellBlockBytes, 0u);
      // Indices 0 to 199 fit in a byte, so each block has its own pattern. The last bytes are read
      // only after all blocks are filled, so an overlapping write would show.
      std::memset(blocks.back(), k, QvSystem::kQvCellBlockBytes);
    }
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (int k = 0; k < 200; ++k)
      ASSERT_EQ(static_cast<unsigned char*>(blocks[k])[QvSystem::kQvCellBlockBytes - 1], k);
    EXPECT_EQ(QvSystem::QvCellBlocksInUse(), inUse + 200);
    EXPECT_GT(QvSystem::QvCellBlockRegions(), regions);
    if (c.reversed) std::reverse(blocks.begin(), blocks.end());
    for (std::size_t start = 0; start < c.stride; ++start)
      for (std::size_t k = start; k < blocks.size(); k += c.stride) QvSystem::QvFreeCellBlock(blocks[k]);
    EXPECT_EQ(QvSystem::QvCellBlocksInUse(), inUse);
    EXPECT_EQ(QvSystem::QvCellBlockRegions(), regions);
  }
}

// A block freed while its region holds others serves the next block.
TEST(BlockPoolTest, FreedBlockServesTheNext) {
  void* kept = QvSystem::QvAllocateCellBlock();
  void* freed = QvSystem::QvAllocateCellBlock();
  QvSystem::QvFreeCellBlock(freed);
  void* again = QvSystem::QvAllocateCellBlock();
  if (!QV_ADDRESS_SANITIZER) {
    EXPECT_EQ(again, freed);
  }
  QvSystem::QvFreeCellBlock(again);
  QvSystem::QvFreeCellBlock(kept);
}

TEST(BlockPoolTest, ThreadsTakeAndFreeBlocksAtOnce) {
  const std::size_t inUse = QvSystem::QvCellBlocksInUse();
  std::vector<std::thread> threads;
  // All eight lists exist before the first thread starts, and each thread touches only its own, so
  // the lists need no lock.
  std::vector<std::vector<void*>> made(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&made, t] {
      for (int round = 0; round < 50; ++round) {
        for (int k = 0; k < 40; ++k) {
          made[t].push_back(QvSystem::QvAllocateCellBlock());
          std::memset(made[t].back(), t, 64);
        }
        // Half the blocks are freed in each round, so takes and frees from different threads mix.
        // A thread keeps 20 blocks after the first round, 30 after the second, and settles at 39.
        for (std::size_t k = 0; k < made[t].size(); k += 2) QvSystem::QvFreeCellBlock(made[t][k]);
        std::vector<void*> left;
        for (std::size_t k = 1; k < made[t].size(); k += 2) left.push_back(made[t][k]);
        made[t].swap(left);
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t)
    for (void* block : made[t]) {
      // Byte 63 is the last one the thread marked; another value would mean that two threads got
      // the same block.
      EXPECT_EQ(static_cast<unsigned char*>(block)[63], t);
      QvSystem::QvFreeCellBlock(block);
    }
  if (!QV_ADDRESS_SANITIZER) {
    EXPECT_EQ(QvSystem::QvCellBlocksInUse(), inUse);
  }
}

}  // namespace
