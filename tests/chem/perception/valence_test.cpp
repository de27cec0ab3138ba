/*
 * Checks QvIsNormalValence on single atoms of molecules read from SMILES or built bond by bond.
 * The first test compares verdicts from a table. The other two also read the error handler's
 * warning count just before and after the call, because that count is shared and only its change
 * says anything about the call.
 */
#include "chem/perception/valence.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

TEST(ValenceTest, NormalValenceByEnvironment) {
  struct Case {
    const char* smiles;
    unsigned atom;
    bool normal;
  };
  // In the hex codes the first digit counts double bonds and the last counts single bonds: the
  // sulfur of CS(=O)C has one double and two single bonds, so 0x102.
  const Case cases[] = {
      {"C", 0, true},
      {"[CH3]", 0, false},                 // radical
      {"C=C=C", 1, true},                  // 0x200
      {"C#N", 0, true},
      {"C[N+](=O)[O-]", 1, true},          // charged nitro
      {"CN(=O)=O", 1, true},               // 0x201 outside a ring
      {"C1CCN1(=O)=O", 3, false},          // 0x201 in a ring
      {"C[S](C)(=O)=O", 1, true},          // sulfone 0x202
      {"CS(=C)C", 1, false},               // 0x102 with the double bond to carbon
      {"CS(=O)C", 1, true},                // 0x102 to oxygen
      {"O=Cl(=O)(=O)O", 1, true},          // 0x301
      {"[Cl-]", 0, true},
      {"F[B-](F)(F)F", 1, true},
      {"C[C+](C)C", 1, true},              // three heavy neighbours
      {"[CH3+]", 0, false},
      {"[NH4+]", 0, true},
      {"[O-]C", 0, true},
      {"[Se](C)C", 0, true},
      {"P(C)(C)(C)(C)C", 0, true},
      {"[*]", 0, true},                    // atomic number 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, std::string(c.smiles)));
    // Collected into a vector so that a case can name its atom by position in the SMILES: atom 3
    // of C1CCN1(=O)=O is the nitrogen.
    std::vector<QvAtomBase*> atoms;
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
    EXPECT_EQ(QvIsNormalValence(*atoms[c.atom]), c.normal);
  }
}

TEST(ValenceTest, UnknownElementsWarnAndPass) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("[Fe]")));
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  const unsigned before = QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  EXPECT_TRUE(QvIsNormalValence(*it->Target()));
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), before + 1);
}

// A quadruple bond ends the test at once, before the element is looked at.
TEST(ValenceTest, QuadrupleBondIsNotNormal) {
  QvGraphMolecule mol;
  QvAtomBase* carbon = mol.NewAtom(6);
  QvAtomBase* iron = mol.NewAtom(26);
  mol.NewBond(carbon, iron, 4);
  // Iron is the atom tested because it would raise a warning if its element were reached, so an
  // unchanged count shows the early exit.
  const unsigned before = QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  EXPECT_FALSE(QvIsNormalValence(*iron));
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), before);
}

}  // namespace
}  // namespace QvChem
