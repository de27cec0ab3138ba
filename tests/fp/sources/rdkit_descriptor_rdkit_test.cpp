// Cross-check of the RDKit-compatible row against RDKit on the 5,000 NCI molecules of the
// Debian package rdkit-data: every column of the groups listed below against the RDKit function
// of the same name (rdkit_descriptor_rdkit_reference.py). Skipped when RDKit or the file is
// absent. Differences by design are listed per column and molecule with their reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/descriptors/prepared_molecule.h"
#include "fp/sources/rdkit_descriptor_schema.h"
#include "fp/sources/rdkit_descriptor_source.h"
#include "fp/sources/rdkit_qed.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/shards.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

using QvTest::kNciFile;
using QvTest::kPython;

// The schema groups whose columns are compared.
const std::set<std::string> kComparedGroups = {
    "rdkit:CountsWeights", "rdkit:RingCounts",     "rdkit:Crippen", "rdkit:SurfacePolarity",
    "rdkit:PartialCharge", "rdkit:EState",         "rdkit:VSA",     "rdkit:BCUT2D",
    "rdkit:Connectivity",  "rdkit:Fragments",      "rdkit:Composite"};
// Columns of those groups that another group computes.
const std::set<std::string> kNotYetComputed = {};

// Differences by design: the columns (space-separated), the reason and the molecules (lines).
struct KnownDifference {
  // Names are matched as whole words; a lone "*" stands for every column.
  const char* columns;
  const char* reason;
  // These numbers are the keys of the reference map, which come from the first field of the
  // script's output.
  std::vector<int> lines;
};
const KnownDifference kKnownDifferences[] = {
    {"NumAtomStereoCenters NumUnspecifiedAtomStereoCenters",
     "stereo perception: this toolkit's chirality flags mark some amine N and ring atoms that "
     "RDKit's perception does not (N-methyl-N-benzylaniline, line 97)",
     {97,   389,  462,  733,  804,  834,  983,  986,  1117, 1793, 1813, 1851, 1987, 1995,
      2079, 2213, 2320, 2327, 2473, 2889, 2901, 3274, 3306, 3353, 3354, 3356, 3357, 3358,
      3359, 3373, 3420, 3567, 3628, 3794, 3888, 4260, 4273, 4274, 4302, 4304, 4310, 4312,
      4316, 4317, 4318, 4328, 4341, 4382, 4383, 4386, 4683, 4950, 4951, 4952, 4953, 4999}},
    {"NumBridgeheadAtoms",
     "bridgehead rule: the bridgehead SMARTS predicate against RDKit's ring-info rule "
     "(the fused ring atoms of line 380 match [R3...] here)",
     {238,  380,  462,  863,  864,  865,  1364, 1373, 1378, 1652, 2550, 2615, 2645,
      2899, 2938, 2939, 2941, 3033, 3182, 3320, 3334, 3349, 3353, 3356, 3357, 3358,
      3359, 3373, 3653, 3654, 3656, 3859, 3956, 4061, 4189, 4201, 4260, 4502}},
    {"NumSpiroAtoms",
     "spiro rule: ring components through ring bonds against RDKit's two SSSR rings sharing "
     "one atom; differs on cages and chelates (line 863, a Cu chelate)",
     {462, 863, 864, 865, 2550, 2899, 2941, 3320, 3321, 3334, 3356, 3357, 3358, 3359, 4061}},
    {"NumRadicalElectrons",
     "valence model: a main-group atom's expected valence comes from the octet rule, so "
     "divalent [I] and trivalent-bonded [S](=O)=O are not radicals here (line 573)",
     {375, 573, 646, 1451, 2506, 2521, 2887, 2925, 2926, 4601, 4605, 4781}},
    {"ExactMolWt",
     "weight table: RDKit's monoisotopic vanadium is 50V (49.947), here the most common 51V",
     {4605}},
    {"Ipc AvgIpc",
     "Le Verrier-Faddeev recursion on 100+ atoms: coefficients near 1e21 cancel, so the two "
     "summation orders keep different digits (line 3033, actinomycin)",
     {3033, 3087, 4954, 4965}},
    {"MaxPartialCharge MinPartialCharge MaxAbsPartialCharge MinAbsPartialCharge BCUT2D_CHGHI "
     "BCUT2D_CHGLO PEOE_VSA6 PEOE_VSA7",
     "trivalent P with three aryl groups: the label rules give P sp3, RDKit charges it otherwise",
     {10}},
    {"MaxPartialCharge MinAbsPartialCharge PEOE_VSA3 PEOE_VSA4 PEOE_VSA12 PEOE_VSA13 "
     "BCUT2D_CHGHI",
     "[S](=O)=O with three bonds (a radical): hybridization perception differs, so its charge",
     {375}},
    {"MinPartialCharge MinAbsPartialCharge PEOE_VSA6 PEOE_VSA14",
     "Sn and As fragments: every Gasteiger charge of the fragment is NaN here, RDKit keeps some",
     {1244, 2590, 3511}},
    // Molecules read differently as a whole: any column may differ.
    {"*", "perchlorate OCl(=O)(=O)=O is read as written; RDKit rewrites it as [Cl+3] with [O-]",
     {872}},
    {"*", "aromaticity model: furan rings with an [O+] bonded to Cu are not aromatic under model 2",
     {3888}},
};

