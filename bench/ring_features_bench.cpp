// The 28 ring counts (3 to 30 atoms) of the screens: per NCI molecule of rdkit-data (prepared
// as for a screen), on hostile ring systems (C60, coronene, a steroid, a 30-ring), and on
// polyphenylenes of 1,000 and 10,000 rings, where 10x the atoms should cost about 10x.
// bench/peers/ring_features_rdkit_bench.py times RDKit's same 28 unique-match counts.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/screen_preparation.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

// Returns null when the SMILES does not parse. Molecules() drops such entries, but the other two
// benchmarks dereference the result directly, so their strings must parse. Hydrogens are folded
// first, so that perception runs on the graph that will be counted.
std::unique_ptr<QvGraphMolecule> Prepared(const std::string& smiles) {
  auto mol = std::make_unique<QvGraphMolecule>();
  if (!QvParseSmiles(*mol, smiles, QvSmilesParserOptions{})) return nullptr;
  QvFoldAllHydrogens(*mol);
  QvPerceiveScreenMolecule(*mol);
  return mol;
}

// Both ends are included, which gives 28 calls per molecule. The sum gives the caller one value to
// keep alive, so the counts cannot be optimized away.
unsigned AllRingCounts(const QvMolBase& mol) {
  unsigned sum = 0;
  for (unsigned size = 3; size <= 30; ++size) sum += QvCountRingsOfSize(mol, size);
  return sum;
}

// Built on the first call, outside the timed loop. The error settings changed here are not scoped
// and stay in force for the benchmarks that run later.
const std::vector<std::unique_ptr<QvGraphMolecule>>& Molecules() {
  static const std::vector<std::unique_ptr<QvGraphMolecule>> molecules = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
    std::vector<std::unique_ptr<QvGraphMolecule>> list;
    std::ifstream nci(kNciFile);
    // Only the text before the first blank or tab is parsed: "CCO 12" gives "CCO". Without either,
    // find_first_of returns npos and the whole line is taken.
    for (std::string line; std::getline(nci, line);)
      if (auto mol = Prepared(line.substr(0, line.find_first_of(" \t"))))
        list.push_back(std::move(mol));
    return list;
  }();
  return molecules;
}

void BM_RingCountsPerNciMolecule(benchmark::State& state) {
  const auto& molecules = Molecules();
  for (auto _ : state)
    for (const auto& mol : molecules) benchmark::DoNotOptimize(AllRingCounts(*mol));
  // One iteration covers the whole list, so items per second means molecules per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_RingCountsPerNciMolecule)->Unit(benchmark::kMillisecond);

// The benchmark argument is an index into this array, so a new entry also needs a wider DenseRange
// below.
const char* const kHostile[] = {
    "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8C%10="
    "C%10C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5C(=C81)C%10="
    "C23",                                              // C60
    "c1cc2ccc3ccc4ccc5ccc6ccc1c7c2c3c4c5c67",           // coronene
    "CC(C)CCCC(C)C1CCC2C1(CCC3C2CC=C4C3(CCC(C4)O)C)C",  // cholesterol
    "C1CCCCCCCCCCCCCCCCCCCCCCCCCCCCC1",                 // a 30-ring
};

void BM_RingCountsHostile(benchmark::State& state) {
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  const auto mol = Prepared(kHostile[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(AllRingCounts(*mol));
  state.counters["atoms"] = static_cast<double>(mol->NumAtoms());
}
BENCHMARK(BM_RingCountsHostile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Each unit closes its ring inside the branch, so the next unit bonds to the fourth ring atom,
// opposite the first, and ring number 1 is free again. With the final C, 1,000 units give 6,001
// atoms and 10,000 give 60,001.
void BM_RingCountsPolyphenylene(benchmark::State& state) {
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  std::string smiles;
  for (int k = 0; k < state.range(0); ++k) smiles += "c1ccc(cc1)";
  smiles += "C";
  const auto mol = Prepared(smiles);
  for (auto _ : state) benchmark::DoNotOptimize(AllRingCounts(*mol));
  state.counters["atoms"] = static_cast<double>(mol->NumAtoms());
}
BENCHMARK(BM_RingCountsPolyphenylene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
