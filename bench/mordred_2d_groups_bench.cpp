// The remaining Mordred 2D groups on NCI molecules (rdkit-data) of 28 to 32 heavy atoms:
// Bertz, topological charge, molecular ID, distance edge, relative charges, LogS, framework,
// walk counts, constitutional volumes and the six MoeType groups, together (budget 2 ms per
// molecule, median) and one by one for the profile; and the growth of molecular ID, LogS,
// volumes and the VSA bins on polyethylene glycol of 1,000 and 10,000 heavy atoms (10x atoms
// should cost about 10x; the E-state families cannot, see below). Each molecule gets a fresh context, so a group pays for the caches
// it is the first to use.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/nci_bench.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/mordred/mordred_group_registry.h"

namespace {

using MoleculeList = std::vector<const QvChem::QvMolBase*>;

const MoleculeList& MidSizedNci() {
  static const MoleculeList molecules = [] {
    MoleculeList list;
    for (const QvChem::QvGraphMolecule& mol : QvBench::NciMolecules()) {
      const unsigned heavy = QvFP::count_heavy_atoms(mol);
      if (heavy >= 28 && heavy <= 32) list.push_back(&mol);
    }
    return list;
  }();
  return molecules;
}

// Runs the given groups with every column requested; per-molecule times give the median.
void RunGroups(benchmark::State& state, const MoleculeList& molecules,
               const std::vector<std::size_t>& groups) {
  const QvFP::MordredGroupRegistry& registry = QvFP::mordred_group_registry();
  const QvFP::ColumnRequest all = QvFP::ColumnRequest::All();
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    for (const QvChem::QvMolBase* mol : molecules) {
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

const std::vector<std::size_t> kGroups = {9, 10, 11, 17, 19, 28, 29, 30,
                                          31, 32, 33, 34, 35, 36, 37};

void BM_Remaining2DGroups28To32HeavyAtoms(benchmark::State& state) {
  RunGroups(state, MidSizedNci(), kGroups);
}
BENCHMARK(BM_Remaining2DGroups28To32HeavyAtoms)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_One2DGroup28To32HeavyAtoms(benchmark::State& state) {
  const std::size_t group = static_cast<std::size_t>(state.range(0));
  // The four VSA families after the LabuteASA group read its artifact.
  if (group >= 34 && group <= 37) RunGroups(state, MidSizedNci(), {32, group});
  else RunGroups(state, MidSizedNci(), {group});
}
BENCHMARK(BM_One2DGroup28To32HeavyAtoms)
    ->ArgName("group")
    ->Arg(9)->Arg(10)->Arg(11)->Arg(17)->Arg(19)->Arg(28)->Arg(29)->Arg(30)->Arg(31)->Arg(32)
    ->Arg(33)->Arg(34)->Arg(35)->Arg(36)->Arg(37)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Polyethylene glycol H(OCC)nOH of about 1,000 and 10,000 heavy atoms.
void BM_PolyethyleneGlycol(benchmark::State& state, std::vector<std::size_t> groups) {
  std::string smiles;
  for (int i = 0; i < state.range(0) / 3; ++i) smiles += "OCC";
  smiles += "O";
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  QvChem::QvSmilesToMol(*mol, smiles);
  RunGroups(state, MoleculeList{mol.get()}, groups);
}
BENCHMARK_CAPTURE(BM_PolyethyleneGlycol, MolecularId, std::vector<std::size_t>{11})
    ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PolyethyleneGlycol, LogS, std::vector<std::size_t>{28})
    ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PolyethyleneGlycol, Volumes, std::vector<std::size_t>{31})
    ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PolyethyleneGlycol, VsaBins,
                  std::vector<std::size_t>{32, 33, 34, 35, 36, 37})
    ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The parts: the E-state index of every atom sums over all other atoms of its fragment, so
// the two E-state families grow with the square of the chain; the others linearly.
BENCHMARK_CAPTURE(BM_PolyethyleneGlycol, LabutePeoeSmrSlogP,
                  std::vector<std::size_t>{32, 33, 34, 35})
    ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PolyethyleneGlycol, EStateFamilies, std::vector<std::size_t>{32, 36, 37})
    ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
