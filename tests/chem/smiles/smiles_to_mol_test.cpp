/*
 * Checks that QvSmilesToMol turns text into a molecule with aromaticity, ring and chirality
 * already perceived. Flags flattens those per-atom marks into one string, so that two molecules,
 * or a molecule and a literal, compare in one step. Other cases reuse a molecule, feed it broken
 * text and look at bond stereo.
 */
#include "chem/smiles/smiles_to_mol.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

// Three characters per atom in iteration order: an aromatic ring carbon gives "ar-", an open-chain
// stereocentre "--*".
std::string Flags(const QvMolBase& mol) {
  std::string flags;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    flags += std::string(it->Target()->IsAromatic() ? "a" : "-") +
             (it->Target()->IsInRing() ? "r" : "-") + (it->Target()->IsChiral() ? "*" : "-");
  return flags;
}

// Kekulé and aromatic spellings of one molecule end with the same flags.
TEST(SmilesToMolTest, KekuleAndAromaticFormsAgree) {
  // Both spellings must list the atoms in the same order, because Flags compares by position.
  const char* pairs[][2] = {
      {"CC1=CC=CC=C1", "Cc1ccccc1"},
      {"OC(=O)C(N)CC1=CNC2=CC=CC=C12", "OC(=O)C(N)Cc1c[nH]c2ccccc12"},  // tryptophan
      {"C1=CC=C2C=CC=CC2=C1", "c1ccc2ccccc2c1"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    QvGraphMolecule kekule, aromatic;
    ASSERT_TRUE(QvSmilesToMol(kekule, pair[0]));
    ASSERT_TRUE(QvSmilesToMol(aromatic, pair[1]));
    EXPECT_EQ(Flags(kekule), Flags(aromatic));
    // The casts give the braced list a single element type, which its deduction needs.
    for (const QvMolBase* mol : {static_cast<QvMolBase*>(&kekule), static_cast<QvMolBase*>(&aromatic)}) {
      EXPECT_TRUE(QvIsFullyPerceived(*mol, QvPerceived::Chirality));
    }
  }
}

TEST(SmilesToMolTest, FlagsOfAMolecule) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "N[C@@H](C)c1ccccc1"));
  EXPECT_EQ(Flags(mol), "-----*------ar-ar-ar-ar-ar-ar-");
}

// Replaces what the molecule held; a failed parse still leaves a perceived molecule.
TEST(SmilesToMolTest, ClearsAndReportsFailures) {
  // Keeps the expected parse failure below from printing.
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "CCO"));
  ASSERT_TRUE(QvSmilesToMol(mol, "C"));
  // Appending to the earlier CCO would give four atoms.
  EXPECT_EQ(mol.NumAtoms(), 1u);
  EXPECT_FALSE(QvSmilesToMol(mol, "C1CC(("));
  EXPECT_TRUE(mol.HasPerceived(QvPerceived::Chirality));
}

// The marks describe a cis double bond inside a six-membered ring.
TEST(SmilesToMolTest, SmallRingBondStereoIsDropped) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "C1C/C=C\\CC1"));
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next())
    EXPECT_FALSE(it->Target()->HasStereoSpecified(QvBondStereo::CisTrans));
}

}  // namespace
}  // namespace QvChem
