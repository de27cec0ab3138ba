// PDB reading in atoms per second: reading alone, reading with connectivity from 3D, and
// connectivity alone, on 6c83 and the aurka protein of rdkit-data and on the files named in
// QV_PDB_FILES (colon-separated), where bench/peers/pdb_reader_peer.py puts 6c83 repeated as chains
// to 50,000 and 500,000 atoms. The text is read from memory; files not installed are skipped.
// BM_PDBReadLinks reads made-up cysteine pairs, one LINK record per pair, at 10^5 and 10^6
// atoms (10^4 and 10^5 links): ten times the input should take about ten times as long.
// BM_PDBReadWithoutLinks reads the same atoms without the LINK records.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/pdb_bench_files.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"

namespace {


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

// Residues of five atoms (N, CA, C, O, SG), 5,000 to a chain; residues 2k and 2k+1 lie 2.04
// apart at their SG atoms and are joined by a LINK record in the header.
std::string LinkedCysteines(unsigned atoms, bool withLinks = true) {
  const unsigned residues = atoms / 5;
  const char* const chains = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string links, body;
  char line[128];
  const char* const names[5] = {" N  ", " CA ", " C  ", " O  ", " SG "};
  unsigned serial = 0;
  for (unsigned r = 0; r < residues; ++r) {
    const char chain = chains[(r / 5000) % 62];
    const unsigned number = r % 5000 + 1;
    const double x = 8.0 * (r / 2 % 100), y = 8.0 * (r / 200 % 100), z = 8.0 * (r / 20000);
    const double side = r % 2 == 0 ? 0.0 : 2.04;
    for (unsigned a = 0; a < 5; ++a) {
      std::snprintf(line, sizeof line, "ATOM  %5u %4s CYS %c%4u    %8.3f%8.3f%8.3f  1.00 20.00           %c\n",
                    ++serial % 100000, names[a], chain, number, x + side, y + 1.2 * a, z,
                    a == 4 ? 'S' : names[a][1]);
      body += line;
    }
    if (withLinks && r % 2 == 1) {
      std::snprintf(line, sizeof line,
                    "LINK         SG  CYS %c%4u                 SG  CYS %c%4u     1555   1555  2.04\n",
                    chain, number - 1, chain, number);
      links += line;
    }
  }
  return links + body + "END\n";
}

const bool kRegistered = [] {
  for (bool links : {true, false})
    for (unsigned atoms : {100000u, 1000000u}) {
      // Made on first use, so that other benchmarks do not pay for it.
      auto text = std::make_shared<std::string>();
      const std::string name = links ? "BM_PDBReadLinks/" : "BM_PDBReadWithoutLinks/";
      benchmark::RegisterBenchmark((name + std::to_string(atoms)).c_str(),
                                   [text, atoms, links](benchmark::State& s) {
                                     if (text->empty()) *text = LinkedCysteines(atoms, links);
                                     Read(s, *text, false);
                                   })
          ->Unit(benchmark::kMillisecond);
    }
  for (const auto& [name, path] : QvBench::PDBBenchFiles({"6c83.pdb", "aurka_protein_2c6e.pdb"})) {
    auto text = std::make_shared<const std::string>(ReadText(path));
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
