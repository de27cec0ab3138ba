// Pool cells against the heap for atom-sized objects (40 bytes), on one thread and on eight.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "foundation/mem_pool.h"

namespace {

constexpr std::size_t kCellBytes = 40;
constexpr int kBatch = 256;

struct HeapAtom {
  char bytes[kCellBytes];
};

struct PooledAtom : QvSystem::QvPoolObject {
  char bytes[kCellBytes];
};

// One allocate/free pair per iteration, the freed cell reused at once.
void BM_PoolAllocFree(benchmark::State& state) {
  for (auto _ : state) {
    auto* atom = new PooledAtom;
    benchmark::DoNotOptimize(atom);
    delete atom;
  }
}

void BM_HeapAllocFree(benchmark::State& state) {
  for (auto _ : state) {
    auto* atom = new HeapAtom;
    benchmark::DoNotOptimize(atom);
    delete atom;
  }
}

// A batch alive at once, as when a molecule is built and then destroyed.
template <class Atom>
void BatchAllocFree(benchmark::State& state) {
  std::vector<Atom*> atoms(kBatch);
  for (auto _ : state) {
    for (Atom*& atom : atoms) atom = new Atom;
    benchmark::DoNotOptimize(atoms.data());
    for (Atom* atom : atoms) delete atom;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_PoolBatch(benchmark::State& state) { BatchAllocFree<PooledAtom>(state); }
void BM_HeapBatch(benchmark::State& state) { BatchAllocFree<HeapAtom>(state); }

BENCHMARK(BM_PoolAllocFree)->Threads(1)->Threads(8);
BENCHMARK(BM_HeapAllocFree)->Threads(1)->Threads(8);
BENCHMARK(BM_PoolBatch)->Threads(1)->Threads(8);
BENCHMARK(BM_HeapBatch)->Threads(1)->Threads(8);

}  // namespace
