// Cross-check of the Mordred-compatible E-state type, autocorrelation, charge and ring-count
// columns on the 5,000 NCI molecules of the Debian package rdkit-data, against RDKit's
// functions and numpy over RDKit's graph, as mordred_atom_groups_reference.py computes them.
// Prints agreed/compared per column. Skipped when RDKit or the file is absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/descriptors/gasteiger_charges.h"
#include "fp/descriptors/graph_cycles.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/atomic_properties.h"
#include "fp/mordred/estate_atom_types.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_group_registry.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/shards.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

using QvTest::kNciFile;
using QvTest::kPython;

// Both tests below skip when this is false, so a machine without RDKit or numpy reports a skip and
// not a failure.
bool PythonHasRdkit() { return QvTest::PythonHas("rdkit numpy"); }

// The output of a Python snippet, or empty when it fails.
std::string RunPython(const std::string& code) {
  // The snippet goes through a script file and its output through a shell redirect, because
  // std::system returns only a status. The single quotes keep a path with spaces one shell word.
  const QvTest::TempFile script("estate_types.py", code), output("estate_types.py.out");
  const std::string command =
      std::string(kPython) + " '" + script.Path() + "' > '" + output.Path() + "'";
  std::string text;
  // A snippet that exits with an error leaves the text empty. The caller then compares a filled
  // list with nothing and fails, so a broken script cannot pass for agreement.
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(output.Path());
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return text;
}

TEST(MordredAtomGroupsRdkitTest, EStatePatternsAreRdkitsList) {
  if (!PythonHasRdkit()) GTEST_SKIP() << "python3-rdkit is absent";
  const std::string listed = RunPython(
      "from rdkit.Chem.EState import AtomTypes\n"
      "for name, smarts in AtomTypes._rawD:\n"
      "    print(name + ' ' + smarts)\n");
  std::string ours;
  // The first character of our type name is dropped because RDKit's list has the name without it.
  for (const QvFP::EStateAtomType& type : QvFP::estate_atom_types())
    ours += std::string(type.name + 1) + " " + type.smarts + "\n";
  // One comparison of the whole text covers names, patterns, their number and their order: a type
  // moved to another place fails just as a changed pattern does.
  EXPECT_EQ(ours, listed);
}

// The script's answer for one NCI line. A refused entry counts as answered when coverage is
// checked but is compared with nothing. The charges stand in atom order, and rings holds text such
// as "0-1-2|3-4-5", empty for a molecule without rings.
struct Reference {
  std::string smiles;
  bool refused = false;
  std::map<std::string, double> fields;
  std::vector<double> charges;
  std::string rings;
};

// Hands our own element values to the script, so that both sides can start from the same numbers
// and a difference points to the formulas. Each line holds the atomic number, the seven properties
// in the order of the accessor array, then the outer-shell electrons. The script reads the file by
// this layout, so a change of order here needs the same change there.
void WriteElementTable(const std::string& path) {
  std::ofstream out(path);
  // Seventeen significant digits bring a double back bit for bit when it is read; the default of
  // six would add differences far above the 1e-9 tolerance used later.
  out << std::setprecision(17);
  using Accessor = std::optional<double> (*)(unsigned);
  const Accessor accessors[] = {QvFP::element_atomic_mass,      QvFP::element_vdw_volume,
                                QvFP::element_sanderson_en,     QvFP::element_pauling_en,
                                QvFP::element_allred_rochow_en, QvFP::element_polarizability,
                                QvFP::element_ionization_potential};
  for (unsigned z = 0; z <= 118; ++z) {
    out << z;
    for (const Accessor accessor : accessors) {
      const std::optional<double> value = accessor(z);
      // A missing value is written as "nan" and not left out, since a shorter line would shift the
      // later columns.
      if (value) out << ' ' << *value;
      else out << " nan";
    }
    const std::optional<int> zv = QvFP::outer_shell_electrons(z);
    if (zv) out << ' ' << *zv;
    else out << " nan";
    out << '\n';
  }
}

