// The Mordred atom-property groups (autocorrelation 20, information content 21, ring counts 25,
// ETA 26 with its ring-count dependency, E-state types 27) on the NCI molecules of rdkit-data
// with 28 to 32 heavy atoms: all five together (budget 2 ms per molecule, median) and one
// benchmark per group for the profile; then the growth on polyethylene glycol chains of 1,000
// and 10,000 heavy atoms (10x atoms should cost about 10x). Each molecule gets a fresh context.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/mordred/mordred_group_registry.h"

namespace {

using Molecules = std::vector<std::unique_ptr<QvChem::QvGraphMolecule>>;

const Molecules& MidSizedNci() {
  static const Molecules molecules = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    Molecules list;
    std::ifstream in("/usr/share/RDKit/Data/NCI/first_5K.smi");
    std::string line;
    while (std::getline(in, line)) {
      auto mol = std::make_unique<QvChem::QvGraphMolecule>();
      if (!QvChem::QvSmilesToMol(*mol, line.substr(0, line.find_first_of(" \t")))) continue;
      const unsigned heavy = QvFP::count_heavy_atoms(*mol);
      if (heavy >= 28 && heavy <= 32) list.push_back(std::move(mol));
    }
    return list;
  }();
  return molecules;
}

void RunGroups(benchmark::State& state, const Molecules& molecules,
               const std::vector<std::size_t>& groups) {
  const QvFP::MordredGroupRegistry& registry = QvFP::mordred_group_registry();
  const QvFP::ColumnRequest all = QvFP::ColumnRequest::All();
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    for (const auto& mol : molecules) {
      const auto start = std::chrono::steady_clock::now();
      QvFP::ComputeContext context(*mol);
      QvFP::MordredGroupArtifacts artifacts;
      QvFP::RequestGatedBuilder builder(registry.Schema(), all);
      for (std::size_t g : groups)
        registry[g].compute(context.Molecule(), context, artifacts, all, builder);
      QvFP::DescriptorSet row = std::move(builder).Build();
      benchmark::DoNotOptimize(row.Cells().data());
      times.push_back(std::chrono::duration<double, std::micro>(
                          std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["molecules"] = static_cast<double>(molecules.size());
  state.counters["median_us"] = times.empty() ? 0.0 : times[times.size() / 2];
}

void BM_AtomGroups28To32HeavyAtoms(benchmark::State& state) {
  RunGroups(state, MidSizedNci(), {20, 21, 25, 26, 27});
}
BENCHMARK(BM_AtomGroups28To32HeavyAtoms)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OneAtomGroup28To32HeavyAtoms(benchmark::State& state) {
  const std::size_t group = static_cast<std::size_t>(state.range(0));
  if (group == 26) RunGroups(state, MidSizedNci(), {25, 26});  // ETA reads the ring count
  else RunGroups(state, MidSizedNci(), {group});
}
BENCHMARK(BM_OneAtomGroup28To32HeavyAtoms)
    ->ArgName("group")
    ->Arg(20)->Arg(21)->Arg(25)->Arg(26)->Arg(27)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Polyethylene glycol HO-(CH2CH2O)n-H of about 1,000 and 10,000 heavy atoms, one group each.
void BM_PolyethyleneGlycol(benchmark::State& state) {
  std::string smiles = "O";
  for (int i = 0; i < state.range(1) / 3; ++i) smiles += "CCO";
  Molecules one;
  one.push_back(std::make_unique<QvChem::QvGraphMolecule>());
  QvChem::QvSmilesToMol(*one.back(), smiles);
  RunGroups(state, one, {static_cast<std::size_t>(state.range(0))});
}
BENCHMARK(BM_PolyethyleneGlycol)
    ->ArgNames({"group", "heavy"})
    ->ArgsProduct({{20, 21, 25, 27}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
