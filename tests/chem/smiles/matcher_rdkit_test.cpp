// Cross-check of the matcher against RDKit: unique match counts of real SMARTS sets (the
// fragment descriptor patterns and the PAINS filters of the Debian package rdkit-data) on
// its 5,000 NCI molecules. Skipped when RDKit or the files are absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "smiles_test_util.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"

namespace {

using QvTest::kFragmentFile;
using QvTest::kNciFile;
using QvTest::kPainsFile;
using QvTest::kPython;

namespace fs = std::filesystem;

// Patterns left out, and why: terms whose meaning differs by design or needs state that
// the two sides keep differently.
struct Exclusion {
  // Searched for anywhere in the pattern text, after ExclusionOf has replaced certain element
  // symbols.
  const char* regex;
  // Doubles as the key of the tally of excluded patterns, so two rows with the same text would be
  // counted together.
  const char* why;
};
// The rows are tried from the top and the first hit gives the reason, so a pattern that fits
// several rows is counted once, under the earliest.
const Exclusion kExclusions[] = {
    {R"([;&,!\[]R\d?|\[R)", "R<n>: ring-bond count here, SSSR ring count in RDKit"},
    {R"([;&,!\[]r\d)", "r<n>: smallest ring here, any SSSR ring in RDKit"},
    {R"([;&,!\[]x\d)", "x<n>: ring connectivity is not a term of this SMARTS dialect"},
    {R"(\[[^\]]*@)", "atom stereo: its reading of targets is checked by the stereo tests"},
    {R"([/\\])", "bond directions: the same"},
};

// Patterns with hydrogen atoms are matched on molecules whose hydrogens are all explicit
// atoms on both sides; the others on molecules whose hydrogens are all implicit.
bool HasHydrogenAtoms(const std::string& smarts) {
  // The character after #1 must not be a digit: [#1] is a hydrogen atom, while [#16] is sulfur and
  // must not send the pattern to the explicit set.
  return std::regex_search(smarts, std::regex(R"(#1[^0-9])"));
}

// Input lines where the two sides perceive the molecule differently, with the reason.
const std::map<int, const char*> kKnownDifferences = {
    {3888, "furan rings whose [O+] binds copper: RDKit's aromaticity takes them as aromatic, "
           "model 2 does not, so o1cccc1 and the allylic C=C-C patterns disagree"},
};

struct Pattern {
  std::string name;
  std::string smarts;
};

// Takes the first tab-separated field as the name and the third as the SMARTS. Blank lines, lines
// starting with # and lines with fewer than three fields are passed over.
std::vector<Pattern> ReadFragmentPatterns() {
  std::vector<Pattern> patterns;
  std::ifstream in(kFragmentFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() >= 3) patterns.push_back({fields[0], fields[2]});
  }
  return patterns;
}

std::vector<Pattern> ReadPainsPatterns() {
  std::vector<Pattern> patterns;
  std::ifstream in(kPainsFile);
  std::string line;
  while (std::getline(in, line)) {
    // "SMARTS","<regId=name(n)>"
    const std::size_t close = line.find("\",\"");
    if (line.size() < 2 || line[0] != '"' || close == std::string::npos) continue;
    // For the line "CO","ab" the separator is found at 3 and the size is 9: the SMARTS is the 2
    // characters from 1, and the name is the 9 - 3 - 4 = 2 characters from 6, which drops the
    // closing quote.
    patterns.push_back({line.substr(close + 3, line.size() - close - 4), line.substr(1, close - 1)});
  }
  return patterns;
}

// Returns the reason for leaving a pattern out, or null when it can be compared.
const char* ExclusionOf(const std::string& smarts) {
  // Element symbols that contain the letters of the ring primitives.
  static const std::regex elements("Br|Cr|Fr|Ir|Sr|Zr|Pr|Er|Ar|Rb|Rh|Ru|Re|Rn|Ra|Xe");
  // Without this step [Ru] would fit the first row, whose expression looks for a bracket followed
  // by R; as [Q] it passes.
  const std::string plain = std::regex_replace(smarts, elements, "Q");
  for (const Exclusion& exclusion : kExclusions)
    if (std::regex_search(plain, std::regex(exclusion.regex))) return exclusion.why;
  return nullptr;
}

unsigned CountUnique(const QvChem::QvSubSearch& search, const QvChem::QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(search.Match(mol, true));
  unsigned count = 0;
  for (; matches->IsValid(); matches->Next()) ++count;
  return count;
}

struct CrossCheck {
  unsigned compared = 0;
  unsigned agreed = 0;
  std::map<std::string, unsigned> disagreements;  // pattern, line and counts
};

