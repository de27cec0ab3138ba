// The ring and fragment features on real molecules and queries. Molecule side, on
// rdkit-data's 5,000 NCI molecules prepared as for a screen: ring counts of 3 to 30 atoms
// against RDKit's unique matches of the same ring SMARTS (4,096 at most), fragments and ring
// systems against scipy's connected components on RDKit adjacency, radius counts against
// RDKit's distance matrix, ortho/meta/para pair counts against scipy shortest paths over the
// groups of SSSR rings, exocyclic counts from RDKit neighbours. Query side: every feature's
// query twin on the ~1,400 SMARTS of rdkit-data against every NCI molecule they match.
// Skipped when RDKit or the files are absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/perception/rings.h"
#include "chem/screens/screen_preparation.h"
#include "chem/smiles/implied_terms.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/ring_configs.h"
#include "tests/chem/screens/setter_configs.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

// Compares ring feature values with outside evidence in two directions. One test has a Python
// script compute the same features through RDKit, joins the answers to the molecules by source
// line number and sorts each mismatch into explained or unexplained. The other gives the molecule
// values and a query evaluator to a shared checker, which needs no RDKit run. Both tests draw on
// one molecule list, which is built at first use and kept for the rest of the process.
const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
const char kPython[] = "/usr/bin/python3";

struct NciMolecule {
  // Counted from 1 over every line of the file, including those that fail to parse, so it stays
  // equal to the line number in the reference rows.
  int line;
  std::unique_ptr<QvGraphMolecule> mol;
  // One aromatic atom is enough to set this; it later decides whether a difference in a
  // Kekulé-dependent feature can be excused.
  bool aromatic;
};

const std::vector<NciMolecule>& ScreenNciMolecules() {
  static const std::vector<NciMolecule> molecules = [] {
    std::vector<NciMolecule> list;
    std::ifstream in(kNciFile);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      auto mol = std::make_unique<QvGraphMolecule>();
      // The SMILES ends at the first space or tab. Without either, find_first_of gives npos and
      // substr takes the whole line. A failed parse drops the molecule but still advances the
      // number.
      if (!QvParseSmiles(*mol, line.substr(0, line.find_first_of(" \t")),
                         QvSmilesParserOptions{}))
        continue;
      QvFoldAllHydrogens(*mol);
      QvPerceiveScreenMolecule(*mol);
      bool aromatic = false;
      QvForEachAtom(*mol,
                    [&](const QvAtomBase& atom) { aromatic = aromatic || atom.IsAromatic(); });
      // The aromatic scan has to come before this, since the move leaves mol empty.
      list.push_back({number, std::move(mol), aromatic});
    }
    return list;
  }();
  return molecules;
}

// Calling rfind with position 0 can match only at the start, so this is a prefix test. These
// features depend on where the double bonds are placed, which two toolkits may settle differently
// in an aromatic ring.
bool DependsOnKekule(const std::string& config) {
  return config.rfind("sat", 0) == 0 || config.rfind("exo", 0) == 0;
}

