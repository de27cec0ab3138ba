/*
 * Runs a script once per process to write query sets into a temporary folder, reads them back as
 * query objects, and tests a screen creator against real molecules. Targets are screened and
 * prepared first; then each query is screened and matched against each target with a valid screen,
 * and a match that the screens rule out is recorded as a violation. Queries that cannot be read
 * stay in the lists as null entries, so the report can count them. Without the script's output the
 * query sets are empty and no error is raised.
 */
#include "tests/chem/screens/screen_subset_harness.h"

#include <unistd.h>  // getpid: one query folder per process

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace QvTest {

namespace fs = std::filesystem;
using namespace QvChem;

namespace {

constexpr char kPython[] = "/usr/bin/python3";

// Looks for the script three levels above this source file, then around the current directory,
// because __FILE__ may be a relative path that does not resolve from where the test runs. Returns
// an empty path when no candidate exists.
fs::path QueryScript() {
  const fs::path name = fs::path("bench") / "peers" / "screen_queries.py";
  const fs::path here = fs::path(__FILE__).parent_path();
  for (const fs::path& root :
       {here / ".." / ".." / "..", fs::current_path() / ".." / ".." / "..", fs::current_path(),
        fs::current_path() / ".."}) {
    // The error_code overload keeps an unreadable candidate from throwing; the loop just goes on
    // to the next one.
    std::error_code error;
    if (fs::exists(root / name, error)) return root / name;
  }
  return {};
}

// Removes the folder when the process ends.
struct QueryFolder {
  fs::path path;
  // An empty path means no folder was made. The error_code overload is needed because an exception
  // must not leave a destructor.
  ~QueryFolder() {
    std::error_code error;
    if (!path.empty()) fs::remove_all(path, error);
  }
};

// Collects the warnings given while it is in use.
class WarningCapture : public QvSystem::QvErrorHandlerImplBase {
 public:
  // Messages of other levels are dropped, so the captured list holds just what can explain a
  // refusal.
  void Msg(unsigned level, const std::string& text) override {
    if (level == QvSystem::QvErrorLevel::Warning || level == QvSystem::QvErrorLevel::Error)
      messages.push_back(text);
  }
  QvErrorHandlerImplBase* CreateCopy() const override { return new WarningCapture(*this); }
  std::vector<std::string> messages;
};

// An empty field between two tabs is kept, but a tab at the end adds no field: "a", tab, tab, "b"
// gives three fields, and "a", tab gives one. Callers therefore check the number of fields before
// indexing.
std::vector<std::string> TabFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream split(line);
  for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
  return fields;
}

// The query copy of a molecule with aromaticity model 2, built under the masks; null for an
// empty molecule.
std::unique_ptr<QvQMolBase> QueryFromMolecule(QvMolBase& mol, unsigned atomOptions,
                                              unsigned bondOptions) {
  if (mol.NumAtoms() == 0) return nullptr;
  // This changes the caller's molecule. It has to come before the query is made from the molecule,
  // so that the query is built from model 2 aromaticity.
  QvAssignAromaticFlags(mol, 2);
  std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr(mol);
  if (!query || query->NumAtoms() == 0) return nullptr;
  query->BuildExpressions(atomOptions, bondOptions);
  return query;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

// The static local makes the first call do all the work; later calls return the same path, and a
// failed attempt is not repeated.
const fs::path& ScreenQueryFolder() {
  static const QueryFolder folder = [] {
    QueryFolder made;
    const fs::path script = QueryScript();
    std::error_code error;
    if (script.empty() || !fs::exists(kScreenNciFile, error) || !fs::exists(kPython, error))
      return made;
    // The process id keeps test programs that run at the same time from writing to, or deleting,
    // each other's folder.
    const fs::path out =
        fs::temp_directory_path() / ("qv_screen_queries-" + std::to_string(::getpid()));
    const std::string command = std::string(kPython) + " '" + script.string() + "' '" +
                                out.string() + "' 300 > /dev/null 2>&1";
    // Success needs both a zero exit status and lists.tsv. Otherwise whatever was partly written
    // is deleted and the path stays empty, which callers take as no query sets.
    if (std::system(command.c_str()) == 0 && fs::exists(out / "lists.tsv", error))
      made.path = out;
    else
      fs::remove_all(out, error);
    return made;
  }();
  return folder.path;
}

std::vector<ScreenSubgraph> ScreenSubgraphs() {
  std::vector<ScreenSubgraph> subgraphs;
  if (ScreenQueryFolder().empty()) return subgraphs;
  std::ifstream in(ScreenQueryFolder() / "subgraphs.tsv");
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = TabFields(line);
    // The fields fill the struct by position: name, SMILES, any-bond SMARTS, Kekulé SMARTS.
    // Shorter lines are skipped and further fields ignored.
    if (fields.size() >= 4) subgraphs.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return subgraphs;
}

std::vector<ScreenNamedText> ScreenListQueries() {
  std::vector<ScreenNamedText> queries;
  if (ScreenQueryFolder().empty()) return queries;
  std::ifstream in(ScreenQueryFolder() / "lists.tsv");
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = TabFields(line);
    if (fields.size() >= 2) queries.push_back({fields[0], fields[1]});
  }
  return queries;
}

fs::path ScreenSubgraphMolfiles() {
  if (ScreenQueryFolder().empty()) return {};
  return ScreenQueryFolder() / "subgraphs.sdf";
}

std::vector<ScreenQuery> QueriesFromSmarts(const std::vector<ScreenNamedText>& smarts) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<ScreenQuery> queries;
  for (const ScreenNamedText& entry : smarts) {
    std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
    // A text that parses to no atoms is treated like one that fails to parse. The entry is still
    // added with a null query, so the result has one entry per input, in the same order.
    if (!QvParseSmarts(*query, entry.text.c_str(), 3) || query->NumAtoms() == 0) query.reset();
    queries.push_back({entry.name, entry.text, std::move(query), "smarts"});
  }
  return queries;
}

