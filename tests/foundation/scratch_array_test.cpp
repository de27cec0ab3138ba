#include "foundation/scratch_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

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

TEST(ScratchArrayTest, OverflowingSizeThrowsBeforeReserving) {
  EXPECT_THROW(QvSystem::QvScratchBlockBytes(8, SIZE_MAX / 4), std::bad_alloc);
  EXPECT_THROW(QvSystem::QvScratchBlockBytes(1, SIZE_MAX - 8), std::bad_alloc);
}

}  // namespace
