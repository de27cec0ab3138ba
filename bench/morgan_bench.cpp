// Morgan fingerprints of the NCI 5K molecules of rdkit-data, parsed and perceived once, beside
// RDKit's generator on the same molecules (morgan_rdkit_bench.py, run through Python with the
// loop overhead subtracted). Also the heap traffic per molecule, and long chains to show how
// time and memory grow with the molecule and with the radius.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/nci_bench.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/core/morgan_generator.h"

namespace {

using QvBench::gAllocatedBytes;
using QvBench::gAllocations;
using QvBench::kNciFile;
using QvBench::NciMolecules;

// Runs call over every NCI molecule per iteration and reports molecules per second and the
// heap traffic per molecule.
template <class Call>
void OverNci(benchmark::State& state, Call&& call) {
  const auto& mols = NciMolecules();
  // Returning here also keeps the per-molecule divisions below from dividing by zero.
  if (mols.empty()) {
    state.SkipWithError("rdkit-data's NCI file is absent");
    return;
  }
  // Both snapshots come after NciMolecules() has returned, so the parsing done by its first caller
  // stays out of the heap figures.
  const std::uint64_t allocations = gAllocations.load();
  const std::uint64_t bytes = gAllocatedBytes.load();
  for (auto _ : state)
    for (const auto& mol : mols) call(mol);
  // Three iterations over 5,000 molecules make 15,000 calls, the divisor of both heap counters.
  // Refused SMILES are in the list as empty molecules and count as calls too.
  const double calls = static_cast<double>(state.iterations()) * static_cast<double>(mols.size());
  state.SetItemsProcessed(static_cast<int64_t>(calls));
  state.counters["allocs/mol"] = static_cast<double>(gAllocations.load() - allocations) / calls;
  state.counters["bytes/mol"] = static_cast<double>(gAllocatedBytes.load() - bytes) / calls;
}

void BM_MorganGeneratorR2(benchmark::State& state) {
  // Built before OverNci takes its snapshots, so constructing the generator is neither timed nor
  // counted in the heap traffic; only Fingerprint is.
  const QvFP::MorganGenerator generator{QvFP::MorganOptions()};
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(generator.Fingerprint(mol));
  });
}
BENCHMARK(BM_MorganGeneratorR2)->Unit(benchmark::kMillisecond);

// Passes the options on every call instead of holding a generator, so any set-up the free function
// does is part of the time and heap traffic, unlike in BM_MorganGeneratorR2.
void BM_MakeMorganFingerprintR2(benchmark::State& state) {
  const QvFP::MorganOptions options;
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::MakeMorganFingerprint(mol, options));
  });
}
BENCHMARK(BM_MakeMorganFingerprintR2)->Unit(benchmark::kMillisecond);

void BM_MorganSparseCountR2(benchmark::State& state) {
  const QvFP::MorganOptions options;
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::MakeMorganSparseCountFingerprint(mol, options));
  });
}
BENCHMARK(BM_MorganSparseCountR2)->Unit(benchmark::kMillisecond);

void BM_MorganCountSimulationR2(benchmark::State& state) {
  QvFP::MorganOptions options;
  // The only option changed from the defaults, so the difference from BM_MorganGeneratorR2 is the
  // cost of this setting.
  options.count_simulation = true;
  const QvFP::MorganGenerator generator(options);
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(generator.Fingerprint(mol));
  });
}
BENCHMARK(BM_MorganCountSimulationR2)->Unit(benchmark::kMillisecond);

void BM_MorganCountR2(benchmark::State& state) {
  const QvFP::MorganOptions options;
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::MakeMorganCountFingerprint(mol, options));
  });
}
BENCHMARK(BM_MorganCountR2)->Unit(benchmark::kMillisecond);

void BM_MorganChiralityR2(benchmark::State& state) {
  QvFP::MorganOptions options;
  options.use_chirality = true;
  const QvFP::MorganGenerator generator(options);
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(generator.Fingerprint(mol));
  });
}
BENCHMARK(BM_MorganChiralityR2)->Unit(benchmark::kMillisecond);

