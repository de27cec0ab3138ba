// Secondary structure perception alone, on the first molecule of a PDB file read as the
// stream's default read prepares it (connectivity, rings, bond orders, hydrogens, charges),
// over one bond graph snapshot taken once. Files: the aurka protein and 6c83 of rdkit-data and
// those named in QV_PDB_FILES (colon-separated). After the first iteration the residue records
// already hold the values, so later ones time the perception without the record writes.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/pdb_bench_files.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/formal_charges.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/perception/secondary_structure.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/error_handler.h"

namespace {


void Perceive(benchmark::State& state, const std::string& path) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::qvmolistream in;
  QvChem::QvGraphMolecule mol;
  if (!in.open(path) || !QvChem::QvReadPDBFile(in, mol, QvChem::QvPDBReadFlavor::Default)) {
    state.SkipWithError("cannot read");
    return;
  }
  QvChem::QvDetermineConnectivity(mol, true);
  const QvChem::QvBondGraphSnapshot snapshot(mol);
  const QvChem::QvBondGraph& graph = snapshot.Graph();
  QvChem::QvPerceiveRings(mol, graph);
  QvChem::QvPerceiveBondOrders(mol, graph);
  QvChem::QvAssignImplicitHydrogens(mol, graph);
  QvChem::QvAssignFormalCharges(mol, graph);
  for (auto _ : state)
    benchmark::DoNotOptimize(QvChem::QvPerceiveSecondaryStructure(mol, true, graph));
  state.counters["atoms"] = mol.NumAtoms();
}

const bool kRegistered = [] {
  for (const auto& [name, path] : QvBench::PDBBenchFiles()) {
    benchmark::RegisterBenchmark(("BM_SecondaryStructure/" + name).c_str(),
                                 [path](benchmark::State& s) { Perceive(s, path); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
