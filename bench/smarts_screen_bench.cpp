// The SMARTS screen creator: construction (534 SMARTS compiled, 876 descriptions registered),
// one molecule screen (PrepareMolecule + SetMoleculeBits) over 500 NCI molecules, the query
// screens of the rdkit-data SMARTS lists, and the screen of long chains and ring strings of
// 1,000 and 10,000 atoms, which should cost about ten times more for ten times the atoms. RDKit's side (parsing the same SMARTS, the same
// 534 unique-match searches per molecule): bench/peers/smarts_screen_rdkit_bench.py.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/nci_bench.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/smiles/smiles_to_mol.h"
#include "tests/chem/screens/screen_subset_harness.h"

namespace {

using namespace QvChem;

const QvSMARTSSubSearchScreenCreator& Creator() {
  static const QvSMARTSSubSearchScreenCreator creator;
  return creator;
}

void BM_Construct(benchmark::State& state) {
  for (auto _ : state) {
    QvSMARTSSubSearchScreenCreator creator;
    benchmark::DoNotOptimize(creator);
  }
}
BENCHMARK(BM_Construct)->Unit(benchmark::kMillisecond);

void BM_MoleculeScreen(benchmark::State& state) {
  std::vector<const QvGraphMolecule*> mols;
  for (const QvGraphMolecule& mol : QvBench::NciMolecules()) {
    if (mol.NumAtoms() > 0) mols.push_back(&mol);
    if (mols.size() == 500) break;
  }
  if (mols.empty()) {
    state.SkipWithError("rdkit-data's NCI molecules are missing");
    return;
  }
  Creator();
  for (auto _ : state)
    for (const QvGraphMolecule* mol : mols) {
      QvSubSearchScreen screen;
      Creator().MakeMoleculeScreen(screen, *mol);
      benchmark::DoNotOptimize(screen);
    }
  state.counters["per_molecule"] = benchmark::Counter(
      static_cast<double>(mols.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MoleculeScreen)->Unit(benchmark::kMillisecond);

// The query screen of each SMARTS of rdkit-data's four lists that the creator accepts.
void BM_QueryScreen(benchmark::State& state) {
  std::vector<QvTest::ScreenQuery> queries =
      QvTest::QueriesFromSmarts(QvTest::ScreenListQueries());
  std::vector<const QvQMolBase*> accepted;
  for (const QvTest::ScreenQuery& query : queries) {
    QvSubSearchScreen screen;
    if (query.query && Creator().MakeQueryScreen(screen, *query.query, nullptr))
      accepted.push_back(query.query.get());
  }
  if (accepted.empty()) {
    state.SkipWithError("RDKit or rdkit-data missing");
    return;
  }
  for (auto _ : state)
    for (const QvQMolBase* query : accepted) {
      QvSubSearchScreen screen;
      Creator().MakeQueryScreen(screen, *query, nullptr);
      benchmark::DoNotOptimize(screen);
    }
  state.counters["per_query"] = benchmark::Counter(
      static_cast<double>(accepted.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueryScreen)->Unit(benchmark::kMillisecond);

// A chain of n atoms with an N or O every tenth, or n / 6 cyclohexanes, each carrying an N or
// O, joined by single bonds.
std::string LargeSmiles(unsigned atoms, bool rings) {
  std::string smiles;
  if (rings) {
    for (unsigned k = 0; k < atoms / 6; ++k) smiles += k % 2 ? "C1CCC(N)CC1" : "C1CCC(O)CC1";
    return smiles;
  }
  for (unsigned k = 0; k < atoms; ++k) smiles += k % 10 == 9 ? (k % 30 == 9 ? "N" : "O") : "C";
  return smiles;
}

void BM_LargeMolecule(benchmark::State& state) {
  QvGraphMolecule mol;
  QvSmilesToMol(mol, LargeSmiles(static_cast<unsigned>(state.range(0)), state.range(1) != 0));
  Creator();
  for (auto _ : state) {
    QvSubSearchScreen screen;
    Creator().MakeMoleculeScreen(screen, mol);
    benchmark::DoNotOptimize(screen);
  }
  state.counters["atoms"] = static_cast<double>(mol.NumAtoms());
}
BENCHMARK(BM_LargeMolecule)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"atoms", "rings"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