std::vector<ScreenQuery> QueriesFromSmiles(const std::vector<ScreenNamedText>& smiles,
                                           unsigned atomOptions, unsigned bondOptions) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<ScreenQuery> queries;
  for (const ScreenNamedText& entry : smiles) {
    QvGraphMolecule mol;
    std::unique_ptr<QvQMolBase> query;
    // On a parse failure the query stays null and the entry is still added, as for SMARTS.
    if (QvParseSmiles(mol, entry.text, QvSmilesParserOptions{}))
      query = QueryFromMolecule(mol, atomOptions, bondOptions);
    queries.push_back({entry.name, entry.text, std::move(query), "smiles"});
  }
  return queries;
}

std::vector<ScreenQuery> QueriesFromMolfiles(const fs::path& sdFile, unsigned atomOptions,
                                             unsigned bondOptions) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<ScreenQuery> queries;
  std::ifstream file(sdFile);
  std::string record;
  for (std::string line; std::getline(file, line);) {
    // Lines are gathered until the delimiter closes the record; lines after the last delimiter
    // never become a query.
    if (line != "$$$$") {
      record += line + '\n';
      continue;
    }
    // The first line of a molfile is its title, which serves as the query's name.
    const std::string name = record.substr(0, record.find('\n'));
    qvmolistream in;
    in.SetFormat(QvFormat::SDF);
    QvGraphMolecule mol;
    std::unique_ptr<QvQMolBase> query;
    // The loop has consumed the delimiter, so it is put back to give the reader a complete SD
    // record.
    if (in.openstring(record + "$$$$\n") && QvReadMolecule(in, mol))
      query = QueryFromMolecule(mol, atomOptions, bondOptions);
    queries.push_back({name, record, std::move(query), "molfile"});
    record.clear();
  }
  return queries;
}

std::vector<ScreenTarget> ScreenTargets(const QvSubSearchScreenCreatorBase& creator,
                                        const std::vector<std::pair<int, std::string>>& smiles) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<ScreenTarget> targets;
  for (const auto& [line, text] : smiles) {
    auto original = std::make_unique<QvGraphMolecule>();
    if (!QvParseSmiles(*original, text, QvSmilesParserOptions{})) continue;
    ScreenTarget target;
    target.line = line;
    // The screen is made from the molecule as parsed, before PrepareMolecule may change it; the
    // matching later runs on the prepared form.
    creator.MakeMoleculeScreen(target.screen, *original);
    // Clearing the type makes CheckScreenSubsets skip a molecule whose preparation failed, though
    // it still appears in the list.
    if (!creator.PrepareMolecule(*original)) target.screen.SetType(nullptr);
    target.mol = std::move(original);
    targets.push_back(std::move(target));
  }
  return targets;
}

std::vector<ScreenTarget> ScreenNciTargets(const QvSubSearchScreenCreatorBase& creator,
                                           std::size_t limit) {
  std::vector<std::pair<int, std::string>> smiles;
  std::ifstream in(kScreenNciFile);
  std::string line;
  // The number goes up for blank lines too, so it stays the line number in the file. The limit
  // counts SMILES before parsing: with a limit of 100 and two that fail to parse, 98 targets
  // result.
  for (int number = 1; smiles.size() < limit && std::getline(in, line); ++number) {
    std::string text = line.substr(0, line.find_first_of(" \t"));
    if (!text.empty()) smiles.emplace_back(number, std::move(text));
  }
  return ScreenTargets(creator, smiles);
}

