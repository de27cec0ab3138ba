// Large inputs: pattern counting stops at its limit without a warning; the counted features
// give exact counts on a 100,000-atom chain and on a centre with 1,000 neighbours; the screens
// of a large molecule leave no more than a little kept memory behind them.

#include <gtest/gtest.h>
#include <malloc.h>  // mallinfo2: the heap bytes in use

#include <cstddef>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_creator_base.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_type_registry.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/setter_configs.h"

namespace {

using namespace QvChem;

TEST(ScreenLargeInput, CountsStopAtTheLimitWithoutWarning) {
  std::string smiles;
  for (int k = 0; k < 10000; ++k) smiles += "OCC";
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, smiles, QvSmilesParserOptions{}));
  ASSERT_EQ(mol.NumAtoms(), 30000u);
  QvSystem::QvErrorHandler::ClearCounts();
  EXPECT_EQ(QvScreenPattern("*~*").CountMatches(mol), 16384u);
  EXPECT_EQ(QvScreenPattern("[#8]").CountMatches(mol), 10000u);
  EXPECT_TRUE(QvScreenPattern("[#8]~[#6]~[#6]~[#8]").Matches(mol));
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), 0u);
}

TEST(ScreenLargeInput, CountedFeaturesOnAPolyamideAndAStar) {
  QvGraphMolecule chain;
  QvAtomBase* previous = nullptr;
  for (int k = 0; k < 25000; ++k) {  // -NH-C(=O)-CH2- repeated
    QvAtomBase* n = chain.NewAtom(7u);
    QvAtomBase* c = chain.NewAtom(6u);
    QvAtomBase* o = chain.NewAtom(8u);
    QvAtomBase* c2 = chain.NewAtom(6u);
    if (previous) chain.NewBond(previous, n, 1);
    chain.NewBond(n, c, 1);
    chain.NewBond(c, o, 2);
    chain.NewBond(c, c2, 1);
    previous = c2;
  }
  QvAssignImplicitHydrogens(chain);
  QvAssignAromaticFlags(chain, 2);
  ASSERT_EQ(chain.NumAtoms(), 100000u);
  EXPECT_EQ(QvTest::EvaluateConfig("element 7", chain), 25000u);
  EXPECT_EQ(QvTest::EvaluateConfig("aliphbond 2 8 0", chain), 25000u);
  EXPECT_EQ(QvTest::EvaluateConfig("bondorder 8 2 1", chain), 25000u);
  EXPECT_EQ(QvTest::EvaluateConfig("hcount 7 1", chain), 24999u);  // the first N has two
  EXPECT_EQ(QvTest::EvaluateConfig("adjacent NO NO", chain), 0u);
  EXPECT_EQ(QvTest::EvaluateConfig("path 7 1 6 2 8", chain), 1u);
  EXPECT_EQ(QvTest::EvaluateConfig("env 6 0 1 6 2 8 1 7", chain), 1u);
  EXPECT_EQ(QvTest::EvaluateConfig("path 8 2 6 0 6 0 6 0 6 2 8", chain), 0u);
  EXPECT_EQ(QvTest::EvaluateConfig("ring 6 0 6 0 6 0", chain), 0u);

  QvGraphMolecule star;
  QvAtomBase* centre = star.NewAtom(0u);
  for (int k = 0; k < 1000; ++k) star.NewBond(centre, star.NewAtom(k % 2 ? 6u : 7u), 1);
  QvAssignImplicitHydrogens(star);
  QvAssignAromaticFlags(star, 2);
  EXPECT_EQ(QvTest::EvaluateConfig("element 0", star), 1u);
  EXPECT_EQ(QvTest::EvaluateConfig("chainbond 0 7 0", star), 500u);
  EXPECT_EQ(QvTest::EvaluateConfig("degreeD 7 3", star), 0u);
  EXPECT_TRUE(QvHasAtomPath(star, {7, 1, 0, 1, 6}));
  EXPECT_TRUE(QvHasAtomEnvironment(star, 0, {1, 6, 1, 7, 0, 6}, false));
  EXPECT_FALSE(QvHasAtomPath(star, {7, 1, 0, 1, 8}));
}

// Screens every type of the molecule the SMILES text gives.
void ScreenAllTypes(const std::string& smiles) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, smiles, QvSmilesParserOptions{}));
  for (int type = 1; type <= 3; ++type) {
    const QvSubSearchScreenCreatorBase* creator =
        QvSubSearchScreenTypeRegistry::Instance().GetCreator(type);
    ASSERT_NE(creator, nullptr);
    QvSubSearchScreen screen;
    EXPECT_TRUE(creator->MakeMoleculeScreen(screen, mol)) << "type " << type;
  }
}

std::size_t HeapBytesInUse() { return mallinfo2().uordblks; }

// A thread keeps its screens' work memory for the next molecule, but not what a molecule of
// 24,000 atoms (rings, chains and hetero atoms, so that every feature does work) needed: that
// goes back when its screens are made.
TEST(ScreenLargeInput, ALargeMoleculeLeavesLittleKeptMemory) {
  const std::string small = "CC(=O)Nc1ccc(O)cc1";
  ScreenAllTypes(small);
  ScreenAllTypes(small);
  const std::size_t before = HeapBytesInUse();
  std::string large;
  for (int k = 0; k < 1000; ++k) large += "c1ccc(cc1)C(=O)NC1CCN(CC1)CC(O)S";
  ScreenAllTypes(large);
  ScreenAllTypes(small);
  const std::size_t after = HeapBytesInUse();
  EXPECT_LT(after, before + (std::size_t{2} << 20)) << "kept " << (after - before) << " bytes";
}

}  // namespace
