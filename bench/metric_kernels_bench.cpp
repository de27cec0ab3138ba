// Speed of the comparison kernels: dense Tanimoto over 2048-bit fingerprints (query against a
// batch, PDist, CDist) beside the plain popcount loop over the same bytes, thread scaling of a
// 20,000 x 20,000 CDist, and numeric Euclidean PDist of 5,000 x 200. Counters: pairs/s, and
// for the popcount loop rows/s (one row is the 256 bytes a pair reads).
// metric_kernels_rdkit_bench.py runs this program and times RDKit and scipy on the same work.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "fp/descriptors/fingerprint_kernels.h"
#include "fp/descriptors/numeric_kernels.h"
#include "fp/descriptors/numeric_panels.h"
#include "fp/descriptors/popcount_kernels.h"

namespace {

constexpr std::uint64_t kBits = 2048;

// Morgan-like density: about 45 of 2048 bits on.
QvFP::QvFPBatch RandomBatch(std::size_t rows, unsigned seed) {
  QvFP::FingerprintSpec spec;
  spec.size_bits = kBits;
  spec.source_name = "bench";
  QvFP::QvFPBatch batch(spec);
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::uint64_t> bit(0, kBits - 1);
  for (std::size_t r = 0; r < rows; ++r) {
    QvFP::QvFP fingerprint(spec);
    for (int k = 0; k < 45; ++k) fingerprint.SetBit(bit(random));
    batch.Append(fingerprint);
  }
  return batch;
}

const QvFP::QvFPBatch& Batch(std::size_t rows) {
  static std::vector<std::pair<std::size_t, QvFP::QvFPBatch>> cache;
  for (const auto& [size, batch] : cache)
    if (size == rows) return batch;
  cache.emplace_back(rows, RandomBatch(rows, static_cast<unsigned>(rows)));
  return cache.back().second;
}

QvFP::QvFP Row(const QvFP::QvFPBatch& batch, std::size_t row) {
  const std::uint64_t* words = batch.RowWords(row);
  return QvFP::QvFP(batch.Spec(), std::vector<std::uint64_t>(words, words + batch.WordsPerFingerprint()));
}

void SetPairs(benchmark::State& state, double pairs) {
  state.counters["pairs/s"] = benchmark::Counter(pairs * state.iterations(), benchmark::Counter::kIsRate);
}

// The speed limit: popcount of every word of the batch, the bytes one query reads.
void BM_PlainPopcountLoop(benchmark::State& state) {
  const QvFP::QvFPBatch& batch = Batch(state.range(0));
  std::size_t count = 0;
  const QvFP::PopcountKernels* const* kernels = QvFP::available_popcount_kernels(&count);
  const QvFP::PopcountKernels& kernel = *kernels[state.range(1)];
  for (auto _ : state) benchmark::DoNotOptimize(kernel.plain(batch.WordData(), batch.WordCount()));
  state.SetLabel(kernel.name);
  state.counters["rows/s"] =
      benchmark::Counter(double(batch.Size()) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_TanimotoCompareInto(benchmark::State& state) {
  const QvFP::QvFPBatch& batch = Batch(state.range(0));
  const QvFP::QvFP query = Row(batch, 7);
  std::vector<double> output(batch.Size());
  const QvFP::Metric metric = QvFP::Metric::Tanimoto();
  for (auto _ : state) {
    QvFP::CompareInto(query, batch, metric, output.data(), output.size(), {1, 256});
    benchmark::DoNotOptimize(output.data());
  }
  state.SetLabel(QvFP::popcount_kernels().name);
  SetPairs(state, double(batch.Size()));
}

void BM_TanimotoPDist(benchmark::State& state) {
  const QvFP::QvFPBatch& batch = Batch(state.range(0));
  std::vector<double> output(QvFP::pairwise_output_size(batch.Size()));
  const QvFP::Metric metric = QvFP::Metric::Tanimoto();
  for (auto _ : state) {
    QvFP::PDistInto(batch, metric, output.data(), output.size(), {1, 256});
    benchmark::DoNotOptimize(output.data());
  }
  SetPairs(state, double(output.size()));
}

void BM_TanimotoCDist(benchmark::State& state) {
  const QvFP::QvFPBatch& b = Batch(state.range(0));
  const QvFP::QvFPBatch& a = Batch(state.range(1));
  const std::size_t threads = state.range(2);
  // The default chunk (256 pairs), or whole rows of a per chunk so that b is read in blocks.
  const std::size_t chunk = state.range(3);
  std::vector<double> output(a.Size() * b.Size());
  const QvFP::Metric metric = QvFP::Metric::Tanimoto();
  for (auto _ : state) {
    QvFP::CDistInto(a, b, metric, output.data(), output.size(), {threads, chunk});
    benchmark::DoNotOptimize(output.data());
  }
  SetPairs(state, double(output.size()));
}

void BM_EuclideanPDistNumeric(benchmark::State& state) {
  const std::size_t rows = 5000, columns = 200;
  std::vector<double> values(rows * columns);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  for (double& v : values) v = value(random);
  std::vector<double> output(QvFP::pairwise_output_size(rows));
  const QvFP::Metric metric = QvFP::Metric::Euclidean();
  for (auto _ : state) {
    QvFP::PDistNumericIntoAddress(reinterpret_cast<std::uintptr_t>(values.data()), 0, rows, columns,
                                  metric, QvFP::DescriptorMissingPolicy::Propagate,
                                  reinterpret_cast<std::uintptr_t>(output.data()), output.size(),
                                  {static_cast<std::size_t>(state.range(0)), 256});
    benchmark::DoNotOptimize(output.data());
  }
  state.SetLabel(QvFP::numeric_panel_unit());
  SetPairs(state, double(output.size()));
}

void PopcountArguments(benchmark::internal::Benchmark* bench) {
  std::size_t count = 0;
  QvFP::available_popcount_kernels(&count);
  for (const int rows : {2000, 100000})
    for (std::size_t k = 0; k < count; ++k) bench->Args({rows, static_cast<int>(k)});
}

BENCHMARK(BM_PlainPopcountLoop)->Apply(PopcountArguments);
BENCHMARK(BM_TanimotoCompareInto)->Arg(2000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_TanimotoPDist)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TanimotoCDist)->Args({2000, 2000, 1, 256})->Args({2000, 2000, 1, 16000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TanimotoCDist)
    ->ArgsProduct({{20000}, {20000}, {1, 2, 4, 8}, {256, 160000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_EuclideanPDistNumeric)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
