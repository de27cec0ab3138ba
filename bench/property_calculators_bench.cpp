// The shared property calculators per molecule on the 5,000 NCI molecules of rdkit-data:
// Gasteiger charges, Crippen per atom and in total, E-state, Labute ASA, BCUT2D through a
// compute context, and all of them through one context. property_calculators_rdkit_bench.py
// times RDKit's Python calls for the same values in the same run and prints the ratios.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/nci_bench.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/crippen_contributions.h"
#include "fp/descriptors/estate_indices.h"
#include "fp/descriptors/gasteiger_charges.h"
#include "fp/descriptors/labute_asa.h"

namespace {

const std::vector<std::unique_ptr<QvChem::QvGraphMolecule>>& NciMolecules() {
  static const auto mols = [] {
    std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> result;
    for (const std::string& smiles : QvBench::NciSmiles()) {
      auto mol = std::make_unique<QvChem::QvGraphMolecule>();
      if (QvChem::QvSmilesToMol(*mol, smiles)) result.push_back(std::move(mol));
    }
    return result;
  }();
  return mols;
}

template <class Calculate>
void RunOverNci(benchmark::State& state, Calculate&& calculate) {
  const auto& mols = NciMolecules();
  if (mols.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  for (auto _ : state)
    for (const auto& mol : mols) calculate(*mol);
  state.SetItemsProcessed(state.iterations() * mols.size());
}

void BM_Gasteiger(benchmark::State& state) {
  RunOverNci(state, [](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::compute_gasteiger_charges_with_hydrogens(mol));
  });
}
BENCHMARK(BM_Gasteiger)->Unit(benchmark::kMillisecond);

void BM_CrippenContributions(benchmark::State& state) {
  RunOverNci(state, [](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::compute_crippen_contributions(mol));
  });
}
BENCHMARK(BM_CrippenContributions)->Unit(benchmark::kMillisecond);

void BM_CrippenTotals(benchmark::State& state) {
  RunOverNci(state, [](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::compute_crippen_totals(mol));
  });
}
BENCHMARK(BM_CrippenTotals)->Unit(benchmark::kMillisecond);

void BM_EState(benchmark::State& state) {
  RunOverNci(state, [](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::compute_estate_for_molecule(mol));
  });
}
BENCHMARK(BM_EState)->Unit(benchmark::kMillisecond);

void BM_Labute(benchmark::State& state) {
  RunOverNci(state, [](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::compute_labute_asa_contributions(mol));
  });
}
BENCHMARK(BM_Labute)->Unit(benchmark::kMillisecond);

// BCUT2D needs Gasteiger, Crippen and the graph: the context computes them once.
void BM_BCUT2D(benchmark::State& state) {
  RunOverNci(state, [](const QvChem::QvMolBase& mol) {
    QvFP::ComputeContext context(mol);
    benchmark::DoNotOptimize(context.BCUT2DValues());
  });
}
BENCHMARK(BM_BCUT2D)->Unit(benchmark::kMillisecond);

void BM_AllThroughOneContext(benchmark::State& state) {
  RunOverNci(state, [](const QvChem::QvMolBase& mol) {
    QvFP::ComputeContext context(mol);
    benchmark::DoNotOptimize(context.BCUT2DValues());
    benchmark::DoNotOptimize(context.EStateIndices());
    benchmark::DoNotOptimize(context.LabuteASAContributions());
    benchmark::DoNotOptimize(QvFP::compute_crippen_totals(context.Molecule()));
  });
}
BENCHMARK(BM_AllThroughOneContext)->Unit(benchmark::kMillisecond);

}  // namespace
