// Bond-order perception from 3D alone, on PDB files read as the stream's default read leaves
// them before the step (reader, connectivity, the shared bond graph, rings): the aurka protein
// and 6c83 of rdkit-data and those named in QV_PDB_FILES (colon-separated). Each iteration
// reads the file again outside the timing, as the step changes the molecule.
//
// With QV_BOND_ORDERS_DUMP=DIR set, each file's result is written to DIR/<stem>.orders instead
// of timed: per atom its index, charge, implicit hydrogens and aromatic flag, per bond its
// index, ends, order and aromatic flag, so that two builds can be compared line by line.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/pdb_bench_files.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/rings.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/error_handler.h"

namespace {

using Molecules = std::vector<std::unique_ptr<QvChem::QvGraphMolecule>>;

// Every molecule of the file, read and connected as the default read does before its steps.
Molecules ReadConnected(const std::string& path) {
  Molecules mols;
  QvChem::qvmolistream in;
  if (!in.open(path)) return mols;
  for (;;) {
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    if (!QvChem::QvReadPDBFile(in, *mol, QvChem::QvPDBReadFlavor::Default)) break;
    QvChem::QvDetermineConnectivity(*mol, true);
    mols.push_back(std::move(mol));
  }
  return mols;
}

// Rings, then bond orders over one snapshot, as the structure steps run them.
void PerceiveOrders(QvChem::QvMolBase& mol) {
  const QvChem::QvBondGraphSnapshot snapshot(mol);
  QvChem::QvPerceiveRings(mol, snapshot.Graph());
  QvChem::QvPerceiveBondOrders(mol, snapshot.Graph());
}

bool Dump(const std::string& path, const std::string& out) {
  std::FILE* file = std::fopen(out.c_str(), "w");
  if (file == nullptr) return false;
  unsigned molIdx = 0;
  for (const auto& mol : ReadConnected(path)) {
    PerceiveOrders(*mol);
    std::fprintf(file, "mol %u atoms %u bonds %u\n", molIdx++, mol->NumAtoms(), mol->NumBonds());
    const std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol->GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      const QvChem::QvAtomBase* atom = atoms->Target();
      std::fprintf(file, "a %u %d %u %d\n", atom->GetIdx(), atom->GetFormalCharge(),
                   atom->GetImplicitHCount(), atom->IsAromatic() ? 1 : 0);
    }
    const std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const QvChem::QvBondBase* bond = bonds->Target();
      std::fprintf(file, "b %u %u %u %u %d\n", bond->GetIdx(), bond->GetBgnIdx(),
                   bond->GetEndIdx(), bond->GetOrder(), bond->IsAromatic() ? 1 : 0);
    }
  }
  return std::fclose(file) == 0;
}

void Orders(benchmark::State& state, const std::string& path) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  for (auto _ : state) {
    state.PauseTiming();
    const Molecules mols = ReadConnected(path);
    if (mols.empty()) {
      state.SkipWithError("nothing read");
      return;
    }
    for (const auto& mol : mols) {
      const QvChem::QvBondGraphSnapshot snapshot(*mol);
      QvChem::QvPerceiveRings(*mol, snapshot.Graph());
      state.ResumeTiming();
      QvChem::QvPerceiveBondOrders(*mol, snapshot.Graph());
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

const bool kRegistered = [] {
  const char* dumpDir = std::getenv("QV_BOND_ORDERS_DUMP");
  for (const auto& [name, path] : QvBench::PDBBenchFiles()) {
    if (dumpDir != nullptr) {
      QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
      if (!Dump(path, std::string(dumpDir) + "/" + name + ".orders"))
        std::fprintf(stderr, "cannot write the dump of %s\n", path.c_str());
      continue;
    }
    benchmark::RegisterBenchmark(("BM_BondOrders3D/" + name).c_str(),
                                 [path](benchmark::State& s) { Orders(s, path); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
