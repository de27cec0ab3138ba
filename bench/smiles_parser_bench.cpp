// Parse speed of the SMILES reader on the 5,000 NCI molecules of rdkit-data, in molecules
// per second: the whole reader with kekulization, and the token loop with its finishing
// steps alone. bench/peers/smiles_rdkit_bench.py runs it beside RDKit's MolFromSmiles.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/nci_bench.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"

namespace {

using QvBench::NciSmiles;

void RunNci(benchmark::State& state, bool kekulize) {
  const std::vector<std::string>& smiles = NciSmiles();
  if (smiles.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvChem::QvSmilesParserOptions options;
  options.quiet = true;
  options.noKekulize = !kekulize;
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state) {
    for (const std::string& text : smiles) {
      QvChem::QvGraphMolecule mol;
      benchmark::DoNotOptimize(QvChem::QvParseSmiles(mol, text.c_str(), options));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * smiles.size()));
}

void BM_ParseNciSmiles(benchmark::State& state) { RunNci(state, true); }
void BM_ParseNciSmilesNoKekulize(benchmark::State& state) { RunNci(state, false); }

// SMILES to a perceived molecule: the reader, rings, aromaticity and chirality, one
// molecule reused as a caller reading a file would.
void BM_SmilesToMolNci(benchmark::State& state) {
  const std::vector<std::string>& smiles = NciSmiles();
  if (smiles.empty()) {
    state.SkipWithError("the NCI file of rdkit-data is absent");
    return;
  }
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  QvChem::QvGraphMolecule mol;
  for (auto _ : state)
    for (const std::string& text : smiles) benchmark::DoNotOptimize(QvChem::QvSmilesToMol(mol, text));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * smiles.size()));
}

BENCHMARK(BM_ParseNciSmiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmilesToMolNci)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNciSmilesNoKekulize)->Unit(benchmark::kMillisecond);

}  // namespace
