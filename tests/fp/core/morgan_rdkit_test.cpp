// Cross-check of the Morgan outputs against python3-rdkit (Debian's 2022.09) on the NCI
// molecules of rdkit-data without iodine: folded bits at radius 0 to 3, count simulation,
// raw-id counts at radius 0 to 3, bond types off, only-nonzero invariants, feature
// invariants, ring membership off, explicit hydrogens, and joins of 100 molecules for large
// molecules. Chirality is left to the newer RDKit of morgan_rdkit_js_test.cpp. Skipped when
// RDKit or the data is absent.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/core/morgan_generator.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/reference_run.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/shards.h"

namespace QvFP {
namespace {

// One option set to compare. The name is also the key under which the reference script's answer is
// looked up, so the two must be spelled alike.
struct Check {
  const char* name;
  std::function<void(MorganOptions&)> options;
  bool bits;          // folded on bits, else raw-id counts
  // Run on the copy with hydrogens added as atoms instead of the molecule as read.
  bool explicitHs = false;
};

// Builds the table of option changes. What a change leaves alone keeps its default, so the "r2"
// entries without a radius rely on the default radius of 2.
std::vector<Check> Checks() {
  std::vector<Check> checks;
  for (std::uint32_t radius = 0; radius < 4; ++radius) {
    static const char* bitNames[] = {"bits-r0", "bits-r1", "bits-r2", "bits-r3"};
    static const char* countNames[] = {"counts-r0", "counts-r1", "counts-r2", "counts-r3"};
    // The radius is captured by value because the function is called long after this loop variable
    // is gone.
    checks.push_back({bitNames[radius], [radius](MorganOptions& o) { o.radius = radius; }, true});
    checks.push_back({countNames[radius], [radius](MorganOptions& o) { o.radius = radius; }, false});
  }
  checks.push_back({"sim-r2", [](MorganOptions& o) { o.count_simulation = true; }, true});
  checks.push_back({"sim-r3", [](MorganOptions& o) { o.radius = 3, o.count_simulation = true; }, true});
  checks.push_back({"nobond-r2", [](MorganOptions& o) { o.use_bond_types = false; }, false});
  checks.push_back({"nonzero-r2", [](MorganOptions& o) { o.only_nonzero_invariants = true; }, false});
  checks.push_back({"features-r2", [](MorganOptions& o) { o.use_features = true; }, false});
  checks.push_back({"features-bits-r2", [](MorganOptions& o) { o.use_features = true; }, true});
  checks.push_back({"features-nonzero-r2",
                    [](MorganOptions& o) { o.use_features = true, o.only_nonzero_invariants = true; },
                    false});
  checks.push_back({"noring-r2", [](MorganOptions& o) { o.include_ring_membership = false; }, false});
  // The options stay at their defaults; only the last flag, which picks the molecule with
  // hydrogens, sets this apart from counts-r2.
  checks.push_back({"hs-counts-r2", [](MorganOptions&) {}, false, true});
  return checks;
}

// Lines of the file whose answers differ by design.
const QvFPTest::KnownDifference kKnownDifferences[] = {
    {"872", "features-r2 features-bits-r2 features-nonzero-r2",
     "perchloric acid OCl(=O)(=O)=O: RDKit's reader rewrites it as [Cl+3] with three [O-], so "
     "its OH is no longer bonded to an atom with a double bond and becomes an acceptor too; the "
     "connectivity invariants agree, since Cl=O bonds enter charge-separated"},
    {"3888", "*",
     "copper complex whose furan rings have [O+] bound to Cu: RDKit perceives them aromatic, "
     "aromaticity model 2 does not (bond invariants and the aromatic feature differ; radius 0 "
     "and the no-bond-type check agree)"},
};

// The NCI lines in shards that ctest runs in parallel.
constexpr int kShards = 4;
class MorganRdkitTest : public testing::TestWithParam<int> {};

// Runs the reference script on this shard's lines, then compares in two passes: single molecules
// under every check, then the large joins under two radii. The answers carry the SMILES, so both
// toolkits work from the same text.
TEST_P(MorganRdkitTest, NciMoleculesGiveRdkitFingerprints) {
  if (!std::filesystem::exists(QvFPTest::kNciFile))
    GTEST_SKIP() << QvTest::RdkitDataAbsent(QvFPTest::kNciFile);
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";

  const QvTest::LineRange lines = QvTest::ShardLines(GetParam(), kShards);
  // Removes its file when destroyed, so it has to stay in scope until the answers have been read.
  const auto output = QvFPTest::TempFile("morgan_rdkit_reference");
  const std::string command =
      QvFPTest::ScriptCommand(QvFPTest::kPython, "morgan_rdkit_reference.py",
                              {QvFPTest::kNciFile, output.Path()}) +
      lines.Arguments();
  const QvFPTest::ReferenceAnswers reference = QvFPTest::RunReference(command, output.Path());
  // At least some 94% of the lines must have come back: for 1000 lines, more than 940 entries. A
  // failed script gives an empty map and stops here, instead of passing with nothing compared.
  ASSERT_GT(reference.size(), lines.Size() * 47 / 50);

  const std::vector<Check> checks = Checks();
  QvFPTest::Tally tally;
  unsigned mismatches = 0;
  for (const auto& [key, answers] : reference) {
    // Joins carry other check names and would make the lookups below throw; the second loop
    // handles them.
    if (key.compare(0, 4, "big-") == 0) continue;
    const std::string& smiles = answers.at("smiles");
    QvChem::QvGraphMolecule mol;
    QvChem::QvSmilesToMol(mol, smiles);
    // A copy, so that adding hydrogens leaves mol as read for the other checks. Rings and aromatic
    // flags are then worked out again for the changed graph.
    QvChem::QvGraphMolecule withHs(mol);
    QvChem::QvAddExplicitHydrogens(withHs, false, false);
    QvChem::QvPerceiveRings(withHs);
    QvChem::QvAssignAromaticFlags(withHs, 2, true, 0, false);
    QvFPTest::MoleculeComparison comparison(kKnownDifferences, key);
    for (const Check& check : checks) {
      // Fresh options for each check, so one check's change cannot leak into the next.
      MorganOptions options;
      check.options(options);
      const QvChem::QvMolBase& target = check.explicitHs ? withHs : mol;
      const std::string ours = check.bits ? QvFPTest::Joined(QvFPTest::OnBits(MakeMorganFingerprint(target, options)))
                                          : QvFPTest::CountText(MakeMorganSparseCountFingerprint(target, options));
      // A check absent from the answers throws and fails the test, so a misspelt name cannot pass
      // unnoticed.
      const std::string& expected = answers.at(check.name);
      const bool agrees = ours == expected;
      tally.Add(check.name, agrees);
      // Expected comes first because it also records known differences and must run for every
      // check. Every unexpected mismatch is counted but only the first 40 are printed; the 41st
      // still fails the test through the final count.
      if (!comparison.Expected(check.name, agrees) && ++mismatches <= 40)
        ADD_FAILURE() << key << " " << smiles << " " << check.name << "\n ours:  " << ours
                      << "\n RDKit: " << expected;
    }
    // Reports a listed molecule that no longer differs in any check.
    comparison.Finish();
  }
  // Molecules of some 1,700 atoms, each joining 100 of the others of the shard: their environments are held
  // as bond lists, not rows. A join that holds a molecule known to differ differs too.
  for (const auto& [key, answers] : reference) {
    if (key.compare(0, 4, "big-") != 0) continue;
    const std::string& smiles = answers.at("smiles");
    bool holdsKnown = false;
    for (const QvFPTest::KnownDifference& known : kKnownDifferences) {
      // Looked up with find, since the listed molecule may belong to another shard.
      const auto part = reference.find(known.key);
      // Only "*" entries count, as the other entry concerns feature checks, which are not run on
      // joins. The dots around both texts make whole components match: ".CC.O." contains ".O." but
      // not ".C.".
      holdsKnown |= std::string(known.checks) == "*" && part != reference.end() &&
                    ("." + smiles + ".").find("." + part->second.at("smiles") + ".") != std::string::npos;
    }
    QvChem::QvGraphMolecule mol;
    QvChem::QvSmilesToMol(mol, smiles);
    // Guards the purpose of this pass: a smaller join stops the test instead of quietly checking a
    // molecule that is not large.
    ASSERT_GT(mol.NumBonds(), 1024u);
    for (const std::uint32_t radius : {2u, 3u}) {
      MorganOptions options;
      options.radius = radius;
      const std::string check = "big-counts-r" + std::to_string(radius);
      const bool agrees = QvFPTest::CountText(MakeMorganSparseCountFingerprint(mol, options)) == answers.at(check);
      tally.Add(check, agrees);
      // Works both ways: a join with a known differing molecule fails if it agrees, just as
      // another fails if it differs.
      EXPECT_EQ(agrees, !holdsKnown) << key << " " << check;
    }
  }

  EXPECT_EQ(mismatches, 0u);
  tally.Print("Morgan against python3-rdkit, NCI molecules without iodine:");
}

// Range excludes its end, so the shards are 0 to 3, and each becomes a test of its own.
INSTANTIATE_TEST_SUITE_P(Nci, MorganRdkitTest, testing::Range(0, kShards), QvTest::ShardName<kShards>);

}  // namespace
}  // namespace QvFP
