// Reading the largest SD file of rdkit-data (egfr.sdf, 365 3D records with hydrogens)
// through a molecule stream, plain and gzipped, in records per second: V2000 parsing,
// MDL hydrogens, rings, stereo and aromaticity. bench/peers/sd_reader_rdkit_bench.py runs it beside
// RDKit's SDMolSupplier.

#include <string>

#include "mol_file_bench.h"

namespace {

const char kSdFile[] = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf";

void BM_ReadSdFile(benchmark::State& state) { QvBench::ReadMoleculeFile(state, kSdFile); }
void BM_ReadSdGzip(benchmark::State& state) {
  static const std::string packed = QvBench::GzippedCopy(kSdFile, "egfr.sdf.gz");
  QvBench::ReadMoleculeFile(state, packed);
}

BENCHMARK(BM_ReadSdFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSdGzip)->Unit(benchmark::kMillisecond);

}  // namespace
