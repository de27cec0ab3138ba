// Cross-check of the 3D Mordred columns on rdkit-data's 3D SD files with explicit hydrogens
// (egfr.sdf, 365 records; cdk2.sdf, 47), read by this library's SD reader: MOMI-X/Y/Z and PBF
// against RDKit's CalcPMI3/2/1 and CalcPBF, PBF also against the reference values shipped
// beside egfr.sdf, and the geometrical, gravitational and 3D-MoRSE indices against numpy over
// RDKit's reading of the same records (mordred_3d_reference.py). Prints agreed/compared per
// column. Skipped when RDKit or the files are absent.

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

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

using QvTest::kPython;
const std::map<std::string, std::string> kFiles = {
    {"cdk2", QvTest::kCdk2File},
    {"egfr", QvTest::kEgfrFile},
};
const char kEgfrPbf[] = "/usr/share/RDKit/Contrib/PBF/testData/egfr.out";

// Coordinates are kept in single precision here and read as doubles by RDKit: about 1e-7
// relative per coordinate. RDKit's masses for F, S and Cl differ from this table's in the
// fourth to fifth significant digit, which moves the moments of inertia by up to 1e-4.
double Tolerance(const std::string& column, double expected, double scale) {
  if (column.rfind("MOMI", 0) == 0) return 2e-4 * std::fabs(expected);
  // A MoRSE value is a sum of terms up to the first column's size that cancel.
  if (column.rfind("Mor", 0) == 0) return 1e-5 * std::max(1.0, scale);
  return 1e-5 * std::max(1.0, std::fabs(expected));
}

struct Reference {
  std::string title;
  bool refused = false;
  std::map<std::string, double> fields;
};
using References = std::map<std::pair<std::string, int>, Reference>;

References RdkitReference() {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "mordred_3d_reference.py";
  const QvTest::TempFile output("mordred_3d.tsv");
  std::string command = std::string(kPython) + " '" + script.string() + "' '" + output.Path() + "'";
  for (const auto& [label, path] : kFiles) command += " '" + label + "=" + path + "'";
  References reference;
  if (std::system(command.c_str()) != 0) return reference;
  std::ifstream in(output.Path());
  for (std::string line; std::getline(in, line);) {
    std::stringstream fields(line);
    std::string label, number, item;
    std::getline(fields, label, '\t');
    std::getline(fields, number, '\t');
    Reference& entry = reference[{label, std::stoi(number)}];
    std::getline(fields, entry.title, '\t');
    if (entry.title == "-") entry.refused = true;
    while (std::getline(fields, item, '\t')) {
      const std::size_t equals = item.find('=');
      entry.fields[item.substr(0, equals)] = std::stod(item.substr(equals + 1));
    }
  }
  return reference;
}

std::map<std::string, double> ShippedPbf() {
  std::map<std::string, double> values;
  std::ifstream in(kEgfrPbf);
  std::string title;
  double value;
  while (in >> title >> value) values[title] = value;
  return values;
}

// The first column of the MoRSE weighting that column belongs to ("Mor01" + suffix).
std::string FirstMorseColumn(const std::string& column) { return "Mor01" + column.substr(5); }

TEST(Mordred3DRdkitTest, SdRecordsAgreeWithRdkitAndNumpy) {
  for (const auto& [label, path] : kFiles)
    if (!fs::exists(path)) GTEST_SKIP() << path << " is absent (package rdkit-data)";
  if (!QvTest::PythonHas("rdkit numpy")) GTEST_SKIP() << "python3-rdkit is absent";

  const References reference = RdkitReference();
  ASSERT_EQ(reference.size(), 365u + 47u);
  const std::map<std::string, double> shipped = ShippedPbf();
  ASSERT_EQ(shipped.size(), 365u);

  std::map<std::string, std::pair<unsigned, unsigned>> tally;  // agreed, compared
  const auto compare = [&](const std::string& name, const std::string& where,
                           const QvFP::DescriptorSet& row, const std::string& column,
                           double expected, double tolerance) {
    std::pair<unsigned, unsigned>& count = tally[name];
    ++count.second;
    const bool present = row.Has(column);
    const double ours = present ? row.Float(column) : std::nan("");
    if (present && std::fabs(ours - expected) <= tolerance) {
      ++count.first;
      return;
    }
    ADD_FAILURE() << where << " " << name << ": ours " << std::setprecision(17) << ours
                  << (present ? "" : " (absent)") << ", peer " << expected;
  };

  unsigned withSurfaces = 0, rows = 0;
  for (const auto& [label, path] : kFiles) {
    QvChem::qvmolistream in(path);
    QvChem::QvGraphMolecule mol;
    for (int number = 0; QvChem::QvReadMolecule(in, mol); ++number) {
      const auto found = reference.find({label, number});
      ASSERT_NE(found, reference.end()) << label << " " << number;
      const Reference& entry = found->second;
      if (entry.refused) continue;
      ASSERT_EQ(mol.GetTitle(), entry.title);
      const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(mol);
      ++rows;
      withSurfaces += row.Has("TASA") && row.Has("PNSA5") && row.Has("RPCS");
      const std::string where = label + " #" + std::to_string(number) + " " + entry.title;
      for (const auto& [column, expected] : entry.fields) {
        const double scale =
            column.rfind("Mor", 0) == 0 ? entry.fields.at(FirstMorseColumn(column)) : expected;
        compare(column, where, row, column, expected, Tolerance(column, expected, scale));
      }
      if (label == "egfr") {
        const auto pbf = shipped.find(entry.title);
        // The shipped values have six significant digits.
        const double unit =
            pbf == shipped.end() ? 0.0 : std::pow(10.0, std::floor(std::log10(pbf->second)) - 5);
        if (pbf != shipped.end())
          compare("PBF (egfr.out)", where, row, "PBF", pbf->second, 0.5 * unit + 1e-7);
      }
    }
  }
  EXPECT_EQ(rows, 365u + 47u);
  EXPECT_EQ(withSurfaces, rows);
  for (const auto& [column, count] : tally)
    std::cout << column << " " << count.first << "/" << count.second << "\n";
}

}  // namespace
