// Large inputs, one pass each, with the peak resident memory of the process: the SD file named
// by QV_LARGE_SD through the SD record tokenizer and through the molecule reader (run each in
// its own process, with --benchmark_filter, so the memory figure is its own; compare a 100 MB
// and a 1 GB file, e.g. rdkit-data's NCI SD file repeated, for time per byte and memory), and
// a chain of 10,000 and 100,000 atoms with 2D coordinates written as CDX and read back.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/formats/record_tokenizers.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::string LargeSd(benchmark::State& state) {
  const char* path = std::getenv("QV_LARGE_SD");
  if (path == nullptr || !std::filesystem::exists(path)) {
    state.SkipWithError("QV_LARGE_SD names no file");
    return "";
  }
  return path;
}

void BM_LargeSDTokenizer(benchmark::State& state) {
  const std::string path = LargeSd(state);
  if (path.empty()) return;
  uint64_t records = 0, largest = 0;
  for (auto _ : state) {
    qvmolistream in(path);
    QvSDFTokenizer tokenizer;
    while (auto record = tokenizer.NextRecord(in.GetStream())) {
      largest = std::max<uint64_t>(largest, record->size());
      ++records;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path) * state.iterations()));
  state.counters["records"] = static_cast<double>(records);
  state.counters["largest_record_bytes"] = static_cast<double>(largest);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_LargeSDTokenizer)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LargeSDReader(benchmark::State& state) {
  const std::string path = LargeSd(state);
  if (path.empty()) return;
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  uint64_t molecules = 0, largest = 0;
  for (auto _ : state) {
    qvmolistream in(path);
    QvGraphMolecule mol;
    while (QvReadMolecule(in, mol)) {
      largest = std::max<uint64_t>(largest, mol.NumAtoms());
      ++molecules;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path) * state.iterations()));
  state.SetItemsProcessed(static_cast<int64_t>(molecules));
  state.counters["largest_atoms"] = static_cast<double>(largest);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_LargeSDReader)->Iterations(1)->Unit(benchmark::kSecond);

// A zigzag chain with a hydroxyl every 50 atoms, laid out in 2D by hand so that no layout runs.
void Chain(QvGraphMolecule& mol, int64_t atoms) {
  std::string smiles;
  for (int64_t i = 0; i < atoms; ++i) smiles += i % 50 == 49 ? "C(O)" : "C";
  QvSmilesToMol(mol, smiles);
  unsigned n = 0;
  QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next(), ++n) mol.SetCoords(it->Target(), 1.3 * n, (n % 2) * 0.75, 0.0);
  mol.SetDimension(2);
}

// Range 1: 0 writes, 1 reads what was written.
void BM_CDXLarge(benchmark::State& state) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  QvGraphMolecule mol;
  Chain(mol, state.range(0));
  std::string bytes;
  if (!QvWriteMolToString(bytes, QvFormat::CDX, QvGetDefaultOFlavor(QvFormat::CDX), false, mol))
    return state.SkipWithError("CDX writing failed");
  QvGraphMolecule back;
  for (auto _ : state) {
    if (state.range(1) == 0) {
      QvWriteMolToString(bytes, QvFormat::CDX, QvGetDefaultOFlavor(QvFormat::CDX), false, mol);
      continue;
    }
    qvmolistream in;
    in.SetFormat(QvFormat::CDX);
    in.openstring(bytes);
    if (!QvReadMolecule(in, back) || back.NumAtoms() != mol.NumAtoms())
      return state.SkipWithError("CDX reading failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mol.NumAtoms()));
  state.counters["cdx_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CDXLarge)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
