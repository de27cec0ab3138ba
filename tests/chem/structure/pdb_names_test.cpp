/*
 * Pins two encodings: a residue key packed into 32 bits, and an atom name laid out in four
 * columns, where the element and the name's length decide the first column used.
 */
#include <gtest/gtest.h>

#include "chem/model/graph_molecule.h"
#include "chem/structure/pdb_names.h"

namespace {

using QvChem::QvResidueKey;

TEST(PDBNamesTest, ResidueKeyPacksChainNumberAndInsertCode) {
  static_assert(QvResidueKey('A', 1, ' ') == 0x20000141u);
  // The number keeps only its low 16 bits: 65537 is 0x10001 and packs as 1.
  EXPECT_EQ(QvResidueKey('A', 1, ' '), QvResidueKey('A', 65537, ' '));
  EXPECT_EQ(QvResidueKey(0, -1, 0), 0x00FFFF00u);
  EXPECT_EQ(QvResidueKey(0x141, 0, 0x1FF), 0xFF000041u);
}

TEST(PDBNamesTest, AtomNamesLaidOutInFourColumns) {
  QvChem::QvGraphMolecule mol;
  QvChem::QvAtomBase* carbon = mol.NewAtom(6u);
  QvChem::QvAtomBase* iron = mol.NewAtom(26u);
  QvChem::QvAtomBase* hydrogen = mol.NewAtom(1u);
  QvChem::QvAtomBase* unknown = mol.NewAtom(0u);
  EXPECT_EQ(QvChem::QvPDBAtomName(*carbon, "CA"), " CA ");
  EXPECT_EQ(QvChem::QvPDBAtomName(*iron, "FE"), "FE  ");
  EXPECT_EQ(QvChem::QvPDBAtomName(*hydrogen, "HG21"), "HG21");
  // Three letters start in the second column; the four of HG21 need the first.
  EXPECT_EQ(QvChem::QvPDBAtomName(*hydrogen, "HG2"), " HG2");
  EXPECT_EQ(QvChem::QvPDBAtomName(*unknown, "X"), "X   ");
  QvChem::QvSetPDBAtomName(*carbon, "CB");
  EXPECT_STREQ(carbon->GetName(), " CB ");
  EXPECT_TRUE(QvChem::QvHasPDBAtomName(*carbon, "CB"));
  EXPECT_FALSE(QvChem::QvHasPDBAtomName(*carbon, "CA"));
}

}  // namespace
