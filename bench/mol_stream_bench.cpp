// Reading the 5,000 NCI SMILES of rdkit-data through a molecule stream, plain and gzipped,
// in molecules per second: each molecule parsed, kekulized and given rings and aromaticity.
// bench/peers/mol_stream_rdkit_bench.py runs it beside RDKit's SmilesMolSupplier.

#include <string>

#include "mol_file_bench.h"

namespace {

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

void BM_ReadNciSmilesFile(benchmark::State& state) { QvBench::ReadMoleculeFile(state, kNciFile); }
void BM_ReadNciSmilesGzip(benchmark::State& state) {
  static const std::string packed = QvBench::GzippedCopy(kNciFile, "nci.smi.gz");
  QvBench::ReadMoleculeFile(state, packed);
}

BENCHMARK(BM_ReadNciSmilesFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNciSmilesGzip)->Unit(benchmark::kMillisecond);

}  // namespace
