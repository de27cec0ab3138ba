// The Mordred graph groups on NCI molecules (rdkit-data): the constitutional and weight groups
// per molecule (budget 50 us), the topological, chi, path-count and matrix groups on the
// molecules of 28 to 32 heavy atoms (budget 3 ms per molecule, median), one benchmark per
// group for the profile, and the growth on long chains (10x atoms should cost about 10x).
// Each molecule gets a fresh context, so a group pays for the caches it is the first to use.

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
#include "fp/mordred/constitutional_counts.h"
#include "fp/mordred/mordred_group_registry.h"

namespace {

using Molecules = std::vector<std::unique_ptr<QvChem::QvGraphMolecule>>;

Molecules LoadNci(unsigned minHeavy, unsigned maxHeavy) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  Molecules molecules;
  std::ifstream in("/usr/share/RDKit/Data/NCI/first_5K.smi");
  std::string line;
  while (std::getline(in, line)) {
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    if (!QvChem::QvSmilesToMol(*mol, line.substr(0, line.find_first_of(" \t")))) continue;
    const unsigned heavy = QvFP::count_heavy_atoms(*mol);
    if (heavy >= minHeavy && heavy <= maxHeavy) molecules.push_back(std::move(mol));
  }
  return molecules;
}

const Molecules& AllNci() {
  static const Molecules molecules = LoadNci(0, 100000);
  return molecules;
}

const Molecules& MidSizedNci() {
  static const Molecules molecules = LoadNci(28, 32);
  return molecules;
}

// Runs the given groups with every column requested; per-molecule times give the median.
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
  state.counters["mean_us"] = benchmark::Counter(
      static_cast<double>(molecules.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const std::vector<std::size_t> kGraphGroups = {2, 3, 4, 5, 6, 7, 8, 12, 13,
                                               14, 15, 16, 18, 22, 23, 24};

void BM_ConstitutionalAndWeightPerNciMolecule(benchmark::State& state) {
  RunGroups(state, AllNci(), {0, 1});
}
BENCHMARK(BM_ConstitutionalAndWeightPerNciMolecule)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GraphGroups28To32HeavyAtoms(benchmark::State& state) {
  std::vector<std::size_t> groups = {0, 1};
  groups.insert(groups.end(), kGraphGroups.begin(), kGraphGroups.end());
  RunGroups(state, MidSizedNci(), groups);
}
BENCHMARK(BM_GraphGroups28To32HeavyAtoms)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OneGroup28To32HeavyAtoms(benchmark::State& state) {
  const std::size_t group = static_cast<std::size_t>(state.range(0));
  // The kappa group reads the artifacts of groups 0 and 2.
  if (group == 3) RunGroups(state, MidSizedNci(), {0, 2, 3});
  else RunGroups(state, MidSizedNci(), {group});
}
BENCHMARK(BM_OneGroup28To32HeavyAtoms)
    ->ArgName("group")
    ->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(8)->Arg(12)->Arg(13)->Arg(14)
    ->Arg(15)->Arg(16)->Arg(18)->Arg(22)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

std::unique_ptr<QvChem::QvGraphMolecule> Chain(const std::string& unit, int repeats) {
  std::string smiles;
  for (int i = 0; i < repeats; ++i) smiles += unit;
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  QvChem::QvSmilesToMol(*mol, smiles);
  return mol;
}

// Polyethylene of 1,000 and 10,000 carbons: path counts and the two chi groups.
void BM_PolyethylenePathsAndChi(benchmark::State& state) {
  Molecules one;
  one.push_back(Chain("C", static_cast<int>(state.range(0))));
  RunGroups(state, one, {2, 4, 5});
}
BENCHMARK(BM_PolyethylenePathsAndChi)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Polyethylene glycol of 1,000 and 10,000 heavy atoms: the acid and base counts.
void BM_PolyethyleneGlycolAcidBase(benchmark::State& state) {
  const auto mol = Chain("OCC", static_cast<int>(state.range(0) / 3));
  QvFP::ComputeContext context(*mol);
  const QvChem::QvMolBase& perceived = context.PerceivedMolecule().Get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(QvFP::count_acid_atoms(perceived));
    benchmark::DoNotOptimize(QvFP::count_base_atoms(perceived));
  }
}
BENCHMARK(BM_PolyethyleneGlycolAcidBase)->Arg(999)->Arg(9999)->Unit(benchmark::kMillisecond);

}  // namespace
