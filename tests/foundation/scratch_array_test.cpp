#include "foundation/scratch_array.h"

#include <gtest/gtest.h>
#include <unistd.h>  // sysconf: the page size

#include <cstdint>
#include <cstring>
#include <fstream>  // the resident size, from /proc
#include <new>

#include "foundation/address_sanitizer.h"

namespace {

// Resident memory of this process in KiB, from /proc/self/statm.
long ResidentKB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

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

// Arrays too big for the stack come from the heap: writable to their last byte, aligned and
// apart while nested.
TEST(ScratchArrayTest, HeapArraysAreAlignedAndApart) {
  const std::size_t sizes[] = {4081, 5000, 8192, 30000, 65504, std::size_t{1} << 20};
  for (const std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    NestedMiddleSizedArrays(bytes);
  }
}

TEST(ScratchArrayTest, OverflowingSizeThrowsBeforeReserving) {
  EXPECT_THROW(QvSystem::QvScratchBlockBytes(8, SIZE_MAX / 4), std::bad_alloc);
  EXPECT_THROW(QvSystem::QvScratchBlockBytes(1, SIZE_MAX - 8), std::bad_alloc);
}

// A large array goes back to the system when its scope ends: nothing is kept for later calls.
TEST(ScratchArrayTest, LargeArraysGoBackAtScopeEnd) {
  if (QV_ADDRESS_SANITIZER) GTEST_SKIP() << "the sanitizer's allocator holds freed memory back";
  constexpr std::size_t kBytes = std::size_t{64} << 20;
  const long before = ResidentKB();
  {
    QV_SCRATCH_ARRAY(unsigned char, block, kBytes);
    std::memset(block, 1, kBytes);
    EXPECT_GT(ResidentKB() - before, long(kBytes / 1024 / 2));
  }
  EXPECT_LT(ResidentKB() - before, 4096);
}

}  // namespace
