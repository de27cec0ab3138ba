// Fingerprint value hot paths: the cached on-bit count, bit tests, and building batches
// row by row or from a vector. Batch builds report time per row; equal times at 10k and
// 100k rows show that growth is linear.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "fp/core/fingerprint_batch.h"

namespace {

using QvFP::FingerprintSpec;
using QvFP::FingerprintValueType;

FingerprintSpec Spec(std::uint64_t bits, FingerprintValueType type) {
  FingerprintSpec spec;
  spec.size_bits = bits;
  spec.value_type = type;
  spec.source_name = "RDKit-compatible";
  spec.source_type = "Morgan";
  spec.source_version = "Morgan-2026.03.1";
  spec.parameters = "radius=2;num_bits=2048;use_chirality=false";
  return spec;
}

QvFP::QvFP RandomDense(std::mt19937_64& random) {
  std::vector<std::uint64_t> words(32);
  for (auto& word : words) word = random() & random() & random();  // about 1/8 of bits on
  return QvFP::QvFP(Spec(2048, FingerprintValueType::Binary), std::move(words));
}

// 50 distinct sorted ids below 2^23, the size of the raw Atom Pair domain.
QvFP::QvFPSparse RandomSparse(std::mt19937_64& random) {
  std::vector<std::uint32_t> ids;
  std::uint32_t id = 0;
  for (int k = 0; k < 50; ++k) ids.push_back(id += 1 + random() % 150000);
  return QvFP::QvFPSparse(Spec(1u << 23, FingerprintValueType::Binary), std::move(ids));
}

void BM_DenseCountOnBits(benchmark::State& state) {
  std::mt19937_64 random(1);
  const QvFP::QvFP fp = RandomDense(random);
  for (auto _ : state) benchmark::DoNotOptimize(fp.CountOnBits());
}
BENCHMARK(BM_DenseCountOnBits);

// What CountOnBits saves: one scan of the 32 words of a 2048-bit fingerprint.
void BM_DenseScanPopcount(benchmark::State& state) {
  std::mt19937_64 random(1);
  const QvFP::QvFP fp = RandomDense(random);
  for (auto _ : state) {
    std::uint64_t count = 0;
    for (const std::uint64_t word : fp.Words()) count += std::popcount(word);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_DenseScanPopcount);

void BM_DenseTestBit(benchmark::State& state) {
  std::mt19937_64 random(2);
  const QvFP::QvFP fp = RandomDense(random);
  std::vector<std::uint64_t> probes(4096);
  for (auto& probe : probes) probe = random() % 2048;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fp.TestBit(probes[i]));
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_DenseTestBit);

template <class Fingerprint, class Make>
std::vector<Fingerprint> Rows(std::size_t count, Make make) {
  std::mt19937_64 random(3);
  std::vector<Fingerprint> rows;
  rows.reserve(count);
  for (std::size_t r = 0; r < count; ++r) rows.push_back(make(random));
  return rows;
}

template <class Batch, class Fingerprint>
void AppendRows(benchmark::State& state, const std::vector<Fingerprint>& rows) {
  for (auto _ : state) {
    Batch batch(rows.front().Spec());
    for (const Fingerprint& row : rows) batch.Append(row);
    benchmark::DoNotOptimize(batch.Size());
  }
  state.SetItemsProcessed(state.iterations() * rows.size());
}

template <class Batch, class Fingerprint>
void BuildRows(benchmark::State& state, const std::vector<Fingerprint>& rows) {
  for (auto _ : state) benchmark::DoNotOptimize(Batch::FromFingerprints(rows).Size());
  state.SetItemsProcessed(state.iterations() * rows.size());
}

void BM_DenseBatchAppend(benchmark::State& state) {
  AppendRows<QvFP::QvFPBatch>(state, Rows<QvFP::QvFP>(state.range(0), RandomDense));
}
BENCHMARK(BM_DenseBatchAppend)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DenseBatchFromFingerprints(benchmark::State& state) {
  BuildRows<QvFP::QvFPBatch>(state, Rows<QvFP::QvFP>(state.range(0), RandomDense));
}
BENCHMARK(BM_DenseBatchFromFingerprints)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SparseBatchAppend(benchmark::State& state) {
  AppendRows<QvFP::QvFPSparseBatch>(state, Rows<QvFP::QvFPSparse>(state.range(0), RandomSparse));
}
BENCHMARK(BM_SparseBatchAppend)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SparseBatchFromFingerprints(benchmark::State& state) {
  BuildRows<QvFP::QvFPSparseBatch>(state, Rows<QvFP::QvFPSparse>(state.range(0), RandomSparse));
}
BENCHMARK(BM_SparseBatchFromFingerprints)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The scheme this batch avoids: copy every array, extend the copies, swap them in. Kept as
// the baseline of the table above; 100k rows would take minutes.
void BM_SparseCopySwapBaseline(benchmark::State& state) {
  const auto rows = Rows<QvFP::QvFPSparse>(state.range(0), RandomSparse);
  for (auto _ : state) {
    std::vector<std::uint32_t> indices;
    std::vector<std::uint64_t> offsets{0};
    for (const auto& row : rows) {
      std::vector<std::uint32_t> newIndices = indices;
      std::vector<std::uint64_t> newOffsets = offsets;
      newIndices.insert(newIndices.end(), row.Indices().begin(), row.Indices().end());
      newOffsets.push_back(newIndices.size());
      indices.swap(newIndices);
      offsets.swap(newOffsets);
    }
    benchmark::DoNotOptimize(offsets.size());
  }
  state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_SparseCopySwapBaseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
