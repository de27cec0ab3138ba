// Cross-check of the SMILES reader against RDKit on the 5,000 NCI molecules of the Debian
// package rdkit-data: heavy atoms and bonds, and per heavy atom the element, charge,
// isotope, total hydrogens and ring membership. Skipped when RDKit or the file is absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "smiles_test_util.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"

namespace {

using QvTest::kNciFile;
using QvTest::kPython;

namespace fs = std::filesystem;

// Lines of the file as written where the answers differ by design, with the reason. "-" in the
// reference means RDKit refused the SMILES.
const std::map<int, const char*> kKnownDifferences = {
    {1826, "hexacoordinate [Sb-3]: RDKit refuses the valence, this reader takes it as written"},
    {2098, "[N+](=O)(=O) nitro with five bonds: RDKit refuses it"},
    {3227, "[O+] bridging to [Al+3] six times and I[I]I: RDKit refuses the valences"},
    {3400, "ferrocene written with nine bonds on [Fe++]: RDKit refuses it"},
    {4509, "CCO1=O=C1...: oxygens with three bonds and no charge; RDKit refuses them"},
    {4597, "[Be] with four [O+] neighbours: RDKit refuses the valence"},
    {872, "perchlorate OCl(=O)(=O)=O: RDKit rewrites it as [Cl+3] with three [O-]; read as written"},
};

fs::path ReferenceScript() { return QvSmilesTest::TestFilePath("smiles_rdkit_reference.py"); }

std::string Describe(const QvChem::QvMolBase& mol) {
  std::ostringstream text;
  unsigned heavyAtoms = 0;
  unsigned heavyBonds = 0;
  std::ostringstream atoms;
  for (const QvChem::QvAtomBase* atom : QvSmilesTest::Atoms(mol)) {
    if (atom->GetAtomicNum() == 1) continue;
    ++heavyAtoms;
    atoms << '\t' << atom->GetAtomicNum() << ',' << atom->GetFormalCharge() << ','
          << atom->GetIsotope() << ',' << atom->GetTotalHCount() << ','
          << int(atom->IsInRing());
  }
  for (const QvChem::QvBondBase* bond : QvSmilesTest::Bonds(mol))
    if (bond->GetBgn()->GetAtomicNum() != 1 && bond->GetEnd()->GetAtomicNum() != 1) ++heavyBonds;
  text << heavyAtoms << '\t' << heavyBonds << atoms.str();
  return text.str();
}

// Runs the reference script and reads its lines: number to {SMILES, RDKit's answer}.
std::map<int, std::pair<std::string, std::string>> RdkitReading(const char* extraArgument) {
  const QvTest::TempFile reference("smiles_rdkit_reference.tsv");
  const std::string command = std::string(kPython) + " '" + ReferenceScript().string() + "' '" +
                              kNciFile + "' '" + reference.Path() + "' " + extraArgument;
  std::map<int, std::pair<std::string, std::string>> lines;
  if (std::system(command.c_str()) != 0) return lines;
  std::ifstream in(reference.Path());
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find('\t');
    const size_t second = line.find('\t', first + 1);
    lines[std::stoi(line.substr(0, first))] = {line.substr(first + 1, second - first - 1),
                                                line.substr(second + 1)};
  }
  return lines;
}

class SmilesRdkitTest : public testing::TestWithParam<const char*> {};

// The file as written (Kekulé forms), then RDKit's aromatic rewriting of every molecule.
TEST_P(SmilesRdkitTest, NciMoleculesReadAsRdkitReadsThem) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << QvTest::RdkitDataAbsent(kNciFile);
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";

  const auto reference = RdkitReading(GetParam());
  ASSERT_GT(reference.size(), 4900u);

  QvChem::QvSmilesParserOptions options;
  options.quiet = true;
  for (const auto& [number, entry] : reference) {
    const auto& [smiles, expected] = entry;
    SCOPED_TRACE(std::to_string(number) + ": " + smiles);
    QvChem::QvGraphMolecule mol;
    const bool parsed = QvChem::QvParseSmiles(mol, smiles, options);
    const auto known = kKnownDifferences.find(number);
    if (known != kKnownDifferences.end() && *GetParam() == '\0') {
      EXPECT_NE(Describe(mol), expected) << "no longer differs: " << known->second;
      continue;
    }
    EXPECT_TRUE(parsed);
    EXPECT_EQ(Describe(mol), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(AsWrittenAndRewritten, SmilesRdkitTest, testing::Values("", "--rewrite"));

}  // namespace
