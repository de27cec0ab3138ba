// Cross-check of the Atom Pair and Topological Torsions folded outputs against the npm build of
// RDKit 2025.03 (pinned, installed into the user's cache), for what Debian's older RDKit does
// differently: iodine (element class 14) and Atom Pair chirality. The molecules are every NCI
// molecule of rdkit-data as written and up to two stereoisomers of each, enumerated by
// python3-rdkit. Skipped when node, the pinned package, python3-rdkit or the data is absent.
//
// Torsions with chirality keep the chirality code above each position code and choose the
// path's direction on those codes; RDKit folds it into the code first. That check is counted
// and printed, never required to agree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/error_handler.h"
#include "fp/core/atom_pair.h"
#include "fp/core/topological_torsions.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/reference_run.h"
#include "tests/support/shards.h"

namespace QvFP {
namespace {

namespace fs = std::filesystem;

std::string Bits(const QvFP& fp) { return QvFPTest::Joined(QvFPTest::OnBits(fp)); }

AtomPairOptions Pairs(std::uint32_t bits, bool simulate, bool chirality = false) {
  AtomPairOptions options;
  options.num_bits = bits;
  options.count_simulation = simulate;
  options.use_chirality = chirality;
  return options;
}

TopologicalTorsionsOptions Torsions(std::uint32_t bits, bool simulate, std::uint32_t atoms = 4,
                                    bool chirality = false) {
  TopologicalTorsionsOptions options;
  options.num_bits = bits;
  options.count_simulation = simulate;
  options.torsion_atom_count = atoms;
  options.use_chirality = chirality;
  return options;
}

using Output = std::function<std::string(const QvChem::QvMolBase&)>;

const std::map<std::string, Output>& Outputs() {
  static const std::map<std::string, Output> outputs = {
      {"ap-bits", [](auto& m) { return Bits(MakeAtomPairFingerprint(m, Pairs(2048, false))); }},
      {"ap-sim", [](auto& m) { return Bits(MakeAtomPairFingerprint(m, Pairs(2048, true))); }},
      {"ap-sim-1021", [](auto& m) { return Bits(MakeAtomPairFingerprint(m, Pairs(1021, true))); }},
      {"ap-bits-2-5",
       [](auto& m) {
         AtomPairOptions options = Pairs(4096, false);
         options.min_distance = 2;
         options.max_distance = 5;
         return Bits(MakeAtomPairFingerprint(m, options));
       }},
      {"tt-bits", [](auto& m) { return Bits(MakeTopologicalTorsionsFingerprint(m, Torsions(2048, false))); }},
      {"tt-sim", [](auto& m) { return Bits(MakeTopologicalTorsionsFingerprint(m, Torsions(2048, true))); }},
      {"tt-bits-3", [](auto& m) { return Bits(MakeTopologicalTorsionsFingerprint(m, Torsions(4096, false, 3))); }},
      {"tt-bits-6", [](auto& m) { return Bits(MakeTopologicalTorsionsFingerprint(m, Torsions(4096, false, 6))); }},
      {"ap-chiral-bits", [](auto& m) { return Bits(MakeAtomPairFingerprint(m, Pairs(2048, false, true))); }},
      {"ap-chiral-sim", [](auto& m) { return Bits(MakeAtomPairFingerprint(m, Pairs(2048, true, true))); }},
      {"ap-chiral-bits-1-3",
       [](auto& m) {
         AtomPairOptions options = Pairs(4096, false, true);
         options.max_distance = 3;
         return Bits(MakeAtomPairFingerprint(m, options));
       }},
      {"tt-chiral-bits",
       [](auto& m) { return Bits(MakeTopologicalTorsionsFingerprint(m, Torsions(2048, false, 4, true))); }},
  };
  return outputs;
}

// Checks counted but never required to agree: the torsion direction rule differs by design.
bool IsMeasuredOnly(const std::string& check) { return check == "tt-chiral-bits"; }

// Molecules whose answers differ by design, with the reason: by line of the file, which covers
// its isomers too, or by isomer key; every output but the measured one may differ, and one must.
const std::map<std::string, const char*> kKnownDifferences = {
    {"375", "the radical sulfonyl [S](=O)=O: RDKit calls its sulfur sp2 (pi 2), our "
            "hybridization rules sp3 (pi 0)"},
    {"872", "perchloric acid OCl(=O)(=O)=O: RDKit's reader rewrites it as [Cl+3] with three [O-]"},
    {"3888", "copper complex whose furan rings have [O+] bound to Cu: RDKit perceives them "
             "aromatic, aromaticity model 2 does not"},
    {"iso-2550-0", "strychnine-like cage with a bridgehead [N@@]: RDKit's CIP labeller calls it "
                   "R (its legacy perception S), our CIP perception gives the nitrogen no label"},
    {"iso-2550-1", "the same cage, the other isomer"},
};

std::string LineOf(const std::string& key) {
  const std::size_t first = key.find('-');
  return key.substr(first + 1, key.find('-', first + 1) - first - 1);
}

// The NCI lines in shards that ctest runs in parallel.
constexpr int kShards = 4;
class AtomPairTorsionsRdkitJsTest : public testing::TestWithParam<int> {};

TEST_P(AtomPairTorsionsRdkitJsTest, NciMoleculesAndStereoisomersGiveRdkitFingerprints) {
  const fs::path package = QvFPTest::RdkitJsPackageDir();
  if (const std::string missing = QvFPTest::RdkitJsMissing(package); !missing.empty())
    GTEST_SKIP() << missing;

  const QvTest::LineRange lines = QvTest::ShardLines(GetParam(), kShards);
  const auto molecules = QvFPTest::TempFile("atom_pair_torsions_isomers");
  const std::string enumerate =
      QvFPTest::ScriptCommand(QvFPTest::kPython, "atom_pair_torsions_isomers.py",
                              {QvFPTest::kNciFile, molecules.Path()}) +
      lines.Arguments();
  ASSERT_EQ(std::system(enumerate.c_str()), 0);
  std::map<std::string, std::string> smilesOf;
  {
    std::ifstream in(molecules.Path());
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t tab = line.find('\t');
      if (tab != std::string::npos) smilesOf[line.substr(0, tab)] = line.substr(tab + 1);
    }
  }
  const auto output = QvFPTest::TempFile("atom_pair_torsions_rdkit_js_reference");
  const std::string command =
      QvFPTest::ScriptCommand("node", "atom_pair_torsions_rdkit_js_reference.js",
                              {package.string(), molecules.Path(), output.Path()});
  const QvFPTest::ReferenceAnswers reference = QvFPTest::RunReference(command, output.Path());
  ASSERT_GT(reference.size(), lines.Size() * 6 / 5);
  EXPECT_EQ(reference.at("version").at("version"), "2025.03.4");

  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);  // perception warns about metals
  QvFPTest::Tally tally;
  unsigned mismatches = 0;
  for (const auto& [key, answers] : reference) {
    if (key == "version" || answers.count("-")) continue;
    const std::string& smiles = smilesOf.at(key);
    const bool isomer = key.compare(0, 4, "iso-") == 0;
    // The parser keeps the hydrogen of a bracket stereocentre as an atom; RDKit does not.
    const auto mol = isomer ? QvFPTest::MolAsRdkitReads(smiles) : QvFPTest::Mol(smiles);
    const bool iodine = smiles.find('I') != std::string::npos;
    auto known = kKnownDifferences.find(key);
    if (known == kKnownDifferences.end()) known = kKnownDifferences.find(LineOf(key));
    bool anyDiffers = false;
    for (const auto& [check, expected] : answers) {
      const bool agrees = Outputs().at(check)(*mol) == expected;
      tally.Add((iodine ? "I:" : isomer ? "iso:" : "") + check, agrees);
      if (IsMeasuredOnly(check)) continue;
      anyDiffers |= !agrees;
      if (!agrees && known == kKnownDifferences.end() && ++mismatches <= 30)
        ADD_FAILURE() << key << " " << smiles << " " << check;
    }
    if (known != kKnownDifferences.end() && (!isomer || known->first == key)) {
      EXPECT_TRUE(anyDiffers) << key << " no longer differs: " << known->second;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  tally.Print("Atom Pair and Torsions against @rdkit/rdkit 2025.03 (I: iodine, iso: stereoisomers):");
}

INSTANTIATE_TEST_SUITE_P(Nci, AtomPairTorsionsRdkitJsTest, testing::Range(0, kShards),
                         QvTest::ShardName<kShards>);

}  // namespace
}  // namespace QvFP
