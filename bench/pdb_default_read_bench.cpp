// PDB files read as a user reads them, from the file: the PDB reader alone (the reader's
// default options, no perception) and the stream's default read (connectivity, rings, bond
// orders, hydrogens, charges and secondary structure), every molecule of the file. Files: the
// aurka protein and 6c83 of rdkit-data and those named in QV_PDB_FILES (colon-separated).
//
// With QV_PDB_FIRST_READ=reader:PATH or default:PATH only that file is read, once and then
// once more, so that a fresh process times its first read and a second one
// (bench/peers/pdb_default_read_peer.py starts one process per run). Every benchmark reports the
// process's peak resident memory in MB and the page faults per read.
//
// BM_PDBSteps/<file> times the default read's steps one by one on the same molecules (each
// counter is milliseconds per read): the reader, connectivity, the shared bond graph, rings,
// bond orders, hydrogens, charges, secondary structure, aromaticity and the molecule's
// destruction.

#include <benchmark/benchmark.h>
#include <sys/resource.h>  // getrusage: peak resident memory

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/pdb_bench_files.h"
#include "bench/structure_steps.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/error_handler.h"

namespace {


rusage Usage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

// Atoms of every molecule of the file.
unsigned ReadFile(const std::string& path, bool perceive) {
  QvChem::qvmolistream in;
  if (!in.open(path)) return 0;
  unsigned atoms = 0;
  for (;;) {
    QvChem::QvGraphMolecule mol;
    const bool ok = perceive ? QvChem::QvReadMolecule(in, mol)
                             : QvChem::QvReadPDBFile(in, mol, QvChem::QvPDBReadFlavor::Default);
    if (!ok) break;
    atoms += mol.NumAtoms();
  }
  return atoms;
}

void Read(benchmark::State& state, const std::string& path, bool perceive) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned atoms = 0;
  const rusage before = Usage();
  for (auto _ : state) {
    atoms = ReadFile(path, perceive);
    if (atoms == 0) state.SkipWithError("nothing read");
  }
  const rusage after = Usage();
  state.SetItemsProcessed(int64_t(state.iterations()) * atoms);
  state.counters["atoms"] = atoms;
  state.counters["peak_MB"] = double(after.ru_maxrss) / 1024.0;  // kilobytes on Linux
  // Page faults per read: a first read pays for every page it touches first.
  state.counters["faults"] =
      double(after.ru_minflt - before.ru_minflt) / double(state.iterations());
}

// The steps of the stream's default read, in its order, timed apart; with each step's peak
// resident memory (*_MB).
void Steps(benchmark::State& state, const std::string& path) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  static const char* const kNames[] = {"reader",    "connect", "graph",     "rings",    "orders",
                                       "hydrogens", "charges", "secondary", "aromatic", "destroy"};
  constexpr int kSteps = 10;
  double total[kSteps] = {}, peak[kSteps] = {};
  QvBench::PeakSinceLastLap();
  QvBench::StepLaps lap(total, peak);
  for (auto _ : state) {
    QvChem::qvmolistream in;
    if (!in.open(path)) {
      state.SkipWithError("cannot open");
      return;
    }
    for (;;) {
      auto mol = std::make_unique<QvChem::QvGraphMolecule>();
      lap.Start();
      if (!QvChem::QvReadPDBFile(in, *mol, QvChem::QvPDBReadFlavor::Default)) break;
      lap(0);
      QvBench::TimedStructureSteps(*mol, lap, 1);
      mol.reset();
      lap(9);
    }
  }
  for (int k = 0; k < kSteps; ++k) {
    state.counters[kNames[k]] = total[k] / double(state.iterations());
    state.counters[std::string(kNames[k]) + "_MB"] = peak[k];
  }
}

const bool kRegistered = [] {
  if (const char* first = std::getenv("QV_PDB_FIRST_READ")) {
    const std::string spec(first);
    const std::size_t colon = spec.find(':');
    const bool perceive = spec.compare(0, colon, "default") == 0;
    const std::string path = colon == std::string::npos ? std::string() : spec.substr(colon + 1);
    // The same read again in the same process: a warm read to set the first one against.
    for (const char* name : {"BM_PDBFirstRead", "BM_PDBSecondRead"})
      benchmark::RegisterBenchmark(name, [path, perceive](benchmark::State& s) { Read(s, path, perceive); })
          ->Iterations(1)
          ->Repetitions(1)
          ->Unit(benchmark::kMillisecond);
    return true;
  }
  for (const auto& [name, path] : QvBench::PDBBenchFiles()) {
    benchmark::RegisterBenchmark(("BM_PDBReader/" + name).c_str(),
                                 [path](benchmark::State& s) { Read(s, path, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_PDBDefaultRead/" + name).c_str(),
                                 [path](benchmark::State& s) { Read(s, path, true); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_PDBSteps/" + name).c_str(), [path](benchmark::State& s) {
      Steps(s, path);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
