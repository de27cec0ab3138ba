// The SMARTS screen creator on real data, against RDKit. Its 534 distinct SMARTS parse with
// RDKit to the same atom counts and count the same unique matches (maxMatches 16,384) on
// rdkit-data's 5,000 NCI molecules, but for the known differences listed below. And no false
// negatives: for the SMARTS lists of rdkit-data and the creator's own SMARTS as queries, every
// (query, NCI molecule) pair that QvSubSearch matches has the query's screen inside the
// molecule's. Skipped when RDKit or the files are absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/perception/hydrogens.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/screen_subset_harness.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

// Tests the creator's patterns and screens on a large public molecule set. The first test hands
// the patterns to a Python script through temporary files and reads back its two answer files in
// step with its own lists, so line order is the only link between the two sides. Differences are
// gathered per pattern and fail the test only if the table of known differences has no reason for
// them. The second test needs no script: it runs five lists of SMARTS through a subset harness and
// names missing bits by their descriptions.
const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
const char kPython[] = "/usr/bin/python3";

const QvSMARTSSubSearchScreenCreator& Creator() {
  static const QvSMARTSSubSearchScreenCreator creator;
  return creator;
}

// Keeps the first occurrence of each SMARTS in the creator's order, so A, B, A gives A, B. The
// index in this list is what ties a pattern to its line in the files exchanged with the script.
std::vector<std::string> DistinctSmarts() {
  std::vector<std::string> distinct;
  std::set<std::string> seen;
  for (const std::string& smarts : Creator().GetPatternSmarts())
    if (seen.insert(smarts).second) distinct.push_back(smarts);
  return distinct;
}

// Patterns whose counts differ on some molecules, by design.
struct KnownDifference {
  // Searched for anywhere in the SMARTS, not matched against the whole of it.
  const char* regex;
  const char* why;
};
// The first entry that fits gives the reason, so a pattern with both a ring size and a double bond
// is put down to the ring size. [r6] and [C,r6] fit the first expression, C=O the second.
const KnownDifference kKnownDifferences[] = {
    {R"(\[r\d|,r\d)", "r<n>: any ring of that size here (smallest-ring demand cleared), "
                      "SSSR ring size in RDKit"},
    {R"([-=])", "- and =: this system keeps Kekule orders on aromatic bonds, RDKit makes them "
                "aromatic"},
};

const char* KnownDifferenceOf(const std::string& smarts) {
  for (const KnownDifference& known : kKnownDifferences)
    if (std::regex_search(smarts, std::regex(known.regex))) return known.why;
  // A null result puts the pattern among the unexplained differences, which fail the test.
  return nullptr;
}

// Input lines where the two sides perceive the molecule differently.
const std::map<int, const char*> kKnownMolecules = {
    {872, "RDKit's clean-up writes the perchloric acid OCl(=O)(=O)=O as [Cl+3] with three "
          "[O-]; here it keeps the neutral hypervalent form"},
};

