// SLN against RDKit: the NCI set's SMILES written here as SLN and parsed back by a subset SLN
// parser (sln_peer.py) give RDKit's graph of each source SMILES and the title. Skipped
// without RDKit or rdkit-data.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

TEST(SLNPeerTest, NCISetParsedBackAsRDKitGraphs) {
  const char* csv = "/usr/share/RDKit/Data/NCI/first_5k.tpsa.csv";
  if (std::system("/usr/bin/python3 -c 'import rdkit' >/dev/null 2>&1") != 0 || !fs::exists(csv))
    GTEST_SKIP() << "RDKit or rdkit-data absent";
  const QvTest::TempFolder scratch("sln");
  const fs::path& dir = scratch.Path();
  const std::string script = (QvTest::TestSourceFolder(__FILE__) / "sln_peer.py").string();
  const std::string smiles = (dir / "nci.smi").string(), sln = (dir / "nci.sln").string();
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' prepare '" + csv + "' '" + smiles +
                         "'").c_str()), 0);
  {
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    qvmolistream in(smiles);
    qvmolostream out(sln);
    QvGraphMolecule mol;
    while (QvReadMolecule(in, mol)) ASSERT_EQ(QvWriteMolecule(out, mol), QvWriteStatus::Written);
  }
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "' compare '" + smiles + "' '" + sln +
                         "'").c_str()), 0);
}

}  // namespace
