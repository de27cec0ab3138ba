// PDB files read as a user reads them, from the file: the PDB reader alone (the reader's
// default options, no perception) and the stream's default read (connectivity, rings, bond
// orders, hydrogens, charges and secondary structure), every molecule of the file. Files: the
// aurka protein and 6c83 of rdkit-data and those named in QV_PDB_FILES (colon-separated).
//
// With QV_PDB_FIRST_READ=reader:PATH or default:PATH only that file is read, once and then
// once more, so that a fresh process times its first read and a second one
// (bench/peers/pdb_default_read_peer.py starts one process per run). Every benchmark reports the
// process's peak resident memory in MB, the page faults per read, the 2 MB pages the reads
// took (huge_pages) and the kernel time per read (sys_ms).
//
// BM_PDBSteps/<file> times the default read's steps one by one on the same molecules (each
// counter is milliseconds per read): the reader, connectivity, the shared bond graph, rings,
// bond orders, hydrogens, charges, secondary structure, aromaticity and the molecule's
// destruction.

#include <benchmark/benchmark.h>
#include <fcntl.h>         // /proc/self/smaps_rollup: the 2 MB pages in use
#include <sys/prctl.h>     // the thread is named after the read it times
#include <sys/resource.h>  // getrusage: peak resident memory
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

// Kilobytes of the process's anonymous memory held in 2 MB pages: each one a first read
// takes costs the kernel far more than a 4 KB fault (it zeroes the whole page). Read into the
// stack, so that asking touches no heap page the read would take.
double HugePageKB() {
  const int fd = open("/proc/self/smaps_rollup", O_RDONLY);
  if (fd < 0) return 0;
  char text[4096];
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return 0;
  text[length] = 0;
  const char* field = std::strstr(text, "AnonHugePages:");
  return field == nullptr ? 0 : std::strtod(field + 14, nullptr);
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

// threadName, when given, names the thread while the reads run (at most 15 characters), so
// that a profile of many fresh processes tells the first read's samples from the second's
// (the comm field of perf script).
void Read(benchmark::State& state, const std::string& path, bool perceive,
          const char* threadName = nullptr) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned atoms = 0;
  const double hugeBefore = HugePageKB();
  char name[16] = {};
  if (threadName != nullptr) {
    prctl(PR_GET_NAME, name);
    prctl(PR_SET_NAME, threadName);
  }
  const rusage before = Usage();
  for (auto _ : state) {
    atoms = ReadFile(path, perceive);
    if (atoms == 0) state.SkipWithError("nothing read");
  }
  const rusage after = Usage();
  if (threadName != nullptr) prctl(PR_SET_NAME, name);
  // 2 MB pages the reads took; read after the timing, since the file costs a fault or two.
  const double hugeAfter = HugePageKB();
  state.SetItemsProcessed(int64_t(state.iterations()) * atoms);
  state.counters["atoms"] = atoms;
  state.counters["peak_MB"] = double(after.ru_maxrss) / 1024.0;  // kilobytes on Linux
  // Page faults per read: a first read pays for every page it touches first.
  state.counters["faults"] =
      double(after.ru_minflt - before.ru_minflt) / double(state.iterations());
  state.counters["huge_pages"] = (hugeAfter - hugeBefore) / 2048.0;
  // Kernel time per read, mostly zeroing the pages the read takes first.
  const auto micros = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
  state.counters["sys_ms"] =
      (micros(after.ru_stime) - micros(before.ru_stime)) / 1e3 / double(state.iterations());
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
      benchmark::RegisterBenchmark(name,
                                   [path, perceive, label = name + 6](benchmark::State& s) {
                                     Read(s, path, perceive, label);
                                   })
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
