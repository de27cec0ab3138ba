// Atom Pair and Topological Torsions fingerprints of the NCI 5K molecules of rdkit-data, parsed
// and perceived once, beside RDKit's generators on the same molecules
// (atom_pair_torsions_rdkit_bench.py, run through Python with the loop overhead subtracted).
// Also the heap traffic per molecule, and long chains to show how time grows with the molecule.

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
#include "fp/core/atom_pair.h"
#include "fp/core/topological_torsions.h"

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
  // Leaving before the timed loop also keeps the averages below from dividing by zero, since calls
  // would be 0 for an empty set.
  if (mols.empty()) {
    state.SkipWithError("rdkit-data's NCI file is absent");
    return;
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  // The counters run for the whole program, so only differences mean anything. Both are read after
  // the molecules are loaded, which keeps that loading out of the averages.
  const std::uint64_t allocations = gAllocations.load();
  const std::uint64_t bytes = gAllocatedBytes.load();
  // One iteration is a pass over the whole set, so the reported time is per pass and not per
  // molecule.
  for (auto _ : state)
    for (const auto& mol : mols) call(mol);
  // After the loop iterations() is the number of passes run: 10 passes over 5,000 molecules make
  // 50,000 calls, and 250,000 allocations would then show as 5 allocs/mol.
  const double calls = static_cast<double>(state.iterations()) * static_cast<double>(mols.size());
  state.SetItemsProcessed(static_cast<int64_t>(calls));
  state.counters["allocs/mol"] = static_cast<double>(gAllocations.load() - allocations) / calls;
  // These are bytes requested, summed over the run. Frees are not subtracted, so this is traffic
  // and not peak memory.
  state.counters["bytes/mol"] = static_cast<double>(gAllocatedBytes.load() - bytes) / calls;
}

void BM_AtomPairGenerator(benchmark::State& state) {
  // Built once outside OverNci, so constructing the generator counts neither in the time nor in
  // the heap averages.
  const QvFP::AtomPairGenerator generator{QvFP::AtomPairOptions()};
  OverNci(state, [&](const QvChem::QvMolBase& mol) { benchmark::DoNotOptimize(generator.Fingerprint(mol)); });
}
BENCHMARK(BM_AtomPairGenerator)->Unit(benchmark::kMillisecond);

void BM_AtomPairSparseCount(benchmark::State& state) {
  const QvFP::AtomPairOptions options;
  // No generator is kept here: the options go in with each call, so any setup made from them is
  // paid per molecule.
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::MakeAtomPairSparseCountFingerprint(mol, options));
  });
}
BENCHMARK(BM_AtomPairSparseCount)->Unit(benchmark::kMillisecond);

void BM_AtomPairChirality(benchmark::State& state) {
  QvFP::AtomPairOptions options;
  // Must be set before the generator is constructed from the options on the next line.
  options.use_chirality = true;
  const QvFP::AtomPairGenerator generator(options);
  OverNci(state, [&](const QvChem::QvMolBase& mol) { benchmark::DoNotOptimize(generator.Fingerprint(mol)); });
}
BENCHMARK(BM_AtomPairChirality)->Unit(benchmark::kMillisecond);

void BM_TorsionsGenerator(benchmark::State& state) {
  const QvFP::TopologicalTorsionsGenerator generator{QvFP::TopologicalTorsionsOptions()};
  OverNci(state, [&](const QvChem::QvMolBase& mol) { benchmark::DoNotOptimize(generator.Fingerprint(mol)); });
}
BENCHMARK(BM_TorsionsGenerator)->Unit(benchmark::kMillisecond);

void BM_TorsionsSparseCount(benchmark::State& state) {
  const QvFP::TopologicalTorsionsOptions options;
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    benchmark::DoNotOptimize(QvFP::MakeTopologicalTorsionsSparseCountFingerprint(mol, options));
  });
}
BENCHMARK(BM_TorsionsSparseCount)->Unit(benchmark::kMillisecond);

