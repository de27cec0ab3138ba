// The no-false-negative check every screen creator must pass: for each query and each
// rdkit-data NCI molecule that QvSubSearch matches (the molecule as the creator's
// PrepareMolecule leaves it), the query's screen must be a subset of the molecule's. Also the
// query sets the check runs on, made by bench/peers/screen_queries.py from rdkit-data (connected
// NCI subgraphs as SMILES, SMARTS and molfiles; the FragmentDescriptors, R. Lewis, NIBR-filter
// and PAINS lists), and the readers that turn them into queries. Free of GoogleTest, so that
// the screened-search benchmark reuses it.

#ifndef QV_TESTS_CHEM_SCREENS_SCREEN_SUBSET_HARNESS_H
#define QV_TESTS_CHEM_SCREENS_SCREEN_SUBSET_HARNESS_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_creator_base.h"

namespace QvTest {

inline constexpr char kScreenNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

struct ScreenNamedText {
  std::string name;
  std::string text;
};

// One connected subgraph of an NCI molecule in the written forms of screen_queries.py.
struct ScreenSubgraph {
  std::string name;
  std::string smiles;        // Kekulé SMILES
  std::string anySmarts;     // [#n] atoms, ~ bonds
  std::string kekuleSmarts;  // [#n] atoms, - = # bonds
};

// The folder screen_queries.py wrote, once per process (temporary, removed at exit); empty
// when RDKit or rdkit-data is missing.
const std::filesystem::path& ScreenQueryFolder();
// Its subgraphs.tsv, lists.tsv and subgraphs.sdf; empty without the folder.
std::vector<ScreenSubgraph> ScreenSubgraphs();
std::vector<ScreenNamedText> ScreenListQueries();
std::filesystem::path ScreenSubgraphMolfiles();

// A query as a user hands it to a search: read from its text, not yet prepared.
struct ScreenQuery {
  std::string name;
  std::string text;                            // as written in its source
  std::unique_ptr<QvChem::QvQMolBase> query;   // null when our reader refused the text
  std::string form;                            // "smarts", "smiles" or "molfile"
};

std::vector<ScreenQuery> QueriesFromSmarts(const std::vector<ScreenNamedText>& smarts);
// SMILES read by our parser with aromaticity model 2, turned into queries by
// QvNewQMolBase + BuildExpressions(atomOptions, bondOptions).
std::vector<ScreenQuery> QueriesFromSmiles(const std::vector<ScreenNamedText>& smiles,
                                           unsigned atomOptions, unsigned bondOptions);
// The molfiles of an SD file read by our MDL reader, then as QueriesFromSmiles.
std::vector<ScreenQuery> QueriesFromMolfiles(const std::filesystem::path& sdFile,
                                             unsigned atomOptions, unsigned bondOptions);

// A molecule as the creator prepared it, with its screen from MakeMoleculeScreen.
struct ScreenTarget {
  int line = 0;
  std::unique_ptr<QvChem::QvMolBase> mol;
  QvChem::QvSubSearchScreen screen;
};

// The NCI molecules our SMILES parser reads (at most limit of them), each prepared and
// screened by the creator; a molecule that MakeMoleculeScreen refuses keeps an untyped screen.
std::vector<ScreenTarget> ScreenNciTargets(const QvChem::QvSubSearchScreenCreatorBase& creator,
                                           std::size_t limit =
                                               std::numeric_limits<std::size_t>::max());
// The same for given (line, SMILES) pairs.
std::vector<ScreenTarget> ScreenTargets(const QvChem::QvSubSearchScreenCreatorBase& creator,
                                        const std::vector<std::pair<int, std::string>>& smiles);

struct ScreenRefusal {
  std::string name;
  std::string text;
  std::string message;  // the warnings MakeQueryScreen gave, joined by "; "
};

struct ScreenViolation {
  std::string name;
  std::string text;
  int line = 0;                      // of the molecule
  std::vector<unsigned> missingBits;  // query bits the molecule's screen lacks
};

struct ScreenSubsetReport {
  std::string source;
  unsigned queries = 0;
  unsigned unread = 0;        // our reader refused the text
  unsigned unsearchable = 0;  // QvSubSearch refused the query
  unsigned accepted = 0;      // MakeQueryScreen gave a screen
  std::vector<ScreenRefusal> refused;
  unsigned long matchingPairs = 0;
  unsigned long otherPairs = 0;   // accepted query, molecule screened, no match
  unsigned long screenedOut = 0;  // of otherPairs, ruled out by the screens
  unsigned long violationCount = 0;
  std::vector<ScreenViolation> violations;  // the first 50
  // Matches per accepted query, in query order (for picking selective queries).
  std::vector<unsigned> hitsPerQuery;

  double ScreenOutRate() const {
    return otherPairs == 0 ? 0.0 : static_cast<double>(screenedOut) / otherPairs;
  }
  // Counts, the refusal texts with how often each came, and the first violations.
  std::string Summary() const;
};

// Runs the check of every query against every target. Targets with an untyped screen are
// skipped. caller is passed to MakeQueryScreen, whose warnings become the refusal texts.
ScreenSubsetReport CheckScreenSubsets(const QvChem::QvSubSearchScreenCreatorBase& creator,
                                      const std::string& source,
                                      const std::vector<ScreenQuery>& queries,
                                      std::vector<ScreenTarget>& targets,
                                      const char* caller = "CheckScreenSubsets");

// The query's screen and whether it is a subset of the molecule's, both made by the creator's
// safe entries; the molecule is screened from its given state. For single cases in tests.
struct ScreenPairResult {
  bool queryAccepted = false;
  bool moleculeScreened = false;
  bool subset = false;
  std::vector<unsigned> missingBits;
};
ScreenPairResult CheckScreenPair(const QvChem::QvSubSearchScreenCreatorBase& creator,
                                 const QvChem::QvQMolBase& query, const QvChem::QvMolBase& mol);

// The warnings (and errors) the call gives, in order, instead of printing them.
std::vector<std::string> CaptureScreenWarnings(const std::function<void()>& call);

}  // namespace QvTest

#endif
