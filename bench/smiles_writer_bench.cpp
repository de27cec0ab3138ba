// Canonical SMILES writing and the whole SMILES-to-molecule road on the 5,000 NCI molecules
// of rdkit-data, in molecules per second. bench/peers/smiles_writer_rdkit_bench.py runs it beside
// RDKit's MolToSmiles and MolFromSmiles on the same molecules.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/nci_bench.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"

namespace {

using QvBench::NciSmiles;

// Parsed and perceived once; only the writing is timed.
void BM_CanonicalSmilesNci(benchmark::State& state) {
  const auto& smiles = NciSmiles();
  if (smiles.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<QvChem::QvGraphMolecule> mols(smiles.size());
  for (size_t i = 0; i < smiles.size(); ++i) QvChem::QvSmilesToMol(mols[i], smiles[i]);
  std::string out;
  for (auto _ : state)
    for (const auto& mol : mols) {
      QvChem::QvCreateSmiles(out, mol);
      benchmark::DoNotOptimize(out.data());
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mols.size()));
}
BENCHMARK(BM_CanonicalSmilesNci)->Unit(benchmark::kMillisecond);

// Parse, rings, aromaticity and chirality.
void BM_SmilesToMolNci(benchmark::State& state) {
  const auto& smiles = NciSmiles();
  if (smiles.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state)
    for (const std::string& text : smiles) {
      QvChem::QvGraphMolecule mol;
      benchmark::DoNotOptimize(QvChem::QvSmilesToMol(mol, text));
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(smiles.size()));
}
BENCHMARK(BM_SmilesToMolNci)->Unit(benchmark::kMillisecond);

}  // namespace
