#include "fp/descriptors/range_runner.h"

#include <gtest/gtest.h>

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

// A million threads asked for must not start a million.
TEST(RangeRunnerTest, WorkerCountIsClamped) {
  std::mutex mutex;
  std::set<std::thread::id> workers;
  QvFP::run_parallel_range(0, 5000, 1, 1000000, [&](std::size_t, std::size_t) {
    std::lock_guard<std::mutex> lock(mutex);
    workers.insert(std::this_thread::get_id());
  });
  EXPECT_LE(workers.size(), QvFP::max_parallel_workers());
  EXPECT_FALSE(workers.count(std::this_thread::get_id()));  // the caller runs no chunk
}

}  // namespace
