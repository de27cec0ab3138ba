// Screened substructure search on rdkit-data's 5,000 NCI molecules, per screen type: the
// molecule screens are made once; then per query its screen, the subset test on every
// molecule and QvSubSearch on the survivors only, against QvSubSearch on all molecules. The
// queries are the type's own (bench/peers/screen_queries.py via the screen test harness);
// "selective" are those matching at most 1% of the molecules. Setting up checks that both
// ways find the same hits. Also the parts on their own: the query screens (QueryScreen), the
// molecule screen (PrepareMolecule + SetMoleculeBits, MoleculeScreen), both with the median
// per query or molecule, whole passes of one molecule screen per NCI molecule
// (MoleculeScreenPass), the molecule screen of rdkit-data's docked ligands read with their
// hydrogens (MoleculeScreenFile), and building the three creators as the type registry does.
// bench/peers/screened_search_rdkit_bench.py runs this program and RDKit's PatternFingerprint
// and SubstructLibrary on the same molecules and queries: with QV_SCREENED_QUERY_FILE set,
// the selective queries are written there.
//
// A screen type joins with one AddScreenedSearchType block below.

#include <benchmark/benchmark.h>

#include <time.h>  // clock_gettime: per-molecule processor time

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/mol_factory.h"
#include "chem/model/graph_molecule.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/screens/screen_creator_base.h"
#include "chem/screens/screen_type_registry.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/smiles/query_from_mol.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/screen_subset_harness.h"