// Writes the element table, runs the script on the given lines and parses its output into a map
// keyed by NCI line number. The temporary files must outlive both the command and the reading, so
// they are locals of this function. A failed script gives an empty map, which the coverage check
// of the test turns into a failure.
std::map<int, Reference> RdkitReference(const QvTest::LineRange& lines) {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "mordred_atom_groups_reference.py";
  const QvTest::TempFile elements("mordred_elements.txt");
  WriteElementTable(elements.Path());
  const QvTest::TempFile output("mordred_atom_groups.tsv");
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' '" + elements.Path() + "' '" + output.Path() + "'" +
                              lines.Arguments();
  std::map<int, Reference> reference;
  if (std::system(command.c_str()) != 0) return reference;
  std::ifstream in(output.Path());
  std::string line;
  // A line is the number, the SMILES and then any number of items, separated by tabs. An item is a
  // lone "-" for a refusal or key=value: "q" is a comma-separated charge list, "rings" the ring
  // text, and any other key a column name with one number.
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
      const std::size_t equals = item.find('=');
      const std::string key = item.substr(0, equals), value = item.substr(equals + 1);
      if (key == "rings") {
        entry.rings = value;
      } else if (key == "q") {
        // An empty list yields no charges at all, which the test later takes as nothing to
        // compare.
        std::stringstream list(value);
        for (std::string q; std::getline(list, q, ',');)
          entry.charges.push_back(q == "nan" ? std::nan("") : std::stod(q));
      } else {
        entry.fields[key] = value == "nan" ? std::nan("") : std::stod(value);
      }
    }
  }
  return reference;
}

// Our ring set in the reference's text form; empty text for no rings, absent past the budget.
std::optional<std::string> OurRings(const QvChem::QvMolBase& mol) {
  const auto rings = QvFP::heavy_atom_rings(mol);
  if (!rings) return std::nullopt;
  std::vector<std::vector<unsigned>> sets;
  for (const auto& ring : *rings) {
    std::vector<unsigned> atoms;
    for (const QvChem::QvAtomBase* atom : ring) atoms.push_back(atom->GetIdx());
    // Sorting the atoms of a ring removes its starting atom and direction, and sorting the rings
    // afterwards removes the order in which they were found. Equal ring sets then give equal text.
    std::sort(atoms.begin(), atoms.end());
    sets.push_back(atoms);
  }
  // The order is by number and not by text, so the ring 2-3-4 comes before 10-11-12. The reference
  // has to sort the same way for the strings to match.
  std::sort(sets.begin(), sets.end());
  std::string text;
  for (const auto& atoms : sets) {
    if (!text.empty()) text += "|";
    for (std::size_t k = 0; k < atoms.size(); ++k) {
      if (k) text += '-';
      text += std::to_string(atoms[k]);
    }
  }
  return text;
}

// Columns weighted by charge end in a small c, as ATSC1c does. The case matters: the E-state
// column NaaaC ends in a capital and is not one. The name must not be empty.
bool IsChargeColumn(const std::string& column) { return column.back() == 'c'; }
bool IsRingColumn(const std::string& column) {
  // The length test comes first because the subtraction is unsigned and would wrap for a shorter
  // name. For "nRing" the comparison starts at position 1.
  return column.size() > 4 && column.compare(column.size() - 4, 4, "Ring") == 0;
}

// The columns that a known difference excuses; the remaining columns of the same molecule are
// still compared.
enum class Family { All, Charges, TypeCountsAndSums };

struct KnownDifference {
  Family family;
  const char* reason;
  std::set<int> lines;
};

// Molecules (line numbers) whose answers differ by design, with the reason.
const KnownDifference kKnownDifferences[] = {
    {Family::All, "perchlorate OCl(=O)(=O)=O is read as written; RDKit rewrites it as [Cl+3] "
                  "with [O-], which changes its valence deltas, E-states and charges", {872}},
    {Family::All, "furan rings with an [O+] bonded to Cu: RDKit perceives them aromatic, "
                  "model 2 here does not, so the aromatic E-state types differ", {3888}},
    {Family::Charges, "trivalent P with three aryl groups: the label rules give P sp3, RDKit "
                      "charges it otherwise", {10}},
    {Family::Charges, "[S](=O)=O with three bonds (a radical): hybridization perception "
                      "differs, so its charge", {375}},
    // RDKit's fingerprint counts unique matches; two atoms of a type bonded to each other in a
    // three-membered ring, or the two ends of hydrazine, give the same atom set and count once
    // there. The atoms themselves are typed alike (MAX and MIN agree).
    {Family::TypeCountsAndSums, "one unique match for two typed atoms (cyclopropyl, aziridinyl "
                                "CH2, hydrazine NH2)",
     {253, 738, 1104, 1928, 2110, 2234, 2998, 3239, 3342, 3343, 3344}},
};

