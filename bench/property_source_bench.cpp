// The property descriptor row per molecule: over the 5,000 NCI molecules of rdkit-data, and
// for long chains (polyethylene glycol of 1,000 and 10,000 heavy atoms, and a boron chain
// whose every atom fails XLogP typing and warns) to show the cost grows linearly.
// property_source_rdkit_bench.py times RDKit's calls for the same quantities in the same run.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/nci_bench.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/sources/property_source.h"
#include "fp/sources/xlogp.h"

namespace {

const QvFP::TrelvanPropertyDescriptorSource& Source() {
  static const QvFP::TrelvanPropertyDescriptorSource source;
  return source;
}

template <class Calculate>
void RunOverNci(benchmark::State& state, Calculate&& calculate) {
  const auto& mols = QvBench::NciMolecules();
  if (mols.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  // XLogP warnings of untypable atoms are formatted but not printed.
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state)
    for (const auto& mol : mols) calculate(mol);
  state.SetItemsProcessed(state.iterations() * mols.size());
}

void BM_PropertyRow(benchmark::State& state) {
  RunOverNci(state, [](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(Source().Compute(mol));
  });
}
BENCHMARK(BM_PropertyRow)->Unit(benchmark::kMillisecond);

void BM_XLogP(benchmark::State& state) {
  RunOverNci(state, [](const QvChem::QvMolBase& mol) {
    float total = 0.0f;
    benchmark::DoNotOptimize(QvFP::QvComputeXLogP(mol, total, nullptr));
  });
}
BENCHMARK(BM_XLogP)->Unit(benchmark::kMillisecond);

// HO-(CH2CH2O)n-H with about the asked number of heavy atoms.
std::string PolyethyleneGlycol(long heavyAtoms) {
  std::string smiles = "O";
  for (long n = 1; n + 3 <= heavyAtoms; n += 3) smiles += "CCO";
  return smiles;
}

void RunChain(benchmark::State& state, const std::string& smiles) {
  QvChem::QvGraphMolecule mol;
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  if (!QvChem::QvSmilesToMol(mol, smiles)) {
    state.SkipWithError("the chain did not parse");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Source().Compute(mol));
  state.counters["heavy_atoms"] = mol.NumAtoms();
}

void BM_PropertyRowPolyethyleneGlycol(benchmark::State& state) {
  RunChain(state, PolyethyleneGlycol(state.range(0)));
}
BENCHMARK(BM_PropertyRowPolyethyleneGlycol)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PropertyRowBoronChain(benchmark::State& state) {
  RunChain(state, std::string(static_cast<std::size_t>(state.range(0)), 'B'));
}
BENCHMARK(BM_PropertyRowBoronChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
