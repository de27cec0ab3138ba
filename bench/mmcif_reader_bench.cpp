// mmCIF reading and PDB writing in atoms per second: reading one block (every model, the
// queue emptied), writing each model as PDB records with CONECT, and both together, on the
// mmCIF files named in QV_MMCIF_FILES (colon-separated), where bench/peers/mmcif_reader_peer.py
// puts 6c83 as gemmi converts it and repeated to 20 models. PDB writing also runs on rdkit-data's
// 6c83.pdb read here with connectivity. Text is read from memory. BM_MMCIFDefaultRead is the
// road a user takes: the stream opened on the file and its default read of the first molecule,
// perception included. BM_MMCIFSteps times the steps of that read apart, with the peak resident
// memory of each (*_MB, VmHWM since the step before): the block text, the mmCIF reader, then
// the structure steps the stream runs on an mmCIF molecule, in its order.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/structure_steps.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/cif_reader.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/mmcif_reader.h"
#include "chem/structure/pdb_reader.h"
#include "chem/structure/pdb_writer.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every model of the block: the first and the queued ones.
std::vector<std::unique_ptr<QvChem::QvMolBase>> ReadModels(const std::string& text) {
  std::vector<std::unique_ptr<QvChem::QvMolBase>> models;
  QvChem::qvmolistream in;
  auto first = std::make_unique<QvChem::QvGraphMolecule>();
  if (!QvChem::QvReadMMCIFBlock(in, *first, "bench", text, 0x403F)) return models;
  models.push_back(std::move(first));
  while (in.HasQueuedMolecules()) models.push_back(in.PopQueuedMolecule());
  return models;
}

unsigned CountAtoms(const std::vector<std::unique_ptr<QvChem::QvMolBase>>& models) {
  unsigned atoms = 0;
  for (const auto& mol : models) atoms += mol->NumAtoms();
  return atoms;
}

void Read(benchmark::State& state, const std::string& text, bool write) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned atoms = 0;
  std::string pdb;
  for (auto _ : state) {
    const auto models = ReadModels(text);
    if (models.empty()) state.SkipWithError("not read");
    atoms = CountAtoms(models);
    if (write)
      for (const auto& mol : models) QvChem::QvPDBText(*mol, 0x345, pdb);
    benchmark::DoNotOptimize(pdb.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * atoms);
  state.counters["atoms"] = atoms;
}

// The stream's default read of the file's first molecule, as a user reads it: the stream opens
// the file, and no copy of the text is held beside it.
void DefaultRead(benchmark::State& state, const std::string& path) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned atoms = 0;
  for (auto _ : state) {
    QvChem::qvmolistream in(path);
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvReadMolecule(in, mol)) state.SkipWithError("not read");
    atoms = mol.NumAtoms();
    benchmark::DoNotOptimize(mol.NumBonds());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * atoms);
  state.counters["atoms"] = atoms;
}

void Steps(benchmark::State& state, const std::string& path) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  static const char* const kNames[] = {"text",      "reader",   "connect",   "graph",
                                       "rings",     "orders",   "hydrogens", "charges",
                                       "secondary", "aromatic", "destroy"};
  constexpr int kSteps = 11;
  double total[kSteps] = {}, peak[kSteps] = {};
  unsigned atoms = 0;
  QvBench::PeakSinceLastLap();
  QvBench::StepLaps lap(total, peak);
  for (auto _ : state) {
    QvChem::qvmolistream in;
    if (!in.open(path)) {
      state.SkipWithError("cannot open");
      return;
    }
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    lap.Start();
    std::string name, text;
    if (!QvChem::QvReadCIFDataBlock(in, name, text)) {
      state.SkipWithError("no block");
      return;
    }
    lap(0);
    if (!QvChem::QvReadMMCIFBlock(in, *mol, name, std::move(text), 0x403F)) {
      state.SkipWithError("not read");
      return;
    }
    lap(1);
    atoms = mol->NumAtoms();
    QvBench::TimedStructureSteps(*mol, lap, 2);
    mol.reset();
    lap(10);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * atoms);
  for (int k = 0; k < kSteps; ++k) {
    state.counters[kNames[k]] = total[k] / double(state.iterations());
    state.counters[std::string(kNames[k]) + "_MB"] = peak[k];
  }
}

void Write(benchmark::State& state, const std::vector<std::unique_ptr<QvChem::QvMolBase>>& models) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::string pdb;
  for (auto _ : state) {
    for (const auto& mol : models) QvChem::QvPDBText(*mol, 0x345, pdb);
    benchmark::DoNotOptimize(pdb.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * CountAtoms(models));
}

const bool kRegistered = [] {
  const std::string pdbPath = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb";
  if (std::filesystem::exists(pdbPath)) {
    auto models = std::make_shared<std::vector<std::unique_ptr<QvChem::QvMolBase>>>();
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    const std::string text = ReadText(pdbPath);
    QvPlatform::qvisstream in;
    in.openstring(text.data(), text.size(), false);
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
    QvChem::QvReadPDBFile(in, *mol, QvChem::QvPDBReadFlavor::Default);
    QvChem::QvDetermineConnectivity(*mol, true);
    models->push_back(std::move(mol));
    benchmark::RegisterBenchmark("BM_PDBWrite/6c83.pdb",
                                 [models](benchmark::State& s) { Write(s, *models); })
        ->Unit(benchmark::kMillisecond);
  }
  const char* files = std::getenv("QV_MMCIF_FILES");
  std::stringstream list(files ? files : "");
  for (std::string path; std::getline(list, path, ':');) {
    if (!std::filesystem::exists(path)) continue;
    // Read when a benchmark of the text first runs, so that a run of the file benchmark alone
    // holds no copy of it.
    auto text = std::make_shared<std::string>();
    const auto load = [path, text]() -> const std::string& {
      if (text->empty()) *text = ReadText(path);
      return *text;
    };
    const std::string name = std::filesystem::path(path).stem().string();
    benchmark::RegisterBenchmark(("BM_MMCIFRead/" + name).c_str(),
                                 [load](benchmark::State& s) { Read(s, load(), false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_MMCIFDefaultRead/" + name).c_str(),
                                 [path](benchmark::State& s) { DefaultRead(s, path); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_MMCIFSteps/" + name).c_str(), [path](benchmark::State& s) {
      Steps(s, path);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_MMCIFReadWritePDB/" + name).c_str(),
                                 [load](benchmark::State& s) { Read(s, load(), true); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
