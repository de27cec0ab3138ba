#include "chem/perception/perception_scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

namespace {

using QvChem::QvPerceptionScratch;

bool Overlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return x < y + bBytes && y < x + aBytes;
}

TEST(PerceptionScratchTest, NestedScopesHoldDisjointAlignedArrays) {
  QvPerceptionScratch::Scope outer;
  auto* bytes = outer.Take<uint8_t>(3);
  auto* words = outer.Take<uint64_t>(5);
  std::memset(bytes, 0xAB, 3);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(words) % 16, 0u);
  EXPECT_FALSE(Overlap(bytes, 3, words, 40));
  {
    QvPerceptionScratch::Scope inner;
    // Larger than the first chunk, so the inner array lives in a chunk of its own.
    auto* big = inner.Take<uint32_t>(1 << 20);
    big[0] = 7;
    big[(1 << 20) - 1] = 9;
    EXPECT_FALSE(Overlap(big, 4 << 20, bytes, 3));
    EXPECT_FALSE(Overlap(big, 4 << 20, words, 40));
  }
  // The inner scope gave its room back: the outer arrays are intact and the next array of
  // the outer scope lies beside them.
  EXPECT_EQ(bytes[2], 0xAB);
  auto* more = outer.Take<uint32_t>(4);
  EXPECT_FALSE(Overlap(more, 16, bytes, 3));
  EXPECT_FALSE(Overlap(more, 16, words, 40));
}

TEST(PerceptionScratchTest, MemoryIsKeptAndReusedAcrossCalls) {
  {
    QvPerceptionScratch::Scope scope;
    scope.Take<uint32_t>(3 << 20);
  }
  const std::size_t held = QvPerceptionScratch::HeldBytes();
  EXPECT_GE(held, std::size_t{12} << 20);
  for (int call = 0; call < 3; ++call) {
    QvPerceptionScratch::Scope scope;
    // A stack spread over chunks is joined once every scope has ended, so later calls of
    // the same size take one chunk and no more memory.
    scope.Take<uint32_t>(3 << 20);
    EXPECT_EQ(QvPerceptionScratch::HeldBytes(), held);
  }
}

TEST(PerceptionScratchTest, OversizedRequestThrowsAndLeavesTheStackUsable) {
  QvPerceptionScratch::Scope scope;
  EXPECT_THROW(scope.Take<uint64_t>(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
  auto* ok = scope.Take<uint32_t>(8);
  ok[7] = 1;
  EXPECT_EQ(ok[7], 1u);
}

TEST(PerceptionScratchTest, EachThreadHasItsOwnStack) {
  QvPerceptionScratch::Scope scope;
  auto* mine = scope.Take<uint32_t>(16);
  const void* theirs = nullptr;
  std::thread other([&] {
    QvPerceptionScratch::Scope otherScope;
    theirs = otherScope.Take<uint32_t>(16);
  });
  other.join();
  EXPECT_FALSE(Overlap(mine, 64, theirs, 64));
}

}  // namespace