void BM_MorganFeaturesR2(benchmark::State& state) {
  QvFP::MorganOptions options;
  options.use_features = true;
  const QvFP::MorganGenerator generator(options);
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(generator.Fingerprint(mol));
  });
}
BENCHMARK(BM_MorganFeaturesR2)->Unit(benchmark::kMillisecond);

// A hydroxylated chain of state.range(0) carbons at radius state.range(1).
void BM_MorganChain(benchmark::State& state) {
  std::string smiles;
  // Every third carbon, starting with the first, carries a hydroxyl: 1,000 carbons get 334
  // oxygens, 1,334 heavy atoms in all.
  for (int64_t i = 0; i < state.range(0); ++i) smiles += i % 3 == 0 ? "C(O)" : "C";
  QvChem::QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, smiles);
  QvFP::MorganOptions options;
  options.radius = static_cast<std::uint32_t>(state.range(1));
  const QvFP::MorganGenerator generator(options);
  // Taken after parsing and generator construction, so bytes/mol covers the Fingerprint calls
  // alone.
  const std::uint64_t bytes = gAllocatedBytes.load();
  for (auto _ : state) benchmark::DoNotOptimize(generator.Fingerprint(mol));
  state.counters["bytes/mol"] =
      static_cast<double>(gAllocatedBytes.load() - bytes) / static_cast<double>(state.iterations());
  // Items are chain carbons, not molecules or heavy atoms, so a steady items-per-second rate
  // across lengths means linear growth.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The first three cases lengthen the chain tenfold at radius 2, and the fourth repeats 10,000
// carbons at radius 10 to isolate the radius. The last asks for a radius far beyond the 999 bonds
// of its carbon chain, which shows whether cost follows the requested radius or the molecule's
// size.
BENCHMARK(BM_MorganChain)
    ->Args({1000, 2})
    ->Args({10000, 2})
    ->Args({100000, 2})
    ->Args({10000, 10})
    ->Args({1000, 1000000})
    ->Unit(benchmark::kMillisecond);

// Seconds per molecule of RDKit's generator, printed by the script as "generator overhead".
void RdkitCase(benchmark::State& state, const char* which) {
  // __FILE__ holds the path as the compiler was given it, so after a build with relative paths the
  // script is found only from a matching working directory.
  const std::filesystem::path script =
      std::filesystem::path(__FILE__).parent_path() / "peers" / "morgan_rdkit_bench.py";
  // The quotes keep paths with spaces whole in the shell that popen starts; which goes in bare, so
  // it must be a single plain word.
  const std::string command =
      "/usr/bin/python3 '" + script.string() + "' '" + kNciFile + "' " + which;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1;
    int molecules = 0;
    // Both numbers are required. fscanf may have stored the seconds before failing on the count,
    // so the value is reset to -1, the failure mark tested below.
    if (pipe == nullptr || std::fscanf(pipe, "%lf %d", &seconds, &molecules) != 2) seconds = -1;
    // Runs on a failed parse as well, closing the stream and waiting for the child process.
    if (pipe != nullptr) pclose(pipe);
    if (seconds < 0) {
      state.SkipWithError("python3-rdkit or the NCI file is absent");
      return;
    }
    // Reports the script's own measurement, so starting the shell and Python is not counted. This
    // takes effect because the callers register with UseManualTime().
    state.SetIterationTime(seconds);
    // Sets the total instead of adding to it, which fits the single iteration both callers
    // register.
    state.SetItemsProcessed(molecules);
  }
}

void BM_RdkitMorganGeneratorR2(benchmark::State& state) { RdkitCase(state, "generator"); }
BENCHMARK(BM_RdkitMorganGeneratorR2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RdkitMorganSparseCountR2(benchmark::State& state) { RdkitCase(state, "sparse"); }
BENCHMARK(BM_RdkitMorganSparseCountR2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
