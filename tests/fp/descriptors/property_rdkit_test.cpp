// Cross-check of the shared property calculators against RDKit on the 5,000 NCI molecules of
// the Debian package rdkit-data: Gasteiger charges (12 iterations, with implicit-hydrogen
// charges), Crippen per-atom types, logP and MR, E-state indices, Labute ASA per atom and in
// total, and BCUT2D. Molecules come from QvSmilesToMol; RDKit's answers from
// property_rdkit_reference.py. Skipped when RDKit or the file is absent.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/crippen_contributions.h"
#include "fp/descriptors/estate_indices.h"
#include "fp/descriptors/gasteiger_charges.h"
#include "fp/descriptors/labute_asa.h"
#include "fp/descriptors/molecule_walk.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

using QvTest::kNciFile;
using QvTest::kPython;

namespace fs = std::filesystem;

// An absolute bound on each value, not relative to its size.
constexpr double kTolerance = 1e-6;

// Molecules (line numbers) whose answers differ by design, per field, with the reason.
const char kTriarylPhosphine[] =
    "trivalent P with three aryl groups: the label rules give P sp3, RDKit charges it otherwise";
const char kRadicalSulfur[] =
    "[S](=O)=O with three bonds (a radical): hybridization perception differs, so the S label";
const char kWholeFragmentNaN[] =
    "Cr, Sn, As fragments: every atom of the fragment is NaN, RDKit leaves some finite or inf";
const char kInvalidFragmentHydrogens[] =
    "hydrogen charges of a NaN fragment are kept as computed, RDKit makes them NaN";
const char kPerchlorate[] =
    "perchlorate OCl(=O)(=O)=O is read as written; RDKit rewrites it as [Cl+3] with [O-]";
const char kCopperFuran[] =
    "furan rings with an [O+] bonded to Cu: RDKit perceives them aromatic, model 2 here does not";
// Maps a field name to molecule numbers and the reason each one differs. The test requires a
// listed molecule to disagree, so an entry whose difference disappears fails until it is removed.
// A molecule must be listed under each field it affects: 872 appears under all nine. A field
// without an entry, such as estate, has to agree throughout.
const std::map<std::string, std::map<int, const char*>> kKnownDifferences = {
    {"gasteiger",
     {{10, kTriarylPhosphine},
      {375, kRadicalSulfur},
      {872, kPerchlorate},
      {1244, kWholeFragmentNaN},
      {2590, kWholeFragmentNaN},
      {3511, kWholeFragmentNaN},
      {4145, kWholeFragmentNaN}}},
    {"gasteigerH",
     {{10, kTriarylPhosphine},
      {375, kRadicalSulfur},
      {872, kPerchlorate},
      {4596, kInvalidFragmentHydrogens},
      {4708, kInvalidFragmentHydrogens}}},
    {"bcut", {{10, kTriarylPhosphine}, {375, kRadicalSulfur}, {872, kPerchlorate}}},
    {"crippenLogP", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"crippenMR", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"logP", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"MR", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"labute", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"labuteTotal", {{872, kPerchlorate}, {3888, kCopperFuran}}},
};

using Fields = std::map<std::string, std::vector<double>>;

// Turns comma-separated text into numbers; std::stod also reads "inf" and "-inf", and throws on
// text that is no number.
std::vector<double> ParseValues(const std::string& text) {
  std::vector<double> values;
  // An empty list is how this side marks an invalid result too, so two invalid results compare as
  // equal.
  if (text == "invalid") return values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    values.push_back(item == "nan" ? std::nan("") : std::stod(item));
  return values;
}

// One molecule as the script reported it. When refused is set, the test skips the molecule.
struct Reference {
  std::string smiles;
  bool refused = false;
  Fields fields;
};

// Runs the Python script on the molecule file and reads back its tab-separated lines, keyed by
// molecule number. A line holds the number, the SMILES, then either "-" for a refused molecule or
// items such as "logP=1.5".
std::map<int, Reference> RdkitReference() {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "property_rdkit_reference.py";
  // Has to stay in scope until the script's output has been read.
  const QvTest::TempFile output("property_rdkit.tsv");
  // The single quotes keep a path with spaces together as one shell argument.
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' '" + output.Path() + "'";
  std::map<int, Reference> reference;
  // A failed script yields an empty map, which the size assertion in the test turns into a
  // failure.
  if (std::system(command.c_str()) != 0) return reference;
  std::ifstream in(output.Path());
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string number, item;
    std::getline(fields, number, '\t');
    Reference& entry = reference[std::stoi(number)];
    std::getline(fields, entry.smiles, '\t');
    while (std::getline(fields, item, '\t')) {
      if (item == "-") {
        entry.refused = true;
        continue;
      }
      // Splits at the first equals sign. The SMILES, whose double bonds use the same character,
      // has already been read as a column of its own.
      const std::size_t equals = item.find('=');
      entry.fields[item.substr(0, equals)] = ParseValues(item.substr(equals + 1));
    }
  }
  return reference;
}

// Values per heavy atom of mol, in its order, from a per-position result joined by atom index.
template <class Values, class Indices>
std::vector<double> ByHeavyAtom(const QvChem::QvMolBase& mol, const Values& values,
                                const Indices& indices) {
  // Calculators may list atoms in another order or leave some out, so values are joined by atom
  // index and not by position. values must be at least as long as indices.
  std::unordered_map<std::uint32_t, double> byIndex;
  for (std::size_t i = 0; i < indices.size(); ++i) byIndex[indices[i]] = values[i];
  std::vector<double> result;
  for (const QvChem::QvAtomBase* atom : QvFP::molecule_atoms(mol)) {
    // Explicit hydrogen atoms get no entry, which keeps the list to heavy atoms.
    if (atom->GetAtomicNum() == 1) continue;
    const auto found = byIndex.find(atom->GetIdx());
    // An atom the calculator left out becomes NaN, so it agrees only if RDKit reports NaN there
    // too.
    result.push_back(found == byIndex.end() ? std::nan("") : found->second);
  }
  return result;
}

