#include "foundation/mapped_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using QvSystem::kQvMappedPage;

constexpr std::size_t kMB = std::size_t{1} << 20;

// Fills each 2 MB page of a block with its own byte, from first on.
void Paint(void* block, std::size_t bytes, unsigned char first) {
  for (std::size_t at = 0; at < bytes; at += kQvMappedPage)
    std::memset(static_cast<unsigned char*>(block) + at, first++, kQvMappedPage);
}

// The byte each 2 MB page of a block begins and ends with, 0xFF when they differ.
std::vector<unsigned> Pages(const void* block, std::size_t bytes) {
  std::vector<unsigned> pages;
  const auto* at = static_cast<const unsigned char*>(block);
  for (std::size_t page = 0; page < bytes; page += kQvMappedPage)
    pages.push_back(at[page] == at[page + kQvMappedPage - 1] ? at[page] : 0xFF);
  return pages;
}

bool KeepsBlocks() {
  void* probe = QvSystem::QvMapBlock(kQvMappedPage);
  QvSystem::QvKeepMappedBlock(probe, kQvMappedPage);
  const bool kept = QvSystem::QvMappedKeptBytes() == kQvMappedPage;
  QvSystem::QvReleaseMappedBlocks();
  return kept;
}

// Kept blocks move into the next block, largest first and in their own order, as far as
// reuseBytes asks; the rest of the block is fresh and zero, and what is left stays kept until
// released, after which blocks are zero again.
TEST(MappedBlocksTest, KeptPagesMoveIntoTheNextBlock) {
  if (!KeepsBlocks()) GTEST_SKIP() << "blocks are not kept under the address sanitizer";
  struct Case {
    std::vector<std::size_t> kept;  // MB of each block given back, painted 1, 2, ... on
    std::size_t bytes, reuse;       // the next block
    std::vector<unsigned> pages;    // its pages' bytes
    std::size_t left;               // MB still kept
    const char* why;
  };
  const Case cases[] = {
      {{6}, 6 * kMB, SIZE_MAX, {1, 2, 3}, 0, "one block as it was"},
      {{6}, 3 * kMB, SIZE_MAX, {1, 2}, 2, "bytes round up to pages; the tail stays kept"},
      {{2, 4}, 8 * kMB, SIZE_MAX, {2, 3, 1, 0}, 0, "largest first; fresh pages beyond"},
      {{4, 4}, 8 * kMB, 3 * kMB, {1, 2, 0, 0}, 4, "reuse rounds up; the rest stays fresh"},
      {{4}, 4 * kMB, 0, {0, 0}, 4, "no reuse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // All mapped before any is given back, which the next would take.
    std::vector<void*> given;
    for (const std::size_t mb : c.kept) given.push_back(QvSystem::QvMapBlock(mb * kMB));
    unsigned char paint = 1;
    for (std::size_t k = 0; k < given.size(); ++k) {
      const std::size_t bytes = c.kept[k] * kMB;
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(given[k]) % kQvMappedPage, 0u);
      Paint(given[k], bytes, paint);
      paint = static_cast<unsigned char>(paint + bytes / kQvMappedPage);
      QvSystem::QvKeepMappedBlock(given[k], bytes);
    }
    void* block = QvSystem::QvMapBlock(c.bytes, c.reuse);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % kQvMappedPage, 0u);
    EXPECT_EQ(Pages(block, c.bytes), c.pages);
    EXPECT_EQ(QvSystem::QvMappedKeptBytes(), c.left * kMB);
    QvSystem::QvUnmapBlock(block, c.bytes);
    QvSystem::QvReleaseMappedBlocks();
    EXPECT_EQ(QvSystem::QvMappedKeptBytes(), 0u);
    void* fresh = QvSystem::QvMapBlock(c.bytes);
    EXPECT_EQ(Pages(fresh, c.bytes), std::vector<unsigned>(c.pages.size(), 0));
    QvSystem::QvUnmapBlock(fresh, c.bytes);
  }
}

// Blocks given back beyond the limit go to the system; untouched, they cost address space only.
TEST(MappedBlocksTest, KeptBytesStayWithinTheLimit) {
  if (!KeepsBlocks()) GTEST_SKIP() << "blocks are not kept under the address sanitizer";
  const std::size_t most = QvSystem::kQvMappedKeptLimit;
  void* large = QvSystem::QvMapBlock(most - kQvMappedPage);
  void* small = QvSystem::QvMapBlock(kQvMappedPage);
  void* over = QvSystem::QvMapBlock(2 * kQvMappedPage);
  QvSystem::QvKeepMappedBlock(large, most - kQvMappedPage);
  QvSystem::QvKeepMappedBlock(over, 2 * kQvMappedPage);
  EXPECT_EQ(QvSystem::QvMappedKeptBytes(), most - kQvMappedPage);
  QvSystem::QvKeepMappedBlock(small, kQvMappedPage);
  EXPECT_EQ(QvSystem::QvMappedKeptBytes(), most);
  QvSystem::QvReleaseMappedBlocks();
  EXPECT_EQ(QvSystem::QvMappedKeptBytes(), 0u);
}

}  // namespace
