// Cross-check of every Atom Pair and Topological Torsions output form against python3-rdkit
// (2022.09, chirality off) on the NCI molecules of rdkit-data without iodine, as read by
// QvSmilesToMol, and on the first 1,000 of them with every hydrogen made an atom. The
// descriptor rows are checked against RDKit's raw codes written out as key texts. Skipped when
// python3-rdkit or the data is absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "fp/core/atom_pair.h"
#include "fp/core/topological_torsions.h"
#include "fp/descriptors/atom_pair_torsion_descriptors.h"
#include "fp/descriptors/descriptor_set.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/reference_run.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/shards.h"

namespace QvFP {
namespace {

using QvFPTest::Joined;
using QvFPTest::OnBits;

// Joins each key with its count as "key:count", comma separated, in the row's own order: keys a
// and b with counts 2 and 1 give "a:2,b:1", and an empty row gives an empty text. StringKeys() and
// Counts() are read by the same index, so they must run in parallel. The result is compared as
// plain text, so a different key order counts as a difference.
std::string KeyTexts(const DescriptorSet& row) {
  std::string text;
  for (std::size_t i = 0; i < row.StringKeys().size(); ++i)
    text += (i ? "," : "") + row.StringKeys()[i] + ":" + std::to_string(row.Counts()[i]);
  return text;
}

// Only count_simulation is set; bit count, distances and count bounds stay at the defaults of
// AtomPairOptions, so a changed default changes what the checks compare.
AtomPairOptions Pairs(bool countSimulation = true) {
  AtomPairOptions options;
  options.count_simulation = countSimulation;
  return options;
}

// The defaults, four atoms with count simulation, are what the plain "tt-" checks use; other
// checks pass their own path length or switch the simulation off.
TopologicalTorsionsOptions Torsions(std::uint32_t atoms = 4, bool countSimulation = true) {
  TopologicalTorsionsOptions options;
  options.torsion_atom_count = atoms;
  options.count_simulation = countSimulation;
  return options;
}

using Output = std::function<std::string(const QvChem::QvMolBase&)>;

// Maps each check's name to the code that computes its text. The names are also the keys looked up
// in the reference script's answers, so a check added or renamed here needs the same name there.
// Each entry must format its result exactly as the script does, because the test compares whole
// strings.
std::map<std::string, Output> Outputs() {
  std::map<std::string, Output> outputs = {
      {"ap-bits", [](auto& m) { return Joined(OnBits(MakeAtomPairFingerprint(m, Pairs(false)))); }},
      {"ap-sim", [](auto& m) { return Joined(OnBits(MakeAtomPairFingerprint(m, Pairs()))); }},
      {"ap-sim-1021",
       [](auto& m) {
         // Starts from default options instead of Pairs(), so count_simulation keeps the library's
         // default. 1021 is not a multiple of the three bounds (3 * 340 = 1020), which exercises a
         // size that does not divide evenly among them.
         AtomPairOptions options;
         options.num_bits = 1021;
         options.count_bounds = {1, 3, 5};
         return Joined(OnBits(MakeAtomPairFingerprint(m, options)));
       }},
      {"ap-count", [](auto& m) { return QvFPTest::CountText(MakeAtomPairCountFingerprint(m, Pairs())); }},
      {"ap-sparse", [](auto& m) { return Joined(MakeAtomPairSparseFingerprint(m, Pairs(false)).Indices()); }},
      {"ap-sparse-sim", [](auto& m) { return Joined(MakeAtomPairSparseFingerprint(m, Pairs()).Indices()); }},
      {"ap-raw", [](auto& m) { return QvFPTest::CountText(MakeAtomPairSparseCountFingerprint(m, Pairs())); }},
      {"ap-raw-2-5",
       [](auto& m) {
         // Sets both ends of the distance window away from their defaults, so that the lower and
         // the upper limit are checked together.
         AtomPairOptions options;
         options.min_distance = 2;
         options.max_distance = 5;
         return QvFPTest::CountText(MakeAtomPairSparseCountFingerprint(m, options));
       }},
      {"ap-keys", [](auto& m) { return KeyTexts(MakeAtomPairDescriptors(m, Pairs())); }},
      {"tt-bits",
       [](auto& m) { return Joined(OnBits(MakeTopologicalTorsionsFingerprint(m, Torsions(4, false)))); }},
      {"tt-sim", [](auto& m) { return Joined(OnBits(MakeTopologicalTorsionsFingerprint(m, Torsions()))); }},
      {"tt-count", [](auto& m) { return QvFPTest::CountText(MakeTopologicalTorsionsCountFingerprint(m, Torsions())); }},
      {"tt-sparse",
       [](auto& m) { return Joined(MakeTopologicalTorsionsSparseFingerprint(m, Torsions(4, false)).Indices()); }},
      {"tt-sparse-sim-3",
       [](auto& m) { return Joined(MakeTopologicalTorsionsSparseFingerprint(m, Torsions(3)).Indices()); }},
      {"tt-raw", [](auto& m) { return QvFPTest::CountText(MakeTopologicalTorsionsSparseCountFingerprint(m, Torsions())); }},
      {"tt-keys", [](auto& m) { return KeyTexts(MakeTopologicalTorsionsDescriptors(m, Torsions())); }},
  };
  // Adds "tt-raw-1" to "tt-raw-7" without 4, which "tt-raw" already covers through the default of
  // Torsions(). The length is captured by value because the lambda runs long after the loop
  // variable is gone.
  for (const std::uint32_t atoms : {1u, 2u, 3u, 5u, 6u, 7u})
    outputs["tt-raw-" + std::to_string(atoms)] = [atoms](const QvChem::QvMolBase& m) {
      return QvFPTest::CountText(MakeTopologicalTorsionsSparseCountFingerprint(m, Torsions(atoms)));
    };
  return outputs;
}

// Molecules (by line of the file, "-h" for the form with hydrogen atoms) whose answers differ by
// design, with the reason; every output of the molecule may differ, and one must.
const std::map<std::string, const char*> kKnownDifferences = {
    {"375", "the radical sulfonyl [S](=O)=O: RDKit calls its sulfur sp2 (pi 5 - 3 = 2), our "
            "hybridization rules call a neutral three-connected sulfur sp3 (pi 0)"},
    {"375-h", "the same molecule with hydrogen atoms"},
    {"872", "perchloric acid OCl(=O)(=O)=O: RDKit's reader rewrites it as [Cl+3] with three [O-], "
            "so chlorine and its oxygens get other degree and pi parts; paths of four atoms and "
            "more never end on the chlorine and agree"},
    {"872-h", "the same molecule with hydrogen atoms"},
    {"3888", "copper complex whose furan rings have [O+] bound to Cu: RDKit perceives them "
             "aromatic, aromaticity model 2 does not"},
};

// The NCI lines in shards that ctest runs in parallel; the reference script adds the form with
// hydrogen atoms for the lines up to kWithHydrogens (its WITH_HYDROGENS).
constexpr int kShards = 4;
constexpr int kWithHydrogens = 1000;
class AtomPairTorsionsRdkitTest : public testing::TestWithParam<int> {};

// Runs the reference script on this shard's lines, recomputes every output from the SMILES stored
// with each answer, and compares the texts. A molecule listed in kKnownDifferences is judged the
// other way round: it has to differ in at least one output.
TEST_P(AtomPairTorsionsRdkitTest, NciMoleculesGiveRdkitFingerprints) {
  if (!std::filesystem::exists(QvFPTest::kNciFile))
    GTEST_SKIP() << QvTest::RdkitDataAbsent(QvFPTest::kNciFile);
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";

  const QvTest::LineRange lines = QvTest::ShardLines(GetParam(), kShards);
  const auto output = QvFPTest::TempFile("atom_pair_torsions_rdkit_reference");
  const std::string command =
      QvFPTest::ScriptCommand(QvFPTest::kPython, "atom_pair_torsions_rdkit_reference.py",
                              {QvFPTest::kNciFile, output.Path()}) +
      lines.Arguments();
  const QvFPTest::ReferenceAnswers reference = QvFPTest::RunReference(command, output.Path());
  const unsigned withHydrogens = static_cast<unsigned>(
      std::max(0, std::min(lines.last, kWithHydrogens) - lines.first + 1));
  // Demands more than 94% of the possible answers, leaving room for molecules the reference omits:
  // 1000 lines plus 1000 hydrogen forms need over 1880. Without this bound an empty reference
  // would pass, since the loop below would compare nothing.
  ASSERT_GT(reference.size(), (lines.Size() + withHydrogens) * 47 / 50);

  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);  // perception warns about metals
  const std::map<std::string, Output> outputs = Outputs();
  QvFPTest::Tally tally;
  unsigned mismatches = 0;
  for (const auto& [key, answers] : reference) {
    // The length test comes first because size() - 2 would wrap on a shorter key. Inside the loop
    // this flag hides the count of the same name above.
    const bool withHydrogens = key.size() > 2 && key.compare(key.size() - 2, 2, "-h") == 0;
    const auto mol = withHydrogens ? QvFPTest::MolWithHydrogens(answers.at("smiles"))
                                   : QvFPTest::Mol(answers.at("smiles"));
    // Drops the key's four-character prefix, leaving the line number and any "-h", as in "375-h",
    // which is how kKnownDifferences is keyed.
    const auto known = kKnownDifferences.find(key.substr(4));
    bool anyDiffers = false;
    // Walks our outputs rather than the answers, so a check the script did not write makes at()
    // throw instead of being passed over.
    for (const auto& [check, make] : outputs) {
      const std::string ours = make(*mol);
      const std::string& expected = answers.at(check);
      const bool agrees = ours == expected;
      anyDiffers |= !agrees;
      tally.Add((withHydrogens ? "h:" : "") + check, agrees);
      // The order of the conditions matters: mismatches grows only for a disagreement of an
      // unlisted molecule. It keeps counting after the 30th, but only the first 30 are printed in
      // full.
      if (!agrees && known == kKnownDifferences.end() && ++mismatches <= 30)
        ADD_FAILURE() << key << " " << answers.at("smiles") << " " << check << "\n ours:  " << ours
                      << "\n RDKit: " << expected;
    }
    // Fails when a listed molecule agrees everywhere, so that an outdated entry cannot go on
    // excusing later differences.
    if (known != kKnownDifferences.end()) {
      EXPECT_TRUE(anyDiffers) << key << " no longer differs: " << known->second;
    }
  }
  // Reports the full number of mismatches, including those past the 30 printed.
  EXPECT_EQ(mismatches, 0u);
  tally.Print("Atom Pair and Torsions against python3-rdkit, NCI molecules without iodine:");
}

// Range leaves out its upper end, so the shards are 0 to 3 and follow kShards.
INSTANTIATE_TEST_SUITE_P(Nci, AtomPairTorsionsRdkitTest, testing::Range(0, kShards),
                         QvTest::ShardName<kShards>);

}  // namespace
}  // namespace QvFP
