// Residue perception on proteins of rdkit-data, reported per atom: the file's records and
// names are removed before every iteration, so each run perceives chains, templates, hetero
// groups, records, names, order and serial numbers from the bare graph (hetero groups
// included, waters left out). residue_perception_peer.py times Open Babel's chain
// perception on the same structures. Skips the files that are not installed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/perception/residue_perception.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/structure_files.h"

namespace {

const std::string kDataDir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

void MakeBare(QvChem::QvMolBase& mol) {
  QvChem::QvClearResidues(mol);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) atoms->Target()->SetName("");
}

void BM_PerceiveResidues(benchmark::State& state, const std::string& file) {
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::QvGraphMolecule mol;
  if (!QvTest::ReadPdbFile(kDataDir + file, mol, true)) {
    state.SkipWithError("rdkit-data is not installed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    MakeBare(mol);
    state.ResumeTiming();
    QvChem::QvPerceiveResidues(mol, QvChem::QvResiduePreserve::None);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * mol.NumAtoms());
  state.counters["atoms"] = mol.NumAtoms();
}

BENCHMARK_CAPTURE(BM_PerceiveResidues, 5dpv, std::string("5dpv.pdb"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PerceiveResidues, 6c83, std::string("6c83.pdb"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PerceiveResidues, aurka_with_hydrogens,
                  std::string("aurka_protein_2c6e.pdb"))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
