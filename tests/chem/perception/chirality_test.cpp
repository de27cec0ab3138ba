#include "chem/perception/chirality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/cip.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

std::vector<QvAtomBase*> Atoms(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

std::vector<QvBondBase*> Bonds(const QvMolBase& mol) {
  std::vector<QvBondBase*> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
  return bonds;
}

class ChiralityTest : public testing::Test {};

TEST_F(ChiralityTest, StereocentresFromTheGraph) {
  struct Case {
    const char* smiles;
    unsigned atom;
    bool chiral;
  };
  const Case cases[] = {
      {"NC(C)C(=O)O", 1, true},         // alanine
      {"CC(C)O", 1, false},             // two methyls share a class
      {"[2H]C([H])(F)Cl", 1, true},     // hydrogens told apart by mass
      {"[H]C([H])(F)Cl", 1, false},     // two plain hydrogens
      {"CCN(C)CCC", 2, true},           // tertiary amine
      {"CC[S](=O)C", 2, true},          // sulfur may carry a double bond
      {"CC(=C)CC", 1, false},           // a carbon with a double bond never is
      {"c1ccccc1C", 0, false},          // aromatic
      {"CC(F)(F)Cl", 1, false},
      // Branches alike near the centre: equal all the way (3-methylpentane), or apart only
      // five bonds out.
      {"CCC(C)CC", 2, false},
      {"CCC(C)CCC", 2, true},
      {"CCCCCC(C)CCCCCO", 5, true},
      {"CCCCCC(C)CCCCC", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(Atoms(mol)[c.atom]->IsChiral(), c.chiral);
  }
}

TEST_F(ChiralityTest, SecondaryAmineFlagIsLeftAsItWas) {
  for (bool flag : {false, true}) {
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, std::string("CCNCCC")));
    Atoms(mol)[2]->SetChirality(flag);
    mol.SetPerceived(QvPerceived::Chirality, false);
    EXPECT_TRUE(QvPerceiveChirality(mol));
    EXPECT_EQ(Atoms(mol)[2]->IsChiral(), flag);
  }
}

TEST_F(ChiralityTest, StereogenicDoubleBonds) {
  // The molecule's one multiple bond is the one looked at.
  struct Case {
    const char* smiles;
    bool chiral;
  };
  const Case cases[] = {
      {"CC=CC", true},          // 2-butene
      {"CC(C)=CC", false},      // two methyls on one end
      {"C=CC", false},          // CH2 end
      {"C1CCC=CC1", false},     // six-membered ring
      {"C1CCCC=CCC1", true},    // eight-membered ring
      {"C1CCC=CCC1", false},    // seven is still too small
      {"CC=NO", true},          // oxime: a lone pair end
      {"CC#CC", false},
      {"CCC(CC)=CC", false},    // two ethyls on one end
      {"CCC(CCC)=CC", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    unsigned multiple = 0;
    for (const QvBondBase* bond : Bonds(mol)) {
      if (bond->GetOrder() < 2) {
        EXPECT_FALSE(bond->IsChiral());
        continue;
      }
      ++multiple;
      EXPECT_EQ(bond->IsChiral(), c.chiral);
    }
    EXPECT_EQ(multiple, 1u);
  }
}

TEST_F(ChiralityTest, SymmetryClassesFoldHydrogens) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("[H]OC(C)C")));
  ASSERT_TRUE(QvPerceiveSymmetry(mol, false, false));
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  EXPECT_EQ(atoms[0]->GetSymmetryClass(), 0u);  // folded into the oxygen
  EXPECT_EQ(atoms[3]->GetSymmetryClass(), atoms[4]->GetSymmetryClass());
  EXPECT_NE(atoms[2]->GetSymmetryClass(), atoms[3]->GetSymmetryClass());
  ASSERT_TRUE(QvPerceiveSymmetry(mol, true, false));
  EXPECT_NE(atoms[0]->GetSymmetryClass(), 0u);  // now an atom of its own
  QvGraphMolecule empty;
  EXPECT_FALSE(QvPerceiveSymmetry(empty, false, false));
}

// Carboxylate oxygens: alike when charges and bond orders are ignored, distinct otherwise.
TEST_F(ChiralityTest, RefineOnlyIgnoresChargesAndOrders) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("CC(=O)[O-]")));
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  ASSERT_TRUE(QvPerceiveSymmetry(mol, false, true));
  EXPECT_EQ(atoms[2]->GetSymmetryClass(), atoms[3]->GetSymmetryClass());
  ASSERT_TRUE(QvPerceiveSymmetry(mol, false, false));
  EXPECT_NE(atoms[2]->GetSymmetryClass(), atoms[3]->GetSymmetryClass());
}

