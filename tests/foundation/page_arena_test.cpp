#include "foundation/page_arena.h"

#include <gtest/gtest.h>
#include <sys/resource.h>  // getrusage: page faults

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Blocks of one size and alignment come back for the next block of that size; blocks of
// another alignment are aligned as asked and never overlap the live ones.
TEST(PageArenaTest, FreedBlocksServeTheNextOfTheirSize) {
  struct Case {
    std::size_t bytes, alignment;
  };
  const Case cases[] = {{64, 8}, {5000, 16}, {8192, 8192}, {std::size_t{64} << 10, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    void* first = QvSystem::QvArenaAllocate(c.bytes, c.alignment);
    void* second = QvSystem::QvArenaAllocate(c.bytes, c.alignment);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % c.alignment, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % c.alignment, 0u);
    std::memset(first, 1, c.bytes);
    std::memset(second, 2, c.bytes);
    EXPECT_EQ(static_cast<unsigned char*>(first)[c.bytes - 1], 1);
    QvSystem::QvArenaFree(second, c.bytes, c.alignment);
    void* again = QvSystem::QvArenaAllocate(c.bytes, c.alignment);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(again, second);
#endif
    QvSystem::QvArenaFree(again, c.bytes, c.alignment);
    QvSystem::QvArenaFree(first, c.bytes, c.alignment);
  }
}

// Blocks of two hundred sizes, written whole while all are live, come back as the next block
// of their size: their free lists stay apart from every block the arena has cut.
TEST(PageArenaTest, ManySizesKeepTheirFreedBlocks) {
  constexpr std::size_t kSizes = 200;
  std::vector<void*> blocks(kSizes);
  for (std::size_t k = 0; k < kSizes; ++k) {
    blocks[k] = QvSystem::QvArenaAllocate((k + 1) * 64 + 8, 16);
    std::memset(blocks[k], int(k), (k + 1) * 64 + 8);
  }
  for (std::size_t k = 0; k < kSizes; ++k) QvSystem::QvArenaFree(blocks[k], (k + 1) * 64 + 8, 16);
  for (std::size_t k = 0; k < kSizes; ++k) {
    void* again = QvSystem::QvArenaAllocate((k + 1) * 64 + 8, 16);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(again, blocks[k]) << k;
    // Past the free list's link the block still holds what it was given.
    EXPECT_EQ(static_cast<unsigned char*>(again)[(k + 1) * 64 + 7], (unsigned char)k) << k;
#endif
    blocks[k] = again;
  }
  for (std::size_t k = 0; k < kSizes; ++k) QvSystem::QvArenaFree(blocks[k], (k + 1) * 64 + 8, 16);
}

// The latest short-lived block, freed, gives its room to the next short-lived block of any
// size (scratch arrays of many sizes come and go in nested order).
TEST(PageArenaTest, LatestShortLivedBlockServesAnySize) {
  void* lasting = QvSystem::QvArenaAllocate(8192, 8192);
  auto* wide = static_cast<unsigned char*>(QvSystem::QvArenaAllocate(40000, 16));
  QvSystem::QvArenaFree(wide, 40000, 16);
  auto* narrow = static_cast<unsigned char*>(QvSystem::QvArenaAllocate(24000, 16));
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_GE(narrow, wide);
  EXPECT_LE(narrow + 24000, wide + 40000);
#endif
  QvSystem::QvArenaFree(narrow, 24000, 16);
  QvSystem::QvArenaFree(lasting, 8192, 8192);
}

// Lasting and short-lived blocks interleaved over several regions, written whole while all
// are live, never overlap and keep what they were given.
TEST(PageArenaTest, LastingAndShortLivedBlocksStayApart) {
  struct Block {
    unsigned char* at;
    std::size_t bytes, alignment;
  };
  std::vector<Block> blocks;
  for (std::size_t k = 0; k < 1200; ++k) {
    const std::size_t bytes = k % 3 == 0 ? 8192 : k % 3 == 1 ? 2048 : 1000 + 97 * (k % 50);
    const std::size_t alignment = k % 3 == 2 ? 16 : bytes;
    auto* at = static_cast<unsigned char*>(QvSystem::QvArenaAllocate(bytes, alignment));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignment, 0u) << k;
    std::memset(at, int(k & 0xFF), bytes);
    blocks.push_back({at, bytes, alignment});
  }
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const Block& b = blocks[k];
    EXPECT_EQ(b.at[0], (unsigned char)k) << k;
    EXPECT_EQ(b.at[b.bytes - 1], (unsigned char)k) << k;
  }
  for (std::size_t k = blocks.size(); k-- > 0;)
    QvSystem::QvArenaFree(blocks[k].at, blocks[k].bytes, blocks[k].alignment);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

bool HugePagesOnAdvice() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(mode, text);
  return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

// A fresh process that keeps its freed heap writes its first megabytes of vectors in 2 MB
// pages: a handful of page faults where 4 KB pages took one per 4 KB (256 for 1 MB).
TEST(PageArenaTest, FirstHeapBlocksOfAFreshProcessTakeFewFaults) {
  if (!HugePagesOnAdvice()) GTEST_SKIP() << "2 MB pages are off on this system";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs from a fresh start
  EXPECT_EXIT(
      {
        QvSystem::QvKeepFreedHeap();
        const long before = PageFaults();
        std::vector<std::vector<char>> blocks;
        for (int k = 0; k < 16; ++k) blocks.emplace_back(std::size_t{64} << 10, char(k));
        std::exit(PageFaults() - before < 32 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The heap a million-atom read frees (some 70 MB) stays for the next read: given back, the
// next read wrote it again in fresh 4 KB pages, one fault each.
TEST(PageArenaTest, HeapFreedByALargeReadServesTheNextWithoutFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QvSystem::QvKeepFreedHeap();
        constexpr std::size_t kBlock = std::size_t{8} << 20;  // from the heap, not mapped
        const auto readOnce = [] {
          std::vector<std::unique_ptr<char[]>> blocks;
          for (int k = 0; k < 10; ++k) {
            blocks.emplace_back(new char[kBlock]);
            std::memset(blocks.back().get(), k, kBlock);
          }
        };
        readOnce();
        const long before = PageFaults();
        readOnce();
        std::exit(PageFaults() - before < 1000 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
