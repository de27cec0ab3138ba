/*
 * Exercises pools that hand out fixed-size memory cells: first single cache objects, then caches
 * chosen by mode, and then the caches that each thread gets from QvGetMemPool. Cells of the thread
 * caches may be freed on another thread through QvFreePoolCell, and a cache whose thread ended
 * with cells still out is kept as retired until the last one is freed. The chunk and retired
 * counts span all threads. Tests therefore take a baseline, join their workers before the final
 * comparison and give back their cells, or later tests would see the leftovers.
 */
#include "foundation/mem_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/error_handler.h"

namespace {

using QvSystem::QvBoundedCache;
using QvSystem::QvNotVirtualCache;
using QvSystem::QvUnboundedCache;
using QvSystem::QvVirtualCache;

TEST(MemPoolTest, UnboundedCacheHandsOutInnerCellsInOrderThenGrowsOneChunk) {
  auto cache = std::make_unique<QvUnboundedCache<24, 64, QvVirtualCache>>();
  std::vector<unsigned char*> cells;
  for (int i = 0; i < 64; ++i) cells.push_back(static_cast<unsigned char*>(cache->Alloc()));
  // The cells inside the cache object lie side by side, exactly one cell size apart, and do not
  // count as a chunk.
  for (int i = 1; i < 64; ++i) EXPECT_EQ(cells[i], cells[i - 1] + 24);
  EXPECT_EQ(cache->ChunkCount(), 0u);

  // The 65th cell no longer fits inside the cache, so this call takes the first chunk.
  void* extra = cache->Alloc();
  EXPECT_EQ(cache->ChunkCount(), 1u);
  // Steady cycles never reach the heap again.
  for (int i = 0; i < 1000; ++i) cache->Free(cache->Alloc());
  EXPECT_EQ(cache->ChunkCount(), 1u);
  cache->Free(extra);
  for (void* cell : cells) cache->Free(cell);
}

TEST(MemPoolTest, FreeListIsLastInFirstOut) {
  QvUnboundedCache<16, 64, QvNotVirtualCache> cache;
  void* a = cache.Alloc();
  void* b = cache.Alloc();
  cache.Free(a);
  cache.Free(b);
  // The cell freed last comes back first, which hands out the memory most likely to be still in
  // the processor cache.
  EXPECT_EQ(cache.Alloc(), b);
  EXPECT_EQ(cache.Alloc(), a);
}

TEST(MemPoolTest, BoundedCacheFallsBackToTheHeapBeyondItsCells) {
  QvBoundedCache<32, 64, QvNotVirtualCache> cache;
  std::vector<void*> inner;
  for (int i = 0; i < 64; ++i) inner.push_back(cache.Alloc());
  // All 64 inner cells are out, so this one comes from the heap and Owns must tell it apart; Free
  // depends on that difference to return it to the right place.
  void* heapCell = cache.Alloc();
  EXPECT_FALSE(cache.Owns(heapCell));
  std::memset(heapCell, 0xAB, 32);
  cache.Free(heapCell);  // back to the heap
  // Heap cells are not part of this count, so neither taking nor freeing one changes it.
  EXPECT_EQ(cache.InnerInUse(), 64u);

  // This leaves exactly one inner cell free, and the next Alloc must prefer it to the heap.
  cache.Free(inner[5]);
  EXPECT_EQ(cache.Alloc(), inner[5]);
  for (void* cell : inner) cache.Free(cell);
  EXPECT_EQ(cache.InnerInUse(), 0u);
}

TEST(MemPoolTest, EveryModeOfTheTableGivesAWorkingCache) {
  for (unsigned mode : {4u, 5u, 6u, 8u, 9u, 10u, 16u, 36u, 40u}) {
    SCOPED_TRACE(mode);
    QvVirtualCache* cache = QvSystem::QvGetMemPoolForMode<40>(mode);
    ASSERT_NE(cache, nullptr);
    std::vector<void*> cells;
    for (int i = 0; i < 200; ++i) {  // past the 64 inner cells of the bounded kinds
      cells.push_back(cache->Alloc());
      // Each of the 200 cells gets its own value in all 40 bytes, so overlapping cells would show
      // as a wrong last byte in the loop below.
      std::memset(cells.back(), i & 0xFF, 40);
    }
    for (int i = 0; i < 200; ++i) EXPECT_EQ(static_cast<unsigned char*>(cells[i])[39], i & 0xFF);
    for (void* cell : cells) cache->Free(cell);
  }
}

TEST(MemPoolTest, UnknownModeReportsAnErrorAndGivesNull) {
  // The error must not end the program, so that the null result can be checked.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(QvSystem::QvGetMemPoolForMode<24>(7), nullptr);
  const std::string output = testing::internal::GetCapturedStderr();
  EXPECT_NE(output.find("Unrecognized QvMemPoolMode (7)"), std::string::npos) << output;
}

TEST(MemPoolTest, ModeIsPerThreadUnbounded) {
  EXPECT_EQ(QvSystem::QvMemPoolMode(), 10u);
  // Sizes round up to a cell size the pools serve: 1 gives 8 and 41 gives 72. A result of 0 means
  // the request is larger than any cell.
  EXPECT_EQ(QvSystem::QvPoolCellSize(1), 8u);
  EXPECT_EQ(QvSystem::QvPoolCellSize(41), 72u);
  EXPECT_EQ(QvSystem::QvPoolCellSize(73), 0u);
}

TEST(MemPoolTest, EachThreadHasItsOwnCacheAndReusesItsCells) {
  QvVirtualCache* here = QvSystem::QvGetMemPool<24>();
  EXPECT_EQ(QvSystem::QvGetMemPool<24>(), here);
  QvVirtualCache* there = nullptr;
  std::thread([&] {
    there = QvSystem::QvGetMemPool<24>();
    void* cell = there->Alloc();
    there->Free(cell);
    // The cell freed a moment ago is first in this thread's own free list.
    EXPECT_EQ(there->Alloc(), cell);
    there->Free(cell);
  }).join();
  // The other cache's thread has ended, so its pointer is only compared and must not be used any
  // more.
  EXPECT_NE(there, here);
}

TEST(MemPoolTest, ThreadThatFreesAllItsCellsLeavesNoChunksBehind) {
  const std::size_t chunksBefore = QvSystem::QvPoolThreadChunkCount();
  std::thread([] {
    std::vector<void*> cells;
    for (int i = 0; i < 1000; ++i) cells.push_back(QvSystem::QvGetMemPool<32>()->Alloc());
    for (void* cell : cells) QvSystem::QvFreePoolCell<32>(cell);
  }).join();
  // With no cell outstanding, the cache goes away together with its thread instead of being
  // retired.
  EXPECT_EQ(QvSystem::QvPoolThreadChunkCount(), chunksBefore);
  EXPECT_EQ(QvSystem::QvPoolRetiredCacheCount(), 0u);
}

// A thread's cache gives a chunk back once all its cells are free: of the chunks a burst of
// cells took, only the one cells come from and one spare are left.
TEST(MemPoolTest, ChunksWhoseCellsAreAllFreeGoBack) {
  const std::size_t before = QvSystem::QvPoolThreadChunkCount();
  std::thread([before] {
    std::vector<void*> cells;
    for (int i = 0; i < 5000; ++i) cells.push_back(QvSystem::QvGetMemPool<72>()->Alloc());
    // Makes sure that the burst really spread over many chunks; otherwise the limit of two below
    // would prove nothing. The subtraction is unsigned and relies on the count not falling below
    // the baseline, which holds as the main thread only waits.
    EXPECT_GE(QvSystem::QvPoolThreadChunkCount() - before, 40u);
    for (void* cell : cells) QvSystem::QvFreePoolCell<72>(cell);
    EXPECT_LE(QvSystem::QvPoolThreadChunkCount() - before, 2u);
    // Taken again, they fill the chunks left first.
    for (void*& cell : cells) cell = QvSystem::QvGetMemPool<72>()->Alloc();
    // The first round freed in allocation order and this one frees in reverse, so chunks must be
    // given back whatever the order.
    for (auto k = cells.rbegin(); k != cells.rend(); ++k) QvSystem::QvFreePoolCell<72>(*k);
    EXPECT_LE(QvSystem::QvPoolThreadChunkCount() - before, 2u);
  }).join();
  EXPECT_EQ(QvSystem::QvPoolThreadChunkCount(), before);
}

// Cells made on threads that have ended stay valid until they are freed, here or elsewhere.
TEST(MemPoolTest, CellsOutliveTheThreadThatMadeThem) {
  const std::size_t chunksBefore = QvSystem::QvPoolThreadChunkCount();
  constexpr int kThreads = 4;
  constexpr int kCells = 300;
  // The outer vector has its full size before the threads start, so each worker appends to its own
  // element and no lock is needed.
  std::vector<std::vector<unsigned char*>> made(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&made, t] {
      for (int i = 0; i < kCells; ++i) {
        auto* cell = static_cast<unsigned char*>(QvSystem::QvGetMemPool<40>()->Alloc());
        // The marker is never zero, so freshly cleared memory cannot pass for an intact cell.
        std::memset(cell, t + 1, 40);
        made[t].push_back(cell);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  // Each worker ended with 300 cells still out, so each leaves one retired cache.
  EXPECT_EQ(QvSystem::QvPoolRetiredCacheCount(), static_cast<std::size_t>(kThreads));

  // Their memory is intact and still ours: a new thread's cells do not overlap them.
  std::thread([&made] {
    std::vector<void*> fresh;
    for (int i = 0; i < kThreads * kCells; ++i) {
      fresh.push_back(QvSystem::QvGetMemPool<40>()->Alloc());
      // If a retired cache's memory were handed out again, this pattern would overwrite the
      // markers checked below.
      std::memset(fresh.back(), 0xEE, 40);
    }
    for (void* cell : fresh) QvSystem::QvFreePoolCell<40>(cell);
  }).join();
  for (int t = 0; t < kThreads; ++t)
    for (unsigned char* cell : made[t]) ASSERT_EQ(cell[0] + cell[39], 2 * (t + 1));

  // Half are freed here, half on another thread; the last free releases each cache.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kCells / 2; ++i) QvSystem::QvFreePoolCell<40>(made[t][i]);
  // Each cache still has 150 cells out, so none may be released yet.
  EXPECT_EQ(QvSystem::QvPoolRetiredCacheCount(), static_cast<std::size_t>(kThreads));
  std::thread([&made] {
    for (int t = 0; t < kThreads; ++t)
      for (int i = kCells / 2; i < kCells; ++i) QvSystem::QvFreePoolCell<40>(made[t][i]);
  }).join();
  EXPECT_EQ(QvSystem::QvPoolRetiredCacheCount(), 0u);
  EXPECT_EQ(QvSystem::QvPoolThreadChunkCount(), chunksBefore);
}

// Cells of a living thread freed elsewhere go back to that thread and are reused there.
TEST(MemPoolTest, CrossThreadFreesReturnToTheAllocatingCache) {
  QvVirtualCache* cache = QvSystem::QvGetMemPool<16>();
  std::vector<void*> cells;
  for (int i = 0; i < 500; ++i) cells.push_back(cache->Alloc());
  // Counted with all 500 cells out, so this is as many chunks as they need.
  const std::size_t chunks = QvSystem::QvPoolThreadChunkCount();
  std::thread([&cells] {
    for (void* cell : cells) QvSystem::QvFreePoolCell<16>(cell);
  }).join();
  // Reallocating them needs no new chunk: they came home.
  for (void*& cell : cells) cell = cache->Alloc();
  EXPECT_EQ(QvSystem::QvPoolThreadChunkCount(), chunks);
  for (void* cell : cells) cache->Free(cell);
}

// Eight threads form a ring: each fills a cell, passes it to the next thread's list and frees what
// the previous thread left in its own. Nearly all frees thus happen on a thread other than the
// allocating one, while both caches are busy.
TEST(MemPoolTest, ConcurrentCrossThreadTrafficKeepsCellsIntact) {
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  std::atomic<bool> corrupted{false};
  std::vector<std::vector<void*>> handoff(8);
  std::vector<std::mutex> locks(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        auto* cell = static_cast<unsigned char*>(QvSystem::QvGetMemPool<24>()->Alloc());
        std::memset(cell, t, 24);
        // A different value here means that another thread was given the same cell at the same
        // time.
        if (cell[23] != t) corrupted = true;
        {
          std::lock_guard<std::mutex> lock(locks[(t + 1) % 8]);
          handoff[(t + 1) % 8].push_back(cell);
        }
        std::vector<void*> mine;
        {
          std::lock_guard<std::mutex> lock(locks[t]);
          // Swapping empties the list in one step, so the lock is not held while the cells are
          // freed.
          mine.swap(handoff[t]);
        }
        for (void* other : mine) QvSystem::QvFreePoolCell<24>(other);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // A thread may finish before its neighbour's last cells arrive. Those are still in the lists and
  // are freed here, after the joins, when no lock is needed; only then can the retired count be
  // zero.
  for (auto& cells : handoff)
    for (void* cell : cells) QvSystem::QvFreePoolCell<24>(cell);
  EXPECT_FALSE(corrupted);
  EXPECT_EQ(QvSystem::QvPoolRetiredCacheCount(), 0u);
}

struct PooledObject : QvSystem::QvPoolObject {
  int64_t values[3] = {1, 2, 3};
};

TEST(MemPoolTest, PoolObjectsReuseTheirCell) {
  auto* first = new PooledObject;
  delete first;
  auto* second = new PooledObject;
  // Relies on the last-in, first-out order: nothing else takes a cell of this size on this thread
  // between the delete and the new.
  EXPECT_EQ(second, first);
  // The reused cell still goes through construction, so the member initialisers have run again.
  EXPECT_EQ(second->values[2], 3);
  delete second;
}

}  // namespace