// Fluoro-chloro-bromomethane placed so that, seen from F (on +z), Cl, Br and H run
// clockwise: value Right for that order.
void PlaceTetrahedron(QvMolBase& mol, double handedness) {
  const std::vector<QvAtomBase*> atoms = Atoms(mol);  // C, F, Cl, Br, H
  mol.SetDimension(3);
  mol.SetCoords(atoms[0], 0.0, 0.0, 0.0);
  mol.SetCoords(atoms[1], 0.0, 0.0, 1.0);
  for (int k = 0; k < 3; ++k) {
    const double angle = -handedness * 2.0 * M_PI * k / 3.0;
    mol.SetCoords(atoms[2 + k], std::cos(angle), std::sin(angle), -0.33);
  }
}

TEST_F(ChiralityTest, AtomStereoFromThreeDimensions) {
  for (double handedness : {1.0, -1.0}) {
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, std::string("C(F)(Cl)(Br)[H]")));
    PlaceTetrahedron(mol, handedness);
    EXPECT_TRUE(Qv3DToAtomStereo(mol));
    const std::vector<QvAtomBase*> atoms = Atoms(mol);
    const std::vector<QvAtomBase*> order = {atoms[1], atoms[2], atoms[3], atoms[4]};
    EXPECT_EQ(atoms[0]->GetStereo(order, QvAtomStereo::Tetra),
              handedness > 0 ? QvAtomStereo::Right : QvAtomStereo::Left);
  }
}

TEST_F(ChiralityTest, FlatCentreIsReported) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("C(F)(Cl)(Br)[H]")));
  PlaceTetrahedron(mol, 1.0);
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  for (int k = 0; k < 3; ++k) {
    const double angle = 2.0 * M_PI * k / 3.0;
    mol.SetCoords(atoms[1 + k], std::cos(angle), std::sin(angle), 0.0);
  }
  mol.SetCoords(atoms[4], 0.0, 0.0, 1.0);
  const unsigned before = QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  EXPECT_FALSE(Qv3DToAtomStereo(mol));
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), before + 1);
  EXPECT_FALSE(atoms[0]->HasStereoSpecified(QvAtomStereo::Tetra));
}

TEST_F(ChiralityTest, BondStereoFromTwoDimensions) {
  struct Case {
    double endY;
    unsigned expected;
  };
  const Case cases[] = {{1.0, QvBondStereo::Cis}, {-1.0, QvBondStereo::Trans}};
  for (const Case& c : cases) {
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, std::string("CC=CC")));
    const std::vector<QvAtomBase*> atoms = Atoms(mol);
    mol.SetDimension(2);
    mol.SetCoords(atoms[0], -0.5, 1.0, 0.0);
    mol.SetCoords(atoms[1], 0.0, 0.0, 0.0);
    mol.SetCoords(atoms[2], 1.3, 0.0, 0.0);
    mol.SetCoords(atoms[3], 1.8, c.endY, 0.0);
    EXPECT_FALSE(Qv3DToAtomStereo(mol));  // not 3D
    EXPECT_TRUE(Qv3DToBondStereo(mol));
    EXPECT_EQ(Bonds(mol)[1]->GetStereo({atoms[0], atoms[3]}, QvBondStereo::CisTrans), c.expected);
  }
}

// A substituent on the bond axis is passed over; with no other one nothing is stored.
TEST_F(ChiralityTest, SubstituentOnTheAxisIsSkipped) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("CC=CC")));
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  mol.SetDimension(2);
  mol.SetCoords(atoms[0], -1.0, 0.0, 0.0);
  mol.SetCoords(atoms[1], 0.0, 0.0, 0.0);
  mol.SetCoords(atoms[2], 1.3, 0.0, 0.0);
  mol.SetCoords(atoms[3], 1.8, 1.0, 0.0);
  EXPECT_TRUE(Qv3DToBondStereo(mol));
  EXPECT_FALSE(Bonds(mol)[1]->HasStereoSpecified(QvBondStereo::CisTrans));
  QvGraphMolecule flat;
  EXPECT_FALSE(Qv3DToBondStereo(flat));  // dimension 0
}

}  // namespace
}  // namespace QvChem
