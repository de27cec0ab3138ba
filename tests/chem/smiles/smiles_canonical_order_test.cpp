#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_write_table.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "smiles_test_util.h"
#include "tests/support/rdkit_data.h"

namespace QvChem {
namespace {

using QvTest::kNciFile;

std::vector<std::string> NciSmiles() {
  std::vector<std::string> smiles;
  std::ifstream in(kNciFile);
  std::string line;
  while (std::getline(in, line)) smiles.push_back(line.substr(0, line.find_first_of(" \t")));
  return smiles;
}


TEST(SmilesCanonicalOrderTest, NciTextDoesNotDependOnAtomOrder) {
  const std::vector<std::string> smiles = NciSmiles();
  if (smiles.empty()) GTEST_SKIP() << QvTest::RdkitDataAbsent(kNciFile);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::mt19937 random(20240611);
  unsigned stereo = 0;
  for (const std::string& text : smiles) {
    SCOPED_TRACE(text);
    QvGraphMolecule mol;
    QvSmilesToMol(mol, text);
    QvSmilesTest::AssignRandomStereo(mol, random);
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

// Canonical text is the same whatever the atom order; the cases carry the flag bits that
// change the ranking.
TEST(SmilesCanonicalOrderTest, FlagBitsDecideBetweenOtherwiseEqualAtoms) {
  struct Case {
    const char* smiles;
    unsigned flags;
    const char* expected;
  };
  const Case cases[] = {
      {"[13CH3]CC", QvSmilesFlag::Default, "CC[13CH3]"},  // the lighter atom first
      {"[Abc]C[Xyz]", QvSmilesFlag::Default | QvSmilesFlag::AtomNames, "[Xyz]C[Abc]"},
      {"CC=O>[Pt]>CCO", QvSmilesFlag::Default, "CC=O>[Pt]>CCO"},  // sections stay in order
      {"O>>C", QvSmilesFlag::Default, "O>>C"},
      // An R-group attachment is ranked but never starts its component.
      {"[*:1]CC", QvSmilesFlag::Default | QvSmilesFlag::RGroupAttachments, "CC&1"},
      {"[Na+].[Na+].[O-]C(=O)C([O-])=O", QvSmilesFlag::Default, "C(=O)(C(=O)[O-])[O-].[Na+].[Na+]"},
  };
  std::mt19937 random(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(QvCreateSmiles(mol, c.flags), c.expected);
    for (int round = 0; round < 10; ++round) {
      QvGraphMolecule shuffled;
      QvSmilesTest::ShuffledCopy(mol, shuffled, random);
      ASSERT_EQ(QvCreateSmiles(shuffled, c.flags), c.expected);
    }
  }
}

// Ranking alone cannot make stereo canonical where a centre or a stereo double bond has
// neighbours it cannot tell apart; the order search decides those.
TEST(SmilesCanonicalOrderTest, TiedStereoNeighboursNeedTheOrderSearch) {
  struct Case {
    const char* smiles;
    bool ordinary;
  };
  const Case cases[] = {
      {"N[C@@H](C)C(=O)O", true},
      {"C[C@H](C)O", false},              // two methyls at a centre
      {"FC(F)(F)[C@@]([H])([H])Cl", false},  // two hydrogens folded into one count
      {"C/C(C)=C/F", false},               // two methyls at one end of a double bond
      {"F/C=C/CC/C=C/F", false},           // two double bonds equivalent by symmetry
      {"F/C=C/CC/C=C/Cl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles));
    QvPerceiveRings(mol);
    const unsigned flags = QvSmilesFlag::Default;
    QvSmilesWriteTable table(mol, flags);
    table.HasAtomStereo = 1;
    table.HasBondStereo = 1;
    table.FoldExplicitHydrogens(true, true, true);
    table.ListWriterAtoms();
    EXPECT_EQ(table.RankForSmiles(flags), c.ordinary);
  }
}

// Molecules whose stereocentres or double bonds are related by symmetry: the text is the
// same from every atom order, and it reads back with the same labels.
TEST(SmilesCanonicalOrderTest, SymmetricStereoIsCanonical) {
  const char* const cases[] = {
      "O[C@H](C(=O)O)[C@@H](O)C(=O)O",      // meso tartaric acid
      "O[C@H](C(=O)O)[C@H](O)C(=O)O",       // a chiral tartaric acid
      "C[C@@H]1CCCC[C@@H]1C",               // cis-1,2-dimethylcyclohexane
      "C[C@@H]1CCCC[C@H]1C",
      "O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",  // an inositol
      "C/C=C/C(/C=C/C)=C/C",
      "C/C=C\\C=C\\C=C/C",
      "F[C@H](Cl)[C@@H](F)Cl",
      "C[C@H](O)[C@@H](C)O",
      "OC[C@H]1O[C@@H](O[C@H]2[C@H](O)[C@@H](O)[C@H](O)O[C@@H]2CO)[C@H](O)[C@@H](O)[C@@H]1O",
      "C[C@@H]1C[C@H](C)C[C@@H](C)C1",
  };
  std::mt19937 random(11);
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, smiles));
    const std::string expected = QvCreateSmiles(mol);
    for (int round = 0; round < 20; ++round) {
      QvGraphMolecule shuffled;
      QvSmilesTest::ShuffledCopy(mol, shuffled, random);
      ASSERT_EQ(QvCreateSmiles(shuffled), expected);
    }
    QvGraphMolecule back;
    ASSERT_TRUE(QvSmilesToMol(back, expected));
    EXPECT_EQ(QvCreateSmiles(back), expected);
  }
}

}  // namespace
}  // namespace QvChem
