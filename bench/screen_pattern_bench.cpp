// Screen-pattern counting: the 514 SMARTS of rdkit-data's fragment descriptors and R. Lewis's
// filter library, CountMatches over its 5,000 NCI molecules (hydrogens suppressed), against
// the bare unique search of the same compiled patterns; and a count capped at 16,384 on long
// chains. screen_pattern_rdkit_bench.py times RDKit's GetSubstructMatches of the same.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/hydrogens.h"
#include "chem/screens/screen_pattern.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace {

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
const char kFragmentFile[] = "/usr/share/RDKit/Data/FragmentDescriptors.csv";
const char kLewisFile[] = "/usr/share/RDKit/Data/SmartsLib/RLewis_smarts.txt";

// The patterns and the molecules prepared for them belong together: a molecule is only made ready
// for the patterns that were loaded before it.
struct Workload {
  std::vector<std::unique_ptr<QvChem::QvScreenPattern>> patterns;
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> molecules;
};

// Runs once, on the first call, and both workload benchmarks share the result, so parsing and
// preparation stay out of their times. The error settings it changes apply to the whole process
// and are not restored.
const Workload& Load() {
  static const Workload workload = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
    Workload loaded;
    std::string line;
    std::ifstream fragments(kFragmentFile);
    while (std::getline(fragments, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> fields;
      std::stringstream split(line);
      // Fields are split at tabs despite the file's extension, and the third is the SMARTS: a line
      // of "a", "b" and "C=O" yields "C=O". Lines with fewer than three fields are passed over.
      for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
      if (fields.size() >= 3)
        loaded.patterns.push_back(std::make_unique<QvChem::QvScreenPattern>(fields[2]));
    }
    std::ifstream lewis(kLewisFile);
    while (std::getline(lewis, line)) {
      std::stringstream split(line);
      std::string smarts;
      // Takes the first word of the line. On a blank line the extraction fails and the test stops
      // there, so smarts[0] is read only from a word that has at least one character.
      if (split >> smarts && smarts[0] != '#')
        loaded.patterns.push_back(std::make_unique<QvChem::QvScreenPattern>(smarts));
    }
    std::ifstream nci(kNciFile);
    while (std::getline(nci, line)) {
      auto mol = std::make_unique<QvChem::QvGraphMolecule>();
      if (!QvChem::QvParseSmiles(*mol, line.substr(0, line.find_first_of(" \t")),
                                 QvChem::QvSmilesParserOptions{}))
        continue;
      QvChem::QvSuppressHydrogens(*mol, false, false, true);
      // Preparing must follow the hydrogen suppression, which changes the graph, and needs the
      // full pattern list, which is why the molecules are loaded last.
      for (const auto& pattern : loaded.patterns) QvChem::QvPrepareSearch(*mol, pattern->GetSearch());
      loaded.molecules.push_back(std::move(mol));
    }
    return loaded;
  }();
  return workload;
}

// Each iteration runs every pattern on every molecule. The total restarts at zero each time, so
// the matches counter reports one pass and does not grow with the number of iterations.
void BM_ScreenPatternCountMatches(benchmark::State& state) {
  const Workload& workload = Load();
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const auto& mol : workload.molecules)
      for (const auto& pattern : workload.patterns) total += pattern->CountMatches(*mol);
    benchmark::DoNotOptimize(total);
  }
  state.counters["patterns"] = static_cast<double>(workload.patterns.size());
  state.counters["molecules"] = static_cast<double>(workload.molecules.size());
  state.counters["matches"] = static_cast<double>(total);
}
BENCHMARK(BM_ScreenPatternCountMatches)->Unit(benchmark::kMillisecond);

// The same compiled searches, called directly.
void BM_BareUniqueSearch(benchmark::State& state) {
  const Workload& workload = Load();
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const auto& mol : workload.molecules) {
      for (const auto& pattern : workload.patterns) {
        // The search hands back an iterator that the caller owns, and it is freed after each pair
        // of molecule and pattern. Its matches are counted by stepping to the end with no limit
        // here, so this total can exceed that of CountMatches where a count reaches its cap.
        std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(
            pattern->GetSearch().Match(*mol, true));
        for (; matches->IsValid(); matches->Next()) ++total;
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["matches"] = static_cast<double>(total);
}
BENCHMARK(BM_BareUniqueSearch)->Unit(benchmark::kMillisecond);

// "OCC" repeated: a count of every bond stops at 16,384 matches.
void BM_ChainCountCapped(benchmark::State& state) {
  std::string smiles;
  // Each unit adds three atoms in one unbranched chain, so n units have 3n atoms and 3n - 1 bonds:
  // 10,000 units give 30,000 atoms and 29,999 bonds, already beyond the cap.
  for (int k = 0; k < state.range(0); ++k) smiles += "OCC";
  QvChem::QvGraphMolecule mol;
  QvChem::QvParseSmiles(mol, smiles, QvChem::QvSmilesParserOptions{});
  const QvChem::QvScreenPattern bond("*~*");
  // There is one oxygen per unit, so the smaller chain has 10,000 matches, below 16,384, and the
  // larger has 100,000, above it.
  const QvChem::QvScreenPattern oxygen("[#8]");
  unsigned count = 0;
  for (auto _ : state) {
    count = bond.CountMatches(mol) + oxygen.CountMatches(mol);
    benchmark::DoNotOptimize(count);
  }
  state.counters["atoms"] = static_cast<double>(mol.NumAtoms());
  state.counters["matches"] = count;
}
// The arguments are numbers of units, not atoms. With the bond count capped in both runs,
// comparing them shows how much the cost still depends on the chain's length.
BENCHMARK(BM_ChainCountCapped)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
