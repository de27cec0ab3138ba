// Substructure search throughput: the 480 PAINS filters of rdkit-data against its 5,000 NCI
// molecules with explicit hydrogens (the form the filters are written for), counting unique
// matches as RDKit's GetSubstructMatches does. subsearch_rdkit.py times RDKit's side.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace {

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
const char kPainsFile[] = "/usr/share/RDKit/Data/Pains/wehi_pains.csv";

struct Workload {
  std::vector<std::unique_ptr<QvChem::QvSubSearch>> searches;
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> molecules;
};

// The workload is built once, on the first call from either benchmark, and then shared, so parsing
// and preparation fall outside the timed loops. If a file cannot be opened, its getline loop ends
// at once and that list stays empty.
const Workload& Load() {
  static const Workload workload = [] {
    // Lines that fail to parse are skipped below, so errors must neither stop the run nor print.
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
    Workload loaded;
    std::ifstream pains(kPainsFile);
    for (std::string line; std::getline(pains, line);) {
      // The pattern runs from after the opening quote to the first quote-comma-quote: for "CC","x"
      // close is 3, and substr(1, 2) gives CC.
      const std::size_t close = line.find("\",\"");
      if (line.size() < 2 || close == std::string::npos) continue;
      auto search = std::make_unique<QvChem::QvSubSearch>(line.substr(1, close - 1).c_str());
      if (search->IsValid()) loaded.searches.push_back(std::move(search));
    }
    std::ifstream nci(kNciFile);
    for (std::string line; std::getline(nci, line);) {
      auto mol = std::make_unique<QvChem::QvGraphMolecule>();
      // The SMILES ends at the first blank or tab. With neither, find_first_of gives npos and
      // substr takes the whole line.
      if (!QvChem::QvParseSmiles(*mol, line.substr(0, line.find_first_of(" \t")),
                                 QvChem::QvSmilesParserOptions{}))
        continue;
      QvChem::QvAddExplicitHydrogens(*mol, false, false);
      // Preparation needs the searches already loaded and the hydrogens already added, hence the
      // order of the steps here.
      for (const auto& search : loaded.searches) QvChem::QvPrepareSearch(*mol, *search);
      loaded.molecules.push_back(std::move(mol));
    }
    return loaded;
  }();
  return workload;
}

void BM_PainsUniqueMatches(benchmark::State& state) {
  const Workload& workload = Load();
  std::size_t total = 0;
  for (auto _ : state) {
    // Reset in each iteration, so the counter reports the matches of one pass however many
    // iterations run.
    total = 0;
    for (const auto& mol : workload.molecules) {
      for (const auto& search : workload.searches) {
        // The caller owns the iterator that Match returns. Walking it to the end makes the timing
        // cover every unique match, not just the first.
        std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(search->Match(*mol, true));
        for (; matches->IsValid(); matches->Next()) ++total;
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["patterns"] = static_cast<double>(workload.searches.size());
  state.counters["molecules"] = static_cast<double>(workload.molecules.size());
  state.counters["matches"] = static_cast<double>(total);
}
BENCHMARK(BM_PainsUniqueMatches)->Unit(benchmark::kMillisecond);

void BM_PainsSingleMatch(benchmark::State& state) {
  const Workload& workload = Load();
  std::size_t hits = 0;
  for (auto _ : state) {
    // Counts the molecule and pattern pairs that match, each at most once, so hits cannot exceed
    // patterns times molecules.
    hits = 0;
    for (const auto& mol : workload.molecules)
      for (const auto& search : workload.searches) hits += search->SingleMatch(*mol);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_PainsSingleMatch)->Unit(benchmark::kMillisecond);

}  // namespace
