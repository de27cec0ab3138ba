// Cross-check of Mordred-compatible columns on the 5,000 NCI molecules of the Debian package
// rdkit-data against RDKit's functions and numpy over RDKit's graph of the same molecule, as
// mordred_rdkit_reference.py computes them. Prints agreed/compared per column. Skipped when
// RDKit or the file is absent.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/shards.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

using QvTest::kNciFile;
using QvTest::kPython;

// Allowed absolute difference per column; graph quantities must match to rounding.
double Tolerance(const std::string& column, double expected) {
  // Isotope masses differ in the sixth decimal for I, Br, S, Cu and a few more.
  if (column == "MW" || column == "AMW") return 1e-4;
  if (column == "SLogP" || column == "SMR") return 1e-6;
  // VR sums reciprocal square roots of products of leading-eigenvector components; on long
  // chains the end components fall to 1e-6 and carry the solvers' 1e-16 absolute error.
  if (column.rfind("VR", 0) == 0) return 1e-7 * std::max(1.0, std::fabs(expected));
  return 1e-9 * std::max(1.0, std::fabs(expected));
}

// Molecules (line numbers) whose answers differ by design, per column, with the reason.
const char kPerchlorate[] =
    "perchlorate OCl(=O)(=O)=O is read as written; RDKit rewrites it as [Cl+3] with [O-]";
const char kCopperFuran[] =
    "furan rings with an [O+] bonded to Cu: RDKit perceives them aromatic, model 2 here does not";
const char kVanadium[] =
    "vanadium: the peer's table takes 50V as its most common isotope; it is 51V (99.75 %)";
const char kArylPhosphine[] =
    "trivalent P with three aryl groups: the label rules give P sp3, RDKit charges it otherwise";
const char kSulfonylRadical[] =
    "[S](=O)=O with three bonds: hybridization perception differs, so its Gasteiger charge";
const char kNoChargeParameters[] =
    "a fragment holding Cr, Sn or As: all of its Gasteiger charges are NaN here and fall in the "
    "unreported top bin, RDKit keeps some";
const std::map<std::string, std::map<int, const char*>> kKnownDifferences = {
    {"MW", {{4605, kVanadium}}},
    {"AMW", {{4605, kVanadium}}},
    {"SLogP", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"SMR", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    // Bond weights follow the aromatic flags: Barysz and Burden matrices differ there.
    {"*_DzZ", {{3888, kCopperFuran}}},
    {"BCUT*", {{3888, kCopperFuran}}},
    {"BertzCT", {{3888, kCopperFuran}}},
    {"LabuteASA", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"PEOE_VSA*",
     {{10, kArylPhosphine}, {375, kSulfonylRadical}, {872, kPerchlorate},
      {1244, kNoChargeParameters}, {2590, kNoChargeParameters}, {3511, kNoChargeParameters},
      {3888, kCopperFuran}}},
    {"SMR_VSA*", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"SlogP_VSA*", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"EState_VSA*", {{872, kPerchlorate}, {3888, kCopperFuran}}},
    {"VSA_EState*", {{872, kPerchlorate}, {3888, kCopperFuran}}},
};

// The reason a column differs for a molecule. A key "P*" names the family of columns that
// begin with P, "*S" those that end with S; any other key one column.
const char* KnownDifference(const std::string& column, int number) {
  for (const auto& [key, lines] : kKnownDifferences) {
    bool listed = column == key;
    if (key.back() == '*') listed = column.rfind(key.substr(0, key.size() - 1), 0) == 0;
    if (key.front() == '*') {
      const std::string suffix = key.substr(1);
      listed = column.size() >= suffix.size() &&
               column.compare(column.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    if (!listed) continue;
    const auto found = lines.find(number);
    if (found != lines.end()) return found->second;
  }
  return nullptr;
}

using Fields = std::map<std::string, double>;

struct Reference {
  std::string smiles;
  bool refused = false;
  Fields fields;
};

std::map<int, Reference> RdkitReference(const QvTest::LineRange& lines) {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "mordred_rdkit_reference.py";
  const QvTest::TempFile output("mordred_rdkit.tsv");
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
    Reference& entry = reference[std::stoi(number)];
    std::getline(fields, entry.smiles, '\t');
    while (std::getline(fields, item, '\t')) {
      if (item == "-") {
        entry.refused = true;
        continue;
      }
      const std::size_t equals = item.find('=');
      const std::string value = item.substr(equals + 1);
      entry.fields[item.substr(0, equals)] = value == "nan" ? std::nan("") : std::stod(value);
    }
  }
  return reference;
}

std::optional<double> Ours(const QvFP::DescriptorSet& row, const std::string& column) {
  if (!row.Has(column)) return std::nullopt;
  const QvFP::DescriptorValue& value = row.Value(column);
  if (value.Kind() == QvFP::DescriptorValueKind::Int) return static_cast<double>(value.AsInt());
  return value.AsFloat();
}

// The NCI lines in shards that ctest runs in parallel.
constexpr int kShards = 8;
class MordredRdkitTest : public testing::TestWithParam<int> {};

TEST_P(MordredRdkitTest, NciMoleculesAgreeWithRdkit) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << kNciFile << " is absent (package rdkit-data)";
  if (!QvTest::PythonHas("rdkit numpy")) GTEST_SKIP() << "python3-rdkit is absent";

  const QvTest::LineRange lines = QvTest::ShardLines(GetParam(), kShards);
  const std::map<int, Reference> reference = RdkitReference(lines);
  ASSERT_GT(reference.size() * 50, lines.Size() * 49u);

  std::map<std::string, std::pair<unsigned, unsigned>> tally;  // agreed, compared
  unsigned connected = 0, withDetour = 0;
  for (const auto& [number, entry] : reference) {
    if (entry.refused) continue;
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvSmilesToMol(mol, entry.smiles)) continue;
    const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(mol);
    // The enumeration budgets are sized so that no molecule of this set reaches them.
    EXPECT_TRUE(row.Has("TMPC10") && row.Has("Xch-3d")) << "line " << number;
    if (row.Has("SpMax_A")) ++connected;
    if (row.Has("DetourIndex")) ++withDetour;
    for (const auto& [column, expected] : entry.fields) {
      if (KnownDifference(column, number)) continue;
      std::pair<unsigned, unsigned>& count = tally[column];
      ++count.second;
      const std::optional<double> ours = Ours(row, column);
      const bool agree = ours && (*ours == expected || (std::isnan(*ours) && std::isnan(expected)) ||
                                  std::fabs(*ours - expected) <= Tolerance(column, expected));
      if (agree) {
        ++count.first;
      } else {
        ADD_FAILURE() << "line " << number << " " << entry.smiles << " " << column << ": ours "
                      << std::setprecision(17) << (ours ? *ours : std::nan("")) << (ours ? "" : " (absent)")
                      << ", peer " << expected;
      }
    }
  }
  for (const auto& [column, count] : tally)
    std::cout << column << " " << count.first << "/" << count.second << "\n";
  std::cout << "detour matrix within its step limit: " << withDetour << " of " << connected
            << " connected molecules\n";
}

INSTANTIATE_TEST_SUITE_P(Nci, MordredRdkitTest, testing::Range(0, kShards),
                         QvTest::ShardName<kShards>);

}  // namespace
