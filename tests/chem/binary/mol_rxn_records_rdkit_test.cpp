// Cross-check of the reaction-component record with RDKit: reaction SMILES made from NCI
// molecules keep, through graph and multi-conformer records, every atom's reaction role and
// map index as RDKit reads them from the same text; rewriting what was read gives the same
// bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "binary_test_util.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

const char kPython[] = "/usr/bin/python3";
const char kNci[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

// Flattens the roles and map indices into one string in atom order: an atom with role 1 and map 2
// followed by one with role 3 and map 0 gives "1:2,3:0". The prefix for molecules not flagged as
// reactions makes them differ from the reference text even if each atom agrees.
std::string RolesText(const QvMolBase& mol) {
  std::string text;
  for (QvAtomBase* atom : Atoms(mol)) {
    if (!text.empty()) text += ',';
    text += std::to_string(atom->GetRxnRole()) + ":" + std::to_string(atom->GetMapIdx());
  }
  return (mol.IsRxn() ? "" : "not a reaction ") + text;
}

TEST(RxnRecordsRdkit, NciReactionsKeepRolesAndMaps) {
  if (!fs::exists(kNci)) GTEST_SKIP() << kNci << " is absent (package rdkit-data)";
  if (std::system((std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "RDKit is not importable";
  const QvTest::TempFile out("reactions.tsv");
  const std::string script =
      (QvTest::TestSourceFolder(__FILE__) / "mol_rxn_records_rdkit_reference.py").string();
  // Single quotes keep paths with spaces as one shell argument. A failing script stops the test
  // here, before its output is read.
  ASSERT_EQ(std::system((std::string(kPython) + " '" + script + "' '" + kNci + "' '" + out.Path() +
                         "' 2000")
                            .c_str()),
            0);
  std::ifstream in(out.Path());
  std::string line;
  unsigned total = 0, parsed = 0, graphSame = 0, graphBytes = 0, mcSame = 0, mcBytes = 0;
  auto handler = MolHandler();
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    // Each line holds the reaction SMILES, a tab and the expected roles text. Lines without a tab
    // are not counted in the total.
    if (tab == std::string::npos) continue;
    ++total;
    const std::string expected = line.substr(tab + 1);
    QvGraphMolecule mol;
    // A reaction that already disagrees with RDKit after parsing skips the record checks, so the
    // later counts measure records alone; the skipped one still shows up as parsed falling below
    // total.
    if (!QvParseSmiles(mol, line.substr(0, tab)) || RolesText(mol) != expected) continue;
    ++parsed;
    const std::string bytes = Written<QvMolBase>(mol, *handler);
    QvGraphMolecule back;
    if (ReadInto<QvMolBase>(bytes, back, *handler) == QvBReturn::Success &&
        RolesText(back) == expected)
      ++graphSame;
    // Counted apart from the role check, because a record can keep the roles and still be
    // rewritten with different bytes.
    if (Written<QvMolBase>(back, *handler) == bytes) ++graphBytes;

    // The same two checks again, with the graph molecule turned into a multi-conformer one and
    // written as its own kind of record.
    QvMCMol<float> mc(mol);
    const std::string mcWritten = Written<QvMCMolBase>(mc, *handler);
    QvMCMol<float> mcBack;
    if (ReadInto<QvMCMolBase>(mcWritten, mcBack, *handler) == QvBReturn::Success &&
        RolesText(mcBack) == expected)
      ++mcSame;
    if (Written<QvMCMolBase>(mcBack, *handler) == mcWritten) ++mcBytes;
  }
  std::printf("reactions %u: parsed as RDKit %u, graph records %u (bytes %u), "
              "multi-conformer records %u (bytes %u)\n",
              total, parsed, graphSame, graphBytes, mcSame, mcBytes);
  // Without a minimum, an empty reference file would leave every counter at zero and the
  // equalities below would all hold.
  EXPECT_GT(total, 1000u);
  EXPECT_EQ(parsed, total);
  EXPECT_EQ(graphSame, parsed);
  EXPECT_EQ(graphBytes, parsed);
  EXPECT_EQ(mcSame, parsed);
  EXPECT_EQ(mcBytes, parsed);
}

}  // namespace
