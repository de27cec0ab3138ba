// Reading the 5,000 NCI SMILES of rdkit-data through a molecule stream, plain and gzipped,
// in molecules per second: each molecule parsed, kekulized and given rings and aromaticity.
// bench/mol_stream_rdkit_bench.py runs it beside RDKit's SmilesMolSupplier.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

namespace {

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

const std::string& GzippedNci() {
  static const std::string path = [] {
    const std::string name =
        (std::filesystem::temp_directory_path() / ("nci-" + std::to_string(::getpid()) + ".smi.gz"))
            .string();
    std::system(("gzip -c '" + std::string(kNciFile) + "' > '" + name + "'").c_str());
    std::atexit([] { std::filesystem::remove(GzippedNci()); });
    return name;
  }();
  return path;
}

void ReadFile(benchmark::State& state, const std::string& path) {
  if (!std::filesystem::exists(kNciFile)) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  int64_t molecules = 0;
  QvChem::QvGraphMolecule mol;
  for (auto _ : state) {
    QvChem::qvmolistream in(path);
    while (QvChem::QvReadMolecule(in, mol)) ++molecules;
  }
  state.SetItemsProcessed(molecules);
}

void BM_ReadNciSmilesFile(benchmark::State& state) { ReadFile(state, kNciFile); }
void BM_ReadNciSmilesGzip(benchmark::State& state) { ReadFile(state, GzippedNci()); }

BENCHMARK(BM_ReadNciSmilesFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNciSmilesGzip)->Unit(benchmark::kMillisecond);

}  // namespace
