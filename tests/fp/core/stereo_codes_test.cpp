/*
 * Tests how stereo labels become fingerprint codes, in two stages. The mapping test feeds raw
 * label values to the three generator functions; the molecule tests parse SMILES and read the
 * label of one atom or bond. AtomAt and BondAt pick that atom or bond by its place in iteration
 * order. The last test clears the aromaticity flag and checks both the zero result and the warning
 * count.
 */
#include "fp/core/stereo_codes.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"

namespace QvFP {
namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;

TEST(StereoCodesTest, GeneratorMappings) {
  struct Case {
    unsigned cip;
    unsigned atomPair, morganAtom, morganBond;
  };
  // 257 is 0x101, whose low byte is 1, so it maps like S / E; 0xFFFFFF00 has a zero low byte and
  // maps like no stereo. The Morgan atom code for no stereo is 1, not 0.
  const Case cases[] = {
      {0, 0, 1, 0},     {1, 2, 2, 3},                           // S / E
      {2, 1, 3, 2},                                             // R / Z
      {3, 0, 1, 0},     {255, 0, 1, 0},        {257, 2, 2, 3},  // only the low 8 bits count
      {0x102, 1, 3, 2}, {0xFFFFFF00, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cip);
    EXPECT_EQ(atom_pair_chirality_code(c.cip), c.atomPair);
    EXPECT_EQ(morgan_chirality_code(c.cip), c.morganAtom);
    EXPECT_EQ(morgan_bond_stereo_code(c.cip), c.morganBond);
  }
}

// Position counts iteration steps, not stored atom indices. The iterator is freed on return while
// the atom stays with the molecule. Too large a position gives null, which the callers
// dereference, so they must pass one that exists.
QvAtomBase* AtomAt(const QvChem::QvMolBase& mol, unsigned position) {
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next(), --position)
    if (position == 0) return it->Target();
  return nullptr;
}

// Same contract as AtomAt, for bonds in iteration order.
QvBondBase* BondAt(const QvChem::QvMolBase& mol, unsigned position) {
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next(), --position)
    if (position == 0) return it->Target();
  return nullptr;
}

// Undefined stereo reads like no stereocentre at all: both give code 0.
TEST(StereoCodesTest, CodesFromPerceivedMolecules) {
  struct Case {
    const char* smiles;
    int atom, bond;  // the one looked at; -1 for none
    unsigned code;
  };
  const Case cases[] = {
      {"N[C@@H](C)C(=O)O", 1, -1, 1},  // L-alanine, S
      {"N[C@H](C)C(=O)O", 1, -1, 2},   // R
      {"NC(C)C(=O)O", 1, -1, 0},       // stereo not stored
      {"CC(C)O", 1, -1, 0},            // no stereocentre
      {"C/C=C/C", -1, 1, 1},           // E
      {"C/C=C\\C", -1, 1, 2},          // Z
      {"CC=CC", -1, 1, 0},             // stereo not stored
      {"c1ccccc1", -1, 0, 0},          // aromatic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvChem::QvGraphMolecule mol;
    ASSERT_TRUE(QvChem::QvSmilesToMol(mol, c.smiles));
    // A nonnegative atom takes precedence, so a row with atom -1 must name a bond.
    const unsigned code = c.atom >= 0 ? cip_atom_stereo_code(mol, *AtomAt(mol, c.atom))
                                      : cip_bond_stereo_code(mol, *BondAt(mol, c.bond));
    EXPECT_EQ(code, c.code);
  }
}

// Without perceived aromaticity each call warns once and reports no stereo.
TEST(StereoCodesTest, UnperceivedAromaticityGivesNoStereoAndAWarning) {
  QvChem::QvGraphMolecule mol;
  // The molecule has a marked centre at atom 1 and a marked double bond at bond 2, so both zeros
  // below come from the cleared flag and not from absent stereo.
  ASSERT_TRUE(QvChem::QvSmilesToMol(mol, "N[C@@H](/C=C/C)C(=O)O"));
  mol.SetPerceived(QvChem::QvPerceived::Aromaticity, false);
  // The count may already include earlier messages, so the test compares the difference; the
  // second call must warn again rather than stay silent after the first.
  const unsigned before =
      QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  EXPECT_EQ(cip_atom_stereo_code(mol, *AtomAt(mol, 1)), 0u);
  EXPECT_EQ(cip_bond_stereo_code(mol, *BondAt(mol, 2)), 0u);
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), before + 2);
}

}  // namespace
}  // namespace QvFP