namespace {

using namespace QvChem;

struct ScreenedSearchType {
  std::string name;
  std::function<std::unique_ptr<QvSubSearchScreenCreatorBase>()> makeCreator;
  std::function<std::vector<QvTest::ScreenQuery>()> makeQueries;
  // Atoms of the fused-ring ladders screened whole.
  std::vector<int> ladderAtoms = {200, 2000};
};

// Everything one type's benchmarks share, made at the first use.
struct ScreenedSearchSetup {
  std::unique_ptr<QvSubSearchScreenCreatorBase> creator;
  std::vector<QvTest::ScreenTarget> targets;
  std::vector<QvTest::ScreenQuery> queries;  // accepted and selective
  std::vector<std::unique_ptr<QvSubSearch>> searches;
  std::vector<QvSubSearchScreen> screens;
  std::vector<std::vector<int>> hitLines;  // NCI lines, unscreened
  std::string error;
};

// Processor time of this thread in nanoseconds: per-molecule times on a busy machine.
std::int64_t ThreadNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Keeps in fastest the quickest of three back-to-back runs of work, as the peer script times
// RDKit's fingerprints: one item at a time, so both sides run with the item in cache.
template <typename Work>
void KeepFastestOfThree(std::int64_t& fastest, Work&& work) {
  for (int run = 0; run < 3; ++run) {
    const std::int64_t start = ThreadNanoseconds();
    work();
    fastest = std::min(fastest, ThreadNanoseconds() - start);
  }
}

// The median of the fastest time of each item over the iterations, in microseconds.
double MedianMicroseconds(std::vector<std::int64_t> fastest) {
  if (fastest.empty()) return 0.0;
  std::nth_element(fastest.begin(), fastest.begin() + fastest.size() / 2, fastest.end());
  return static_cast<double>(fastest[fastest.size() / 2]) / 1000.0;
}

// The selective queries of a type, one per line: type, form, name, hits, the NCI lines of the
// hits (comma-separated), text (newlines as \n).
void WriteQueries(const std::string& type, const std::vector<QvTest::ScreenQuery>& queries,
                  const std::vector<std::vector<int>>& hitLines) {
  const char* path = std::getenv("QV_SCREENED_QUERY_FILE");
  if (!path) return;
  std::ofstream out(path, std::ios::app);
  for (std::size_t q = 0; q < queries.size(); ++q) {
    std::string text, lines;
    for (char c : queries[q].text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
    for (int line : hitLines[q]) lines += (lines.empty() ? "" : ",") + std::to_string(line);
    out << type << '\t' << queries[q].form << '\t' << queries[q].name << '\t' << hitLines[q].size()
        << '\t' << lines << '\t' << text << '\n';
  }
}

// The NCI lines of the targets the search matches; with a query screen, only among those the
// screens keep.
std::vector<int> HitLines(const QvSubSearch& search, std::vector<QvTest::ScreenTarget>& targets,
                          const QvSubSearchScreen* queryScreen) {
  std::vector<int> lines;
  for (QvTest::ScreenTarget& target : targets) {
    if (queryScreen && !QvScreenMayContain(target.screen, *queryScreen)) continue;
    QvPrepareSearch(*target.mol, search);
    if (search.SingleMatch(*target.mol)) lines.push_back(target.line);
  }
  return lines;
}

unsigned CountHits(const QvSubSearch& search, std::vector<QvTest::ScreenTarget>& targets) {
  unsigned hits = 0;
  for (QvTest::ScreenTarget& target : targets) {
    QvPrepareSearch(*target.mol, search);
    if (search.SingleMatch(*target.mol)) ++hits;
  }
  return hits;
}

ScreenedSearchSetup& Setup(const ScreenedSearchType& type) {
  static std::map<std::string, std::unique_ptr<ScreenedSearchSetup>> setups;
  std::unique_ptr<ScreenedSearchSetup>& setup = setups[type.name];
  if (setup) return *setup;
  setup = std::make_unique<ScreenedSearchSetup>();
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  setup->creator = type.makeCreator();
  setup->targets = QvTest::ScreenNciTargets(*setup->creator);
  if (setup->targets.size() < 4900) {
    setup->error = "rdkit-data's NCI molecules are missing";
    return *setup;
  }
  const std::size_t selective = setup->targets.size() / 100;
  for (QvTest::ScreenQuery& query : type.makeQueries()) {
    if (!query.query) continue;
    QvSubSearchScreen screen;
    if (!setup->creator->MakeQueryScreen(screen, *query.query, nullptr)) continue;
    auto search = std::make_unique<QvSubSearch>(*query.query);
    if (!search->IsValid()) continue;
    std::vector<int> all = HitLines(*search, setup->targets, nullptr);
    if (all.size() > selective) continue;
    // The screens may only rule out molecules the search does not match.
    if (HitLines(*search, setup->targets, &screen) != all) {
      setup->error = "screened search lost hits of " + query.name + " " + query.text;
      return *setup;
    }
    setup->hitLines.push_back(std::move(all));
    setup->screens.push_back(screen);
    setup->searches.push_back(std::move(search));
    setup->queries.push_back(std::move(query));
  }
  if (setup->queries.empty()) setup->error = "no selective query";
  WriteQueries(type.name, setup->queries, setup->hitLines);
  return *setup;
}

void Search(benchmark::State& state, const ScreenedSearchType& type, bool screened) {
  ScreenedSearchSetup& setup = Setup(type);
  if (!setup.error.empty()) {
    state.SkipWithError(setup.error.c_str());
    return;
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  unsigned long hits = 0, searched = 0;
  for (auto _ : state) {
    hits = searched = 0;
    for (std::size_t q = 0; q < setup.queries.size(); ++q) {
      if (!screened) {
        hits += CountHits(*setup.searches[q], setup.targets);
        searched += setup.targets.size();
        continue;
      }
      // The query's screen is part of every screened search.
      QvSubSearchScreen screen;
      setup.creator->MakeQueryScreen(screen, *setup.queries[q].query, nullptr);
      for (QvTest::ScreenTarget& target : setup.targets) {
        if (!QvScreenMayContain(target.screen, screen)) continue;
        ++searched;
        QvPrepareSearch(*target.mol, *setup.searches[q]);
        if (setup.searches[q]->SingleMatch(*target.mol)) ++hits;
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["queries"] = static_cast<double>(setup.queries.size());
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["searched"] = static_cast<double>(searched);
}

// Making the selective queries' screens, which the screened search above takes as made.
void QueryScreens(benchmark::State& state, const ScreenedSearchType& type) {
  ScreenedSearchSetup& setup = Setup(type);
  if (!setup.error.empty()) {
    state.SkipWithError(setup.error.c_str());
    return;
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<std::int64_t> fastest(setup.queries.size(), INT64_MAX);
  for (auto _ : state) {
    for (std::size_t q = 0; q < setup.queries.size(); ++q)
      KeepFastestOfThree(fastest[q], [&] {
        QvSubSearchScreen screen;
        setup.creator->MakeQueryScreen(screen, *setup.queries[q].query, nullptr);
        benchmark::DoNotOptimize(screen);
      });
  }
  state.counters["per_query"] = benchmark::Counter(
      static_cast<double>(setup.queries.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["median_us"] = MedianMicroseconds(fastest);
}

// Every NCI molecule, prepared once as the search targets are; the median is over them.
void MoleculeScreens(benchmark::State& state, const ScreenedSearchType& type) {
  const std::unique_ptr<QvSubSearchScreenCreatorBase> creator = type.makeCreator();
  std::vector<std::unique_ptr<QvMolBase>> mols;
  for (QvTest::ScreenTarget& target : QvTest::ScreenNciTargets(*creator))
    mols.push_back(std::move(target.mol));
  if (mols.empty()) {
    state.SkipWithError("rdkit-data's NCI molecules are missing");
    return;
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<std::int64_t> fastest(mols.size(), INT64_MAX);
  for (auto _ : state) {
    for (std::size_t m = 0; m < mols.size(); ++m)
      KeepFastestOfThree(fastest[m], [&] {
        QvSubSearchScreen screen;
        creator->MakeMoleculeScreen(screen, *mols[m]);
        benchmark::DoNotOptimize(screen);
      });
  }
  state.counters["per_molecule"] = benchmark::Counter(
      static_cast<double>(mols.size()), benchmark::Counter::kIsIterationInvariantRate |
                                            benchmark::Counter::kInvert);
  state.counters["median_us"] = MedianMicroseconds(fastest);
}

// One pass over every NCI molecule with one screen each, as a caller screening a file makes
// them: the time of a pass, nothing warmed per molecule.
void MoleculeScreenPass(benchmark::State& state, const ScreenedSearchType& type) {
  const std::unique_ptr<QvSubSearchScreenCreatorBase> creator = type.makeCreator();
  std::vector<std::unique_ptr<QvMolBase>> mols;
  for (QvTest::ScreenTarget& target : QvTest::ScreenNciTargets(*creator))
    mols.push_back(std::move(target.mol));
  if (mols.empty()) {
    state.SkipWithError("rdkit-data's NCI molecules are missing");
    return;
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state) {
    for (const std::unique_ptr<QvMolBase>& mol : mols) {
      QvSubSearchScreen screen;
      creator->MakeMoleculeScreen(screen, *mol);
      benchmark::DoNotOptimize(screen);
    }
  }
  state.counters["molecules"] = static_cast<double>(mols.size());
  state.counters["per_molecule"] = benchmark::Counter(
      static_cast<double>(mols.size()), benchmark::Counter::kIsIterationInvariantRate |
                                            benchmark::Counter::kInvert);
}

// rdkit-data's docked ligands, with their hydrogens as atoms, read as the stream reads them.
const char* const kScreenFiles[] = {"/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf",
                                    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf"};

std::vector<std::unique_ptr<QvMolBase>> ReadMolecules(const char* path) {
  std::vector<std::unique_ptr<QvMolBase>> mols;
  qvmolistream in;
  if (!in.open(path)) return mols;
  for (;;) {
    std::unique_ptr<QvMolBase> mol(QvNewMolBase(QvMolKind::Graph));
    if (!QvReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
  return mols;
}

// Every molecule of one file as read, the median over them, timed as MoleculeScreens times.
void FileMoleculeScreens(benchmark::State& state, const ScreenedSearchType& type,
                         const char* path) {
  const std::unique_ptr<QvSubSearchScreenCreatorBase> creator = type.makeCreator();
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const std::vector<std::unique_ptr<QvMolBase>> mols = ReadMolecules(path);
  if (mols.empty()) {
    state.SkipWithError("the rdkit-data file is absent");
    return;
  }
  std::vector<std::int64_t> fastest(mols.size(), INT64_MAX);
  for (auto _ : state) {
    for (std::size_t m = 0; m < mols.size(); ++m)
      KeepFastestOfThree(fastest[m], [&] {
        QvSubSearchScreen screen;
        creator->MakeMoleculeScreen(screen, *mols[m]);
        benchmark::DoNotOptimize(screen);
      });
  }
  state.counters["molecules"] = static_cast<double>(mols.size());
  state.counters["median_us"] = MedianMicroseconds(fastest);
}

// What the screen type registry's first lookup builds: the three creators.
void BuildCreators(benchmark::State& state) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state) {
    QvMoleculeSubSearchScreenCreator molecule;
    QvMDLSubSearchScreenCreator mdl;
    QvSMARTSSubSearchScreenCreator smarts;
    benchmark::DoNotOptimize(&molecule);
    benchmark::DoNotOptimize(&mdl);
    benchmark::DoNotOptimize(&smarts);
  }
}
BENCHMARK(BuildCreators)->Name("ScreenTypeRegistry/creators")->Unit(benchmark::kMillisecond);

// The registry's first lookup, as a screen record reader makes it: only meaningful as the
// first screen work of the process (run it alone, with --benchmark_filter).
void FirstLookup(benchmark::State& state) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state) benchmark::DoNotOptimize(QvGetSubSearchScreenType(1, 144));
}
BENCHMARK(FirstLookup)
    ->Name("ScreenTypeRegistry/first")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void AddLargeMoleculeBenchmark(const ScreenedSearchType& kept);

bool AddScreenedSearchType(const ScreenedSearchType& type) {
  static std::vector<std::unique_ptr<ScreenedSearchType>> types;
  types.push_back(std::make_unique<ScreenedSearchType>(type));
  const ScreenedSearchType& kept = *types.back();
  benchmark::RegisterBenchmark(("ScreenedSearch/" + kept.name + "/screened").c_str(),
                               [&kept](benchmark::State& state) { Search(state, kept, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("ScreenedSearch/" + kept.name + "/unscreened").c_str(),
                               [&kept](benchmark::State& state) { Search(state, kept, false); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("QueryScreen/" + kept.name).c_str(),
                               [&kept](benchmark::State& state) { QueryScreens(state, kept); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("MoleculeScreen/" + kept.name).c_str(),
                               [&kept](benchmark::State& state) { MoleculeScreens(state, kept); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("MoleculeScreenPass/" + kept.name).c_str(),
                               [&kept](benchmark::State& state) { MoleculeScreenPass(state, kept); })
      ->Unit(benchmark::kMillisecond);
  for (const char* path : kScreenFiles) {
    const std::string file = std::strrchr(path, '/') + 1;
    benchmark::RegisterBenchmark(
        ("MoleculeScreenFile/" + kept.name + "/" + file).c_str(),
        [&kept, path](benchmark::State& state) { FileMoleculeScreens(state, kept, path); })
        ->Unit(benchmark::kMillisecond);
  }
  AddLargeMoleculeBenchmark(kept);
  return true;
}

// The subgraphs of screen_queries.py in one written form each.
std::vector<QvTest::ScreenNamedText> SubgraphTexts(std::string QvTest::ScreenSubgraph::*form) {
  std::vector<QvTest::ScreenNamedText> texts;
  for (const QvTest::ScreenSubgraph& subgraph : QvTest::ScreenSubgraphs())
    texts.push_back({subgraph.name, subgraph.*form});
  return texts;
}

std::vector<QvTest::ScreenQuery> WithListQueries(
    std::vector<QvTest::ScreenQuery> queries) {
  for (QvTest::ScreenQuery& query : QvTest::QueriesFromSmarts(QvTest::ScreenListQueries()))
    queries.push_back(std::move(query));
  return queries;
}

// A polypeptide of residues cycling through glycine, alanine, phenylalanine, serine, lysine
// and tryptophan, with about atoms heavy atoms: the screen of a large molecule.
std::string Polypeptide(unsigned atoms) {
  static const char* const kResidues[] = {"NCC(=O)", "NC(C)C(=O)", "NC(Cc1ccccc1)C(=O)",
                                          "NC(CO)C(=O)", "NC(CCCCN)C(=O)",
                                          "NC(Cc1c[nH]c2ccccc12)C(=O)"};
  static const unsigned kSizes[] = {4, 5, 11, 6, 9, 14};
  std::string smiles;
  unsigned made = 0;
  for (unsigned k = 0; made < atoms; k = (k + 1) % 6) {
    smiles += kResidues[k];
    made += kSizes[k];
  }
  return smiles + "O";
}

void LargeMoleculeScreen(benchmark::State& state, const ScreenedSearchType& type) {
  const std::unique_ptr<QvSubSearchScreenCreatorBase> creator = type.makeCreator();
  QvGraphMolecule mol;
  QvSmilesToMol(mol, Polypeptide(static_cast<unsigned>(state.range(0))));
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state) {
    QvSubSearchScreen screen;
    creator->MakeMoleculeScreen(screen, mol);
    benchmark::DoNotOptimize(screen);
  }
  state.counters["atoms"] = static_cast<double>(mol.NumAtoms());
}

// A ladder of fused six-membered rings with the given number of atoms: one ring system whose
// large-ring and ring-size work must stay bounded.
void RingSystemScreen(benchmark::State& state, const ScreenedSearchType& type) {
  const std::unique_ptr<QvSubSearchScreenCreatorBase> creator = type.makeCreator();
  QvGraphMolecule mol;
  // Two rails of carbons with a rung at every other atom: fused six-rings.
  const unsigned length = static_cast<unsigned>(state.range(0)) / 2;
  std::vector<QvAtomBase*> top, bottom;
  for (unsigned k = 0; k < length; ++k) {
    top.push_back(mol.NewAtom(6u));
    bottom.push_back(mol.NewAtom(6u));
    if (k > 0) {
      mol.NewBond(top[k - 1], top[k], 1);
      mol.NewBond(bottom[k - 1], bottom[k], 1);
    }
    if (k % 2 == 0) mol.NewBond(top[k], bottom[k], 1);
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (auto _ : state) {
    QvSubSearchScreen screen;
    creator->MakeMoleculeScreen(screen, mol);
    benchmark::DoNotOptimize(screen);
  }
  state.counters["atoms"] = static_cast<double>(mol.NumAtoms());
}

void AddLargeMoleculeBenchmark(const ScreenedSearchType& kept) {
  benchmark::RegisterBenchmark(("LargeMoleculeScreen/" + kept.name).c_str(),
                               [&kept](benchmark::State& state) { LargeMoleculeScreen(state, kept); })
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMillisecond);
  benchmark::internal::Benchmark* ladders = benchmark::RegisterBenchmark(
      ("RingSystemScreen/" + kept.name).c_str(),
      [&kept](benchmark::State& state) { RingSystemScreen(state, kept); });
  for (int atoms : kept.ladderAtoms) ladders->Arg(atoms);
  ladders->Unit(benchmark::kMillisecond);
}

// Type 1: queries made from NCI subgraphs (atoms: element, charge, aromaticity, ring; bonds:
// order, aromaticity) and the rdkit-data SMARTS lists.
const bool kMoleculeType = [] {
  ScreenedSearchType type{
      "molecule", [] { return std::make_unique<QvMoleculeSubSearchScreenCreator>(); }, [] {
        return WithListQueries(QvTest::QueriesFromSmiles(
            SubgraphTexts(&QvTest::ScreenSubgraph::smiles),
            QvQueryAtomOption::Element | QvQueryAtomOption::Charge |
                QvQueryAtomOption::Aromaticity | QvQueryAtomOption::Ring,
            QvQueryBondOption::Order | QvQueryBondOption::Aromaticity));
      }};
  return AddScreenedSearchType(type);
}();

// Type 2: NCI subgraphs as [#n]/~ SMARTS and as molfiles (atoms: element, charge; bonds:
// order), and the rdkit-data SMARTS lists.
const bool kMDLType = [] {
  ScreenedSearchType type{
      "mdl", [] { return std::make_unique<QvMDLSubSearchScreenCreator>(); }, [] {
        std::vector<QvTest::ScreenQuery> queries =
            QvTest::QueriesFromSmarts(SubgraphTexts(&QvTest::ScreenSubgraph::anySmarts));
        for (QvTest::ScreenQuery& query : QvTest::QueriesFromMolfiles(
                 QvTest::ScreenSubgraphMolfiles(),
                 QvQueryAtomOption::Element | QvQueryAtomOption::Charge, QvQueryBondOption::Order))
          queries.push_back(std::move(query));
        return WithListQueries(std::move(queries));
      }};
  return AddScreenedSearchType(type);
}();

// Type 3: the SMARTS screen on rdkit-data's four SMARTS lists; RDKit's SubstructLibrary over a
// PatternHolder on the same selective queries: bench/peers/smarts_screen_rdkit_bench.py.
const bool kSmartsType = AddScreenedSearchType(
    {"SMARTS", [] { return std::make_unique<QvSMARTSSubSearchScreenCreator>(); },
     [] { return QvTest::QueriesFromSmarts(QvTest::ScreenListQueries()); }});

}  // namespace
