#include "chem/perception/cip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

QvAtomBase* AtomAt(const QvMolBase& mol, unsigned position) {
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next(), --position)
    if (position == 0) return it->Target();
  return nullptr;
}

QvBondBase* BondAt(const QvMolBase& mol, unsigned position) {
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next(), --position)
    if (position == 0) return it->Target();
  return nullptr;
}

class CipTest : public testing::Test {};

// Expected labels are those of RDKit's newer CIP labeller on the same SMILES.
TEST_F(CipTest, AtomDescriptors) {
  struct Case {
    const char* smiles;
    unsigned atom;
    unsigned code;
  };
  const Case cases[] = {
      {"N[C@@H](C)C(=O)O", 1, QvCIPAtom::S},  // L-alanine
      {"N[C@H](C)C(=O)O", 1, QvCIPAtom::R},
      {"NC(C)C(=O)O", 1, QvCIPAtom::Undefined},  // no stereo stored
      {"C[C@@H](O)CC", 1, QvCIPAtom::R},         // 2-butanol
      {"CC(C)O", 1, QvCIPAtom::None},            // methyls tie to the end
      {"[2H][C@@H](F)Cl", 1, QvCIPAtom::S},      // D over H by mass only
      {"[2H][C@](C)(F)[H]", 1, QvCIPAtom::R},    // explicit hydrogen in the list
      {"C[C@@](O)(F)Cl", 1, QvCIPAtom::R},
      {"CC[S@](=O)C", 2, QvCIPAtom::R},          // sulfoxide
      {"C[N@@+](F)(Cl)Br", 1, QvCIPAtom::R},
      {"C=C(C)C", 1, QvCIPAtom::None},           // trigonal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(QvPerceiveAtomCIPStereo(mol, *AtomAt(mol, c.atom)), c.code);
  }
}

TEST_F(CipTest, BondDescriptors) {
  struct Case {
    const char* smiles;
    unsigned bond;
    unsigned code;
  };
  const Case cases[] = {
      {"C/C=C/C", 1, QvCIPBond::E},
      {"C/C=C\\C", 1, QvCIPBond::Z},
      {"CC=CC", 1, QvCIPBond::Undefined},
      {"ClC(Cl)=C", 2, QvCIPBond::None},     // two chlorines tie
      {"F/C=C/[2H]", 1, QvCIPBond::E},       // explicit deuterium as reference
      {"C/C=C(/F)C", 1, QvCIPBond::E},       // fluorine outranks the methyl
      {"c1ccccc1", 0, QvCIPBond::None},      // aromatic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(QvPerceiveBondCIPStereo(mol, *BondAt(mol, c.bond)), c.code);
  }
}

TEST_F(CipTest, NeedsPerceivedAromaticity) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("N[C@@H](C)C(=O)O")));
  mol.SetPerceived(QvPerceived::Aromaticity, false);
  const unsigned before = QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  EXPECT_EQ(QvPerceiveAtomCIPStereo(mol, *AtomAt(mol, 1)), QvCIPAtom::Undefined);
  EXPECT_EQ(QvPerceiveBondCIPStereo(mol, *BondAt(mol, 0)), QvCIPBond::Undefined);
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning),
            before + 2);
}

TEST_F(CipTest, SetStereoFromDescriptorRoundTrips) {
  const std::pair<const char*, unsigned> centres[] = {
      {"NC(C)C(=O)O", 1}, {"[2H]C([H])(F)Cl", 1}, {"CC(F)(Cl)Br", 1}, {"CCN(C)CCC", 2}};
  for (const auto& [smiles, index] : centres) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, smiles));
    QvAtomBase* centre = AtomAt(mol, index);
    for (unsigned code : {QvCIPAtom::R, QvCIPAtom::S}) {
      ASSERT_TRUE(QvSetCIPStereo(mol, *centre, code));
      EXPECT_EQ(QvPerceiveAtomCIPStereo(mol, *centre), code);
    }
    EXPECT_FALSE(QvSetCIPStereo(mol, *centre, QvCIPAtom::None));
    EXPECT_FALSE(QvSetCIPStereo(mol, *centre, QvCIPAtom::Undefined));
  }
  QvGraphMolecule propanol;
  ASSERT_TRUE(QvSmilesToMol(propanol, "CC(C)O"));
  EXPECT_FALSE(QvSetCIPStereo(propanol, *AtomAt(propanol, 1), QvCIPAtom::R));
}

// A long symmetric chain makes the digraph as deep as the molecule; exploring and comparing
// it must not recurse.
TEST_F(CipTest, DeepSymmetricChainTies) {
  const std::string arm(2000, 'C');
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, arm + "C(O)" + arm));
  EXPECT_EQ(QvPerceiveAtomCIPStereo(mol, *AtomAt(mol, 2000)), QvCIPAtom::None);
  QvGraphMolecule longer;
  ASSERT_TRUE(QvSmilesToMol(longer, arm + "[C@H](O)" + arm + "C"));
  EXPECT_NE(QvPerceiveAtomCIPStereo(longer, *AtomAt(longer, 2000)), QvCIPAtom::None);
  // The arms of a 32,000-atom chain differ only at their ends; the digraph is checked at
  // growing intervals, so this costs the chain once rather than its square.
  const std::string half(16000, 'C');
  QvGraphMolecule polymer;
  ASSERT_TRUE(QvSmilesToMol(polymer, half + "[C@@H](O)" + half + "C"));
  EXPECT_EQ(QvPerceiveAtomCIPStereo(polymer, *AtomAt(polymer, 16000)), QvCIPAtom::R);
}

// Only a double bond can carry E or Z: single bonds are no CIP stereo bonds.
TEST_F(CipTest, SingleBondsAreNoStereoBonds) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "CC1=CC(=O)C=CC1=O"));
  for (unsigned k = 0; k < mol.NumBonds(); ++k) {
    const QvBondBase* bond = BondAt(mol, k);
    if (bond->GetOrder() != 2) {
      EXPECT_EQ(QvPerceiveBondCIPStereo(mol, *bond), QvCIPBond::None) << k;
    }
  }
}

// Read without kekulization, aromatic bonds keep their open order 5; they count as single
// bonds with one mean duplicate per aromatic atom, and give the labels of the Kekulé form.
TEST_F(CipTest, OpenAromaticBondsRankLikeKekuleForms) {
  const char* const cases[] = {
      "CCC(CC)(c1ccccc1)[C@H](OC(N)=O)c1ccccc1",
      "C[C@H](c1ccccc1)[C@](C)(C#N)c1ccccc1",
      "CCC(CC)(c1ccccc1)[C@H](O)c1ccccc1",
      "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O",
  };
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    std::string labels[2];
    for (int kekulize = 0; kekulize < 2; ++kekulize) {
      QvSmilesParserOptions options;
      options.noKekulize = kekulize == 0;
      QvGraphMolecule open;
      ASSERT_TRUE(QvParseSmiles(open, smiles, options));
      QvPerceiveRings(open);
      QvAssignAromaticFlags(open, 2, true, 0, false);
      for (unsigned k = 0; k < open.NumAtoms(); ++k)
        if (AtomAt(open, k)->HasStereoSpecified(QvAtomStereo::Tetra))
          labels[kekulize] += std::to_string(QvPerceiveAtomCIPStereo(open, *AtomAt(open, k)));
    }
    EXPECT_EQ(labels[0], labels[1]);
    EXPECT_EQ(labels[0].find('0'), std::string::npos);
  }
}

}  // namespace
}  // namespace QvChem
