// Structure from 3D on proteins of rdkit-data, reported per residue: bond orders from bare
// coordinates (every bond reset to single first) and secondary structure (forced, so each
// iteration redoes the work), and the structure read's steps after connectivity over their one
// shared bond graph (bond orders, hydrogens, charges, secondary structure, aromaticity).
// structure_3d_peer.py times Open Babel's bond perception and
// mkdssp on the same files. Skips the files that are not installed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "chem/model/chem_predicates.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/perception/secondary_structure.h"
#include "chem/perception/structure_perception.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/structure_files.h"

namespace {

// Three timed bodies share one preparation, in which Load reads a protein and perceives its rings;
// a failed read ends the benchmark as skipped. Bond perception writes into the molecule that the
// next iteration uses, so the two bodies that repeat it first put the molecule back to single
// bonds with the clock stopped. Rates are scaled by the number of atoms that QvIsCAlpha matches.
const std::string kDataDir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

// Clears charges and implicit hydrogen counts along with the bond orders, so that no result of the
// last round feeds the next. Perception flags stay as they are, which is why BM_StructureSteps
// clears the aromaticity flag itself.
void ResetToSingleBonds(QvChem::QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) bonds->Target()->SetOrder(1);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    atoms->Target()->SetFormalCharge(0);
    atoms->Target()->SetImplicitHCount(0);
  }
}

// On false the state already carries the skip error, and the caller must return before its timed
// loop. Rings are perceived here, outside the timing.
bool Load(benchmark::State& state, const std::string& file, QvChem::QvGraphMolecule& mol) {
  if (!QvTest::ReadPdbFile(kDataDir + file, mol, false)) {
    state.SkipWithError("rdkit-data is not installed");
    return false;
  }
  QvChem::QvPerceiveRings(mol);
  return true;
}

void BM_BondOrdersFrom3D(benchmark::State& state, const std::string& file) {
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::QvGraphMolecule mol;
  if (!Load(state, file, mol)) return;
  const unsigned residues = QvChem::QvCount(mol, QvChem::QvIsCAlpha());
  for (auto _ : state) {
    // Keeps the reset out of the measured time. Pausing and resuming have a small cost of their
    // own in each iteration, which weighs more the shorter the timed call is.
    state.PauseTiming();
    ResetToSingleBonds(mol);
    state.ResumeTiming();
    QvChem::QvPerceiveBondOrders(mol);
  }
  // Makes the item rate residues per second: 100 iterations over 300 residues count as 30,000
  // items.
  state.SetItemsProcessed(int64_t(state.iterations()) * residues);
  state.counters["residues"] = residues;
}

void BM_SecondaryStructure(benchmark::State& state, const std::string& file) {
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::QvGraphMolecule mol;
  if (!Load(state, file, mol)) return;
  // Bond orders come before hydrogens, because implicit hydrogen counts depend on the bond orders.
  // Both run once as preparation, and the loop needs no reset.
  QvChem::QvPerceiveBondOrders(mol);
  QvChem::QvAssignImplicitHydrogens(mol);
  const unsigned residues = QvChem::QvCount(mol, QvChem::QvIsCAlpha());
  for (auto _ : state) benchmark::DoNotOptimize(QvChem::QvPerceiveSecondaryStructure(mol, true));
  state.SetItemsProcessed(int64_t(state.iterations()) * residues);
  state.counters["residues"] = residues;
}

void BM_StructureSteps(benchmark::State& state, const std::string& file) {
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::QvGraphMolecule mol;
  if (!Load(state, file, mol)) return;
  const unsigned residues = QvChem::QvCount(mol, QvChem::QvIsCAlpha());
  QvChem::QvStructureSteps steps;
  steps.rings = steps.bondOrders = steps.hydrogens = steps.charges = true;
  steps.secondaryStructure = true;
  steps.aromaticityModel = 2;
  for (auto _ : state) {
    state.PauseTiming();
    ResetToSingleBonds(mol);
    // Without this the flag set by one iteration would still mark aromaticity as perceived in the
    // next, although the bond orders have been reset.
    mol.SetPerceived(QvChem::QvPerceived::Aromaticity, false);
    state.ResumeTiming();
    QvChem::QvRunStructureSteps(mol, steps);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * residues);
  state.counters["residues"] = residues;
}

// The second argument only names the case, as in BM_BondOrdersFrom3D/5dpv; the string is the file
// name that Load appends to kDataDir.
BENCHMARK_CAPTURE(BM_BondOrdersFrom3D, 5dpv, std::string("5dpv.pdb"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BondOrdersFrom3D, 6c83, std::string("6c83.pdb"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SecondaryStructure, 5dpv, std::string("5dpv.pdb"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SecondaryStructure, 6c83, std::string("6c83.pdb"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StructureSteps, 6c83, std::string("6c83.pdb"))->Unit(benchmark::kMicrosecond);

}  // namespace
