// One Tanimoto comparison of two 2048-bit dense fingerprints (Morgan-like density, about 45
// bits on), the C++ call that the Python Compare(fp, fp, metric) wraps.
// python_kernel_bench.py runs this program to set the Python call beside it.

#include <benchmark/benchmark.h>

#include <random>

#include "fp/descriptors/metric.h"
#include "fp/descriptors/metric_evaluation.h"

namespace {

QvFP::QvFP RandomFingerprint(std::mt19937_64& random) {
  QvFP::FingerprintSpec spec;
  spec.size_bits = 2048;
  QvFP::QvFP fingerprint(spec);
  std::uniform_int_distribution<std::uint64_t> bit(0, 2047);
  for (int k = 0; k < 45; ++k) fingerprint.SetBit(bit(random));
  return fingerprint;
}

void BM_TanimotoPairCompare(benchmark::State& state) {
  std::mt19937_64 random(7);
  const QvFP::QvFP a = RandomFingerprint(random);
  const QvFP::QvFP b = RandomFingerprint(random);
  const QvFP::Metric metric = QvFP::Metric::Tanimoto();
  for (auto _ : state) benchmark::DoNotOptimize(QvFP::Compare(a, b, metric));
}

}  // namespace

BENCHMARK(BM_TanimotoPairCompare);
