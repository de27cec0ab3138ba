// Screen molecule preparation and the query expression checks.

#include <gtest/gtest.h>

#include <set>

#include "chem/formats/mdl_stereo.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/screens/screen_preparation.h"
#include "chem/smiles/query_expr.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ScreenQuery;

TEST(ScreenPreparation, FoldAllHydrogens) {
  QvGraphMolecule water;
  QvAtomBase* o = water.NewAtom(8u);
  water.NewBond(o, water.NewAtom(1u), 1);
  water.NewBond(o, water.NewAtom(1u), 1);
  QvFoldAllHydrogens(water);
  EXPECT_EQ(water.NumAtoms(), 1u);
  EXPECT_EQ(o->GetImplicitHCount(), 2u);

  // Hydrogens the suppression keeps (isotopes, a bridging hydrogen, a lone one) go too.
  QvGraphMolecule mol;
  QvAtomBase* b1 = mol.NewAtom(5u);
  QvAtomBase* b2 = mol.NewAtom(5u);
  QvAtomBase* bridge = mol.NewAtom(1u);
  mol.NewBond(b1, bridge, 1);
  mol.NewBond(b2, bridge, 1);
  QvAtomBase* deuterium = mol.NewAtom(1u);
  deuterium->SetIsotope(2);
  mol.NewBond(b1, deuterium, 1);
  mol.NewAtom(1u);
  const unsigned before1 = b1->GetImplicitHCount(), before2 = b2->GetImplicitHCount();
  QvFoldAllHydrogens(mol);
  EXPECT_EQ(mol.NumAtoms(), 2u);
  EXPECT_EQ(b1->GetImplicitHCount(), before1 + 2);
  EXPECT_EQ(b2->GetImplicitHCount(), before2 + 1);
}

TEST(ScreenPreparation, ManyExplicitHydrogens) {
  // 200 explicit hydrogens on a C67 chain: deletion never walks a changing atom list.
  QvGraphMolecule mol;
  QvAtomBase* previous = nullptr;
  unsigned hydrogens = 0;
  for (int k = 0; k < 67; ++k) {
    QvAtomBase* c = mol.NewAtom(6u);
    if (previous) mol.NewBond(previous, c, 1);
    for (int h = 0; h < 3 && hydrogens < 200; ++h, ++hydrogens)
      mol.NewBond(c, mol.NewAtom(1u), 1);
    previous = c;
  }
  ASSERT_EQ(hydrogens, 200u);
  QvFoldAllHydrogens(mol);
  EXPECT_EQ(mol.NumAtoms(), 67u);
  unsigned implicit = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) implicit += atom->Target()->GetImplicitHCount();
  EXPECT_EQ(implicit, 200u);
}

TEST(ScreenPreparation, PerceptionFlagsAndModel) {
  auto mol = QvTest::ScreenMol("c1ccccc1/C=C/C");
  mol->SetPerceived(QvPerceived::AtomStereo | QvPerceived::BondStereo, false);
  QvPerceiveScreenMolecule(*mol);
  EXPECT_TRUE(mol->HasPerceived(QvPerceived::Rings));
  EXPECT_EQ(QvGetAromaticityModel(*mol), 2u);
  EXPECT_TRUE(mol->HasPerceived(QvPerceived::Hybridization));
  EXPECT_TRUE(mol->HasPerceived(QvPerceived::AtomStereo));
  EXPECT_TRUE(mol->HasPerceived(QvPerceived::BondStereo));
  EXPECT_FALSE(QvHasMDLAtomParity(*mol));
  mol->GetAtom(QvHasIdx<QvAtomBase>(7))->SetData<unsigned>(QvMDLAtomParityTag(), 2u);
  EXPECT_TRUE(QvHasMDLAtomParity(*mol));
}

TEST(ScreenPreparation, QueryKindChecks) {
  const std::set<unsigned> elements = {QvExprKind::Element, QvExprKind::AromElem};
  auto empty = QvNewQMolBasePtr();
  EXPECT_FALSE(QvQueryUsesOnlyAtomExprKinds(*empty, {}));
  EXPECT_FALSE(QvQueryHasAllExprs(*empty));
  const auto one = ScreenQuery("[#6]");
  EXPECT_TRUE(QvQueryUsesOnlyBondExprKinds(*one, {}));
  EXPECT_TRUE(QvQueryHasAllExprs(*one));
  const auto charged = ScreenQuery("[N+]");
  EXPECT_FALSE(QvQueryUsesOnlyAtomExprKinds(*charged, elements));
  auto bare = QvNewQMolBasePtr();
  bare->NewAtom(6u);
  EXPECT_FALSE(QvQueryHasAllExprs(*bare));
}

}  // namespace
