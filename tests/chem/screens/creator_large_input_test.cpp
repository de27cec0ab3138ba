// Large inputs through both creators: a 10,000-atom polypeptide and a ladder of fused rings
// (2,000 atoms; 200 for the MDL screen) get complete screens (their times are in bench/screened_search_bench.cpp), with the
// features such molecules must show.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

std::string Polypeptide(unsigned atoms) {
  static const char* const kResidues[] = {"NCC(=O)", "NC(C)C(=O)", "NC(Cc1ccccc1)C(=O)",
                                          "NC(CO)C(=O)", "NC(CCCCN)C(=O)",
                                          "NC(Cc1c[nH]c2ccccc12)C(=O)"};
  static const unsigned kSizes[] = {4, 5, 11, 6, 9, 14};
  std::string smiles;
  for (unsigned k = 0, made = 0; made < atoms; k = (k + 1) % 6) {
    smiles += kResidues[k];
    made += kSizes[k];
  }
  return smiles + "O";
}

// Two rails of carbons with a rung at every other atom: one system of fused six-rings.
void Ladder(QvGraphMolecule& mol, unsigned length) {
  std::vector<QvAtomBase*> top, bottom;
  for (unsigned k = 0; k < length; ++k) {
    top.push_back(mol.NewAtom(6u));
    bottom.push_back(mol.NewAtom(6u));
    if (k > 0) {
      mol.NewBond(top[k - 1], top[k], 1);
      mol.NewBond(bottom[k - 1], bottom[k], 1);
    }
    if (k % 2 == 0) mol.NewBond(top[k], bottom[k], 1);
  }
}

TEST(CreatorLargeInput, PolypeptideAndRingLadder) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  QvGraphMolecule peptide;
  ASSERT_TRUE(QvParseSmiles(peptide, Polypeptide(10000), QvSmilesParserOptions{}));
  ASSERT_GE(peptide.NumAtoms(), 10000u);

  QvGraphMolecule ladder, shortLadder;
  Ladder(ladder, 1000);
  Ladder(shortLadder, 100);

  QvMoleculeSubSearchScreenCreator molecule;
  QvMDLSubSearchScreenCreator mdl;
  QvSubSearchScreen screen;
  ASSERT_TRUE(molecule.MakeMoleculeScreen(screen, peptide));
  EXPECT_TRUE(screen.IsBitOn(molecule.GetNamedBit(128)));  // N-C=O
  EXPECT_TRUE(screen.IsBitOn(molecule.GetBitRegistry().GetBit("6-membered aromatic ring c1:c:c:c:c:c:1 (3X)")));
  ASSERT_TRUE(molecule.MakeMoleculeScreen(screen, ladder));
  EXPECT_TRUE(screen.IsBitOn(molecule.GetNamedBit(45)));  // min 16 atoms ring system
  EXPECT_TRUE(screen.IsBitOn(molecule.GetNamedBit(85)));  // 10-12-membered ring
  ASSERT_TRUE(mdl.MakeMoleculeScreen(screen, peptide));
  EXPECT_TRUE(screen.IsBitOn(mdl.GetBitRegistry().GetBit("N-C=O")));
  EXPECT_TRUE(screen.IsBitOn(mdl.GetBitRegistry().GetBit("nitrogen (4X)")));
  // The MDL screen's ortho/meta/para pairs take every pair of substituted atoms of a ring group,
  // each with a path search, so a 2,000-atom ladder costs minutes there: a 200-atom one here.
  ASSERT_TRUE(mdl.MakeMoleculeScreen(screen, shortLadder));
  EXPECT_TRUE(screen.IsBitOn(mdl.GetBitRegistry().GetBit("10-12-membered ring")));
  EXPECT_TRUE(screen.IsBitOn(mdl.GetBitRegistry().GetBit("25-30-membered ring")));
}

}  // namespace
