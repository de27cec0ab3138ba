// Cross-check of the Morgan outputs against the npm build of RDKit 2025.03 (pinned by
// scripts/setup.sh) for what Debian's older RDKit does differently or not at all: chirality
// and redundant environments. The molecules are the NCI molecules of rdkit-data without
// iodine and up to four stereoisomers of each, enumerated by python3-rdkit. Skipped when node,
// the pinned package, python3-rdkit or the data is absent.
//
// RDKit reads the molecules twice: with its current stereo perception, whose R/S and E/Z
// follow the CIP rules as ours do, every answer must agree; with its default legacy
// perception ("legacy-" checks) the fingerprint takes the legacy labels, so those may differ
// exactly on molecules where python3-rdkit finds legacy labels that the CIP labeller does not
// give.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "fp/core/morgan_generator.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/reference_run.h"
#include "tests/support/shards.h"

namespace QvFP {
namespace {

namespace fs = std::filesystem;

struct Check {
  const char* name;
  std::function<void(MorganOptions&)> options;
};

const Check kChecks[] = {
    {"bits-r2", [](MorganOptions&) {}},
    {"sim-r2", [](MorganOptions& o) { o.count_simulation = true; }},
    {"chiral-r1", [](MorganOptions& o) { o.radius = 1, o.use_chirality = true; }},
    {"chiral-r2", [](MorganOptions& o) { o.use_chirality = true; }},
    {"chiral-r3", [](MorganOptions& o) { o.radius = 3, o.use_chirality = true; }},
    {"chiral-nobond-r2", [](MorganOptions& o) { o.use_chirality = true, o.use_bond_types = false; }},
    {"redundant-r1", [](MorganOptions& o) { o.radius = 1, o.include_redundant_environments = true; }},
    {"redundant-r2", [](MorganOptions& o) { o.include_redundant_environments = true; }},
    {"redundant-r3", [](MorganOptions& o) { o.radius = 3, o.include_redundant_environments = true; }},
    {"redundant-chiral-r2",
     [](MorganOptions& o) { o.include_redundant_environments = true, o.use_chirality = true; }},
    {"legacy-chiral-r2", [](MorganOptions& o) { o.use_chirality = true; }},
    {"legacy-chiral-r3", [](MorganOptions& o) { o.radius = 3, o.use_chirality = true; }},
};

bool IsLegacyCheck(const char* name) { return std::string(name).compare(0, 7, "legacy-") == 0; }

// Molecules whose answers differ by design.
const QvFPTest::KnownDifference kKnownDifferences[] = {
    {"nci-3888", "*",
     "copper complex whose furan rings have [O+] bound to Cu: RDKit perceives them aromatic, "
     "aromaticity model 2 does not"},
    // The bridgehead nitrogen [N@@] (atom 13) of this alkaloid salt: our CIP perception labels
    // it S, RDKit's CIP labeller R (the legacy checks already allow for its legacy labels).
    {"iso-2550-0", "chiral-r2 chiral-r3 chiral-nobond-r2 redundant-chiral-r2",
     "bridgehead N labelled S here, R by RDKit"},
    {"iso-2550-1", "chiral-r2 chiral-r3 chiral-nobond-r2 redundant-chiral-r2",
     "bridgehead N labelled S here, R by RDKit"},
    {"iso-2550-2", "chiral-r2 chiral-r3 chiral-nobond-r2 redundant-chiral-r2",
     "bridgehead N labelled S here, R by RDKit"},
    {"iso-2550-3", "chiral-r2 chiral-r3 chiral-nobond-r2 redundant-chiral-r2",
     "bridgehead N labelled S here, R by RDKit"},
};

// The NCI lines in shards that ctest runs in parallel.
constexpr int kShards = 4;
class MorganRdkitJsTest : public testing::TestWithParam<int> {};

TEST_P(MorganRdkitJsTest, ChiralityAndRedundantEnvironmentsAsRdkit2025) {
  const fs::path package = QvFPTest::RdkitJsPackageDir();
  if (const std::string missing = QvFPTest::RdkitJsMissing(package); !missing.empty())
    GTEST_SKIP() << missing;

  const QvTest::LineRange lines = QvTest::ShardLines(GetParam(), kShards);
  const auto molecules = QvFPTest::TempFile("morgan_stereo_isomers");
  const std::string enumerate =
      QvFPTest::ScriptCommand(QvFPTest::kPython, "morgan_stereo_isomers.py",
                              {QvFPTest::kNciFile, molecules.Path()}) +
      lines.Arguments();
  ASSERT_EQ(std::system(enumerate.c_str()), 0);
  const auto output = QvFPTest::TempFile("morgan_rdkit_js_reference");
  const std::string fingerprints = QvFPTest::ScriptCommand(
      "node", "morgan_rdkit_js_reference.js", {package.string(), molecules.Path(), output.Path()});
  const QvFPTest::ReferenceAnswers reference = QvFPTest::RunReference(fingerprints, output.Path());
  // key -> (SMILES, whether RDKit's legacy labels differ from the CIP labeller's)
  std::map<std::string, std::pair<std::string, bool>> moleculeByKey;
  {
    std::ifstream in(molecules.Path());
    std::string line;
    while (std::getline(in, line)) {
      const size_t first = line.find('\t');
      const size_t second = line.find('\t', first + 1);
      if (second == std::string::npos) continue;
      moleculeByKey[line.substr(0, first)] = {line.substr(first + 1, second - first - 1),
                                              line.substr(second + 1) == "legacy-differs"};
    }
  }
  ASSERT_GT(reference.size(), lines.Size() * 3 / 2);
  ASSERT_EQ(reference.at("version").at("version"), "2025.03.4");

  QvFPTest::Tally tally;
  unsigned mismatches = 0;
  unsigned legacyExplained = 0;
  for (const auto& [key, answers] : reference) {
    if (key == "version" || answers.count("-") != 0) continue;
    const auto& [smiles, legacyLabelsDiffer] = moleculeByKey.at(key);
    QvChem::QvGraphMolecule mol;
    QvFPTest::ReadAsRdkitDoes(mol, smiles);
    QvFPTest::MoleculeComparison comparison(kKnownDifferences, key);
    const std::string set = key.compare(0, 4, "iso-") == 0 ? "isomers " : "nci ";
    for (const Check& check : kChecks) {
      if (answers.count(check.name) == 0) continue;  // legacy checks: molecules with stereo
      MorganOptions options;
      check.options(options);
      const std::string ours = QvFPTest::Joined(QvFPTest::OnBits(MakeMorganFingerprint(mol, options)));
      const bool agrees = ours == answers.at(check.name);
      tally.Add(set + check.name, agrees);
      if (IsLegacyCheck(check.name) && legacyLabelsDiffer) {
        legacyExplained += !agrees;
        continue;
      }
      if (!comparison.Expected(check.name, agrees) && ++mismatches <= 40)
        ADD_FAILURE() << key << " " << smiles << " " << check.name << "\n ours:  " << ours
                      << "\n RDKit: " << answers.at(check.name);
    }
    comparison.Finish();
  }
  EXPECT_EQ(mismatches, 0u);
  tally.Print("Morgan against @rdkit/rdkit 2025.3.4 (npm), NCI molecules and stereoisomers:");
  std::printf("  legacy-check differences on molecules with differing legacy labels: %u\n",
              legacyExplained);
}

INSTANTIATE_TEST_SUITE_P(Nci, MorganRdkitJsTest, testing::Range(0, kShards), QvTest::ShardName<kShards>);

}  // namespace
}  // namespace QvFP
