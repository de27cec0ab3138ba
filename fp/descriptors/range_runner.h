// The one place where the fingerprint and descriptor code starts threads: a half-open index
// range split into chunks, run on workers started for the call, joined before it returns; the
// first exception a chunk threw reaches the caller unchanged.

#ifndef QV_FP_DESCRIPTORS_RANGE_RUNNER_H
#define QV_FP_DESCRIPTORS_RANGE_RUNNER_H

#include <cstddef>
#include <functional>

namespace QvFP {

struct BatchKernelOptions {
  std::size_t num_threads = 0;  // 0: the hardware thread count
  std::size_t chunk_size = 256;  // 0: 1
};

// At most this many workers start, whatever the caller asks: a worker per chunk beyond a few
// per core only costs memory and start-up time.
std::size_t max_parallel_workers();

// Calls fn(chunkBegin, chunkEnd) over [begin, end) from min(chunks, threads) workers; the
// calling thread runs no chunk. Workers that did start are always joined, also when starting
// another fails.
void run_parallel_range(std::size_t begin, std::size_t end, std::size_t chunk_size,
                        std::size_t num_threads,
                        const std::function<void(std::size_t, std::size_t)>& fn);

}  // namespace QvFP

#endif
