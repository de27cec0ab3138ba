#include "fp/descriptors/range_runner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace QvFP {

namespace {

// Asked once: the platform answers by reading a system file, which would otherwise cost more
// than a small call's work each time.
std::size_t HardwareThreads() {
  static const std::size_t count = [] {
    const unsigned reported = std::thread::hardware_concurrency();
    return reported == 0 ? std::size_t{1} : std::size_t{reported};
  }();
  return count;
}

}  // namespace

std::size_t max_parallel_workers() { return std::max<std::size_t>(64, 4 * HardwareThreads()); }

void run_parallel_range(std::size_t begin, std::size_t end, std::size_t chunk_size,
                        std::size_t num_threads,
                        const std::function<void(std::size_t, std::size_t)>& fn) {
  if (begin >= end) return;
  const std::size_t chunk = chunk_size == 0 ? 1 : chunk_size;
  const std::size_t threads = num_threads == 0 ? HardwareThreads() : num_threads;
  const std::size_t chunks = (end - begin - 1) / chunk + 1;
  const std::size_t workers = std::min({chunks, threads, max_parallel_workers()});

  std::atomic<std::size_t> next{begin};
  std::mutex failureMutex;
  std::exception_ptr failure;
  const auto work = [&] {
    for (;;) {
      const std::size_t start = next.fetch_add(chunk);
      // A start that wrapped past the top of size_t is also past end.
      if (start >= end || start < begin) return;
      const std::size_t stop = end - start < chunk ? end : start + chunk;
      try {
        fn(start, stop);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        return;
      }
    }
  };

  std::vector<std::thread> started;
  started.reserve(workers);
  try {
    for (std::size_t i = 0; i < workers; ++i) started.emplace_back(work);
  } catch (...) {
    // Joinable threads must not be destroyed: let the started ones finish the range first.
    for (std::thread& thread : started) thread.join();
    throw;
  }
  for (std::thread& thread : started) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace QvFP
