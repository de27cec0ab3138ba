// The RDKit-compatible row on the 5,000 NCI molecules of rdkit-data: the whole row, each group
// alone, qed alone, the row through the descriptor calculator's batch on every hardware thread,
// and polyethylene glycol chains of growing length. rdkit_descriptors_rdkit_bench.py times
// RDKit's functions for the same columns in the same run and prints the ratios.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/nci_bench.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/descriptor_calculator.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/sources/rdkit_descriptor_schema.h"
#include "fp/sources/rdkit_descriptor_source.h"
#include "fp/sources/rdkit_group_registry.h"

namespace {

const std::vector<std::unique_ptr<QvChem::QvGraphMolecule>>& Molecules() {
  static const auto mols = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> result;
    for (const std::string& smiles : QvBench::NciSmiles()) {
      auto mol = std::make_unique<QvChem::QvGraphMolecule>();
      if (QvChem::QvSmilesToMol(*mol, smiles)) result.push_back(std::move(mol));
    }
    return result;
  }();
  return mols;
}

void RunRequest(benchmark::State& state, const QvFP::ColumnRequest& request) {
  const auto& mols = Molecules();
  if (mols.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state)
    for (const auto& mol : mols) {
      QvFP::ComputeContext context(*mol);
      benchmark::DoNotOptimize(QvFP::MakeRDKitDescriptors(context.Molecule(), context, request));
    }
  state.SetItemsProcessed(state.iterations() * mols.size());
}

void BM_RDKitRow(benchmark::State& state) { RunRequest(state, QvFP::ColumnRequest::All()); }
BENCHMARK(BM_RDKitRow)->Unit(benchmark::kMillisecond);

// One group's columns; the argument is the registry position.
void BM_RDKitGroup(benchmark::State& state) {
  const QvFP::RDKitGroup& group = QvFP::rdkit_group_registry()[state.range(0)];
  std::vector<std::uint64_t> columns(group.columns.begin(), group.columns.end());
  RunRequest(state, QvFP::ColumnRequest::FromIndices(columns));
}
BENCHMARK(BM_RDKitGroup)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

void BM_Qed(benchmark::State& state) {
  RunRequest(state, QvFP::ColumnRequest::FromIndices(
                        {QvFP::RDKitDescriptorSchema()->IndexOf("qed")}));
}
BENCHMARK(BM_Qed)->Unit(benchmark::kMillisecond);

void BM_RDKitBatch(benchmark::State& state) {
  const auto& mols = Molecules();
  if (mols.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  std::vector<const QvChem::QvMolBase*> pointers;
  for (const auto& mol : mols) pointers.push_back(mol.get());
  const QvFP::DescriptorCalculator calculator(
      {QvFP::DescriptorSourceEntry(std::make_shared<QvFP::RDKitDescriptorSource>())});
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state) benchmark::DoNotOptimize(calculator.CalculateBatch(pointers));
  state.SetItemsProcessed(state.iterations() * mols.size());
}
BENCHMARK(BM_RDKitBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// HO(CCO)nH: 3n + 1 heavy atoms; past the matrix limit the cubic indices are skipped.
QvChem::QvGraphMolecule PolyethyleneGlycol(int units) {
  std::string smiles = "O";
  for (int unit = 0; unit < units; ++unit) smiles += "CCO";
  QvChem::QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, smiles);
  return mol;
}

void BM_PolyethyleneGlycolRow(benchmark::State& state) {
  const QvChem::QvGraphMolecule mol = PolyethyleneGlycol(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(QvFP::MakeRDKitDescriptors(mol));
  state.counters["heavy_atoms"] = 3.0 * state.range(0) + 1;
}
BENCHMARK(BM_PolyethyleneGlycolRow)->Arg(333)->Arg(3333)->Unit(benchmark::kMillisecond);

// One group on a chain: arguments are the registry position and the unit count.
void BM_PolyethyleneGlycolGroup(benchmark::State& state) {
  const QvChem::QvGraphMolecule mol = PolyethyleneGlycol(static_cast<int>(state.range(1)));
  const QvFP::RDKitGroup& group = QvFP::rdkit_group_registry()[state.range(0)];
  const QvFP::ColumnRequest request = QvFP::ColumnRequest::FromIndices(
      std::vector<std::uint64_t>(group.columns.begin(), group.columns.end()));
  for (auto _ : state) {
    QvFP::ComputeContext context(mol);
    benchmark::DoNotOptimize(QvFP::MakeRDKitDescriptors(context.Molecule(), context, request));
  }
}
BENCHMARK(BM_PolyethyleneGlycolGroup)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 10, 1), {333, 3333}})
    ->Unit(benchmark::kMillisecond);

// Large single molecules: a decyl chain and 49 linked ten-atom drug-like units (500 heavy atoms,
// at the matrix limit, so every index is computed), and
// the protein chain whose SMILES the peer script writes to $QV_AURKA_SMILES (2,161 heavy atoms).
void RunLargeRow(benchmark::State& state, const std::string& smiles) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  QvChem::QvGraphMolecule mol;
  if (!QvChem::QvSmilesToMol(mol, smiles)) {
    state.SkipWithError("the SMILES did not parse");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(QvFP::MakeRDKitDescriptors(mol));
  state.counters["heavy_atoms"] = QvFP::count_heavy_atoms(mol);
}

void BM_LargeDrugLikeRow(benchmark::State& state) {
  std::string smiles = "CCCCCCCCCC";
  for (int unit = 0; unit < 49; ++unit) smiles += "c1ccc(cc1)C(=O)NC";
  RunLargeRow(state, smiles);
}
BENCHMARK(BM_LargeDrugLikeRow)->Unit(benchmark::kMillisecond);

void BM_AurkaProteinRow(benchmark::State& state) {
  const char* path = std::getenv("QV_AURKA_SMILES");
  std::ifstream in(path ? path : "");
  std::string smiles;
  if (!std::getline(in, smiles)) {
    state.SkipWithError("QV_AURKA_SMILES names no SMILES file");
    return;
  }
  RunLargeRow(state, smiles);
}
BENCHMARK(BM_AurkaProteinRow)->Unit(benchmark::kMillisecond);

}  // namespace
