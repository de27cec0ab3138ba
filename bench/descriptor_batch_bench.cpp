// Descriptor batches at the scale of a screening library: 100,000 rows of 200 float columns
// built row by row through the builder (as the calculator does), and the numeric matrix the
// distance kernels read. A batch of this size holds 160 MB of values.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "fp/descriptors/descriptor_batch.h"

namespace {

constexpr std::size_t kRows = 100000;
constexpr std::size_t kColumns = 200;

QvFP::DescriptorSchemaPtr FloatSchema() {
  QvFP::DescriptorSchemaBuilder builder;
  for (std::size_t c = 0; c < kColumns; ++c) {
    QvFP::DescriptorDefinition d;
    d.name = "d" + std::to_string(c);
    builder.Add(std::move(d));
  }
  return builder.Build();
}

// One cell in 50 is missing, so the validity stores carry both states.
QvFP::DescriptorBatch BuildBatch(const QvFP::DescriptorSchemaPtr& schema) {
  QvFP::DescriptorBatch batch = QvFP::DescriptorBatch::Empty(schema);
  batch.Reserve(kRows);
  for (std::size_t r = 0; r < kRows; ++r) {
    QvFP::DescriptorSetBuilder builder(schema);
    for (std::size_t c = 0; c < kColumns; ++c)
      if ((r + c) % 50 != 0) builder.Set(c, QvFP::DescriptorValue::Float(double(r) * 0.5 + c));
    batch.Append(std::move(builder).Build());
  }
  return batch;
}

void BM_BuildBatch100kx200(benchmark::State& state) {
  const QvFP::DescriptorSchemaPtr schema = FloatSchema();
  for (auto _ : state) {
    QvFP::DescriptorBatch batch = BuildBatch(schema);
    benchmark::DoNotOptimize(batch.Size());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BuildBatch100kx200)->Unit(benchmark::kMillisecond);

void BM_ToNumericMatrix100kx200(benchmark::State& state) {
  const QvFP::DescriptorSchemaPtr schema = FloatSchema();
  const QvFP::DescriptorBatch batch = BuildBatch(schema);
  std::vector<std::size_t> all(kColumns);
  for (std::size_t c = 0; c < kColumns; ++c) all[c] = c;
  const auto selection = QvFP::DescriptorSelection::Indices(all);
  for (auto _ : state) {
    QvFP::DescriptorNumericMatrix matrix = batch.ToNumericMatrix(selection);
    benchmark::DoNotOptimize(matrix.values.data());
  }
  state.SetBytesProcessed(state.iterations() * kRows * kColumns * 9);
}
BENCHMARK(BM_ToNumericMatrix100kx200)->Unit(benchmark::kMillisecond);

}  // namespace