bool InFamily(Family family, const std::string& column) {
  switch (family) {
    case Family::All: return true;
    // "charges" is no column but the name under which the test asks about the comparison atom by
    // atom.
    case Family::Charges: return column == "charges" || IsChargeColumn(column);
    case Family::TypeCountsAndSums:
      // The first letter decides: counts start with N and sums with S. MAX and MIN columns start
      // with M and stay compared, and ring counts such as nRing start with a small n.
      return (column[0] == 'N' || column[0] == 'S') && !IsRingColumn(column);
  }
  return false;
}

// Gives the reason of the first entry that fits, or null when the column has to agree. The test
// uses only whether there is one.
const char* KnownReason(const std::string& column, int number) {
  for (const KnownDifference& known : kKnownDifferences)
    if (known.lines.count(number) && InFamily(known.family, column)) return known.reason;
  return nullptr;
}

// The NCI lines in shards that ctest runs in parallel.
constexpr int kShards = 4;
// The parameter is the shard number. Each shard runs the script on its own lines, so shards share
// no state.
class MordredAtomGroupsNciTest : public testing::TestWithParam<int> {};

TEST_P(MordredAtomGroupsNciTest, NciMoleculesAgreeWithRdkit) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << kNciFile << " is absent (package rdkit-data)";
  if (!PythonHasRdkit()) GTEST_SKIP() << "python3-rdkit is absent";
  const QvTest::LineRange lines = QvTest::ShardLines(GetParam(), kShards);
  const std::map<int, Reference> reference = RdkitReference(lines);
  // More than 49 of 50 lines need an answer. With 1,250 lines, 1,225 answers are too few and 1,226
  // are enough. This keeps a script that failed or stopped early from passing with little
  // compared.
  ASSERT_GT(reference.size() * 50, lines.Size() * 49u);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);

  const QvFP::MordredGroupRegistry& registry = QvFP::mordred_group_registry();
  const QvFP::ColumnRequest all = QvFP::ColumnRequest::All();
  std::map<std::string, std::pair<unsigned, unsigned>> tally;  // agreed, compared
  unsigned sameRings = 0, withRings = 0, chargeMolecules = 0, chargesAgree = 0, withEta = 0;
  // Per molecule, the first differing columns and how many more there were.
  struct Differences {
    std::vector<std::string> shown;
    unsigned more = 0;
  };
  std::map<int, Differences> differing;
  for (const auto& [number, entry] : reference) {
    if (entry.refused) continue;
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvSmilesToMol(mol, entry.smiles)) continue;
    QvFP::ComputeContext context(mol);
    QvFP::MordredGroupArtifacts artifacts;
    QvFP::RequestGatedBuilder builder(registry.Schema(), all);
    // These are positions in the registry, so reordering the groups there means changing them
    // here. Columns of other groups stay absent from the row and would count as disagreement if
    // the reference listed them.
    for (const std::size_t g : {20, 21, 25, 26, 27})
      registry[g].compute(context.Molecule(), context, artifacts, all, builder);
    const QvFP::DescriptorSet row = std::move(builder).Build();
    // No molecule of the set reaches the tree budget of the information content.
    EXPECT_TRUE(mol.NumAtoms() == 0 || row.Has("IC5")) << "line " << number;
    if (row.Has("ETA_alpha")) ++withEta;

    // Charges of every atom of the explicit-hydrogen copy, in atom order.
    const QvChem::QvGraphMol copy = QvFP::make_aromatic_explicit_hydrogen_copy(mol);
    // The two charge lists are compared by position, hydrogens included, so the copy must number
    // its atoms in the order the script used.
    std::vector<int> indices;
    for (const QvChem::QvAtomBase* atom : QvFP::molecule_atoms(copy.Get()))
      indices.push_back(static_cast<int>(atom->GetIdx()));
    const auto charges = QvFP::gasteiger_charges_for_atoms(copy.Get(), indices);
    // One value that is not finite takes the whole molecule out of the charge tally. An empty list
    // also passes this test, hence the separate check for it below.
    const bool peerFinite = std::all_of(entry.charges.begin(), entry.charges.end(),
                                        [](double q) { return std::isfinite(q); });
    if (peerFinite && !entry.charges.empty() && !KnownReason("charges", number)) {
      ++chargeMolecules;
      // When our charges are absent, agree is false and the loop condition stops before it reads
      // them.
      bool agree = charges && charges->size() == entry.charges.size();
      for (std::size_t k = 0; agree && k < charges->size(); ++k)
        agree = std::fabs((*charges)[k] - entry.charges[k]) <= 1e-4;
      if (agree) ++chargesAgree;
      else differing[number].shown.push_back("charges");
    }

    const std::optional<std::string> ours = OurRings(mol);
    // A set of smallest rings is not unique in some cages and bridged systems, so a different
    // choice is reported in the summary and does not fail the test. The ring counts are compared
    // only when both sets are equal, because they depend on that choice.
    const bool ringsComparable = ours && *ours == entry.rings;
    if (!entry.rings.empty()) {
      ++withRings;
      if (ringsComparable) ++sameRings;
    }
    for (const auto& [column, expected] : entry.fields) {
      if (IsRingColumn(column) && !ringsComparable) continue;
      if (KnownReason(column, number)) continue;
      std::pair<unsigned, unsigned>& count = tally[column];
      // Counted before our value is looked up, so that a column we leave unset lowers the
      // agreement.
      ++count.second;
      std::optional<double> value;
      if (row.Has(column)) {
        const QvFP::DescriptorValue& cell = row.Value(column);
        value = cell.Kind() == QvFP::DescriptorValueKind::Int ? static_cast<double>(cell.AsInt())
                                                               : cell.AsFloat();
      }
      // The tolerance is absolute up to 1 and relative above it: an expected 40 allows 4e-8, an
      // expected 0.3 allows 1e-9. Charge columns get 1e-4, the same limit as the charges of single
      // atoms.
      const double tolerance = (IsChargeColumn(column) ? 1e-4 : 1e-9) *
                               std::max(1.0, std::fabs(expected));
      // The test for equality is needed for two equal infinities, whose difference is NaN. A NaN
      // on either side never agrees.
      const bool agree = value && (*value == expected || std::fabs(*value - expected) <= tolerance);
      if (agree) {
        ++count.first;
      } else {
        Differences& d = differing[number];
        if (d.shown.size() < 4) {
          std::ostringstream text;
          text << column << " ours " << std::setprecision(17) << (value ? *value : std::nan(""))
               << (value ? "" : " (absent)") << " peer " << expected;
          d.shown.push_back(text.str());
        } else {
          ++d.more;
        }
      }
    }
  }
  for (const auto& [number, d] : differing) {
    std::ostringstream text;
    for (const std::string& column : d.shown) text << "; " << column;
    if (d.more) text << "; and " << d.more << " more";
    // One failure for each differing molecule, reported after the loop. It does not end the test,
    // so the summary below is still printed.
    ADD_FAILURE() << "line " << number << " " << reference.at(number).smiles << text.str();
  }
  for (const auto& [column, count] : tally)
    std::cout << column << " " << count.first << "/" << count.second << "\n";
  std::cout << "charges: " << chargesAgree << "/" << chargeMolecules << " molecules\n";
  std::cout << "ring set equal to RDKit's SSSR: " << sameRings << " of " << withRings
            << " molecules with rings\n";
  std::cout << "ETA columns set (connected molecules): " << withEta << "\n";
}

// The end of the range is excluded, which gives shards 0 to 3.
INSTANTIATE_TEST_SUITE_P(Nci, MordredAtomGroupsNciTest, testing::Range(0, kShards),
                         QvTest::ShardName<kShards>);

}  // namespace