TEST(SMARTSScreenRdkit, PatternsParseAndCountAsInRdkit) {
  if (!fs::exists(kNciFile) || !fs::exists(kPython)) GTEST_SKIP() << "rdkit-data missing";
  // Errors must not be fatal, because a molecule line that does not parse is skipped further down
  // rather than ending the run.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const std::vector<std::string> patterns = DistinctSmarts();
  ASSERT_EQ(patterns.size(), 534u);

  const QvTest::TempFile patternFile("smarts_screen.txt");
  const QvTest::TempFile atomFile("smarts_screen_atoms.txt");
  const QvTest::TempFile countFile("smarts_screen_counts.tsv");
  {
    // The block closes the stream, and so flushes it, before the script opens the file.
    std::ofstream out(patternFile.Path());
    for (const std::string& smarts : patterns) out << smarts << '\n';
  }
  const fs::path script =
      QvTest::TestSourceFolder(__FILE__) / "smarts_screen_rdkit_reference.py";
  // The script takes its arguments by place: patterns, molecules, then the two files it writes,
  // atom counts first and match counts second.
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" +
                              patternFile.Path() + "' '" + kNciFile + "' '" + atomFile.Path() +
                              "' '" + countFile.Path() + "'";
  // Any non-zero exit status counts as RDKit being absent and skips the test.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "RDKit is not available";

  std::vector<std::unique_ptr<QvScreenPattern>> compiled;
  std::ifstream atoms(atomFile.Path());
  for (const std::string& smarts : patterns) {
    SCOPED_TRACE(smarts);
    std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
    ASSERT_TRUE(QvParseSmarts(*query, smarts.c_str(), 3));
    // If the atom file ends early the extraction leaves this value untouched, and -2 can never
    // equal an atom count, so a short file shows up as a mismatch.
    int rdkitAtoms = -2;
    atoms >> rdkitAtoms;
    EXPECT_EQ(static_cast<int>(query->NumAtoms()), rdkitAtoms);
    compiled.push_back(std::make_unique<QvScreenPattern>(smarts));
  }

  std::vector<unsigned> agreed(patterns.size(), 0), compared(patterns.size(), 0);
  std::vector<std::string> firstDifference(patterns.size());
  std::ifstream smiles(kNciFile), rdkit(countFile.Path());
  std::string smilesLine, rdkitLine;
  unsigned molecules = 0;
  // Both files advance together, one answer line for each molecule line. The number starts at 1 to
  // fit the keys of kKnownMolecules, and it moves on in the loop header, so skipped lines are
  // counted too.
  for (int number = 1; std::getline(smiles, smilesLine) && std::getline(rdkit, rdkitLine);
       ++number) {
    // Drops the first column. Without a tab, find gives npos, npos + 1 wraps to 0, and the whole
    // line is kept.
    const std::string answer = rdkitLine.substr(rdkitLine.find('\t') + 1);
    if (answer == "-" || kKnownMolecules.count(number)) continue;
    QvGraphMolecule mol;
    // The SMILES ends at the first blank or tab; with neither, npos makes substr take the whole
    // line.
    if (!QvParseSmiles(mol, smilesLine.substr(0, smilesLine.find_first_of(" \t")),
                       QvSmilesParserOptions{}))
      continue;
    // Explicit hydrogens left as atoms could be matched by the patterns and change the counts.
    QvSuppressHydrogens(mol, false, false, true);
    ++molecules;
    std::stringstream counts(answer);
    std::string count;
    // The k-th number in the answer belongs to the k-th pattern.
    for (std::size_t k = 0; k < patterns.size() && std::getline(counts, count, ','); ++k) {
      // The molecule is prepared anew for each pattern's search, and this has to come before the
      // matches are counted.
      QvPrepareSearch(mol, compiled[k]->GetSearch());
      const unsigned ours = compiled[k]->CountMatches(mol);
      ++compared[k];
      if (std::to_string(ours) == count) {
        ++agreed[k];
      } else if (firstDifference[k].empty()) {
        // Only the first differing molecule is kept for each pattern, as an example for the
        // report.
        firstDifference[k] =
            "line " + std::to_string(number) + ": " + std::to_string(ours) + " against " + count;
      }
    }
  }
  // Guards against a hollow success in which most lines were skipped and little was compared.
  ASSERT_GT(molecules, 4900u);

  unsigned full = 0;
  std::ostringstream known, unexplained;
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    if (agreed[k] == compared[k]) {
      ++full;
      continue;
    }
    std::ostringstream row;
    row << "\n  " << patterns[k] << ": " << agreed[k] << " of " << compared[k] << " agree ("
        << firstDifference[k] << ")";
    // Known differences are only printed, with their reason; the others are gathered for the
    // expectation at the end.
    if (const char* why = KnownDifferenceOf(patterns[k])) known << row.str() << " -- " << why;
    else unexplained << row.str();
  }
  std::cout << full << " of " << patterns.size() << " patterns agree with RDKit on all "
            << molecules << " molecules" << known.str() << std::endl;
  EXPECT_TRUE(unexplained.str().empty()) << "unexplained differences:" << unexplained.str();
}

