// Connectivity alone on the molecules the PDB reader makes: the aurka protein and 6c83 of
// rdkit-data and those named in QV_PDB_FILES (colon-separated). Each run reads the file
// again with the clock stopped, so only QvDetermineConnectivity is timed; bonds counts them.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/pdb_bench_files.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/error_handler.h"

namespace {


std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> ReadAll(const std::string& path) {
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  QvChem::qvmolistream in;
  if (!in.open(path)) return mols;
  for (;;) {
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    if (!QvChem::QvReadPDBFile(in, *mol, QvChem::QvPDBReadFlavor::Default)) break;
    mols.push_back(std::move(mol));
  }
  return mols;
}

void Connect(benchmark::State& state, const std::string& path) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned bonds = 0, atoms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto mols = ReadAll(path);
    if (mols.empty()) {
      state.SkipWithError("nothing read");
      return;
    }
    state.ResumeTiming();
    for (auto& mol : mols) QvChem::QvDetermineConnectivity(*mol, true);
    state.PauseTiming();
    bonds = atoms = 0;
    for (auto& mol : mols) {
      bonds += mol->NumBonds();
      atoms += mol->NumAtoms();
    }
    mols.clear();
    state.ResumeTiming();
  }
  state.counters["atoms"] = atoms;
  state.counters["bonds"] = bonds;
}

const bool kRegistered = [] {
  for (const auto& [name, path] : QvBench::PDBBenchFiles()) {
    benchmark::RegisterBenchmark(("BM_Connect/" + name).c_str(), [path](benchmark::State& s) {
      Connect(s, path);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