// Whether the column of the molecule on that line is listed; wildcard says it was listed
// through "*", where agreement is allowed too.
bool KnownDifferenceFor(const std::string& column, int line, const char** reason,
                        bool* wildcard) {
  for (const KnownDifference& known : kKnownDifferences) {
    if (std::find(known.lines.begin(), known.lines.end(), line) == known.lines.end()) continue;
    // Splitting into words avoids substring hits, such as Ipc being found inside AvgIpc.
    std::istringstream names(known.columns);
    for (std::string name; names >> name;)
      if (name == column || name == "*") {
        *reason = known.reason;
        *wildcard = name == "*";
        return true;
      }
  }
  // The two output arguments are left untouched here, so the caller initialises them itself.
  return false;
}

// Differences of a whole class, told by the values alone.
const char* DifferenceByRule(const std::string& column, const std::string& smiles,
                             const std::string& mine, const std::string& theirs) {
  // For this column and the next, any mismatch is accepted, whatever the two values are.
  if (column == "fr_unbrch_alkane")
    return "pattern change: [CR0;D2,D1][CR0;D2][CR0;D2][CR0;D2,D1] here, "
           "[R0;D2][R0;D2][R0;D2][R0;D2] in 2022.09 (n-butane: 1 against 0)";
  if (column == "fr_prisulfonamd")
    return "pattern change: [OX1;+0,-1] here, the never-matching [OX1;+0;-1] in 2022.09 "
           "(benzenesulfonamide: 1 against 0)";
  // A dot in the SMILES marks separate fragments. Our text must be exactly "0" and RDKit's value
  // below 1e-4, so 0 against 1e-6 is explained while 0 against 0.5 is still reported.
  if (column == "BalabanJ" && smiles.find('.') != std::string::npos && mine == "0" &&
      std::stod(theirs) < 1e-4)
    return "unreachable pairs: infinite distances make a fragment's bond terms 0 here, RDKit's "
           "1e8 sentinel leaves about 1e-6 (line 3259, a salt)";
  // The substring covers the four partial charge extremes but not the BCUT2D_CHG or PEOE_VSA
  // columns, which need an entry in the table.
  if (column.find("PartialCharge") != std::string::npos && theirs == "nan")
    return "Gasteiger NaN handling: NaN charges are skipped in the extremes here, RDKit's "
           "extremes become NaN (line 48, a Cu chelate)";
  return nullptr;
}

// One output line of the reference script. Values stay as text because they may be "error" or
// "nan" as well as numbers.
struct Reference {
  std::string smiles;
  bool refused = false;
  std::map<std::string, std::string> fields;
};

// Runs the reference script on one range of lines and parses its tab-separated output: line
// number, SMILES, then name=value items. If the script fails the map is empty, which the caller's
// size check turns into a test failure.
std::map<int, Reference> RdkitReference(const QvTest::LineRange& lines) {
  const fs::path script =
      QvTest::TestSourceFolder(__FILE__) / "rdkit_descriptor_rdkit_reference.py";
  const QvTest::TempFile output("rdkit_descriptor.tsv");
  // The single quotes keep a path that contains spaces together as one shell argument.
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' '" + output.Path() + "'" + lines.Arguments();
  std::map<int, Reference> reference;
  if (std::system(command.c_str()) != 0) return reference;
  std::ifstream in(output.Path());
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string number, item;
    std::getline(fields, number, '\t');
    // The entry is created even if the molecule turns out to be refused, so refused lines still
    // count towards the size check.
    Reference& entry = reference[std::stoi(number)];
    std::getline(fields, entry.smiles, '\t');
    while (std::getline(fields, item, '\t')) {
      // A lone "-" in place of a name=value item marks a molecule that has no values to compare.
      if (item == "-") {
        entry.refused = true;
        continue;
      }
      // Splits at the first equals sign: "TPSA=43.09" becomes the key TPSA and the text 43.09.
      const std::size_t equals = item.find('=');
      entry.fields[item.substr(0, equals)] = item.substr(equals + 1);
    }
  }
  return reference;
}

