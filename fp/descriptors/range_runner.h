// The one place where the fingerprint and descriptor code starts threads: a half-open index
// range split into chunks, run by the calling thread and by helpers started for the call when
// the work left pays for them, joined before it returns; the first exception a chunk threw
// reaches the caller unchanged.

#ifndef QV_FP_DESCRIPTORS_RANGE_RUNNER_H
#define QV_FP_DESCRIPTORS_RANGE_RUNNER_H

#include <cstddef>
#include <functional>

namespace QvFP {

struct BatchKernelOptions {
  std::size_t num_threads = 0;   // at most; 0: the processors this process may run on
  std::size_t chunk_size = 256;  // 0: 1
};

// At most this many workers start, whatever the caller asks: a worker per chunk beyond a few
// per core only costs memory and start-up time.
std::size_t max_parallel_workers();

// Calls fn(chunkBegin, chunkEnd) over [begin, end) from at most min(chunks, threads) workers,
// the calling thread among them. It measures the processor time its first chunks take and
// starts helpers only for as much of the rest as keeps each busy for several thread start costs
// (as measured by the last calls that started helpers), so a small range runs on the calling
// thread alone, never slower than with one thread. With one worker the chunks run in order and
// nothing after a failing one runs. Helpers that did start are always joined, also when
// starting another fails.
void run_parallel_range(std::size_t begin, std::size_t end, std::size_t chunk_size,
                        std::size_t num_threads,
                        const std::function<void(std::size_t, std::size_t)>& fn);

}  // namespace QvFP

#endif
