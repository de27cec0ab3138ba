#include "foundation/scratch_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

namespace {

bool ScratchOnStack(std::size_t bytes) {
  QV_SCRATCH_ARRAY(unsigned char, scratch, bytes);
  if (bytes) {
    scratch[0] = 1;
    scratch[bytes - 1] = 2;
  }
  return QvSystem::QvScratchIsOnStack(scratch);
}

TEST(ScratchArrayTest, StackUpToTheLimitHeaderIncluded) {
  EXPECT_EQ(QvSystem::QvGetStackAllocLimit(), 4096u);
  struct Case { std::size_t bytes; bool onStack; };
  const Case cases[] = {
      {0, true},
      {1, true},
      {4080, true},   // 4,080 + 16 = 4,096
      {4081, false},
      {100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ScratchOnStack(c.bytes), c.onStack);
  }
}

TEST(ScratchArrayTest, ArraysAreAlignedForTheirElements) {
  QV_SCRATCH_ARRAY(double, small, 10);
  QV_SCRATCH_ARRAY(double, large, 10000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
  for (int i = 0; i < 10000; ++i) large[i] = i;
  EXPECT_EQ(large[9999], 9999.0);
}

// Two nested arrays of bytes each, filled to their last byte; the outer one's address.
const void* NestedMiddleSizedArrays(std::size_t bytes) {
  QV_SCRATCH_ARRAY(unsigned char, outer, bytes);
  QV_SCRATCH_ARRAY(unsigned char, inner, bytes);
  EXPECT_FALSE(QvSystem::QvScratchIsOnStack(outer));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(outer) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(inner) % 16, 0u);
  EXPECT_TRUE(outer + bytes <= inner || inner + bytes <= outer);
  std::memset(outer, 1, bytes);
  std::memset(inner, 2, bytes);
  EXPECT_EQ(outer[bytes - 1], 1);
  return outer;
}

// Arrays too big for the stack and too small to keep come from the page arena: writable to
// their last byte, aligned, apart while nested, never counted as kept, and the storage of the
// one released last serves the next array of its size.
TEST(ScratchArrayTest, MiddleSizedArraysComeAndGoBack) {
  const std::size_t kept = QvSystem::QvScratchKeptBytes();
  const std::size_t sizes[] = {4081, 5000, 8192, 30000, 65504};  // 65,520 with the header
  for (const std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    const void* outer = NestedMiddleSizedArrays(bytes);
    const void* again = NestedMiddleSizedArrays(bytes);
#if !defined(__SANITIZE_ADDRESS__)  // there the arena's blocks are plain heap blocks
    EXPECT_EQ(again, outer);
#else
    (void)outer, (void)again;
#endif
  }
  EXPECT_EQ(QvSystem::QvScratchKeptBytes(), kept);
}

TEST(ScratchArrayTest, OverflowingSizeThrowsBeforeReserving) {
  EXPECT_THROW(QvSystem::QvScratchBlockBytes(8, SIZE_MAX / 4), std::bad_alloc);
  EXPECT_THROW(QvSystem::QvScratchBlockBytes(1, SIZE_MAX - 8), std::bad_alloc);
}

#if !defined(__SANITIZE_ADDRESS__)
// Large heap blocks come back to their thread for the next arrays, so a big molecule's
// scratch is not faulted in afresh on every call; nested arrays never share a block.
TEST(ScratchArrayTest, LargeBlocksAreKeptForTheNextArrays) {
  const std::size_t before = QvSystem::QvScratchKeptBytes();
  const void* first = nullptr;
  {
    QV_SCRATCH_ARRAY(unsigned char, block, 1 << 20);
    first = block;
  }
  EXPECT_GE(QvSystem::QvScratchKeptBytes(), before + (1u << 20));
  {
    QV_SCRATCH_ARRAY(unsigned char, again, 1 << 20);
    EXPECT_EQ(again, first);
    QV_SCRATCH_ARRAY(unsigned char, nested, 1 << 20);
    EXPECT_NE(nested, first);
    nested[(1 << 20) - 1] = 1;
    again[(1 << 20) - 1] = 2;
    EXPECT_EQ(nested[(1 << 20) - 1], 1);
  }
  {
    // Much smaller arrays do not take a big block, and blocks above the budget are freed.
    QV_SCRATCH_ARRAY(unsigned char, small, 100000);
    EXPECT_NE(small, first);
  }
  const std::size_t kept = QvSystem::QvScratchKeptBytes();
  { QV_SCRATCH_ARRAY(unsigned char, huge, std::size_t{65} << 20); }
  EXPECT_EQ(QvSystem::QvScratchKeptBytes(), kept);
  EXPECT_LE(kept, std::size_t{64} << 20);
}

// Letting the kept blocks go frees them all; later arrays then come from the heap as before.
TEST(ScratchArrayTest, ReleasedKeptBlocksAreFreed) {
  { QV_SCRATCH_ARRAY(unsigned char, block, 1 << 20); }
  ASSERT_GE(QvSystem::QvScratchKeptBytes(), 1u << 20);
  QvSystem::QvScratchReleaseKept();
  EXPECT_EQ(QvSystem::QvScratchKeptBytes(), 0u);
  {
    QV_SCRATCH_ARRAY(unsigned char, again, 1 << 20);
    again[(1 << 20) - 1] = 3;
    EXPECT_EQ(again[(1 << 20) - 1], 3);
    EXPECT_FALSE(QvSystem::QvScratchIsOnStack(again));
  }
  EXPECT_GE(QvSystem::QvScratchKeptBytes(), 1u << 20);
}

TEST(ScratchArrayTest, EachThreadKeepsItsOwnBlocks) {
  { QV_SCRATCH_ARRAY(unsigned char, block, 1 << 20); }
  std::size_t other = 1;
  std::thread([&] { other = QvSystem::QvScratchKeptBytes(); }).join();
  EXPECT_EQ(other, 0u);
}
#endif

}  // namespace