// Electron mass in daltons: RDKit's monoisotopic weight removes it per unit of positive charge.
constexpr double kElectronMass = 0.00054857990946;

// Agree multiplies this by the larger of 1 and the expected magnitude, so it is an absolute bound
// for small values and a relative one above 1. A MolWt of 250 may differ by 2e-4 * 250 = 0.05.
double Tolerance(const std::string& name) {
  if (name == "TPSA") return 0.005;
  // Standard atomic weights of another table edition (C 12.0107 here, 12.011 there).
  if (name == "MolWt" || name == "HeavyAtomMolWt") return 2e-4;
  // qed reads that average weight too.
  if (name == "qed") return 1e-4;
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  if (name.rfind("BCUT2D_", 0) == 0 || name.find("PartialCharge") != std::string::npos)
    return 1e-4;
  return 1e-6;
}

// RDKit's text against our value; "error" stands for a value that cannot be computed.
bool Agree(const std::string& name, const QvFP::DescriptorSet& row, const std::string& theirs,
           int netCharge, std::string& mine) {
  const bool bcut = name.rfind("BCUT2D_", 0) == 0;
  // A column missing from our row agrees only with a value that RDKit could not compute either.
  if (!row.Has(name)) {
    mine = "absent";
    return theirs == "error";
  }
  const QvFP::DescriptorValue& value = row.Value(name);
  const double ours = value.Kind() == QvFP::DescriptorValueKind::Int
                          ? static_cast<double>(value.AsInt())
                          : value.AsFloat();
  std::ostringstream text;
  // The text serves the failure messages and the "0" test in DifferenceByRule; the comparison
  // below uses the unrounded number.
  text.precision(12);
  text << ours;
  mine = text.str();
  // BCUT2D columns stay in the row as NaN when they cannot be computed, so NaN is their
  // counterpart of "error". Any other value that is present disagrees with an error.
  if (theirs == "error") return bcut && std::isnan(ours);
  double expected = std::stod(theirs);
  // Brings RDKit's value back to the mass without electron correction: a net charge of +2 adds
  // 0.0010972, and -1 takes away 0.0005486.
  if (name == "ExactMolWt") expected += netCharge * kElectronMass;
  // This has to precede the tolerance test, because the difference of two equal infinities is NaN
  // and would fail it.
  if (ours == expected) return true;  // equal infinities too
  if (std::isnan(ours) || std::isnan(expected)) return std::isnan(ours) && std::isnan(expected);
  // Integer columns had to match exactly above; they get no tolerance.
  if (value.Kind() == QvFP::DescriptorValueKind::Int) return false;
  const double tolerance = Tolerance(name);
  return std::fabs(ours - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

// Ring primitives: R<n> holds here for an atom with n ring bonds (every benzene carbon is
// [cR2]), in RDKit for an atom in n SSSR rings, so alerts such as
// [cR2]1[cR2]c([N+0X3R0,nX3R0])[cR2][cR2]c1([N+0X3R0,nX3R0]) match p-phenylenediamines here
// (line 1482). Such a qed agrees once RDKit's alert count is put in.
bool QedAgreesWithTheirAlerts(const QvChem::QvMolBase& mol, const Reference& entry,
                              const std::string& theirs) {
  // The script writes this extra field next to the schema columns; without a usable count there is
  // nothing to substitute.
  const auto alerts = entry.fields.find("qed_ALERTS");
  if (alerts == entry.fields.end() || alerts->second == "error" || theirs == "error") return false;
  QvFP::ComputeContext context(mol);
  const QvFP::PreparedMolecule prepared(context.PerceivedMolecule(), true, true, true);
  auto properties = QvFP::qed_properties(context.Molecule(), prepared.Get());
  // If both sides found the same number of alerts, the alerts cannot explain the mismatch, so it
  // remains a failure.
  if (!properties || properties->alerts == std::stod(alerts->second)) return false;
  // Only the alert count is replaced. The other properties stay ours, so a further difference that
  // moves the score beyond the tolerance still shows.
  properties->alerts = std::stod(alerts->second);
  const double expected = std::stod(theirs);
  return std::fabs(QvFP::qed_from_properties(*properties) - expected) <=
         Tolerance("qed") * std::max(1.0, std::fabs(expected));
}

// The NCI lines in shards that ctest runs in parallel.
constexpr int kShards = 6;
// The parameter is the shard index, from 0 to kShards - 1.
class RDKitDescriptorRdkitTest : public testing::TestWithParam<int> {};

TEST_P(RDKitDescriptorRdkitTest, NciMoleculesAgreeWithRdkit) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << kNciFile << " is absent (package rdkit-data)";
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";

  const QvTest::LineRange lines = QvTest::ShardLines(GetParam(), kShards);
  const std::map<int, Reference> reference = RdkitReference(lines);
  // Requires entries for more than 98% of the shard's lines, written without division: a shard of
  // 833 lines needs at least 817. This also stops the test when the script failed and returned
  // nothing.
  ASSERT_GT(reference.size() * 50, lines.Size() * 49u);

  const QvFP::DescriptorSchema& schema = *QvFP::RDKitDescriptorSchema();
  std::vector<std::string> columns;
  for (const QvFP::DescriptorDefinition& d : schema.Definitions())
    if (kComparedGroups.count(d.group) && !kNotYetComputed.count(d.name)) columns.push_back(d.name);

  std::map<std::string, std::pair<unsigned, unsigned>> tally;  // agreed, compared
  std::map<std::string, unsigned> explained;                   // by a class rule
  for (const auto& [number, entry] : reference) {
    // Refused molecules, and those our parser rejects just below, are left out of the tally, so
    // the compared totals can be smaller than the shard.
    if (entry.refused) continue;
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvSmilesToMol(mol, entry.smiles)) continue;
    const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(mol);
    // Summed over the whole molecule, so a salt such as [Na+].[Cl-] comes to 0 and its ExactMolWt
    // gets no correction.
    int netCharge = 0;
    for (const QvChem::QvAtomBase* atom : QvFP::molecule_atoms(mol))
      netCharge += atom->GetFormalCharge();
    for (const std::string& name : columns) {
      const auto theirs = entry.fields.find(name);
      ASSERT_NE(theirs, entry.fields.end()) << name << " missing from the reference";
      std::string mine;
      const bool same = Agree(name, row, theirs->second, netCharge, mine);
      auto& [agreed, compared] = tally[name];
      ++compared;
      // Counted before any explanation is considered, so accepted differences still lower the
      // printed agreement.
      agreed += same;
      const char* reason = nullptr;
      bool wildcard = false;
      // A listed difference is settled here and never reaches the class rules. Anything unlisted
      // must agree, fall under a class rule or, for qed, agree once RDKit's alert count is used.
      if (KnownDifferenceFor(name, number, &reason, &wildcard)) {
        // Under "*" a column may agree or differ, so nothing is checked for it.
        if (!wildcard) {
          EXPECT_FALSE(same) << name << " of " << number << " no longer differs: " << reason;
        }
      } else if (!same && DifferenceByRule(name, entry.smiles, mine, theirs->second) != nullptr) {
        ++explained[name];
      } else if (!same && name == "qed" && QedAgreesWithTheirAlerts(mol, entry, theirs->second)) {
        ++explained[name];
      } else {
        EXPECT_TRUE(same) << name << " of line " << number << " " << entry.smiles
                          << "\n ours:  " << mine << "\n RDKit: " << theirs->second;
      }
    }
  }
  // The bracketed number covers class rules and substituted qed alerts only; differences listed in
  // the table appear just as the gap between the two totals. Testing with count first keeps the
  // lookup from inserting an empty entry.
  for (const auto& [name, counts] : tally)
    std::cout << "[ agreement ] " << name << ": " << counts.first << " / " << counts.second
              << (explained.count(name) ? " (" + std::to_string(explained[name]) +
                                              " differ by a class rule)"
                                        : std::string())
              << "\n";
}

// The range excludes its upper end, so it yields shards 0 to 5, matching the kShards passed to
// ShardLines; a different count in either place would skip or repeat lines.
INSTANTIATE_TEST_SUITE_P(Nci, RDKitDescriptorRdkitTest, testing::Range(0, kShards),
                         QvTest::ShardName<kShards>);

}  // namespace
