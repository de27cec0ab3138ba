// The counted features on real molecules and queries. Molecule side: every setter
// configuration the creators build, on rdkit-data's 5,000 NCI molecules (hydrogens
// suppressed, aromaticity model 2), against the same count made from RDKit's atoms and bonds
// (Kekulé orders kept beside the aromatic flags) or HasSubstructMatch of the equivalent
// SMARTS. Query side: the query twins of the same configurations on the ~1,400 SMARTS of
// rdkit-data, prepared as the creators prepare queries, against every NCI molecule the query
// matches: a query count above the molecule's, or a query test true where the molecule's is
// false, would make a screen reject a hit. Skipped when RDKit or the files are absent.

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
#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/smiles/implied_terms.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/setter_configs.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
const char kPython[] = "/usr/bin/python3";

struct NciMolecule {
  int line;
  std::unique_ptr<QvGraphMolecule> mol;
  bool aromatic;  // model 2 finds an aromatic atom
};

// The NCI molecules as the screens see them, read once.
const std::vector<NciMolecule>& NciMolecules() {
  static const std::vector<NciMolecule> molecules = [] {
    std::vector<NciMolecule> list;
    std::ifstream in(kNciFile);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      auto mol = std::make_unique<QvGraphMolecule>();
      if (!QvParseSmiles(*mol, line.substr(0, line.find_first_of(" \t")),
                         QvSmilesParserOptions{}))
        continue;
      QvSuppressHydrogens(*mol, false, false, true);
      QvAssignAromaticFlags(*mol, 2);
      bool aromatic = false;
      QvForEachAtom(*mol,
                    [&](const QvAtomBase& atom) { aromatic = aromatic || atom.IsAromatic(); });
      list.push_back({number, std::move(mol), aromatic});
    }
    return list;
  }();
  return molecules;
}

// Input lines where the two sides read the molecule differently.
const std::map<int, const char*> kKnownMolecules = {
    {872, "RDKit's clean-up writes the perchloric acid OCl(=O)(=O)=O as [Cl+3] with three "
          "[O-]; here it keeps the neutral hypervalent form"},
};

TEST(ScreenSetterRdkit, MoleculeCountsAgreeWithRdkit) {
  if (!fs::exists(kNciFile) || !fs::exists(kPython)) GTEST_SKIP() << "rdkit-data not installed";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const std::vector<std::string>& configs = QvTest::SetterConfigs();
  const QvTest::TempFile configFile("setter_configs.txt");
  const QvTest::TempFile reference("setter_configs.tsv");
  {
    std::ofstream out(configFile.Path());
    for (const std::string& config : configs) out << config << '\n';
  }
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "screen_setter_rdkit_reference.py";
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" +
                              configFile.Path() + "' '" + kNciFile + "' '" + reference.Path() + "'";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "RDKit is not available";

  std::map<int, std::string> rdkit;
  {
    std::ifstream in(reference.Path());
    for (std::string line; std::getline(in, line);)
      rdkit[std::stoi(line)] = line.substr(line.find('\t') + 1);
  }

  std::vector<unsigned> agreed(configs.size()), explained(configs.size());
  std::vector<std::string> firstUnexplained(configs.size());
  unsigned compared = 0;
  for (const NciMolecule& entry : NciMolecules()) {
    const std::string& answer = rdkit[entry.line];
    if (answer.empty() || answer == "-" || kKnownMolecules.count(entry.line)) continue;
    ++compared;
    const bool rdkitAromatic = answer[0] == '1';
    std::stringstream values(answer.substr(answer.find('\t') + 1));
    std::string value;
    for (std::size_t k = 0; k < configs.size() && std::getline(values, value, ','); ++k) {
      const unsigned ours = QvTest::EvaluateConfig(configs[k], *entry.mol);
      if (std::to_string(ours) == value) {
        ++agreed[k];
      } else if (QvTest::ConfigDependsOnAromaticity(configs[k]) &&
                 (entry.aromatic || rdkitAromatic)) {
        ++explained[k];
      } else if (firstUnexplained[k].empty()) {
        firstUnexplained[k] = "line " + std::to_string(entry.line) + ": " +
                              std::to_string(ours) + " against " + value;
      }
    }
  }
  ASSERT_GT(compared, 4900u);
  std::ostringstream summary, unexplained;
  unsigned exact = 0;
  for (std::size_t k = 0; k < configs.size(); ++k) {
    if (agreed[k] == compared) {
      ++exact;
      continue;
    }
    summary << "\n  " << configs[k] << ": " << agreed[k] << " agree, " << explained[k]
            << " differ on molecules with aromatic atoms (aromaticity model or Kekulé form)";
    if (!firstUnexplained[k].empty())
      unexplained << "\n  " << configs[k] << ": " << firstUnexplained[k];
  }
  std::cout << exact << " of " << configs.size() << " configurations agree on all " << compared
            << " molecules" << summary.str() << std::endl;
  EXPECT_TRUE(unexplained.str().empty()) << "unexplained differences:" << unexplained.str();
}

TEST(ScreenSetterRdkit, QueryCountsNeverExceedTheMatchedMolecules) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << "rdkit-data not installed";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const std::vector<std::string>& configs = QvTest::SetterConfigs();
  const std::vector<NciMolecule>& molecules = NciMolecules();
  std::vector<std::vector<unsigned>> moleculeValues;
  for (const NciMolecule& entry : molecules) {
    std::vector<unsigned> values;
    for (const std::string& config : configs)
      values.push_back(QvTest::EvaluateConfig(config, *entry.mol));
    moleculeValues.push_back(std::move(values));
  }

  QvTest::ExpectQueryValuesNeverExceedMolecules(
      configs, molecules, moleculeValues,
      [](const std::string& config, QvQMolBase& query) {
        return QvTest::EvaluateQueryConfig(config, query);
      });
}

}  // namespace
