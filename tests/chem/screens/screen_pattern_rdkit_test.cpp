// Cross-check of screen-pattern counting against RDKit: unique match counts of the 514
// SMARTS of rdkit-data's fragment descriptors and R. Lewis's filter library on its 5,000 NCI
// molecules (hydrogens suppressed). Screen patterns clear the smallest-ring demand of ring
// sizes and stop at 16,384 matches; RDKit is asked for the same limit. Skipped when RDKit or
// the files are absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/hydrogens.h"
#include "chem/screens/screen_pattern.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
const char kFragmentFile[] = "/usr/share/RDKit/Data/FragmentDescriptors.csv";
const char kLewisFile[] = "/usr/share/RDKit/Data/SmartsLib/RLewis_smarts.txt";
const char kPython[] = "/usr/bin/python3";

struct Pattern {
  std::string name;
  std::string smarts;
};

// The order of the result matters, because the position of a pattern links it to its compiled
// form, its column in the reference and its tallies.
std::vector<Pattern> ReadPatterns() {
  std::vector<Pattern> patterns;
  std::string line;
  std::ifstream fragments(kFragmentFile);
  while (std::getline(fragments, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    // The fields are separated by tabs in spite of the file's extension. The first is the name and
    // the third the SMARTS; a line with fewer than three is passed over.
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() >= 3) patterns.push_back({fields[0], fields[2]});
  }
  std::ifstream lewis(kLewisFile);
  for (int number = 1; std::getline(lewis, line); ++number) {
    std::stringstream split(line);
    std::string smarts;
    if (!(split >> smarts) || smarts[0] == '#') continue;
    std::string name;
    split >> name;
    patterns.push_back({"RLewis line " + std::to_string(number) + (name.empty() ? "" : " " + name),
                        smarts});
  }
  return patterns;
}

// Patterns whose counts differ on some molecules, by design: the reason is the term named.
struct KnownDifference {
  const char* regex;
  const char* why;
};
// The first expression that matches gives the reason, so a pattern with both R and r terms is
// reported under R.
const KnownDifference kKnownDifferences[] = {
    {R"([;&,!\[]R\d?|\[R)", "R<n>: ring-bond count here, SSSR ring count in RDKit"},
    {R"([;&,!\[]r\d)", "r<n>: any ring of that size here (smallest-ring demand cleared), "
                       "SSSR ring size in RDKit"},
    {R"([;&,!\[]x\d)", "x<n>: ring connectivity is not a term of this SMARTS dialect"},
};

const char* KnownDifferenceOf(const std::string& smarts) {
  // Element symbols that hold the letters of the ring primitives.
  static const std::regex elements("Br|Cr|Fr|Ir|Sr|Zr|Pr|Er|Ar|Rb|Rh|Ru|Re|Rn|Ra|Xe");
  // Without this step "[Ru]" would look like a ring term, since it starts with "[R", and a real
  // difference would be excused. It becomes "[Q]", which matches none of the expressions.
  const std::string plain = std::regex_replace(smarts, elements, "Q");
  for (const KnownDifference& known : kKnownDifferences)
    if (std::regex_search(plain, std::regex(known.regex))) return known.why;
  // Null means that no known reason applies, and the caller then counts the difference as a
  // failure.
  return nullptr;
}

// Input lines where the two sides perceive the molecule differently.
const std::map<int, const char*> kKnownMolecules = {
    {3888, "furan rings whose [O+] binds copper: RDKit's aromaticity takes them as aromatic, "
           "model 2 does not"},
};

