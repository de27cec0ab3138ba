// Connectivity alone on the molecules the PDB reader makes: the aurka protein and 6c83 of
// rdkit-data and those named in QV_PDB_FILES (colon-separated). Each run reads the file
// again with the clock stopped, so only QvDetermineConnectivity is timed; bonds counts them.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/error_handler.h"

namespace {

const char* const kDataDir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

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
  std::vector<std::string> paths = {std::string(kDataDir) + "aurka_protein_2c6e.pdb",
                                    std::string(kDataDir) + "6c83.pdb"};
  const char* extra = std::getenv("QV_PDB_FILES");
  std::stringstream list(extra ? extra : "");
  for (std::string path; std::getline(list, path, ':');) paths.push_back(path);
  for (const std::string& path : paths) {
    if (!std::filesystem::exists(path)) continue;
    const std::string name = std::filesystem::path(path).stem().string();
    benchmark::RegisterBenchmark(("BM_Connect/" + name).c_str(), [path](benchmark::State& s) {
      Connect(s, path);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