TEST(RingFeaturesRdkit, MoleculeValuesAgreeWithRdkit) {
  if (!fs::exists(kNciFile) || !fs::exists(kPython)) GTEST_SKIP() << "rdkit-data not installed";
  // Both settings come before the first call to ScreenNciMolecules, which parses the whole file
  // and skips the lines that fail.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<std::string> configs;
  // The order of this list is the contract with the script: the k-th value of a reference row
  // belongs to configs[k].
  for (const std::string& config : QvTest::RingConfigs())
    if (QvTest::RingConfigHasPeer(config)) configs.push_back(config);
  const QvTest::TempFile configFile("ring_configs.txt");
  const QvTest::TempFile reference("ring_configs.tsv");
  {
    // The inner block closes the stream, so the names are on disk before the script opens the
    // file.
    std::ofstream out(configFile.Path());
    for (const std::string& config : configs) out << config << '\n';
  }
  const fs::path script =
      QvTest::TestSourceFolder(__FILE__) / "ring_features_rdkit_reference.py";
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" +
                              configFile.Path() + "' '" + kNciFile + "' '" + reference.Path() + "'";
  // A nonzero exit status is taken as RDKit being absent and skips the test instead of failing it.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "RDKit is not available";
  std::map<int, std::string> rdkit;
  {
    std::ifstream in(reference.Path());
    // stoi stops at the tab, so it reads just the leading line number; the text after the first
    // tab is kept as the answer.
    for (std::string line; std::getline(in, line);)
      rdkit[std::stoi(line)] = line.substr(line.find('\t') + 1);
  }

  std::vector<unsigned> agreed(configs.size()), explained(configs.size());
  std::vector<std::string> firstUnexplained(configs.size()), why(configs.size());
  unsigned compared = 0;
  for (const NciMolecule& entry : ScreenNciMolecules()) {
    // For a line the script did not report, operator[] inserts an empty string, which the next
    // check skips together with the "-" rows.
    const std::string& answer = rdkit[entry.line];
    if (answer.empty() || answer == "-") continue;
    ++compared;
    // Character 0 of the answer is the aromatic flag and character 2 the fused flag. The values
    // follow the next tab, separated by commas.
    const bool rdkitAromatic = answer[0] == '1';
    const bool fused = answer[2] == '1';
    std::stringstream values(answer.substr(answer.find('\t') + 1));
    std::string value;
    for (std::size_t k = 0; k < configs.size() && std::getline(values, value, ','); ++k) {
      const unsigned ours = QvTest::EvaluateRingConfigOn<false>(configs[k], *entry.mol);
      // The comparison is on text, so the script has to write plain decimal integers without
      // spaces.
      if (std::to_string(ours) == value) {
        ++agreed[k];
        continue;
      }
      // A mismatch is excused only for a known cause tied to the feature's prefix. A "rings" count
      // of 4096 against 4500 is put down to the cap, while 10 against 12 stays unexplained.
      const char* reason = nullptr;
      if (DependsOnKekule(configs[k]) && (entry.aromatic || rdkitAromatic))
        reason = "Kekulé orders chosen differently";
      else if (configs[k].rfind("pairs", 0) == 0 && fused)
        reason = "fused groups or cycles outside the SSSR: ring-finder rings here, SSSR rings in "
                 "the reference";
      else if (configs[k].rfind("rings", 0) == 0 && (ours >= 4096 || std::stoul(value) >= 4096))
        reason = "the 4,096-match cap";
      if (reason) {
        ++explained[k];
        why[k] = reason;
      } else if (firstUnexplained[k].empty()) {
        firstUnexplained[k] = "line " + std::to_string(entry.line) + ": " +
                              std::to_string(ours) + " against " + value;
      }
    }
  }
  // Guards against an empty success: with few molecules parsed or answered, the checks below would
  // pass having compared almost nothing.
  ASSERT_GT(compared, 4900u);
  std::ostringstream summary, unexplained;
  unsigned exact = 0;
  for (std::size_t k = 0; k < configs.size(); ++k) {
    if (agreed[k] == compared) {
      ++exact;
      continue;
    }
    summary << "\n  " << configs[k] << ": " << agreed[k] << " agree, " << explained[k]
            << " differ (" << why[k] << ")";
    if (!firstUnexplained[k].empty())
      unexplained << "\n  " << configs[k] << ": " << firstUnexplained[k];
  }
  std::cout << exact << " of " << configs.size() << " features agree on all " << compared
            << " molecules" << summary.str() << std::endl;
  // Explained differences are only printed; a single unexplained one fails the test.
  EXPECT_TRUE(unexplained.str().empty()) << "unexplained differences:" << unexplained.str();
}

// A screen discards a molecule whose value is below the query's. If a query value exceeded that of
// a molecule it matches, a true hit would be lost.
TEST(RingFeaturesRdkit, QueryValuesNeverExceedTheMatchedMolecules) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << "rdkit-data not installed";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const std::vector<std::string>& configs = QvTest::RingConfigs();
  const std::vector<NciMolecule>& molecules = ScreenNciMolecules();
  // Row m belongs to molecules[m] and column k to configs[k]. Here all configs take part, also
  // those without an RDKit peer.
  std::vector<std::vector<unsigned>> moleculeValues;
  for (const NciMolecule& entry : molecules) {
    std::vector<unsigned> values;
    for (const std::string& config : configs)
      values.push_back(QvTest::EvaluateRingConfigOn<false>(config, *entry.mol));
    moleculeValues.push_back(std::move(values));
  }
  QvTest::ExpectQueryValuesNeverExceedMolecules(
      configs, molecules, moleculeValues,
      [](const std::string& config, QvQMolBase& query) {
        // The template argument selects the query twin; the molecule values above come from the
        // false variant.
        return QvTest::EvaluateRingConfigOn<true>(config, query);
      });
}

}  // namespace
