// Reading molecules by index from a molecule database: rdkit-data's NCI molecules as an SD file
// written by RDKit, read in a random order, on one thread and on eight (each thread its own
// stream, all sharing one index), against RDKit's SDMolSupplier[i] in the same order by
// bench/peers/mol_database_rdkit_bench.py, which writes the file and the order and passes them
// in QV_NCI_SDF and QV_NCI_ORDER. Large: an index of 10^6 records (the file repeated, built in
// the temporary folder and deleted at exit) reads a record as fast as the small one.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_database.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "scratch_files.h"

namespace {

using namespace QvChem;

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

const std::string& SdFile() {
  static const std::string path = Setting("QV_NCI_SDF", "/tmp/qv_nci_rdkit.sdf");
  return path;
}

// The order the peer reads in; without its file, every record in turn.
const std::vector<uint32_t>& Order(uint32_t count) {
  static const std::vector<uint32_t> order = [count] {
    std::vector<uint32_t> read;
    std::ifstream in(Setting("QV_NCI_ORDER", "/tmp/qv_nci_rdkit.order"));
    for (uint32_t i; in >> i;)
      if (i < count) read.push_back(i);
    if (read.empty())
      for (uint32_t i = 0; i < count; ++i) read.push_back(i);
    return read;
  }();
  return order;
}

QvMolDatabase& Small() {
  static QvMolDatabase* db = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    auto* made = new QvMolDatabase;
    if (!made->Open(SdFile())) std::fprintf(stderr, "cannot index %s\n", SdFile().c_str());
    return made;
  }();
  return *db;
}

// The file repeated until it holds 10^6 records; deleted at exit.
constexpr uint32_t kLargeRecords = 1000000;
struct LargeFile {
  std::string path = QvBench::ScratchPath("nci_large.sdf").string();
  QvMolDatabase db;
  LargeFile() {
    const uint32_t small = Small().NumMolecules();
    if (small == 0) return;
    std::ifstream in(SdFile(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    {
      std::ofstream out(path, std::ios::binary);
      for (uint32_t copies = 0; copies * small < kLargeRecords; ++copies) out << bytes;
    }
    db.Open(path);
  }
};

LargeFile& Large() {
  static LargeFile large;
  return large;
}

// Reads every index of the order once per iteration; with threads, each starts elsewhere.
void ReadInOrder(benchmark::State& state, QvMolDatabase& db, uint32_t stride) {
  const std::vector<uint32_t>& order = Order(Small().NumMolecules());
  if (db.NumMolecules() == 0 || order.empty()) {
    state.SkipWithError("no records: run bench/peers/mol_database_rdkit_bench.py");
    return;
  }
  QvGraphMolecule mol;
  size_t at = static_cast<size_t>(state.thread_index()) * order.size() / state.threads();
  size_t atoms = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < order.size(); ++k, ++at) {
      if (at == order.size()) at = 0;
      // A record of the large index from each repeat of the file in turn.
      const uint32_t index = order[at] + static_cast<uint32_t>(k % stride) * Small().NumMolecules();
      if (db.GetMolecule(mol, index)) atoms += mol.NumAtoms();
    }
  }
  benchmark::DoNotOptimize(atoms);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * order.size()));
}

void BM_DatabaseOpen(benchmark::State& state) {
  int64_t records = 0;
  for (auto _ : state) {
    QvMolDatabase db;
    benchmark::DoNotOptimize(db.Open(SdFile()));
    records += db.NumMolecules();
  }
  state.SetItemsProcessed(records);
}

// The same records read front to back through a file stream: what a record costs without
// the random access.
void BM_SequentialSdRead(benchmark::State& state) {
  QvGraphMolecule mol;
  int64_t records = 0;
  size_t atoms = 0;
  for (auto _ : state) {
    qvmolistream in;
    if (!in.open(SdFile())) {
      state.SkipWithError("cannot open the SD file");
      return;
    }
    while (in.ReadOneMolecule(mol)) {
      atoms += mol.NumAtoms();
      ++records;
    }
  }
  benchmark::DoNotOptimize(atoms);
  state.SetItemsProcessed(records);
}

void BM_DatabaseRandomGetMolecule(benchmark::State& state) {
  ReadInOrder(state, Small(), 1);
}

void BM_DatabaseLargeGetMolecule(benchmark::State& state) {
  LargeFile& large = Large();
  const uint32_t small = Small().NumMolecules();
  ReadInOrder(state, large.db, small == 0 ? 1 : large.db.NumMolecules() / small);
  state.counters["records"] = large.db.NumMolecules();
}

BENCHMARK(BM_DatabaseOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialSdRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseRandomGetMolecule)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_DatabaseLargeGetMolecule)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