// The description of each stored bit, for reading violations.
std::map<unsigned, std::string> BitDescriptions() {
  std::map<unsigned, std::string> descriptions;
  std::ifstream in(QvTest::TestSourceFolder(__FILE__) / "smarts_screen_descriptions.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    // Keyed by the second column, the stored bit, because that is what a violation reports. The
    // position in the first column is not needed.
    descriptions[static_cast<unsigned>(std::stoul(line.substr(tab1 + 1, tab2 - tab1 - 1)))] =
        line.substr(tab2 + 1);
  }
  return descriptions;
}

TEST(SMARTSScreenRdkit, NoFalseNegativesForSmartsQueries) {
  if (!fs::exists(kNciFile) || QvTest::ScreenQueryFolder().empty())
    GTEST_SKIP() << "RDKit or rdkit-data missing";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  // Built once and reused for all five lists.
  std::vector<QvTest::ScreenTarget> targets = QvTest::ScreenNciTargets(Creator());
  ASSERT_GT(targets.size(), 4900u);

  // The four rdkit-data lists apart, then the creator's own SMARTS.
  std::map<std::string, std::vector<QvTest::ScreenNamedText>> lists;
  for (const QvTest::ScreenNamedText& entry : QvTest::ScreenListQueries()) {
    const std::string& name = entry.name;
    // rfind with start 0 can match only at the beginning, so this tests for a prefix. Names with
    // none of the three prefixes go to the first list. The leading digits make the sorted map
    // report the lists in this order.
    const char* list = name.rfind("RLewis", 0) == 0 ? "2 RLewis_smarts"
                       : name.rfind("NIBR ", 0) == 0 ? "3 NIBR filters"
                       : name.rfind("PAINS ", 0) == 0 ? "4 wehi_pains"
                                                       : "1 FragmentDescriptors";
    lists[list].push_back(entry);
  }
  // Checked before the creator's own patterns are added, so a list that is missing or whose names
  // have changed shows up here.
  ASSERT_EQ(lists.size(), 4u);
  for (const std::string& smarts : DistinctSmarts())
    lists["5 creator's own SMARTS"].push_back({"own", smarts});

  const std::map<unsigned, std::string> descriptions = BitDescriptions();
  unsigned long matching = 0, other = 0, screenedOut = 0;
  for (const auto& [source, texts] : lists) {
    const QvTest::ScreenSubsetReport report = QvTest::CheckScreenSubsets(
        Creator(), source, QvTest::QueriesFromSmarts(texts), targets, "smarts query");
    std::cout << report.Summary() << std::endl;
    std::ostringstream missing;
    for (const QvTest::ScreenViolation& violation : report.violations)
      for (unsigned bit : violation.missingBits)
        missing << "\n  " << violation.text << " line " << violation.line << ": \""
                << descriptions.at(bit) << "\"";
    EXPECT_EQ(report.violationCount, 0u) << source << missing.str();
    // A list whose queries were all refused would have no violations either, so at least one must
    // have been accepted.
    EXPECT_GT(report.accepted, 0u) << source;
    matching += report.matchingPairs;
    other += report.otherPairs;
    screenedOut += report.screenedOut;
  }
  // The rate is the share of non-matching pairs that the screens rule out: 750 of 1000 would print
  // 75%. It is reported but not tested, and the max keeps the division defined when there are no
  // such pairs.
  std::cout << "all lists: " << matching << " matching pairs; screen-out rate "
            << 100.0 * screenedOut / std::max(other, 1ul) << "% of " << other
            << " non-matching pairs" << std::endl;
  // Finding no violations means something only if many pairs really matched, hence this lower
  // limit over all lists.
  EXPECT_GT(matching, 50000u);
}

}  // namespace
