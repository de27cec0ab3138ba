// SKC against RDKit: NCI molecules drawn by RDKit (2D positions, Kekule orders, wedges,
// charges, isotopes) are turned into SKC bytes in both byte orders by a test-only generator
// (skc_peer.py); each file read here gives RDKit's canonical isomeric SMILES of the drawing
// and the title. Skipped without RDKit or rdkit-data.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

TEST(SKCPeerTest, NCIDrawingsInBothByteOrders) {
  const char* csv = "/usr/share/RDKit/Data/NCI/first_5k.tpsa.csv";
  if (std::system("/usr/bin/python3 -c 'import rdkit' >/dev/null 2>&1") != 0 || !fs::exists(csv))
    GTEST_SKIP() << "RDKit or rdkit-data absent";
  const QvTest::TempFolder scratch("skc");
  const fs::path& dir = scratch.Path();
  const std::string script = (QvTest::TestSourceFolder(__FILE__) / "skc_peer.py").string();
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' generate '" + csv + "' '" +
                         dir.string() + "'").c_str()), 0);
  const std::string ours = (dir / "ours.ism").string();
  {
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    std::ofstream out(ours);
    for (unsigned n = 1; fs::exists(dir / (std::to_string(n) + ".le.skc")); ++n) {
      for (const char* order : {".le.skc", ".be.skc"}) {
        qvmolistream in((dir / (std::to_string(n) + order)).string());
        QvGraphMolecule mol;
        std::string text;
        if (QvReadMolecule(in, mol)) QvWriteMolToString(text, QvFormat::ISM, QvGetDefaultOFlavor(QvFormat::ISM), false, mol);
        out << (text.empty() ? "\n" : text);
      }
    }
  }
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "' compare '" + dir.string() + "' '" +
                         ours + "'").c_str()), 0);
}

}  // namespace
