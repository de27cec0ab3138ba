// Cross-check of the SMILES writer against RDKit: every molecule of rdkit-data's NCI set, one
// RDKit-made stereoisomer of each NCI molecule with stereo left open, and the example
// molecules of the NIBR filter table and the ChEMBL sample (many with stereo) are read,
// written canonically, and the text read back by RDKit must give RDKit's canonical SMILES of
// the input. Skipped when RDKit or the data is absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "smiles_test_util.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"

namespace {

using QvTest::kNciFile;
using QvTest::kPython;

namespace fs = std::filesystem;

// Molecules whose written text RDKit reads otherwise, with the reason. In each an atom of
// the organic subset carries more bonds than its highest normal valence and no hydrogen;
// such a bare symbol gets no implicit hydrogen here (and by the usual SMILES rule), while
// RDKit adds one to reach its next allowed valence.
const std::map<std::string, const char*> kKnownDifferences = {
    {"nci573", "dibenziodolium-like I bonded to two carbons, written bare"},
    {"nci646", "ICl2 written Cl I Cl with a bare I"},
    {"nci1451", "diaryl iodine written bare"},
    {"nci2506", "ICl2 written with a bare I"},
    {"nci2521", "ICl2 written with a bare I"},
    {"nci2925", "ICl2 written with a bare I"},
    {"nci2926", "ICl2 written with a bare I"},
    {"stereo2926", "the same molecule with its stereocentre set"},
    {"nci4781", "uncharged PF6 written with a bare P (six bonds)"},
};

std::string RunReference(const std::string& arguments) {
  const fs::path script = QvSmilesTest::TestFilePath("smiles_writer_rdkit_reference.py");
  const std::string command = std::string(kPython) + " '" + script.string() + "' " + arguments;
  return std::system(command.c_str()) == 0 ? "" : "failed: " + command;
}

TEST(SmilesWriterRdkit, CanonicalTextReadsBackAsTheInput) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << QvTest::RdkitDataAbsent(kNciFile);
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";

  const QvTest::TempFile inputs("smiles_writer_inputs.tsv");
  const QvTest::TempFile written("smiles_writer_written.tsv");
  const QvTest::TempFile verdicts("smiles_writer_verdicts.tsv");
  ASSERT_EQ(RunReference("prepare '" + inputs.Path() + "'"), "");

  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  {
    std::ifstream in(inputs.Path());
    std::ofstream out(written.Path());
    std::string line;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      const std::string smiles = line.substr(tab + 1);
      QvChem::QvGraphMolecule mol;
      QvChem::QvSmilesToMol(mol, smiles);
      out << line.substr(0, tab) << '\t' << smiles << '\t' << QvChem::QvCreateSmiles(mol) << '\n';
    }
  }
  ASSERT_EQ(RunReference("compare '" + written.Path() + "' '" + verdicts.Path() + "'"), "");

  std::map<std::string, unsigned> counts;
  std::ifstream in(verdicts.Path());
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab);
    const std::string verdict = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    ++counts[verdict];
    const bool known = kKnownDifferences.count(key) != 0;
    if (known)
      EXPECT_NE(verdict, "same") << key << " no longer differs: " << kKnownDifferences.at(key);
    else
      EXPECT_EQ(verdict, "same") << line;
  }
  EXPECT_GT(counts["same"], 8700u);
  std::printf("RDKit agreement: %u same, %u different, %u unreadable\n", counts["same"],
              counts["diff"], counts["unreadable"]);
}

}  // namespace
