// The graph steps of the default structure read, each timed alone on one molecule read and
// perceived once: the shared bond graph (BM_StructureGraph), the ring search over it
// (BM_StructureRings), the same from ring flags cleared and recorded by a fresh snapshot as
// the default read's are (BM_StructureRingsRecorded), the hydrogen and charge pass from
// cleared hydrogen counts (BM_StructureHydrogens) and aromaticity over it
// (BM_StructureAromatic). Files as
// pdb_default_read_bench takes them (rdkit-data's proteins, then QV_PDB_FILES). The molecule
// holds the flags of its first perception, so every pass reads what the default read reads.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/pdb_bench_files.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/formal_charges.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"

namespace {

std::unique_ptr<QvChem::QvGraphMolecule> ReadPerceived(const std::string& path) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::qvmolistream in;
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  if (!in.open(path) || !QvChem::QvReadMolecule(in, *mol)) return nullptr;
  return mol;
}

enum class Step { Graph, Rings, RingsRecorded, Hydrogens, Aromatic };

void ClearRingFlags(QvChem::QvGraphMolecule& mol) {
  for (QvChem::QvAtomBase* atom : mol.GetState().GetAtomVector()) atom->SetInRing(false);
  for (QvChem::QvBondBase* bond : mol.GetState().GetBondVector()) bond->SetInRing(false);
  mol.SetPerceived(QvChem::QvPerceived::Rings, false);
}

void Run(benchmark::State& state, const std::string& path, Step step) {
  const std::unique_ptr<QvChem::QvGraphMolecule> mol = ReadPerceived(path);
  if (mol == nullptr) {
    state.SkipWithError("nothing read");
    return;
  }
  const QvChem::QvBondGraphSnapshot snapshot(*mol);
  for (auto _ : state) {
    switch (step) {
      case Step::Graph: {
        // Recording the ring flags for the ring search, as the default read does.
        const QvChem::QvBondGraphSnapshot fresh(*mol, true);
        benchmark::DoNotOptimize(fresh.Graph().EntryCount());
        break;
      }
      case Step::Rings:
        mol->SetPerceived(QvChem::QvPerceived::Rings, false);
        QvChem::QvPerceiveRings(*mol, snapshot.Graph());
        break;
      case Step::RingsRecorded: {
        state.PauseTiming();
        ClearRingFlags(*mol);
        const QvChem::QvBondGraphSnapshot recorded(*mol, true);
        state.ResumeTiming();
        QvChem::QvPerceiveRings(*mol, recorded.Graph(), recorded.RingFlagsAtFill());
        break;
      }
      case Step::Hydrogens: {
        state.PauseTiming();
        for (QvChem::QvAtomBase* atom : mol->GetState().GetAtomVector()) atom->SetImplicitHCount(0);
        state.ResumeTiming();
        QvChem::QvAtomFlagCensus census;
        QvChem::QvAssignHydrogensAndFormalCharges(*mol, snapshot.Graph(), &census);
        break;
      }
      case Step::Aromatic:
        mol->SetPerceived(QvChem::QvPerceived::Aromaticity, false);
        QvChem::QvAssignAromaticFlags(*mol, snapshot.Graph(), 2);
        break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * mol->NumAtoms());
}

const bool kRegistered = [] {
  for (const auto& [name, path] : QvBench::PDBBenchFiles()) {
    for (const auto& [label, step] : {std::pair{"BM_StructureGraph/", Step::Graph},
                                      std::pair{"BM_StructureRings/", Step::Rings},
                                      std::pair{"BM_StructureRingsRecorded/", Step::RingsRecorded},
                                      std::pair{"BM_StructureHydrogens/", Step::Hydrogens},
                                      std::pair{"BM_StructureAromatic/", Step::Aromatic}})
      benchmark::RegisterBenchmark((label + name).c_str(), [path, step](benchmark::State& s) {
        Run(s, path, step);
      })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
