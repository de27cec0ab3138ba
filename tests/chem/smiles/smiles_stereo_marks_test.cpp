#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/cip.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "smiles_test_util.h"

namespace QvChem {
namespace {

constexpr unsigned kPlain = QvSmilesFlag::Default & ~QvSmilesFlag::Canonical;

// The R/S labels of the stereocentres and the E/Z labels of the double bonds, in atom and
// bond order of a molecule read from text.
std::string Labels(const std::string& smiles) {
  QvGraphMolecule mol;
  QvSmilesToMol(mol, smiles);
  std::string labels;
  for (const QvAtomBase* atom : QvSmilesTest::Atoms(mol)) {
    if (!atom->IsChiral()) continue;
    const unsigned code = QvPerceiveAtomCIPStereo(mol, *atom);
    labels += code == QvCIPAtom::R ? 'R' : code == QvCIPAtom::S ? 'S' : '?';
  }
  for (const QvBondBase* bond : QvSmilesTest::Bonds(mol)) {
    if (!bond->IsChiral() || bond->IsAromatic()) continue;
    const unsigned code = QvPerceiveBondCIPStereo(mol, *bond);
    labels += code == QvCIPBond::E ? 'E' : code == QvCIPBond::Z ? 'Z' : '?';
  }
  return labels;
}

// In the molecule's own order the text keeps the input's; canonical text keeps its labels.
TEST(SmilesStereoMarksTest, MarksFollowTheWrittenNeighbourOrder) {
  struct Case {
    const char* smiles;
    const char* plain;  // written without canonical order
  };
  const Case cases[] = {
      {"F/C=C/F", "F/C=C/F"},                     // trans, atoms stored F, C, C, F
      {"F/C=C\\F", "F/C=C\\F"},                   // cis
      {"[C@@H](F)(Cl)Br", "[C@@H](F)(Cl)Br"},     // implicit hydrogen first in its component
      {"F[C@@H](Cl)Br", "F[C@@H](Cl)Br"},         // ... and after the first neighbour
      {"F[C@](Cl)(Br)I", "F[C@](Cl)(Br)I"},
      {"[C@](F)(Cl)(Br)I", "[C@](F)(Cl)(Br)I"},
      // Ring bonds are taken before chain bonds, so the branches change places.
      {"C1CC[C@@H](N)CC1[C@H](O)F", "C1CC[C@H](CC1[C@H](O)F)N"},
      {"[C@@H]1(F)CCCC1Cl", "[C@H]1(CCCC1Cl)F"},  // a ring-closure partner first
      {"C/C=C/C=C/C", "C/C=C/C=C/C"},             // a conjugated chain takes marks along
      {"C/C=C(/F)\\Cl", "C/C=C(/F)\\Cl"},
      {"N[C@@H](C)C(=O)O", "N[C@@H](C)C(=O)O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(QvCreateSmiles(mol, kPlain), c.plain);
    const std::string canonical = QvCreateSmiles(mol);
    EXPECT_EQ(Labels(canonical), Labels(c.smiles)) << canonical;
    EXPECT_FALSE(Labels(c.smiles).empty());
  }
}

// An explicit hydrogen on a centre is folded into the count and takes its place in the
// neighbour list: first at a component start, second otherwise.
TEST(SmilesStereoMarksTest, FoldedHydrogensKeepTheConfiguration) {
  const char* const cases[] = {"[H][C@@](F)(Cl)Br", "F[C@@]([H])(Cl)Br", "F[C@@](Cl)([H])Br",
                               "[C@@]([H])(F)(Cl)Br"};
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, smiles));
    const std::string plain = QvCreateSmiles(mol, kPlain);
    EXPECT_EQ(plain.find("[H]"), std::string::npos) << plain;
    EXPECT_EQ(Labels(plain), Labels(smiles)) << plain;
    EXPECT_EQ(Labels(QvCreateSmiles(mol)), Labels(smiles));
  }
}

