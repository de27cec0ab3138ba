// mmCIF writing in atoms per second: 6c83 of rdkit-data (4,937 atoms, bonds from 3D) as one
// macromolecular document, and the same structure repeated ten times as further chains
// (49,370 atoms), whose time should be about ten times that of one copy. A ligand of the file
// is written as a chemical-component document. bench/peers/mmcif_writer_peer.py runs this program
// beside gemmi's own mmCIF writing of 6c83.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "chem/model/chem_predicates.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/subset_copy.h"
#include "chem/model/residue.h"
#include "chem/structure/cif_options.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/mmcif_writer.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"

namespace {

const char* const kFile = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The atom records of the file repeated, each copy on chains of its own and moved 200 A apart.
std::string Repeated(const std::string& text, int copies) {
  if (copies == 1) return text;
  static const char kChains[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::ostringstream out;
  for (int copy = 0; copy < copies; ++copy) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0) continue;
      if (line.size() < 54) continue;
      const char chain = line[21];
      const int index = chain >= 'A' && chain <= 'D' ? chain - 'A' : 0;
      line[21] = kChains[(copy * 4 + index) % 52];
      char x[16];
      std::snprintf(x, sizeof x, "%8.3f", std::stod(line.substr(30, 8)) + 200.0 * copy);
      line.replace(30, 8, x);
      out << line << '\n';
    }
  }
  out << "END\n";
  return out.str();
}

bool Load(QvChem::QvMolBase& mol, int copies) {
  const std::string text = Repeated(ReadText(kFile), copies);
  QvPlatform::qvisstream in;
  in.openstring(text.data(), text.size(), false);
  if (!QvChem::QvReadPDBFile(in, mol, 0x16)) return false;
  QvChem::QvDetermineConnectivity(mol, true);
  return true;
}

void WriteMMCIF(benchmark::State& state) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::QvGraphMolecule mol;
  if (!Load(mol, static_cast<int>(state.range(0)))) {
    state.SkipWithError("6c83.pdb of rdkit-data is not installed");
    return;
  }
  const QvChem::QvCIFOptions options;
  std::string text;
  for (auto _ : state) {
    if (!QvChem::QvMMCIFText(mol, text, options)) state.SkipWithError("not written");
    benchmark::DoNotOptimize(text.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * mol.NumAtoms());
  state.counters["atoms"] = mol.NumAtoms();
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(WriteMMCIF)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void WriteChemComp(benchmark::State& state) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::QvGraphMolecule mol;
  if (!Load(mol, 1)) {
    state.SkipWithError("6c83.pdb of rdkit-data is not installed");
    return;
  }
  QvChem::QvResidue ligand;
  ligand.SetName("ACP");
  ligand.SetResidueNumber(501);
  ligand.SetChainID("A");
  QvChem::QvGraphMolecule component;
  QvChem::QvSubsetMol(component, mol, QvChem::QvAtomIsInResidue(ligand));
  const QvChem::QvCIFOptions options;
  std::string text;
  for (auto _ : state) {
    if (!QvChem::QvMMCIFText(component, text, options)) state.SkipWithError("not written");
    benchmark::DoNotOptimize(text.size());
  }
  state.counters["atoms"] = component.NumAtoms();
}
BENCHMARK(WriteChemComp)->Unit(benchmark::kMicrosecond);

}  // namespace
