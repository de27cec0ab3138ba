// Counts the heap traffic of the whole program, so a benchmark can report allocations and
// bytes per item by reading the counters around its own loop. Replaces the global operator
// new and delete: include it in exactly one source file of a benchmark program.

#ifndef QV_BENCH_ALLOCATION_COUNTER_H
#define QV_BENCH_ALLOCATION_COUNTER_H

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace QvBench {

inline std::atomic<std::uint64_t> gAllocations{0};
inline std::atomic<std::uint64_t> gAllocatedBytes{0};

}  // namespace QvBench

void* operator new(std::size_t size) {
  QvBench::gAllocations.fetch_add(1, std::memory_order_relaxed);
  QvBench::gAllocatedBytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// GCC sees new and delete inlined into one caller and cannot tell that both are ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

#endif  // QV_BENCH_ALLOCATION_COUNTER_H