// Writes the patterns to a temporary file, lets the Python script count their matches in RDKit,
// then reads its table alongside the molecule file and counts again with QvSubSearch. If the
// script fails, compared stays 0, which the caller takes as a reason to skip.
CrossCheck Compare(const std::vector<Pattern>& used, bool explicitHydrogens) {
  CrossCheck result;
  const QvTest::TempFile patternFile("matcher_rdkit_patterns.txt");
  const QvTest::TempFile reference("matcher_rdkit_reference.tsv");
  {
    // The inner scope closes the stream, so the patterns are flushed to disk before the script
    // opens the file.
    std::ofstream out(patternFile.Path());
    for (const Pattern& pattern : used) out << pattern.smarts << '\n';
  }
  const fs::path script = QvSmilesTest::TestFilePath("matcher_rdkit_reference.py");
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" +
                              patternFile.Path() + "' '" + kNciFile + "' '" + reference.Path() +
                              "'" + (explicitHydrogens ? " --hydrogens" : "");
  if (std::system(command.c_str()) != 0) return result;

  std::vector<std::unique_ptr<QvChem::QvSubSearch>> searches;
  for (const Pattern& pattern : used) {
    searches.push_back(std::make_unique<QvChem::QvSubSearch>(pattern.smarts.c_str()));
    EXPECT_TRUE(searches.back()->IsValid()) << pattern.name << " " << pattern.smarts;
    // 0 lifts the limit on matches; with the default of 1024 a larger count would be cut off and
    // reported as a disagreement.
    searches.back()->SetMaxMatches(0);
  }
  std::ifstream smiles(kNciFile);
  std::ifstream rdkit(reference.Path());
  std::string smilesLine;
  std::string rdkitLine;
  // Line n of the molecule file belongs to line n of the table. Both are read and the number
  // advances in the loop header, so a continue in the body cannot put them out of step.
  for (int number = 1; std::getline(smiles, smilesLine) && std::getline(rdkit, rdkitLine);
       ++number) {
    // The counts follow the first tab. In a row without a tab find returns npos, npos + 1 wraps to
    // 0, and the whole row is taken.
    const std::string answer = rdkitLine.substr(rdkitLine.find('\t') + 1);
    if (answer == "-" || kKnownDifferences.count(number)) continue;
    QvChem::QvGraphMolecule mol;
    const std::string text = smilesLine.substr(0, smilesLine.find_first_of(" \t"));
    if (!QvChem::QvParseSmiles(mol, text, QvChem::QvSmilesParserOptions{})) continue;
    // Stereo brackets leave explicit hydrogens, which RDKit keeps implicit.
    QvChem::QvSuppressHydrogens(mol, false, false, true);
    // Added only after the suppression above, so that both modes start from the same implicit
    // state and no molecule is left with a mixture.
    if (explicitHydrogens) QvChem::QvAddExplicitHydrogens(mol, false, false);
    std::stringstream counts(answer);
    std::string count;
    // Column k of the row holds the count for pattern k, because the script was given the patterns
    // in the order of used.
    for (std::size_t k = 0; k < searches.size() && std::getline(counts, count, ','); ++k) {
      // Preparation depends on the pattern as well as the molecule, so it is repeated for each
      // search before counting.
      QvChem::QvPrepareSearch(mol, *searches[k]);
      const unsigned ours = CountUnique(*searches[k], mol);
      ++result.compared;
      if (std::to_string(ours) == count) {
        ++result.agreed;
      } else {
        ++result.disagreements[used[k].name + " (line " + std::to_string(number) + ": " +
                               std::to_string(ours) + " against " + count + ")"];
      }
    }
  }
  return result;
}

TEST(MatcherRdkit, UniqueMatchCountsOnNciMolecules) {
  if (!fs::exists(kNciFile) || !fs::exists(kFragmentFile) || !fs::exists(kPainsFile) ||
      !fs::exists(kPython))
    GTEST_SKIP() << "rdkit-data or python3 not installed";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);

  std::vector<Pattern> patterns = ReadFragmentPatterns();
  for (Pattern& pattern : ReadPainsPatterns()) patterns.push_back(pattern);
  std::vector<Pattern> implicitSet;
  std::vector<Pattern> explicitSet;
  std::map<std::string, unsigned> excludedBy;
  for (const Pattern& pattern : patterns) {
    // The pointer is non-null only for an excluded pattern; the others go to exactly one of the
    // two sets.
    if (const char* why = ExclusionOf(pattern.smarts)) {
      ++excludedBy[why];
    } else {
      (HasHydrogenAtoms(pattern.smarts) ? explicitSet : implicitSet).push_back(pattern);
    }
  }
  // These floors keep the test from passing on almost nothing if a data file is misread or an
  // exclusion starts to catch too much.
  ASSERT_GT(implicitSet.size(), 100u);
  ASSERT_GT(explicitSet.size(), 300u);

  std::ostringstream summary;
  summary << implicitSet.size() << " patterns on implicit hydrogens, " << explicitSet.size()
          << " on explicit hydrogens, " << patterns.size() - implicitSet.size() - explicitSet.size()
          << " excluded";
  for (const auto& [why, n] : excludedBy) summary << "\n  " << n << " excluded: " << why;
  for (bool explicitHydrogens : {false, true}) {
    const CrossCheck check = Compare(explicitHydrogens ? explicitSet : implicitSet, explicitHydrogens);
    if (check.compared == 0) GTEST_SKIP() << "RDKit is not available";
    summary << "\n" << (explicitHydrogens ? "explicit" : "implicit") << " hydrogens: "
            << check.agreed << " of " << check.compared << " counts agree";
    for (const auto& [what, n] : check.disagreements) summary << "\n  " << what;
    // Guards against a run in which most molecules were skipped and the few remaining counts
    // happen to agree.
    EXPECT_GT(check.compared, 100000u);
    // The summary lists each disagreement with its pattern, line and both counts, so a failure can
    // be traced without running the comparison again.
    EXPECT_EQ(check.agreed, check.compared) << summary.str();
  }
  std::cout << summary.str() << std::endl;
}

}  // namespace
