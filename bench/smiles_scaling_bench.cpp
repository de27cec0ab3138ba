// Growth of the SMILES road on large inputs: each input kind at a size and at ten times it,
// so the second time should be about ten times the first (items per second stays level).
// Molecules: chains of rings, one large aromatic ring, polymer chains with and without
// hydrogens as atoms; patterns: long SMARTS, repeated pieces, recursive terms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/perception/cip.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/canonical_rank.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvGraphMolecule;

std::string Repeat(const std::string& unit, int64_t count) {
  std::string text;
  text.reserve(unit.size() * static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) text += unit;
  return text;
}

template <class Body>
void Run(benchmark::State& state, Body body) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state) body();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Ring shells of the ranking and ring sizes of chirality perception.
void BM_RingChainToMol(benchmark::State& state) {
  const std::string smiles = Repeat("C1CC1", state.range(0));
  Run(state, [&] {
    QvGraphMolecule mol;
    QvChem::QvSmilesToMol(mol, smiles);
  });
}
BENCHMARK(BM_RingChainToMol)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_LargeAromaticRingToMol(benchmark::State& state) {
  const std::string smiles = "c1" + Repeat("c", state.range(0) - 2) + "c1";
  Run(state, [&] {
    QvGraphMolecule mol;
    QvChem::QvSmilesToMol(mol, smiles);
  });
}
BENCHMARK(BM_LargeAromaticRingToMol)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RingChainCanonicalSmiles(benchmark::State& state) {
  QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, Repeat("C1CC1", state.range(0)));
  Run(state, [&] { benchmark::DoNotOptimize(QvChem::QvCreateSmiles(mol)); });
}
BENCHMARK(BM_RingChainCanonicalSmiles)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// One centre whose arms differ only at their far ends.
void BM_CipCentreInChain(benchmark::State& state) {
  const int64_t half = state.range(0) / 2;
  QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, Repeat("C", half) + "[C@@H](O)" + Repeat("C", half + 1));
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (int64_t i = 0; i < half; ++i) atoms->Next();
  const QvChem::QvAtomBase& centre = *atoms->Target();
  Run(state, [&] { benchmark::DoNotOptimize(QvChem::QvPerceiveAtomCIPStereo(mol, centre)); });
}
BENCHMARK(BM_CipCentreInChain)->Arg(3200)->Arg(32000)->Unit(benchmark::kMillisecond);

// Every bond of a chain: single bonds are no stereo bonds and cost nothing.
void BM_CipEveryBondOfChain(benchmark::State& state) {
  QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, Repeat("N", state.range(0)));
  Run(state, [&] {
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next())
      benchmark::DoNotOptimize(QvChem::QvPerceiveBondCIPStereo(mol, *bonds->Target()));
  });
}
BENCHMARK(BM_CipEveryBondOfChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BuildLongSmarts(benchmark::State& state) {
  const std::string smarts = Repeat("C", state.range(0));
  Run(state, [&] {
    QvChem::QvSubSearch search(smarts.c_str());
    benchmark::DoNotOptimize(search.IsValid());
  });
}
BENCHMARK(BM_BuildLongSmarts)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// As many single-carbon pieces as the target chain has atoms: one unique match.
void BM_UniqueRepeatedPieces(benchmark::State& state) {
  const int64_t count = state.range(0);
  std::string smarts = "C";
  for (int64_t i = 1; i < count; ++i) smarts += ".C";
  QvChem::QvSubSearch search(smarts.c_str());
  QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, Repeat("C", count));
  QvChem::QvPrepareSearch(mol, search);
  Run(state, [&] {
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(search.Match(mol, true));
    benchmark::DoNotOptimize(matches->IsValid());
  });
}
BENCHMARK(BM_UniqueRepeatedPieces)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RecursiveSmartsOnChain(benchmark::State& state) {
  QvChem::QvSubSearch search("C[$(CO)]");
  QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, Repeat("C", state.range(0)));
  QvChem::QvPrepareSearch(mol, search);
  Run(state, [&] { benchmark::DoNotOptimize(search.SingleMatch(mol)); });
}
BENCHMARK(BM_RecursiveSmartsOnChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SuppressHydrogens(benchmark::State& state) {
  QvGraphMolecule source;
  QvChem::QvSmilesToMol(source, Repeat("C", state.range(0)));
  QvChem::QvAddExplicitHydrogens(source, false, false);
  Run(state, [&] {
    QvGraphMolecule mol;
    mol.Assign(source);
    QvChem::QvSuppressHydrogens(mol, false, false, false);
  });
}
BENCHMARK(BM_SuppressHydrogens)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CanonicalOrderWithHydrogens(benchmark::State& state) {
  QvGraphMolecule mol;
  QvChem::QvSmilesToMol(mol, Repeat("C", state.range(0)));
  QvChem::QvAddExplicitHydrogens(mol, false, false);
  Run(state, [&] { QvChem::QvCanonicalOrderAtoms(mol); });
}
BENCHMARK(BM_CanonicalOrderWithHydrogens)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
