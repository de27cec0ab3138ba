#include "fp/descriptors/range_runner.h"

#include <gtest/gtest.h>

#include <time.h>  // threads' processor time
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using Chunks = std::vector<std::pair<std::size_t, std::size_t>>;

Chunks RunAndCollect(std::size_t begin, std::size_t end, std::size_t chunk, std::size_t threads) {
  std::mutex mutex;
  Chunks chunks;
  QvFP::run_parallel_range(begin, end, chunk, threads, [&](std::size_t b, std::size_t e) {
    std::lock_guard<std::mutex> lock(mutex);
    chunks.emplace_back(b, e);
  });
  std::sort(chunks.begin(), chunks.end());
  return chunks;
}

TEST(RangeRunnerTest, ChunksCoverTheRangeOnce) {
  EXPECT_TRUE(RunAndCollect(5, 5, 1, 4).empty());
  EXPECT_TRUE(RunAndCollect(7, 5, 1, 4).empty());
  EXPECT_EQ(RunAndCollect(10, 1010, 256, 8),
            (Chunks{{10, 266}, {266, 522}, {522, 778}, {778, 1010}}));
  EXPECT_EQ(RunAndCollect(0, 3, 0, 64), (Chunks{{0, 1}, {1, 2}, {2, 3}}));  // chunk 0 means 1
  EXPECT_EQ(RunAndCollect(0, 4, 3, 0), (Chunks{{0, 3}, {3, 4}}));
}

TEST(RangeRunnerTest, TheFirstFailureReachesTheCallerAfterEveryWorkerEnded) {
  std::atomic<int> running{0};
  QvDescriptorTest::ExpectThrowMessage<std::invalid_argument>(
      [&] {
        QvFP::run_parallel_range(0, 100, 1, 4, [&](std::size_t b, std::size_t) {
          ++running;
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          --running;
          if (b == 37) throw std::invalid_argument("chunk 37 failed.");
        });
      },
      "chunk 37 failed.");
  EXPECT_EQ(running.load(), 0);
  EXPECT_THROW(QvFP::run_parallel_range(0, 10, 1, 2,
                                        [](std::size_t b, std::size_t) {
                                          if (b % 2) throw std::out_of_range("odd");
                                          throw std::overflow_error("even");
                                        }),
               std::exception);
}

long long ThreadProcessorNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Keeps the calling thread busy for this much processor time, as real work would.
void Work(std::chrono::microseconds time) {
  const long long until = ThreadProcessorNanoseconds() + time.count() * 1000;
  while (ThreadProcessorNanoseconds() < until) {
  }
}

std::set<std::thread::id> ThreadsThatRan(std::size_t chunks, std::size_t threads,
                                         std::chrono::microseconds perChunk) {
  std::mutex mutex;
  std::set<std::thread::id> ids;
  QvFP::run_parallel_range(0, chunks, 1, threads, [&](std::size_t, std::size_t) {
    Work(perChunk);
    std::lock_guard<std::mutex> lock(mutex);
    ids.insert(std::this_thread::get_id());
  });
  return ids;
}

// A range too small to pay for a thread's start runs on the calling thread alone, also when a
// busy machine stops it halfway (a machine busy enough can still mislead the odd one: counted
// over many); one that is long enough gets helpers, never more than asked for.
TEST(RangeRunnerTest, HelpersStartOnlyForWorkThatPaysForThem) {
  const std::set<std::thread::id> caller{std::this_thread::get_id()};
  int alone = 0;
  for (int i = 0; i < 50; ++i)
    alone += ThreadsThatRan(16, 8, std::chrono::microseconds(0)) == caller;
  EXPECT_GE(alone, 45);
  EXPECT_EQ(ThreadsThatRan(64, 1, std::chrono::microseconds(200)), caller);
  const std::set<std::thread::id> slow = ThreadsThatRan(256, 4, std::chrono::microseconds(1000));
  EXPECT_GT(slow.size(), 1u);
  EXPECT_LE(slow.size(), 4u);
  EXPECT_TRUE(slow.count(std::this_thread::get_id()));  // the caller works beside its helpers
}

// A million threads asked for must not start a million. Half a second of work pays for
// helpers even after a busy machine has made their start cost look high.
TEST(RangeRunnerTest, WorkerCountIsClamped) {
  const std::set<std::thread::id> workers =
      ThreadsThatRan(20000, 1000000, std::chrono::microseconds(25));
  EXPECT_GT(workers.size(), 1u);
  EXPECT_LE(workers.size(), QvFP::max_parallel_workers());
}

// With one worker nothing after the failing chunk runs.
TEST(RangeRunnerTest, OneWorkerStopsAtTheFailingChunk) {
  std::vector<std::size_t> ran;
  EXPECT_THROW(QvFP::run_parallel_range(0, 10, 2, 1,
                                        [&](std::size_t b, std::size_t) {
                                          ran.push_back(b);
                                          if (b == 4) throw std::runtime_error("stop");
                                        }),
               std::runtime_error);
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 2, 4}));
}

}  // namespace
