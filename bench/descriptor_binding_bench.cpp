// The library calls behind the flat descriptor wrappers, for the binding overhead that
// bench/python_descriptor_bench.py reports beside them: a value read, a named column read,
// a schema lookup, and the Morgan descriptor rows of the NCI set.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/nci_bench.h"
#include "fp/descriptors/morgan_descriptors.h"
#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_set.h"

namespace {

QvFP::DescriptorSchemaPtr TwoColumns() {
  QvFP::DescriptorSchemaBuilder builder;
  for (const char* name : {"a", "b"}) {
    QvFP::DescriptorDefinition definition;
    definition.name = name;
    builder.Add(definition);
  }
  return builder.Build();
}

void BM_DescriptorValueAsFloat(benchmark::State& state) {
  const QvFP::DescriptorValue value = QvFP::DescriptorValue::Float(1.5);
  for (auto _ : state) benchmark::DoNotOptimize(value.AsFloat());
}
BENCHMARK(BM_DescriptorValueAsFloat);

void BM_DescriptorSetFloatByName(benchmark::State& state) {
  QvFP::DescriptorSetBuilder builder(TwoColumns());
  builder.Set("b", QvFP::DescriptorValue::Float(2.5));
  const QvFP::DescriptorSet row = builder.Build();
  const std::string name = "b";
  for (auto _ : state) benchmark::DoNotOptimize(row.Float(name));
}
BENCHMARK(BM_DescriptorSetFloatByName);

void BM_DescriptorSchemaIndexOf(benchmark::State& state) {
  const QvFP::DescriptorSchemaPtr schema = TwoColumns();
  const std::string name = "b";
  for (auto _ : state) benchmark::DoNotOptimize(schema->IndexOf(name));
}
BENCHMARK(BM_DescriptorSchemaIndexOf);

void BM_MakeMorganDescriptorsNci(benchmark::State& state) {
  const auto& mols = QvBench::NciMolecules();
  const QvFP::MorganOptions options;
  for (auto _ : state) {
    for (const auto& mol : mols) benchmark::DoNotOptimize(QvFP::MakeMorganDescriptors(mol, options));
  }
}
BENCHMARK(BM_MakeMorganDescriptorsNci)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Building, projecting and filling a row over a schema of n columns: linear in n.
void BM_LargeSchema(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back("c" + std::to_string(i));
  for (auto _ : state) {
    QvFP::DescriptorSchemaBuilder builder;
    QvFP::DescriptorDefinition definition;
    for (const std::string& name : names) {
      definition.name = name;
      builder.Add(definition);
    }
    QvFP::DescriptorSchemaPtr schema = builder.Build();
    benchmark::DoNotOptimize(QvFP::DescriptorSetBuilder(schema).Build());
    benchmark::DoNotOptimize(schema->Project(std::vector<std::string>(names.rbegin(), names.rend())));
  }
}
BENCHMARK(BM_LargeSchema)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
