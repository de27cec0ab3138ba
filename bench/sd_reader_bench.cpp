// Reading the largest SD file of rdkit-data (egfr.sdf, 365 3D records with hydrogens)
// through a molecule stream, plain and gzipped, in records per second: V2000 parsing,
// MDL hydrogens, rings, stereo and aromaticity. bench/peers/sd_reader_rdkit_bench.py runs it beside
// RDKit's SDMolSupplier. BM_ReadSdHeld reads the file repeated to 10,220 records, each into a
// molecule of its own held until the last is read, as a list of a file's molecules is made,
// and then dropped.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mol_file_bench.h"
#include "scratch_files.h"

namespace {

const char kSdFile[] = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf";

void BM_ReadSdFile(benchmark::State& state) { QvBench::ReadMoleculeFile(state, kSdFile); }
void BM_ReadSdGzip(benchmark::State& state) {
  static const std::string packed = QvBench::GzippedCopy(kSdFile, "egfr.sdf.gz");
  QvBench::ReadMoleculeFile(state, packed);
}

// egfr.sdf 28 times over in the temporary folder, made once and removed at exit.
const std::string& RepeatedSdFile() {
  static const std::string path = [] {
    const std::string target = QvBench::ScratchPath("egfr28.sdf").string();
    std::ostringstream text;
    text << std::ifstream(kSdFile).rdbuf();
    std::ofstream out(target);
    for (int copy = 0; copy < 28; ++copy) out << text.str();
    return target;
  }();
  return path;
}

void BM_ReadSdHeld(benchmark::State& state) {
  if (!std::filesystem::exists(kSdFile)) {
    state.SkipWithError("egfr.sdf is absent");
    return;
  }
  const std::string& path = RepeatedSdFile();
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  int64_t molecules = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> held;
    QvChem::qvmolistream in(path);
    for (;;) {
      auto mol = std::make_unique<QvChem::QvGraphMolecule>();
      if (!QvChem::QvReadMolecule(in, *mol)) break;
      held.push_back(std::move(mol));
    }
    molecules += int64_t(held.size());
  }
  state.SetItemsProcessed(molecules);
}

BENCHMARK(BM_ReadSdFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSdGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSdHeld)->Unit(benchmark::kMillisecond);

}  // namespace