// Each query ends in exactly one of unread, refused, unsearchable or accepted, so these four add
// up to queries. Only accepted ones get an entry in hitsPerQuery, so its index is not an index
// into the query list.
ScreenSubsetReport CheckScreenSubsets(const QvSubSearchScreenCreatorBase& creator,
                                      const std::string& source,
                                      const std::vector<ScreenQuery>& queries,
                                      std::vector<ScreenTarget>& targets, const char* caller) {
  ScreenSubsetReport report;
  report.source = source;
  for (const ScreenQuery& entry : queries) {
    ++report.queries;
    if (!entry.query) {
      ++report.unread;
      continue;
    }
    QvSubSearchScreen queryScreen;
    bool accepted = false;
    // The capture is over before the silent level below begins, so the silencing cannot affect the
    // refusal texts.
    const std::vector<std::string> messages = CaptureScreenWarnings(
        [&] { accepted = creator.MakeQueryScreen(queryScreen, *entry.query, caller); });
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    if (!accepted) {
      report.refused.push_back({entry.name, entry.text, Joined(messages)});
      continue;
    }
    QvSubSearch search(*entry.query);
    if (!search.IsValid()) {
      ++report.unsearchable;
      continue;
    }
    ++report.accepted;
    unsigned hits = 0;
    for (ScreenTarget& target : targets) {
      if (!target.screen.IsValid()) continue;
      // The target must be made ready for this particular search before SingleMatch runs on it, so
      // this is repeated for each pair.
      QvPrepareSearch(*target.mol, search);
      const bool mayContain = QvScreenMayContain(target.screen, queryScreen);
      // Without a match either screen answer is correct; the pair only feeds the screen-out rate.
      if (!search.SingleMatch(*target.mol)) {
        ++report.otherPairs;
        if (!mayContain) ++report.screenedOut;
        continue;
      }
      ++hits;
      ++report.matchingPairs;
      if (mayContain) continue;
      // The increment comes first in effect, so violationCount covers all violations, while
      // details are stored only for the first 50: the 51st sees a count of 50 and is skipped.
      if (report.violationCount++ >= 50) continue;
      ScreenViolation violation{entry.name, entry.text, target.line, {}};
      // A query bit beyond the end of the molecule's screen counts as missing, because screens can
      // differ in size. The size test comes first so that IsBitOn is not asked for such a bit.
      for (unsigned bit = 0; bit < queryScreen.GetSize(); ++bit)
        if (queryScreen.IsBitOn(bit) &&
            (bit >= target.screen.GetSize() || !target.screen.IsBitOn(bit)))
          violation.missingBits.push_back(bit);
      report.violations.push_back(std::move(violation));
    }
    report.hitsPerQuery.push_back(hits);
  }
  return report;
}

std::string ScreenSubsetReport::Summary() const {
  std::ostringstream out;
  out << source << ": " << queries << " queries, " << unread << " unread, " << accepted
      << " accepted, " << refused.size() << " refused, " << unsearchable
      << " refused by the search; " << matchingPairs << " matching pairs, " << violationCount
      << " violations; screen-out rate " << 100.0 * ScreenOutRate() << "% of " << otherPairs
      << " non-matching pairs";
  // Groups refusals by message. The pair holds how often the message came and the first query that
  // caused it; the map prints the groups in order of message text.
  std::map<std::string, std::pair<unsigned, std::string>> messages;
  for (const ScreenRefusal& refusal : refused) {
    auto& entry = messages[refusal.message];
    // The old count is zero only for the first refusal with this message, so later ones do not
    // replace the example.
    if (entry.first++ == 0) entry.second = refusal.name + " " + refusal.text;
  }
  for (const auto& [message, entry] : messages)
    out << "\n  refused " << entry.first << "x: \"" << message << "\" (first: " << entry.second
        << ")";
  for (const ScreenViolation& violation : violations) {
    out << "\n  violation: " << violation.name << " " << violation.text << " on NCI line "
        << violation.line << ", missing bits";
    for (unsigned bit : violation.missingBits) out << ' ' << bit;
  }
  return out.str();
}

// Swaps in a collecting handler for the length of the call and then puts the previous one back.
// The capture object belongs to this function, so it is deleted only after it is no longer
// installed and its messages have been moved out.
std::vector<std::string> CaptureScreenWarnings(const std::function<void()>& call) {
  auto* capture = new WarningCapture;
  QvSystem::QvErrorHandlerImplBase* saved = QvSystem::QvErrorHandler::ReplaceImpl(capture);
  call();
  QvSystem::QvErrorHandler::ReplaceImpl(saved);
  std::vector<std::string> messages = std::move(capture->messages);
  delete capture;
  return messages;
}

// Both screens are attempted even if the first is refused, so both flags are meaningful. When
// either is false, subset stays false and missingBits stays empty, so a caller must look at the
// flags before reading subset as a verdict.
ScreenPairResult CheckScreenPair(const QvSubSearchScreenCreatorBase& creator,
                                 const QvQMolBase& query, const QvMolBase& mol) {
  ScreenPairResult result;
  QvSubSearchScreen queryScreen, molScreen;
  result.queryAccepted = creator.MakeQueryScreen(queryScreen, query, nullptr);
  result.moleculeScreened = creator.MakeMoleculeScreen(molScreen, mol);
  if (!result.queryAccepted || !result.moleculeScreened) return result;
  result.subset = QvScreenMayContain(molScreen, queryScreen);
  for (unsigned bit = 0; bit < queryScreen.GetSize(); ++bit)
    if (queryScreen.IsBitOn(bit) && (bit >= molScreen.GetSize() || !molScreen.IsBitOn(bit)))
      result.missingBits.push_back(bit);
  return result;
}

}  // namespace QvTest
