// The fixed costs of the grouped descriptor sources, measured on the Mordred-compatible one:
// storing a full row of 1,826 columns by name through the gated builder (budget 50 us per
// row) and choosing the groups of a one-column request (budget 2 us).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fp/mordred/mordred_descriptor_schema.h"
#include "fp/mordred/mordred_group_registry.h"

namespace {

// Times filling one full row by column name, and choosing the groups to run for a one-column and
// for an all-column request. Schema, registry and request are prepared before each loop, so the
// measured part is the builder's work or the RunOrder call. The two RunOrder benchmarks differ
// only in their request, which shows how the choice scales with the columns asked for.
void BM_StoreAllMordredColumns(benchmark::State& state) {
  const QvFP::DescriptorSchemaPtr schema = QvFP::MordredDescriptorSchema();
  std::vector<std::string> names;
  std::vector<QvFP::DescriptorValueKind> kinds;
  for (const QvFP::DescriptorDefinition& d : schema->Definitions()) {
    names.push_back(d.name);
    kinds.push_back(d.value_kind);
  }
  const QvFP::ColumnRequest all = QvFP::ColumnRequest::All();
  for (auto _ : state) {
    QvFP::RequestGatedBuilder builder(schema, all);
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The column's kind picks the setter, and whatever is neither Float nor Int is stored as
      // Bool. Column 4 would get 1.0, 4 or true.
      if (kinds[i] == QvFP::DescriptorValueKind::Float)
        builder.SetFloat(names[i], 0.25 * static_cast<double>(i));
      else if (kinds[i] == QvFP::DescriptorValueKind::Int)
        builder.SetInt(names[i], static_cast<std::int64_t>(i));
      else
        builder.SetBool(names[i], i % 2 == 0);
    }
    // Build consumes the builder as an rvalue, so each iteration constructs its own.
    QvFP::DescriptorSet row = std::move(builder).Build();
    benchmark::DoNotOptimize(row.Cells().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreAllMordredColumns)->Unit(benchmark::kMicrosecond);

void BM_ChooseGroupsForOneColumn(benchmark::State& state) {
  const QvFP::MordredGroupRegistry& registry = QvFP::mordred_group_registry();
  // The name is resolved to an index here, which keeps the schema lookup out of the timed loop.
  const QvFP::ColumnRequest request =
      QvFP::ColumnRequest::FromIndices({registry.Schema()->IndexOf("Kier1")});
  for (auto _ : state) {
    std::vector<std::size_t> order = registry.RunOrder(request);
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_ChooseGroupsForOneColumn);

void BM_ChooseGroupsForAllColumns(benchmark::State& state) {
  const QvFP::MordredGroupRegistry& registry = QvFP::mordred_group_registry();
  const QvFP::ColumnRequest request = QvFP::ColumnRequest::All();
  for (auto _ : state) {
    std::vector<std::size_t> order = registry.RunOrder(request);
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_ChooseGroupsForAllColumns);

}  // namespace