TEST(ScreenPatternRdkit, UniqueCountsOnNciMolecules) {
  if (!fs::exists(kNciFile) || !fs::exists(kFragmentFile) || !fs::exists(kLewisFile) ||
      !fs::exists(kPython))
    GTEST_SKIP() << "rdkit-data or python3 not installed";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);

  const std::vector<Pattern> patterns = ReadPatterns();
  // A fixed total shows at once when the data files or the way they are read have changed.
  ASSERT_EQ(patterns.size(), 514u);
  std::vector<std::unique_ptr<QvChem::QvScreenPattern>> compiled;
  std::vector<std::string> refused;
  for (const Pattern& pattern : patterns) {
    try {
      compiled.push_back(std::make_unique<QvChem::QvScreenPattern>(pattern.smarts));
    } catch (const std::invalid_argument&) {
      // The empty place keeps compiled[k] in line with patterns[k]. A refused pattern is listed in
      // the output and does not fail the test.
      compiled.push_back(nullptr);
      refused.push_back(pattern.name + " " + pattern.smarts);
    }
  }

  const QvTest::TempFile patternFile("screen_patterns.txt");
  const QvTest::TempFile reference("screen_patterns.tsv");
  {
    // The inner block closes the file before the script starts, so that all the text has been
    // written out when the script reads it. Refused patterns are written too, which keeps the
    // columns in step.
    std::ofstream out(patternFile.Path());
    for (const Pattern& pattern : patterns) out << pattern.smarts << '\n';
  }
  const fs::path script =
      QvTest::TestSourceFolder(__FILE__) / "screen_pattern_rdkit_reference.py";
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" +
                              patternFile.Path() + "' '" + kNciFile + "' '" + reference.Path() +
                              "'";
  // Any non-zero exit status of the script leads to a skip and not to a failure.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "RDKit is not available";

  std::vector<unsigned> agreed(patterns.size(), 0), compared(patterns.size(), 0);
  std::vector<std::string> firstDifference(patterns.size());
  std::ifstream smiles(kNciFile);
  std::ifstream rdkit(reference.Path());
  std::string smilesLine, rdkitLine;
  unsigned molecules = 0;
  // The two files are read in step, so the reference must hold one line for each input line,
  // including molecules without an answer. The number goes up on each continue as well, and the
  // keys of kKnownMolecules count from 1 in the same way.
  for (int number = 1; std::getline(smiles, smilesLine) && std::getline(rdkit, rdkitLine);
       ++number) {
    // The answer follows the first tab. With no tab, find gives npos, adding 1 wraps to 0, and the
    // whole line is taken.
    const std::string answer = rdkitLine.substr(rdkitLine.find('\t') + 1);
    if (answer == "-" || kKnownMolecules.count(number)) continue;
    QvChem::QvGraphMolecule mol;
    const std::string text = smilesLine.substr(0, smilesLine.find_first_of(" \t"));
    if (!QvChem::QvParseSmiles(mol, text, QvChem::QvSmilesParserOptions{})) continue;
    QvChem::QvSuppressHydrogens(mol, false, false, true);
    ++molecules;
    std::stringstream counts(answer);
    std::string count;
    // The count is read in the loop condition, before a refused pattern is passed over. Reading it
    // later would shift all following counts by one pattern.
    for (std::size_t k = 0; k < patterns.size() && std::getline(counts, count, ','); ++k) {
      if (!compiled[k] || count == "-1") continue;
      QvChem::QvPrepareSearch(mol, compiled[k]->GetSearch());
      const unsigned ours = compiled[k]->CountMatches(mol);
      ++compared[k];
      // The counts are compared as text, so the reference must write plain decimal digits without
      // blanks or leading zeros.
      if (std::to_string(ours) == count) {
        ++agreed[k];
      } else if (firstDifference[k].empty()) {
        firstDifference[k] = "line " + std::to_string(number) + ": " + std::to_string(ours) +
                             " against " + count;
      }
    }
  }
  // Agreement on a few molecules would prove little, so the test stops here if too many lines were
  // passed over.
  ASSERT_GT(molecules, 4900u);

  unsigned full = 0;
  std::ostringstream summary, unexplained;
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    // Patterns that were refused or never compared count neither as agreeing nor as different, so
    // the number printed below can be under 514 with no difference listed.
    if (!compiled[k] || compared[k] == 0) continue;
    if (agreed[k] == compared[k]) {
      ++full;
      continue;
    }
    // The reason depends only on the SMARTS text. The number of molecules that differ plays no
    // part in it, but is printed in the row.
    const char* why = KnownDifferenceOf(patterns[k].smarts);
    std::ostringstream row;
    row << "\n  " << patterns[k].name << " " << patterns[k].smarts << ": " << agreed[k] << " of "
        << compared[k] << " agree (" << firstDifference[k] << ")";
    if (why) {
      summary << row.str() << " -- " << why;
    } else {
      unexplained << row.str();
    }
  }
  std::cout << full << " of " << patterns.size() << " patterns agree on all " << molecules
            << " molecules; " << refused.size() << " refused" << summary.str() << std::endl;
  for (const std::string& pattern : refused) std::cout << "  refused: " << pattern << "\n";
  // Known differences are only printed; a difference without a reason fails the test and is shown
  // in the message.
  EXPECT_TRUE(unexplained.str().empty()) << "unexplained differences:" << unexplained.str();
}

}  // namespace
