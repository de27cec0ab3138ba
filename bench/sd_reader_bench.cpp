// Reading the largest SD file of rdkit-data (egfr.sdf, 365 3D records with hydrogens)
// through a molecule stream, plain and gzipped, in records per second: V2000 parsing,
// MDL hydrogens, rings, stereo and aromaticity. bench/sd_reader_rdkit_bench.py runs it beside
// RDKit's SDMolSupplier.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

namespace {

const char kSdFile[] = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf";

const std::string& GzippedSd() {
  static const std::string path = [] {
    const std::string name =
        (std::filesystem::temp_directory_path() / ("egfr-" + std::to_string(::getpid()) + ".sdf.gz"))
            .string();
    std::system(("gzip -c '" + std::string(kSdFile) + "' > '" + name + "'").c_str());
    std::atexit([] { std::filesystem::remove(GzippedSd()); });
    return name;
  }();
  return path;
}

void ReadFile(benchmark::State& state, const std::string& path) {
  if (!std::filesystem::exists(kSdFile)) {
    state.SkipWithError("egfr.sdf of rdkit-data is absent");
    return;
  }
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  int64_t records = 0;
  QvChem::QvGraphMolecule mol;
  for (auto _ : state) {
    QvChem::qvmolistream in(path);
    while (QvChem::QvReadMolecule(in, mol)) ++records;
  }
  state.SetItemsProcessed(records);
}

void BM_ReadSdFile(benchmark::State& state) { ReadFile(state, kSdFile); }
void BM_ReadSdGzip(benchmark::State& state) { ReadFile(state, GzippedSd()); }

BENCHMARK(BM_ReadSdFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSdGzip)->Unit(benchmark::kMillisecond);

}  // namespace
