/*
 * Covers the ring-dependent parts of stereo handling: finding ring atoms that can be stereo
 * centres relative to each other, comparing atoms by part number, dropping cis/trans marks in
 * small rings, and picking one substituent at each end of a bond. The molecules come from SMILES,
 * so the expected atom and bond indices follow the order of the string.
 */
#include "chem/perception/ring_stereo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

// Takes ownership of the iterator and keeps its order, so the expected lists must be in the order
// the atoms are delivered.
std::vector<unsigned> RingStereoIndices(QvMolBase& mol) {
  std::vector<unsigned> indices;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(QvGetRingStereoAtoms(mol));
  for (; it->IsValid(); it->Next()) indices.push_back(it->Target()->GetIdx());
  return indices;
}

TEST(RingStereoTest, RingStereoAtoms) {
  struct Case {
    const char* smiles;
    std::vector<unsigned> expected;
  };
  // A candidate counts only with a second one in its own ring system. In the two-part row atoms 1
  // and 8 are both candidates, yet neither has a partner.
  const Case cases[] = {
      {"CC1CCC(C)CC1", {1, 4}},                  // 1,4-dimethylcyclohexane
      {"CC1CCCCC1", {}},                         // a single candidate
      {"CC1CCCCC1.CC1CCCCC1", {}},               // one candidate in each ring system
      {"CC1(C)CCC(C)CC1", {}},                   // gem-dimethyl carbon is no candidate
      {"CC1CCC(O)CC1", {1, 4}},
      {"CC1CCC(CC1)C1CCC(C)CC1", {1, 4, 7, 10}},  // two systems, two candidates each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(RingStereoIndices(mol), c.expected);
  }
}

TEST(RingStereoTest, SamePartPredicate) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("CCCC")));
  std::vector<QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  // One part number per atom index. The last constructor argument is the answer wanted: true asks
  // for the same part, false for the opposite.
  const uint32_t parts[] = {0, 0, 1, 1};
  const QvInSamePart same(parts, 4, true);
  const QvInSamePart differ(parts, 4, false);
  EXPECT_FALSE(same(*atoms[0], *atoms[1]));  // part 0 is no part
  EXPECT_TRUE(differ(*atoms[0], *atoms[1]));
  EXPECT_TRUE(same(*atoms[2], *atoms[3]));
  EXPECT_FALSE(same(*atoms[2], *atoms[0]));
  EXPECT_FALSE(differ(*atoms[2], *atoms[3]));
  std::unique_ptr<QvSystem::QvBinaryPredicate<QvAtomBase, QvAtomBase>> copy(same.CreateCopy());
  EXPECT_TRUE((*copy)(*atoms[3], *atoms[2]));
}

TEST(RingStereoTest, SmallRingBondStereoIsCleared) {
  struct Case {
    const char* smiles;
    bool kept;
  };
  const Case cases[] = {
      {"C/C=C/C", true},
      {"C1CC/C=C\\CC1", true},     // seven-membered ring
      {"C1CCC/C=C\\CC1", true},    // eight
      {"C1C/C=C\\CC1", false},     // six
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, std::string(c.smiles)));
    QvPerceiveRings(mol);
    // True comes back in the rows that keep their mark too, so the result does not tell whether
    // anything was cleared.
    EXPECT_TRUE(QvClearSmallRingBondStereo(mol));
    unsigned specified = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next())
      specified += it->Target()->HasStereoSpecified(QvBondStereo::CisTrans);
    EXPECT_EQ(specified, c.kept ? 1u : 0u);
  }
}

TEST(RingStereoTest, FirstSubstituentPair) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("FC(Cl)=CBr")));
  std::vector<QvAtomBase*> pair;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds());
  std::vector<QvBondBase*> bonds;
  for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
  // Bond 2 is the double bond. Its first carbon carries F and Cl, and fluorine is taken because it
  // comes first, not by atomic number.
  ASSERT_TRUE(QvFirstSubstituentPair(bonds[2], pair));
  EXPECT_EQ(pair[0]->GetAtomicNum(), 9u);
  EXPECT_EQ(pair[1]->GetAtomicNum(), 35u);
  EXPECT_FALSE(QvFirstSubstituentPair(bonds[0], pair));  // fluorine has no other neighbour
  EXPECT_FALSE(QvFirstSubstituentPair(nullptr, pair));
  EXPECT_TRUE(pair.empty());
}

}  // namespace
}  // namespace QvChem
