#include "fp/descriptors/range_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>  // the start cost's decay
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>  // the calling thread's processor time

#if defined(__linux__)
#include <sched.h>  // the processors this process may run on
#endif

namespace QvFP {

namespace {

using Clock = std::chrono::steady_clock;

// What a helper costs before it does any work, from the call that creates it to its first
// chunk, on an idle machine; on a busy one a new thread waits for a processor, so it is more.
constexpr double kIdleStartNanoseconds = 30e3;
// A helper starts only when the work left would keep it busy for this many of its start costs:
// below that the call is faster, and never slower, on the calling thread alone.
constexpr double kStartCostsPerHelper = 4;
// A start cost measured on a busy machine fades back to the idle one with this half-life, so
// that a machine that has become idle again gets its helpers back.
constexpr double kStartCostHalfLifeNanoseconds = 1e9;

// The processors this process may run on (taskset, cgroup cpusets), else all of them. Asked
// once: the platform answers through a system call or file, which would otherwise cost more
// than a small call's work each time.
std::size_t HardwareThreads() {
  static const std::size_t count = [] {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
      const int usable = CPU_COUNT(&allowed);
      if (usable > 0) return static_cast<std::size_t>(usable);
    }
#endif
    const unsigned reported = std::thread::hardware_concurrency();
    return reported == 0 ? std::size_t{1} : std::size_t{reported};
  }();
  return count;
}

double Nanoseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::nano>(duration).count();
}

// The processor time the calling thread has used, which a preemption does not inflate.
double ThreadProcessorNanoseconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
#endif
  return Nanoseconds(Clock::now().time_since_epoch());
}

// The start cost of a helper as the last calls that started helpers measured it, shared by
// every call of the process. Races between calls only mix their measurements.
class StartCost {
 public:
  double Current(Clock::time_point now) const {
    const double excess = measured_.load(std::memory_order_relaxed) - kIdleStartNanoseconds;
    const auto at = Clock::time_point(Clock::duration(at_.load(std::memory_order_relaxed)));
    const double age = Nanoseconds(now - at);
    if (excess <= 0 || age <= 0) return kIdleStartNanoseconds + std::max(excess, 0.0);
    return kIdleStartNanoseconds + excess * std::exp2(-age / kStartCostHalfLifeNanoseconds);
  }

  // The slowest start of one call moves the estimate a quarter of the way towards it.
  void Record(double slowest, Clock::time_point now) {
    const double current = Current(now);
    measured_.store(current + (std::max(slowest, kIdleStartNanoseconds) - current) / 4,
                    std::memory_order_relaxed);
    at_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  }

 private:
  std::atomic<double> measured_{kIdleStartNanoseconds};
  std::atomic<Clock::rep> at_{0};
};

StartCost& SharedStartCost() {
  static StartCost cost;
  return cost;
}

// The helpers the rest of a range pays for, at the time per index the calling thread took and
// the start cost measured last.
std::size_t HelpersWorthStarting(double nanosecondsPerIndex, std::size_t left, std::size_t most,
                                 double startNanoseconds) {
  const double helpers =
      nanosecondsPerIndex * static_cast<double>(left) / (startNanoseconds * kStartCostsPerHelper);
  return helpers >= static_cast<double>(most) ? most : static_cast<std::size_t>(helpers);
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

  // One worker: the calling thread takes the chunks in order and stops at the first failure.
  if (workers == 1) {
    for (std::size_t start = begin; start < end;) {
      const std::size_t stop = end - start < chunk ? end : start + chunk;
      fn(start, stop);
      start = stop;
    }
    return;
  }

  std::atomic<std::size_t> next{begin};
  std::mutex failureMutex;
  std::exception_ptr failure;
  // Takes one chunk and runs it; false once the range is handed out or the chunk failed.
  const auto runChunk = [&](std::size_t& stop) {
    const std::size_t start = next.fetch_add(chunk);
    // A start that wrapped past the top of size_t is also past end.
    if (start >= end || start < begin) return false;
    stop = end - start < chunk ? end : start + chunk;
    try {
      fn(start, stop);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
      return false;
    }
    return true;
  };
  const auto work = [&] {
    std::size_t stop = 0;
    while (runChunk(stop)) {
    }
  };

  // The calling thread works through the range itself and checks its progress at 1, 2, 4, ...
  // chunks. Once it has worked for one start cost (a range that is over by then starts no
  // thread at all) it notes its processor time; at the next check, the processor time per
  // index since then tells what the rest of the range is worth, free of the first chunks' cold
  // caches and of preemptions. It then starts the helpers the rest pays for and carries on
  // beside them.
  StartCost& startCost = SharedStartCost();
  std::vector<std::thread> started;
  std::vector<Clock::time_point> createdAt, begunAt;  // per helper
  const Clock::time_point startTime = Clock::now();
  std::size_t ran = 0;
  std::size_t nextCheck = 1;
  std::size_t done = begin;     // alone so far, the calling thread did [begin, done)
  double processorAtNote = -1;  // none noted yet
  std::size_t doneAtNote = begin;
  bool going = true;
  while (going && started.empty()) {
    going = runChunk(done);
    if (!going || ++ran < nextCheck || done == end) continue;
    nextCheck *= 2;
    const Clock::time_point now = Clock::now();
    const double startNanoseconds = startCost.Current(now);
    if (Nanoseconds(now - startTime) < startNanoseconds) continue;
    const double processor = ThreadProcessorNanoseconds();
    if (processorAtNote < 0) {
      processorAtNote = processor;
      doneAtNote = done;
      continue;
    }
    const double perIndex = (processor - processorAtNote) / static_cast<double>(done - doneAtNote);
    const std::size_t helpers =
        HelpersWorthStarting(perIndex, end - done, workers - 1, startNanoseconds);
    if (helpers == 0) continue;
    started.reserve(helpers);
    createdAt.resize(helpers);
    begunAt.resize(helpers);
    try {
      for (std::size_t i = 0; i < helpers; ++i) {
        createdAt[i] = Clock::now();
        started.emplace_back([&, i] {
          begunAt[i] = Clock::now();
          work();
        });
      }
    } catch (...) {
      // Joinable threads must not be destroyed: let the started ones finish the range first.
      for (std::thread& thread : started) thread.join();
      throw;
    }
  }
  if (going) work();
  for (std::thread& thread : started) thread.join();
  if (!started.empty()) {
    double slowest = 0;
    for (std::size_t i = 0; i < started.size(); ++i)
      slowest = std::max(slowest, Nanoseconds(begunAt[i] - createdAt[i]));
    startCost.Record(slowest, Clock::now());
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace QvFP