// Stereo kept in the model (a reader that does not clear small rings) is written only for
// double bonds in rings of eight atoms or more, and with ends of at most three connections.
TEST(SmilesStereoMarksTest, SmallRingAndCrowdedDoubleBondsGetNoMarks) {
  struct Case {
    const char* smiles;
    bool marked;
  };
  const Case cases[] = {
      {"C/1=C/CCCCC1", false},    // seven-membered
      {"C/1=C/CCCCCC1", true},    // eight-membered
      {"F/C=C/F", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles));
    QvPerceiveRings(mol);
    const std::string text = QvCreateSmiles(mol, kPlain);
    EXPECT_EQ(text.find_first_of("/\\") != std::string::npos, c.marked) << text;
  }
  // A double bond whose end has four connections.
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "CS(C)(C)=CC"));
  QvPerceiveRings(mol);
  const std::vector<QvBondBase*> bonds = QvSmilesTest::Bonds(mol);
  const std::vector<QvAtomBase*> atoms = QvSmilesTest::Atoms(mol);
  QvBondBase* doubleBond = mol.GetBond(atoms[1], atoms[4]);
  ASSERT_NE(doubleBond, nullptr);
  ASSERT_TRUE(doubleBond->SetStereo({atoms[0], atoms[5]}, QvBondStereo::CisTrans,
                                    QvBondStereo::Trans));
  EXPECT_EQ(QvCreateSmiles(mol, kPlain), "CS(=CC)(C)C");
}

TEST(SmilesStereoMarksTest, StereoGroupBlock) {
  constexpr unsigned kBlock = QvSmilesFlag::Default | QvSmilesFlag::EnhancedStereo;  // 4221
  struct Case {
    const char* smiles;
    const char* expected;
  };
  const Case cases[] = {
      {"C[C@H](F)Cl |o1:1|", "C[C@H](F)Cl |o1:1|"},
      {"C[C@H](F)Cl |a:1|", "C[C@H](F)Cl |a:1|"},
      // Absolute groups first, then OR and AND groups, each numbered in that order.
      {"F[C@H](Cl)C[C@H](Br)I |&1:1,o1:4|", "C([C@H](F)Cl)[C@H](Br)I |o1:4,&1:1|"},
      {"F[C@H](Cl)C[C@H](Br)I |&1:1,a:4|", "C([C@H](F)Cl)[C@H](Br)I |a:4,&1:1|"},
      {"F[C@H](Cl)C[C@H](Br)I |&2:1,&1:4|", "C([C@H](F)Cl)[C@H](Br)I |&1:1,&2:4|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    QvSmilesParserOptions options;
    options.extensions = true;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles, options));
    QvPerceiveRings(mol);
    EXPECT_EQ(QvCreateSmiles(mol, kBlock), c.expected);
    // Without the flag, or without atom stereo, there is no block.
    EXPECT_EQ(QvCreateSmiles(mol).find('|'), std::string::npos);
    EXPECT_EQ(QvCreateSmiles(mol, kBlock & ~QvSmilesFlag::AtomStereo).find('|'),
              std::string::npos);
  }
  // A group none of whose atoms has tetrahedral stereo gives no block at all.
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "CC(F)Cl"));
  mol.NewGroup(2, std::vector<QvAtomBase*>{QvSmilesTest::Atoms(mol)[1]});
  EXPECT_EQ(QvCreateSmiles(mol, kBlock), "CC(F)Cl");
}

TEST(SmilesStereoMarksTest, EnhancedStereoLabels) {
  unsigned andCounter = 0, orCounter = 0;
  EXPECT_EQ(QvEnhancedStereoLabel(1, andCounter, orCounter), "a");
  EXPECT_EQ(QvEnhancedStereoLabel(2, andCounter, orCounter), "o1");
  EXPECT_EQ(QvEnhancedStereoLabel(3, andCounter, orCounter), "&1");
  EXPECT_EQ(QvEnhancedStereoLabel(2, andCounter, orCounter), "o2");
  EXPECT_EQ(QvEnhancedStereoLabel(4, andCounter, orCounter), "");
  EXPECT_EQ(andCounter, 1u);
  EXPECT_EQ(orCounter, 2u);
}

}  // namespace
}  // namespace QvChem
