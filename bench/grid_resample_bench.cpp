// Grid resampling speed: regularising a skewed 128^3 grid onto a regular box, resampling a
// regular 128^3 grid onto another, and the large sizes (256^3 and 512 x 512 x 256, 256 MiB of
// floats) whose cost per point should not grow. Items are destination points.
// grid_resample_scipy_bench.py runs scipy's map_coordinates(order=1) on as many points.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "grids/grid_conversion.h"

namespace {

using QvSystem::QvVornGrid;

void Fill(QvVornGrid& grid) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  float* v = grid.GetFloatGrid().GetValues();
  for (unsigned i = 0; i < grid.GetSize(); ++i) v[i] = value(random);
}

void BM_RegularizeSkewed128(benchmark::State& state) {
  QvVornGrid source;
  source.SetDimensions(128, 128, 128);
  source.SetUnitCell(128, 128, 128, 80, 100, 110, 128, 128, 128);
  Fill(source);
  QvVornGrid dest;
  for (auto _ : state) {
    QvSystem::QvRegularizeGrid(dest, source);
    benchmark::DoNotOptimize(dest.GetFloatValues());
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations()) * dest.GetSize());
  state.counters["points"] = dest.GetSize();
}
BENCHMARK(BM_RegularizeSkewed128)->Unit(benchmark::kMillisecond);

// A regular source of n^3 (or x * y * z) points at spacing 1, sampled at spacing 0.9 inside.
void Resample(benchmark::State& state, unsigned x, unsigned y, unsigned z) {
  QvVornGrid source;
  source.SetDimensions(x, y, z);
  source.SetSpacing(1.0f);
  Fill(source);
  QvVornGrid dest;
  dest.SetDimensions(x, y, z);
  dest.SetSpacing(0.9f);
  dest.SetMid(0.3f, -0.2f, 0.1f);
  for (auto _ : state) {
    QvSystem::QvResampleGrid(dest, source);
    benchmark::DoNotOptimize(dest.GetFloatValues());
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations()) * dest.GetSize());
}

void BM_Resample128(benchmark::State& state) { Resample(state, 128, 128, 128); }
BENCHMARK(BM_Resample128)->Unit(benchmark::kMillisecond);
void BM_Resample256(benchmark::State& state) { Resample(state, 256, 256, 256); }
BENCHMARK(BM_Resample256)->Unit(benchmark::kMillisecond);
void BM_Resample512x512x256(benchmark::State& state) { Resample(state, 512, 512, 256); }
BENCHMARK(BM_Resample512x512x256)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
