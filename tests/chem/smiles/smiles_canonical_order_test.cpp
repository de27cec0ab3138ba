#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/rings.h"
#include "chem/smiles/canonical_rank.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "smiles_test_util.h"

namespace QvChem {
namespace {

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

std::vector<std::string> NciSmiles() {
  std::vector<std::string> smiles;
  std::ifstream in(kNciFile);
  std::string line;
  while (std::getline(in, line)) smiles.push_back(line.substr(0, line.find_first_of(" \t")));
  return smiles;
}

// Gives every stereocentre and stereogenic double bond a random configuration.
void AssignRandomStereo(QvMolBase& mol, std::mt19937& random) {
  for (QvAtomBase* atom : QvSmilesTest::Atoms(mol)) {
    const std::vector<QvAtomBase*> nbrs = QvSmilesTest::Neighbours(*atom);
    if (atom->IsChiral() && (nbrs.size() == 3 || nbrs.size() == 4))
      atom->SetStereo(nbrs, QvAtomStereo::Tetra,
                      random() % 2 ? QvAtomStereo::Right : QvAtomStereo::Left);
  }
  for (QvBondBase* bond : QvSmilesTest::Bonds(mol)) {
    if (!bond->IsChiral() || bond->GetOrder() != 2) continue;
    std::vector<QvAtomBase*> pair;
    for (const QvAtomBase* end : {bond->GetBgn(), bond->GetEnd()})
      for (QvAtomBase* nbr : QvSmilesTest::Neighbours(*end))
        if (nbr != bond->GetNbr(end)) {
          pair.push_back(nbr);
          break;
        }
    if (pair.size() == 2)
      bond->SetStereo(pair, QvBondStereo::CisTrans,
                      random() % 2 ? QvBondStereo::Cis : QvBondStereo::Trans);
  }
}

TEST(SmilesCanonicalOrderTest, NciTextDoesNotDependOnAtomOrder) {
  const std::vector<std::string> smiles = NciSmiles();
  if (smiles.empty()) GTEST_SKIP() << kNciFile << " is absent (package rdkit-data)";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::mt19937 random(20240611);
  unsigned stereo = 0;
  for (const std::string& text : smiles) {
    SCOPED_TRACE(text);
    QvGraphMolecule mol;
    QvSmilesToMol(mol, text);
    AssignRandomStereo(mol, random);
    const std::string expected = QvCreateSmiles(mol);
    if (expected.find_first_of("@/\\") != std::string::npos) ++stereo;
    for (int round = 0; round < 3; ++round) {
      QvGraphMolecule shuffled;
      QvSmilesTest::ShuffledCopy(mol, shuffled, random);
      ASSERT_EQ(QvCreateSmiles(shuffled), expected);
    }
  }
  EXPECT_GT(stereo, 1000u);
}

}  // namespace
}  // namespace QvChem
