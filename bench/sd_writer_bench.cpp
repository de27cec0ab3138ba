// Writing SD records through a molecule stream, in records per second: the 365 3D records of
// egfr.sdf (hydrogens kept, parities from 3D) and the 200 2D records of the NCI sample with
// their data items, read once and written again and again into a file. The const form writes
// a copy of each molecule, as a writer that leaves its input alone must.
// bench/peers/sd_writer_rdkit_bench.py runs it beside RDKit's SDWriter.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "scratch_files.h"

namespace {

const char kEgfr[] = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf";
const char kNci[] = "/usr/share/RDKit/Data/NCI/first_200.props.sdf";

const std::vector<QvChem::QvGraphMolecule>& Molecules(const char* path) {
  static std::vector<QvChem::QvGraphMolecule> egfr, nci;
  std::vector<QvChem::QvGraphMolecule>& mols = path == kEgfr ? egfr : nci;
  if (mols.empty() && std::filesystem::exists(path)) {
    QvChem::qvmolistream in(path);
    QvChem::QvGraphMolecule mol;
    while (QvChem::QvReadMolecule(in, mol)) mols.emplace_back(mol);
  }
  return mols;
}

void WriteSdFile(benchmark::State& state, const char* source, bool copyEach) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  std::vector<QvChem::QvGraphMolecule> mols = Molecules(source);
  if (mols.empty()) {
    state.SkipWithError((std::string(source) + " is absent").c_str());
    return;
  }
  const std::string path = QvBench::ScratchPath("written.sdf").string();
  int64_t records = 0;
  for (auto _ : state) {
    QvChem::qvmolostream out(path);
    for (QvChem::QvGraphMolecule& mol : mols)
      records += (copyEach ? QvChem::QvWriteConstMolecule(out, mol) : QvChem::QvWriteMolecule(out, mol)) == 0;
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(records);
}

void BM_WriteSdEgfrConst(benchmark::State& state) { WriteSdFile(state, kEgfr, true); }
void BM_WriteSdEgfr(benchmark::State& state) { WriteSdFile(state, kEgfr, false); }
void BM_WriteSdNciConst(benchmark::State& state) { WriteSdFile(state, kNci, true); }

BENCHMARK(BM_WriteSdEgfrConst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSdEgfr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSdNciConst)->Unit(benchmark::kMillisecond);

}  // namespace
