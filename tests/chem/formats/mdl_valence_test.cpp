// The MDL valence model: default valences by element, charge and explicit valence, and the
// implicit hydrogens derived from them.

#include <gtest/gtest.h>

#include "chem/formats/mdl_valence.h"
#include "chem/model/graph_molecule.h"

namespace {

using namespace QvChem;

TEST(MdlValenceTest, DefaultValences) {
  struct Case {
    unsigned element;
    int charge;
    unsigned explicitValence, expected;
  };
  const Case cases[] = {
      {6, 0, 3, 4},    {6, 0, 5, 4},  // above every state: the largest
      {7, 0, 4, 5},    {16, 0, 3, 4}, {16, 0, 5, 6}, {16, 0, 7, 6},
      {7, 1, 3, 4},    {8, -1, 1, 1}, {6, -1, 4, 5},  // isoelectronic with nitrogen
      {13, 1, 1, 2},   {31, 1, 1, 1},  // Al+ has states, Ga+ has none
      {26, 0, 2, 2},   {104, 0, 3, 3}, {6, 6, 2, 2}, {6, -4, 2, 2},
      {1, 0, 0, 1},    {5, -2, 4, 5}, {53, 0, 2, 3}, {81, 0, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.element << " " << c.charge << " " << c.explicitValence);
    EXPECT_EQ(QvGetMDLDefaultValence(c.element, c.charge, c.explicitValence), c.expected);
  }
}

TEST(MdlValenceTest, ImplicitHydrogensFromBonds) {
  QvGraphMolecule mol;
  QvAtomBase* n = mol.NewAtom(7u);
  QvAtomBase* c = mol.NewAtom(6u);
  QvAtomBase* o = mol.NewAtom(8u);
  mol.NewBond(n, c, 1);
  mol.NewBond(c, o, 2);
  EXPECT_EQ(QvGetMDLImplicitHCount(*n), 2u);
  EXPECT_EQ(QvGetMDLImplicitHCount(*c), 1u);
  EXPECT_EQ(QvGetMDLImplicitHCount(*o), 0u);
  n->SetFormalCharge(1);
  EXPECT_EQ(QvGetMDLImplicitHCount(*n), 3u);
}

}  // namespace
