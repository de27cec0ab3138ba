// XLogP of the 4,999 NCI molecules of rdkit-data against CDK's XLogPDescriptor (Debian's
// libcdk-java), an independent XLogP with its own types and corrections: only an approximate
// check, by correlation and the share of molecules within 0.5 log units. The values come from
// xlogp_cdk_peer.py. Skipped when Java, CDK or the file is absent.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/sources/xlogp.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

using QvTest::kNciFile;
using QvTest::kPython;

TEST(XLogPCdkTest, NciMoleculesCorrelateWithCdk) {
  if (!fs::exists(kNciFile) || !fs::exists(kPython)) GTEST_SKIP() << "rdkit-data is absent";
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "xlogp_cdk_peer.py";
  const QvTest::TempFile output("xlogp_cdk.tsv");
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' '" + output.Path() + "'";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "Java or libcdk-java is absent";
  std::map<int, double> cdk;
  {
    std::ifstream in(output.Path());
    int number;
    std::string value;
    while (in >> number >> value) cdk[number] = value == "nan" ? std::nan("") : std::stod(value);
  }

  std::ifstream in(kNciFile);
  int number = 0;
  unsigned compared = 0, within = 0, untyped = 0;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  for (std::string line; std::getline(in, line);) {
    ++number;
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvSmilesToMol(mol, line.substr(0, line.find_first_of(" \t")))) continue;
    float ours = 0.0f;
    if (!QvFP::QvComputeXLogP(mol, ours, nullptr)) {
      ++untyped;  // an element without an XLogP type (metals, B, Si, Se, ...)
      continue;
    }
    const auto peer = cdk.find(number);
    if (peer == cdk.end() || std::isnan(peer->second)) continue;
    const double x = ours, y = peer->second;
    ++compared;
    if (std::fabs(x - y) <= 0.5) ++within;
    sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
  }
  ASSERT_GT(compared, 4500u);
  const double n = compared;
  const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  std::cout << "XLogP vs CDK: compared " << compared << ", r " << r << ", within 0.5: " << within
            << " (" << 100.0 * within / compared << " %), untypable here: " << untyped << "\n";
  EXPECT_GT(r, 0.88);
  EXPECT_GT(within, 0.45 * compared);
}

}  // namespace
