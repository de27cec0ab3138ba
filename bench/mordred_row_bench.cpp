// The complete Mordred row. The 2D row on the NCI molecules (rdkit-data) of 28 to 32 heavy
// atoms (budget 10 ms median; also the 95th percentile and the slowest molecule), the row with
// the 3D groups on egfr.sdf (budget 20 ms median), the time of each group on both sets for
// the profile, and the all-atom protein aurka_protein_2c6e.pdb converted to SD by obabel
// (budget 60 s and 2 GB; groups past their size limits leave their columns unset); the 5,000
// NCI molecules through DescriptorCalculator::CalculateBatch on the hardware threads against
// one thread (8 threads should give at least 5x), and calls of 10 molecules, which must not
// be dominated by pattern compilation on new worker threads; polyethylene glycol of 1,000 and
// 10,000 heavy atoms (the groups with size limits skip the long chain, so 10x atoms should cost
// about 10x). Each molecule gets a fresh context, so a group pays for the caches it is the
// first to use.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/nci_bench.h"
#include "bench/scratch_files.h"
#include "chem/formats/mol_reader.h"
#include "fp/descriptors/descriptor_calculator.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/mordred/mordred_group_registry.h"

namespace {

using MoleculeList = std::vector<const QvChem::QvMolBase*>;

const char kEgfrFile[] = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf";
const char kProteinPdb[] = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/aurka_protein_2c6e.pdb";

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

std::vector<QvChem::QvGraphMolecule> ReadSd(const std::string& path) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<QvChem::QvGraphMolecule> mols;
  QvChem::qvmolistream in(path);
  QvChem::QvGraphMolecule mol;
  while (QvChem::QvReadMolecule(in, mol)) mols.push_back(mol);
  return mols;
}

const MoleculeList& Egfr() {
  static const std::vector<QvChem::QvGraphMolecule> mols = ReadSd(kEgfrFile);
  static const MoleculeList molecules = [] {
    MoleculeList list;
    for (const QvChem::QvGraphMolecule& mol : mols) list.push_back(&mol);
    return list;
  }();
  return molecules;
}

double Milliseconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The whole row of each molecule; the counters hold the median, 95th percentile and slowest
// time over the last iteration, and the slowest molecule's position.
void RunRows(benchmark::State& state, const MoleculeList& molecules) {
  if (molecules.empty()) {
    state.SkipWithError("the molecule file is absent");
    return;
  }
  std::vector<std::pair<double, std::size_t>> times;
  for (auto _ : state) {
    times.clear();
    for (std::size_t i = 0; i < molecules.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*molecules[i]);
      benchmark::DoNotOptimize(row.Cells().data());
      times.push_back({Milliseconds(start), i});
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["molecules"] = static_cast<double>(molecules.size());
  state.counters["median_ms"] = times[times.size() / 2].first;
  state.counters["p95_ms"] = times[(times.size() * 95) / 100].first;
  state.counters["max_ms"] = times.back().first;
  state.counters["slowest_at"] = static_cast<double>(times.back().second);
}

void BM_MordredRow2D28To32HeavyAtoms(benchmark::State& state) { RunRows(state, MidSizedNci()); }
BENCHMARK(BM_MordredRow2D28To32HeavyAtoms)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MordredRow3DEgfr(benchmark::State& state) { RunRows(state, Egfr()); }
BENCHMARK(BM_MordredRow3DEgfr)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each group in run order, timed separately: its mean per molecule in ms, as counters named
// after the group's registry position.
void ProfileGroups(benchmark::State& state, const MoleculeList& molecules) {
  if (molecules.empty()) {
    state.SkipWithError("the molecule file is absent");
    return;
  }
  const QvFP::MordredGroupRegistry& registry = QvFP::mordred_group_registry();
  const QvFP::ColumnRequest all = QvFP::ColumnRequest::All();
  const std::vector<std::size_t> order = registry.RunOrder(all);
  std::vector<double> total(registry.Size(), 0.0);
  std::size_t rows = 0;
  for (auto _ : state) {
    for (const QvChem::QvMolBase* mol : molecules) {
      QvFP::ComputeContext context(*mol);
      QvFP::MordredGroupArtifacts artifacts;
      QvFP::RequestGatedBuilder builder(registry.Schema(), all,
                                        QvFP::mordred_available_prerequisites(*mol));
      for (const std::size_t g : order) {
        const auto start = std::chrono::steady_clock::now();
        registry[g].compute(context.Molecule(), context, artifacts, all, builder);
        total[g] += Milliseconds(start);
      }
      QvFP::DescriptorSet row = std::move(builder).Build();
      benchmark::DoNotOptimize(row.Cells().data());
      ++rows;
    }
  }
  for (const std::size_t g : order)
    state.counters["g" + std::to_string(g) + "_ms"] = total[g] / static_cast<double>(rows);
}

void BM_MordredGroupProfile2D(benchmark::State& state) { ProfileGroups(state, MidSizedNci()); }
BENCHMARK(BM_MordredGroupProfile2D)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MordredGroupProfile3DEgfr(benchmark::State& state) { ProfileGroups(state, Egfr()); }
BENCHMARK(BM_MordredGroupProfile3DEgfr)->Unit(benchmark::kMillisecond)->Iterations(2);

// The protein's row once per iteration; peak_rss_mb is the process's high-water mark.
void BM_MordredRowProtein(benchmark::State& state) {
  const std::string sdf = QvBench::ScratchPath("aurka.sdf").string();
  const std::string command =
      std::string("obabel '") + kProteinPdb + "' -O '" + sdf + "' >/dev/null 2>&1";
  if (!std::filesystem::exists(kProteinPdb) || std::system(command.c_str()) != 0) {
    state.SkipWithError("the protein file or obabel is absent");
    return;
  }
  std::vector<QvChem::QvGraphMolecule> mols = ReadSd(sdf);
  std::filesystem::remove(sdf);
  if (mols.size() != 1) {
    state.SkipWithError("the protein did not read as one molecule");
    return;
  }
  std::size_t present = 0;
  for (auto _ : state) {
    QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(mols[0]);
    present = 0;
    for (std::size_t i = 0; i < row.Schema().Size(); ++i) present += row.Has(i);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["atoms"] = mols[0].NumAtoms();
  state.counters["columns_set"] = static_cast<double>(present);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_MordredRowProtein)->Unit(benchmark::kSecond)->Iterations(1);

std::vector<const QvChem::QvMolBase*> NciPointers(std::size_t limit) {
  std::vector<const QvChem::QvMolBase*> mols;
  for (const QvChem::QvGraphMolecule& mol : QvBench::NciMolecules()) {
    if (mols.size() == limit) break;
    if (mol.NumAtoms() > 0) mols.push_back(&mol);
  }
  return mols;
}

const QvFP::DescriptorCalculator& MordredCalculator() {
  static const QvFP::DescriptorCalculator calculator(
      {QvFP::DescriptorSourceEntry(std::make_shared<QvFP::MordredDescriptorSource>())});
  return calculator;
}

void BM_MordredBatchHardwareThreads(benchmark::State& state) {
  const std::vector<const QvChem::QvMolBase*> mols = NciPointers(static_cast<std::size_t>(state.range(0)));
  if (mols.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state) benchmark::DoNotOptimize(MordredCalculator().CalculateBatch(mols));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mols.size()));
}
BENCHMARK(BM_MordredBatchHardwareThreads)->Arg(5000)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MordredOneThread(benchmark::State& state) {
  const std::vector<const QvChem::QvMolBase*> mols = NciPointers(static_cast<std::size_t>(state.range(0)));
  if (mols.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state)
    for (const QvChem::QvMolBase* mol : mols) benchmark::DoNotOptimize(MordredCalculator().Compute(*mol));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mols.size()));
}
BENCHMARK(BM_MordredOneThread)->Arg(5000)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// HO(CCO)nH: 3n + 1 heavy atoms.
QvChem::QvGraphMolecule PolyethyleneGlycol(std::int64_t units) {
  std::string smiles = "O";
  for (std::int64_t unit = 0; unit < units; ++unit) smiles += "CCO";
  QvChem::QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, smiles);
  return mol;
}

void BM_MordredGroupProfilePolyethyleneGlycol(benchmark::State& state) {
  const QvChem::QvGraphMolecule mol = PolyethyleneGlycol(state.range(0));
  ProfileGroups(state, {&mol});
}
BENCHMARK(BM_MordredGroupProfilePolyethyleneGlycol)->Arg(333)->Arg(3333)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MordredRowPolyethyleneGlycol(benchmark::State& state) {
  const QvChem::QvGraphMolecule mol = PolyethyleneGlycol(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(QvFP::MakeMordredDescriptors(mol));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["heavy_atoms"] = 3.0 * static_cast<double>(state.range(0)) + 1;
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_MordredRowPolyethyleneGlycol)->Arg(333)->Arg(3333)->Unit(benchmark::kMillisecond);

}  // namespace