// Runs the calculators on one molecule and files the results under the names the script uses,
// since the test matches fields by name. A calculator that returns no value leaves its field out,
// and the test then treats it as empty.
Fields Compute(const QvChem::QvMolBase& mol) {
  Fields fields;
  const QvFP::GasteigerChargeResult charges = QvFP::compute_gasteiger_charges_with_hydrogens(mol);
  fields["gasteiger"] = ByHeavyAtom(mol, charges.charges, charges.atom_indices);
  fields["gasteigerH"] = ByHeavyAtom(mol, charges.hydrogen_charges, charges.atom_indices);
  if (const auto crippen = QvFP::compute_crippen_contributions(mol)) {
    fields["crippenLogP"] = ByHeavyAtom(mol, crippen->logp, crippen->atom_indices);
    fields["crippenMR"] = ByHeavyAtom(mol, crippen->mr, crippen->atom_indices);
  }
  // The totals come from their own function, so logP and MR are checked separately from the
  // per-atom contributions.
  const QvFP::CrippenTotals totals = QvFP::compute_crippen_totals(mol);
  fields["logP"] = {totals.logp};
  fields["MR"] = {totals.mr};
  // Taken as returned, without the join by atom index, so its order and length must already match
  // the reference.
  fields["estate"] = QvFP::compute_estate_for_molecule(mol);
  if (const auto labute = QvFP::compute_labute_asa_contributions(mol)) {
    fields["labute"] = ByHeavyAtom(mol, labute->contributions, labute->atom_indices);
    fields["labuteTotal"] = {labute->total};
  }
  QvFP::ComputeContext context(mol);
  // Held by reference, so context must live until the values are copied. The eight numbers below
  // are compared by position and their order must match the script's.
  const QvFP::BCUT2DResult& bcut = context.BCUT2DValues();
  if (bcut.valid)
    fields["bcut"] = {bcut.mass_high,  bcut.mass_low,  bcut.charge_high, bcut.charge_low,
                      bcut.logp_high, bcut.logp_low, bcut.mr_high,     bcut.mr_low};
  else
    fields["bcut"] = {};
  return fields;
}

// Lists agree when they have the same length and each pair of values is equal, both NaN, or within
// the tolerance. Two empty lists agree.
bool Agree(const std::vector<double>& ours, const std::vector<double>& theirs) {
  if (ours.size() != theirs.size()) return false;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // This must come before the subtraction, because infinity minus infinity is NaN and would fail
    // the tolerance test.
    if (ours[i] == theirs[i]) continue;  // equal infinities too
    if (std::isnan(ours[i]) || std::isnan(theirs[i])) {
      if (std::isnan(ours[i]) != std::isnan(theirs[i])) return false;
      continue;
    }
    // An infinity against a finite number gives an infinite difference and fails here, as do
    // infinities of opposite sign.
    if (!(std::fabs(ours[i] - theirs[i]) <= kTolerance)) return false;
  }
  return true;
}

std::string Show(const std::vector<double>& values) {
  std::ostringstream text;
  // The default of 6 significant digits would print 12.345678 and 12.345680 both as 12.3457,
  // hiding a difference beyond the tolerance.
  text.precision(10);
  for (std::size_t i = 0; i < values.size(); ++i) text << (i ? "," : "") << values[i];
  return text.str();
}

TEST(PropertyRdkitTest, NciMoleculesAgreeWithRdkit) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << QvTest::RdkitDataAbsent(kNciFile);
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";

  const std::map<int, Reference> reference = RdkitReference();
  // Guards against passing with little or nothing compared, for instance after the script failed.
  ASSERT_GT(reference.size(), 4900u);

  std::map<std::string, std::pair<unsigned, unsigned>> tally;  // agreed, compared
  for (const auto& [number, entry] : reference) {
    if (entry.refused) continue;
    QvChem::QvGraphMolecule mol;
    // A SMILES that our reader rejects is passed over and does not enter the tally.
    if (!QvChem::QvSmilesToMol(mol, entry.smiles)) continue;
    const Fields ours = Compute(mol);
    // Goes through RDKit's fields, so a field that is missing on our side is compared as an empty
    // list and disagrees unless RDKit called it invalid.
    for (const auto& [name, theirs] : entry.fields) {
      const auto found = ours.find(name);
      const std::vector<double> mine = found == ours.end() ? std::vector<double>() : found->second;
      auto& [agreed, compared] = tally[name];
      ++compared;
      const bool same = Agree(mine, theirs);
      // Adds 1 for agreement and 0 otherwise.
      agreed += same;
      const auto known = kKnownDifferences.find(name);
      const bool expected = known != kKnownDifferences.end() && known->second.count(number);
      if (expected) {
        EXPECT_FALSE(same) << name << " of " << number << " no longer differs: "
                           << known->second.at(number);
      } else {
        EXPECT_TRUE(same) << name << " of line " << number << " " << entry.smiles
                          << "\n ours:  " << Show(mine) << "\n RDKit: " << Show(theirs);
      }
    }
  }
  // Known differences count as compared but not agreed, so a passing run can still print fewer
  // agreements than comparisons.
  for (const auto& [name, counts] : tally)
    std::cout << "[ agreement ] " << name << ": " << counts.first << " / " << counts.second
              << " molecules within " << kTolerance << "\n";
}

}  // namespace
