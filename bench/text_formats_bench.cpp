// Text formats in molecules per second: XYZ, MacroModel and FASTA reading on files named by
// QV_TEXT_FILES (colon-separated, format from the extension; bench/peers/text_formats_peer.py
// makes them and times the peers in the same run), SLN beside SMILES writing on the NCI set,
// and the large inputs: XYZ of 10^5 and 10^6 atoms, FASTA of 1,000, 10,000 and 100,000 residues and
// SLN of 10,000- and 100,000-atom chains, each counted in atoms (residues) per second.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/formats/fasta_format.h"
#include "chem/formats/sln_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

// Atoms only for XYZ, as RDKit's block reader gives them: no bonds from geometry, no rings.
unsigned ReadFlavour(unsigned format) {
  return format == QvFormat::XYZ ? 0 : QvGetDefaultIFlavor(format);
}

void ReadText(benchmark::State& state, const std::string& text, unsigned format, bool countAtoms,
              unsigned flavour = ~0u) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  QvGraphMolecule mol;
  auto readAll = [&] {
    int64_t read = 0;
    qvmolistream in;
    in.SetFormat(format);
    in.SetFlavor(format, flavour != ~0u ? flavour : ReadFlavour(format));
    in.openstring(text);
    while (QvReadMolecule(in, mol)) read += countAtoms ? mol.NumAtoms() : 1;
    return read;
  };
  // One untimed pass first: a large input runs a single timed iteration, which would
  // otherwise also pay for the first touch of every page the molecule takes.
  readAll();
  int64_t items = 0;
  for (auto _ : state) items += readAll();
  state.SetItemsProcessed(items);
}

void ReadFile(benchmark::State& state, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  ReadText(state, text.str(), QvGetFileFormat(QvGetFileExtension(path.c_str())), false);
}

const std::vector<std::unique_ptr<QvGraphMolecule>>& NCIMolecules() {
  static const auto molecules = [] {
    std::vector<std::unique_ptr<QvGraphMolecule>> all;
    QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
    qvmolistream in("/usr/share/RDKit/Data/NCI/first_5K.smi");
    for (auto mol = std::make_unique<QvGraphMolecule>(); QvReadMolecule(in, *mol);
         mol = std::make_unique<QvGraphMolecule>())
      all.push_back(std::move(mol));
    return all;
  }();
  return molecules;
}

void BM_WriteNCI(benchmark::State& state, unsigned format) {
  const auto& molecules = NCIMolecules();
  if (molecules.empty()) return state.SkipWithError("the NCI SMILES file is absent");
  std::string out;
  int64_t items = 0;
  for (auto _ : state)
    for (const auto& mol : molecules) {
      QvWriteMolToString(out, format, QvGetDefaultOFlavor(format), false, *mol);
      ++items;
    }
  state.SetItemsProcessed(items);
}
BENCHMARK_CAPTURE(BM_WriteNCI, SLN, QvFormat::SLN)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteNCI, SMILES, QvFormat::CAN)->Unit(benchmark::kMillisecond);

std::string LargeXYZ(int64_t atoms) {
  std::string text = std::to_string(atoms) + "\nlarge\n";
  char line[96];
  for (int64_t i = 0; i < atoms; ++i) {
    std::snprintf(line, sizeof line, "%s %10.5f %10.5f %10.5f\n", i % 3 ? "C" : "O", 0.1 * (i % 997),
                  0.2 * (i % 101), 0.3 * (i / 997));
    text += line;
  }
  return text;
}

void BM_ReadXYZLarge(benchmark::State& state) {
  ReadText(state, LargeXYZ(state.range(0)), QvFormat::XYZ, true);
}
BENCHMARK(BM_ReadXYZLarge)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadFASTALarge(benchmark::State& state) {
  const char letters[] = "ACDEFGHIKLMNPQRSTVWY";
  std::string text = ">Id large\n";
  for (int64_t i = 0; i < state.range(0); ++i) {
    text += letters[(i * 7) % 20];
    if (i % 60 == 59) text += '\n';
  }
  text += '\n';
  // Range 1: 1 with the default flavour's ring and aromaticity perception after reading.
  ReadText(state, text, QvFormat::FASTA, false, state.range(1) ? QvGetDefaultIFlavor(QvFormat::FASTA) : 0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadFASTALarge)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_WriteSLNChain(benchmark::State& state) {
  std::string smiles;
  for (int64_t i = 0; i < state.range(0); ++i) smiles += i % 50 == 49 ? "C(O)" : "C";
  QvGraphMolecule mol;
  QvSmilesToMol(mol, smiles);
  std::string out;
  for (auto _ : state) QvCreateSLN(out, mol, QvSLNOption::Name);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteSLNChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

const bool kRegistered = [] {
  const char* files = std::getenv("QV_TEXT_FILES");
  std::stringstream list(files ? files : "");
  for (std::string path; std::getline(list, path, ':');) {
    if (!std::filesystem::exists(path)) continue;
    benchmark::RegisterBenchmark(("BM_ReadFile/" + std::filesystem::path(path).filename().string()).c_str(),
                                 [path](benchmark::State& state) { ReadFile(state, path); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

namespace {

void BM_FASTAReaderOnly(benchmark::State& state) {
  const char letters[] = "ACDEFGHIKLMNPQRSTVWY";
  std::string text = ">Id large\n";
  for (int64_t i = 0; i < state.range(0); ++i) text += letters[(i * 7) % 20];
  text += '\n';
  for (auto _ : state) {
    QvChem::qvmolistream in;
    in.SetFormat(QvChem::QvFormat::FASTA);
    in.openstring(text);
    QvChem::QvGraphMolecule mol;
    QvChem::QvReadFASTAFile(in, mol, false, false);
    state.PauseTiming();
    { QvChem::QvGraphMolecule gone(std::move(mol)); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FASTAReaderOnly)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