// An unperceived molecule is copied and perceived; a perceived one is read as it is.
void BM_AtomPairUnperceivedCopy(benchmark::State& state) {
  const QvFP::AtomPairGenerator generator{QvFP::AtomPairOptions()};
  OverNci(state, [&](const QvChem::QvMolBase& mol) {
    // The copy is made inside the timed call, so its time and allocations are reported too.
    // Compare with BM_AtomPairGenerator, which differs only by the copy and what the cleared flag
    // causes.
    QvChem::QvGraphMolecule copy(mol);
    // Cleared on the copy because the source molecules are const and are visited again in the next
    // pass.
    copy.SetPerceived(QvChem::QvPerceived::Aromaticity, false);
    benchmark::DoNotOptimize(generator.Fingerprint(copy));
  });
}
BENCHMARK(BM_AtomPairUnperceivedCopy)->Unit(benchmark::kMillisecond);

// A hydroxylated chain of state.range(0) carbons.
QvChem::QvGraphMolecule Chain(int64_t atoms) {
  std::string smiles;
  // Every third carbon, from the first, carries a hydroxyl: 4 carbons give C(O)CCC(O), and 1000
  // carbons carry 334 oxygens, 1334 heavy atoms in all.
  for (int64_t i = 0; i < atoms; ++i) smiles += i % 3 == 0 ? "C(O)" : "C";
  QvChem::QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, smiles);
  return mol;
}

void BM_AtomPairChain(benchmark::State& state) {
  const QvChem::QvGraphMolecule mol = Chain(state.range(0));
  const QvFP::AtomPairGenerator generator{QvFP::AtomPairOptions()};
  for (auto _ : state) benchmark::DoNotOptimize(generator.Fingerprint(mol));
  // Items are chain carbons; the oxygens are left out of the rate.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// With linear growth the items per second stay level over the three sizes, while quadratic growth
// would cut them tenfold at each step.
BENCHMARK(BM_AtomPairChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TorsionsChain(benchmark::State& state) {
  const QvChem::QvGraphMolecule mol = Chain(state.range(0));
  const QvFP::TopologicalTorsionsGenerator generator{QvFP::TopologicalTorsionsOptions()};
  for (auto _ : state) benchmark::DoNotOptimize(generator.Fingerprint(mol));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TorsionsChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Seconds for the NCI molecules of RDKit's generator, as printed by the script.
void RdkitCase(benchmark::State& state, const char* which) {
  // The script is found from the path the compiler was given for this source, so a relative path
  // there ties the run to the working directory.
  const std::filesystem::path script =
      std::filesystem::path(__FILE__).parent_path() / "peers" / "atom_pair_torsions_rdkit_bench.py";
  // The single quotes keep a path with spaces as one shell word; which needs none, as the callers
  // pass fixed plain words.
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + kNciFile + "' " + which;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1;
    int molecules = 0;
    // The null test comes first so that fscanf never gets a null pipe. popen can succeed even when
    // Python is missing, because the shell still starts, so failure is recognised by not getting
    // both numbers. A partial read may have set seconds, hence the reset to -1.
    if (pipe == nullptr || std::fscanf(pipe, "%lf %d", &seconds, &molecules) != 2) seconds = -1;
    // Runs before the failure check so that an opened pipe is closed and its child waited for on
    // either path.
    if (pipe != nullptr) pclose(pipe);
    if (seconds < 0) {
      state.SkipWithError("python3-rdkit or the NCI file is absent");
      return;
    }
    // Reports the time the script measured itself, which leaves out starting the interpreter. It
    // takes effect through UseManualTime at registration.
    state.SetIterationTime(seconds);
    // The count comes from the script. It is assigned and not summed, which fits the single
    // iteration the callers register.
    state.SetItemsProcessed(molecules);
  }
}

void BM_RdkitAtomPairGenerator(benchmark::State& state) { RdkitCase(state, "pair"); }
// One iteration is fixed because each would launch the script again; otherwise the library would
// repeat it to fill its minimum time.
BENCHMARK(BM_RdkitAtomPairGenerator)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RdkitAtomPairSparseCount(benchmark::State& state) { RdkitCase(state, "pair-sparse"); }
BENCHMARK(BM_RdkitAtomPairSparseCount)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RdkitTorsionsGenerator(benchmark::State& state) { RdkitCase(state, "torsion"); }
BENCHMARK(BM_RdkitTorsionsGenerator)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RdkitTorsionsSparseCount(benchmark::State& state) { RdkitCase(state, "torsion-sparse"); }
BENCHMARK(BM_RdkitTorsionsSparseCount)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
