// QvSmilesToMol plus canonical ordering over the NCI 5K molecules of rdkit-data, beside
// RDKit's MolFromSmiles plus CanonicalRankAtoms on the same file (run through Python).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/nci_bench.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/canonical_rank.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"

namespace {

using QvBench::kNciFile;
using QvBench::NciSmiles;

void BM_SmilesToMolAndCanonicalOrder(benchmark::State& state) {
  const auto& smiles = NciSmiles();
  if (smiles.empty()) {
    state.SkipWithError("rdkit-data's NCI file is absent");
    return;
  }
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  // One molecule object serves every string, so constructing and destroying it stays out of the
  // time.
  QvChem::QvGraphMolecule mol;
  for (auto _ : state) {
    for (const std::string& text : smiles) {
      QvChem::QvSmilesToMol(mol, text);
      QvChem::QvCanonicalOrderAtoms(mol);
    }
  }
  // Counts each input string, whether or not it parsed.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(smiles.size()));
}
BENCHMARK(BM_SmilesToMolAndCanonicalOrder)->Unit(benchmark::kMillisecond);

// Ranking alone, on molecules parsed and perceived once.
void BM_CanonicalOrderOnly(benchmark::State& state) {
  const auto& smiles = NciSmiles();
  if (smiles.empty()) {
    state.SkipWithError("rdkit-data's NCI file is absent");
    return;
  }
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<QvChem::QvGraphMolecule> mols(smiles.size());
  // Parsing happens before the loop, and mols[i] belongs to smiles[i].
  for (size_t i = 0; i < smiles.size(); ++i) QvChem::QvSmilesToMol(mols[i], smiles[i]);
  // The same molecules go in again on each pass, so later passes start from whatever state the
  // previous one left.
  for (auto _ : state)
    for (auto& mol : mols) QvChem::QvCanonicalOrderAtoms(mol);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mols.size()));
}
BENCHMARK(BM_CanonicalOrderOnly)->Unit(benchmark::kMillisecond);

// Canonical ordering of one unbranched chain of state.range(0) carbons, parsed once.
void BM_CanonicalOrderChain(benchmark::State& state) {
  QvChem::QvGraphMolecule mol;
  // Repeats the letter, so an argument of 3 would give CCC; each C is one carbon.
  QvChem::QvSmilesToMol(mol, std::string(static_cast<size_t>(state.range(0)), 'C'));
  for (auto _ : state) QvChem::QvCanonicalOrderAtoms(mol);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The sizes are five times apart, so linear growth shows as about five times the time at equal
// items per second.
BENCHMARK(BM_CanonicalOrderChain)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RdkitMolFromSmilesAndCanonicalRank(benchmark::State& state) {
  const std::filesystem::path script =
      std::filesystem::path(__FILE__).parent_path() / "peers" / "canonical_rank_rdkit_bench.py";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + kNciFile + "'";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1;
    // Only the seconds are read from the script. Anything but one parsed number, including a null
    // pipe, becomes -1 and is skipped below.
    if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    if (pipe != nullptr) pclose(pipe);
    if (seconds < 0) {
      state.SkipWithError("python3-rdkit or the NCI file is absent");
      return;
    }
    // The script's own figure replaces wall time, so starting Python does not count against RDKit.
    state.SetIterationTime(seconds);
  }
  // The script's molecule count is not read, so the rate uses this program's count of the same
  // file's strings.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(NciSmiles().size()));
}
// Manual time makes the library use the value from SetIterationTime, and the single iteration
// keeps it from launching the script repeatedly.
BENCHMARK(BM_RdkitMolFromSmilesAndCanonicalRank)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
