// PDB reading in atoms per second: reading alone, reading with connectivity from 3D, and
// connectivity alone, on 6c83 and the aurka protein of rdkit-data and on the files named in
// QV_PDB_FILES (colon-separated), where bench/peers/pdb_reader_peer.py puts 6c83 repeated as chains
// to 50,000 and 500,000 atoms. The text is read from memory; files not installed are skipped.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"

namespace {

const char* const kDataDir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ReadOne(const std::string& text, QvChem::QvMolBase& mol) {
  QvPlatform::qvisstream in;
  in.openstring(text.data(), text.size(), false);
  return QvChem::QvReadPDBFile(in, mol, QvChem::QvPDBReadFlavor::Default);
}

void Read(benchmark::State& state, const std::string& text, bool bonds) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned atoms = 0;
  for (auto _ : state) {
    QvChem::QvGraphMolecule mol;
    if (!ReadOne(text, mol)) state.SkipWithError("no molecule");
    if (bonds) QvChem::QvDetermineConnectivity(mol, true);
    atoms = mol.NumAtoms();
    benchmark::DoNotOptimize(mol.NumBonds());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * atoms);
  state.counters["atoms"] = atoms;
}

void Connectivity(benchmark::State& state, const std::string& text) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::QvGraphMolecule mol;
  ReadOne(text, mol);
  std::vector<QvChem::QvBondBase*> bonds;
  for (auto _ : state) {
    state.PauseTiming();
    bonds.clear();
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
    for (QvChem::QvBondBase* bond : bonds) mol.DeleteBond(bond);
    mol.Sweep();
    state.ResumeTiming();
    QvChem::QvDetermineConnectivity(mol, true);
    benchmark::DoNotOptimize(mol.NumBonds());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * mol.NumAtoms());
  state.counters["bonds"] = mol.NumBonds();
}

const bool kRegistered = [] {
  std::vector<std::string> paths = {std::string(kDataDir) + "6c83.pdb",
                                    std::string(kDataDir) + "aurka_protein_2c6e.pdb"};
  const char* extra = std::getenv("QV_PDB_FILES");
  std::stringstream list(extra ? extra : "");
  for (std::string path; std::getline(list, path, ':');) paths.push_back(path);
  for (const std::string& path : paths) {
    if (!std::filesystem::exists(path)) continue;
    auto text = std::make_shared<const std::string>(ReadText(path));
    const std::string name = std::filesystem::path(path).stem().string();
    benchmark::RegisterBenchmark(("BM_PDBRead/" + name).c_str(),
                                 [text](benchmark::State& s) { Read(s, *text, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_PDBReadWithBonds/" + name).c_str(),
                                 [text](benchmark::State& s) { Read(s, *text, true); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Connectivity/" + name).c_str(),
                                 [text](benchmark::State& s) { Connectivity(s, *text); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
