// Screen molecule preparation and the query expression checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/screens/screen_preparation.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/smiles/query_expr.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/setter_test_support.h"
#include "tests/support/molecules.h"
#include "tests/support/rdkit_data.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;

// Folding removes the hydrogen atoms and moves them into their neighbour's implicit count: three
// atoms become one, with a count of 2. The oxygen itself has to survive the fold, because its
// pointer is used again afterwards.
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
  // The bridging hydrogen is counted on both borons, so b1 gains 2 (bridge and deuterium) and b2
  // gains 1. The unbonded hydrogen has no neighbour to take it and just disappears, which brings
  // five atoms down to two.
  QvAtomBase* b1 = mol.NewAtom(5u);
  QvAtomBase* b2 = mol.NewAtom(5u);
  QvAtomBase* bridge = mol.NewAtom(1u);
  mol.NewBond(b1, bridge, 1);
  mol.NewBond(b2, bridge, 1);
  QvAtomBase* deuterium = mol.NewAtom(1u);
  deuterium->SetIsotope(2);
  mol.NewBond(b1, deuterium, 1);
  mol.NewAtom(1u);
  // Read before the fold so that the checks below measure the gain and do not depend on the count
  // a new boron starts with.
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
  // Each carbon gets three hydrogens until the cap: 66 carbons take 198 and the last takes 2.
  // Carbons and hydrogens therefore alternate in creation order, and inner carbons exceed normal
  // valence, which does not matter here.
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
  // The sum over the carbons must give back all 200, so a hydrogen deleted without being counted
  // would show.
  unsigned implicit = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) implicit += atom->Target()->GetImplicitHCount();
  EXPECT_EQ(implicit, 200u);
}

// The atom's element and its heavy neighbours' elements, in its neighbour order.
std::string HeavyNeighbourhood(const QvAtomBase& atom) {
  // Skipping hydrogens makes the text comparable before and after folding. For example, the carbon
  // after the oxygen in the SMILES below gives "6:8,6,".
  std::string text = std::to_string(atom.GetAtomicNum()) + ":";
  for (QvOwnedIter<QvAtomBase> nbr(atom.GetAtoms()); nbr->IsValid(); nbr->Next())
    if (nbr->Target()->GetAtomicNum() != 1)
      text += std::to_string(nbr->Target()->GetAtomicNum()) + ",";
  return text;
}

// The atoms and bonds left keep their order, neighbours and coordinates and are numbered
// from 0 without gaps, as in the same molecule built without hydrogens.
TEST(ScreenPreparation, FoldedMoleculeIsNumberedAfresh) {
  QvGraphMolecule mol;
  // Hydrogens stand before, between and after heavy atoms, so folding has to shift the indices.
  // The oxygen is written second and must end up as atom 0.
  ASSERT_TRUE(QvSmilesToMol(mol, "[H]OC([H])([H])C([H])=C([H])c1ccc([H])cc1"));
  std::vector<std::string> heavyBefore;
  std::vector<float> xBefore;
  for (QvAtomBase* atom : QvTest::Atoms(mol)) {
    // The x coordinate records the atom's old index, so after renumbering it shows whether each
    // atom kept its own coordinates.
    mol.SetCoords(atom, 1.5f * atom->GetIdx(), 0.0f, 0.0f);
    if (atom->GetAtomicNum() == 1) continue;
    heavyBefore.push_back(HeavyNeighbourhood(*atom));
    xBefore.push_back(1.5f * atom->GetIdx());
  }
  QvFoldAllHydrogens(mol);
  // Fatal on mismatch, since the loop below indexes heavyBefore and xBefore by the new atom
  // position.
  ASSERT_EQ(mol.NumAtoms(), heavyBefore.size());
  // The maximum index equals the count only when the numbering has no gaps.
  EXPECT_EQ(mol.GetMaxAtomIdx(), mol.NumAtoms());
  EXPECT_EQ(mol.GetMaxBondIdx(), mol.NumBonds());
  unsigned k = 0;
  for (QvAtomBase* atom : QvTest::Atoms(mol)) {
    SCOPED_TRACE(k);
    EXPECT_EQ(atom->GetIdx(), k);
    EXPECT_EQ(HeavyNeighbourhood(*atom), heavyBefore[k]);
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE(mol.GetCoords(atom, x, y, z));
    EXPECT_EQ(x, xBefore[k]);
    ++k;
  }
  k = 0;
  for (QvBondBase* bond : QvTest::Bonds(mol)) EXPECT_EQ(bond->GetIdx(), k++);
}

// A molecule with its hydrogens as atoms gets the screen of the same molecule without them,
// of every type: molecules written with hydrogens, and rdkit-data's docked ligands as the
// stream reads them (hydrogens kept) beside a copy with the hydrogens taken off.
TEST(ScreenPreparation, HydrogensAsAtomsScreenAsWithout) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  const QvMoleculeSubSearchScreenCreator molecule;
  const QvMDLSubSearchScreenCreator mdl;
  const QvSMARTSSubSearchScreenCreator smarts;
  const QvSubSearchScreenCreatorBase* const creators[] = {&molecule, &mdl, &smarts};
  auto expectSameScreens = [&](const QvMolBase& withHydrogens, const QvMolBase& without) {
    for (const QvSubSearchScreenCreatorBase* creator : creators) {
      QvSubSearchScreen withScreen, withoutScreen;
      ASSERT_TRUE(creator->MakeMoleculeScreen(withScreen, withHydrogens));
      ASSERT_TRUE(creator->MakeMoleculeScreen(withoutScreen, without));
      // Two empty screens would also compare equal, so the screen must have bits for the
      // comparison to mean anything.
      EXPECT_GT(withScreen.CountBits(), 0u);
      EXPECT_TRUE(withScreen == withoutScreen) << creator->GetScreenType().GetName();
    }
  };
  struct Case {
    const char* withHydrogens;
    const char* without;
  };
  // The pairs cover an aromatic ring, a tetrahedral centre, a double bond and charges. In the
  // double bond pair the direction marks sit on the hydrogens on one side and on the heavy
  // neighbours on the other, yet both describe the same trans arrangement.
  const Case cases[] = {
      {"[H]OC([H])([H])c1c([H])c([H])c([H])c([H])c1[H]", "OCc1ccccc1"},
      {"[H]N([H])[C@@]([H])(C([H])([H])[H])C(=O)O[H]", "N[C@@H](C)C(=O)O"},
      {"[H]/C(Cl)=C(/[H])C1([H])CC1", "Cl/C=C/C1CC1"},
      {"[H][N+]([H])([H])CC([O-])=O", "[NH3+]CC([O-])=O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withHydrogens);
    QvGraphMolecule withHydrogens, without;
    ASSERT_TRUE(QvSmilesToMol(withHydrogens, c.withHydrogens));
    ASSERT_TRUE(QvSmilesToMol(without, c.without));
    expectSameScreens(withHydrogens, without);
  }
  unsigned files = 0, read = 0;
  for (const char* path : {QvTest::kEgfrFile, QvTest::kCdk2File}) {
    if (!std::filesystem::exists(path)) continue;
    ++files;
    SCOPED_TRACE(path);
    qvmolistream in;
    ASSERT_TRUE(in.open(path));
    // The step clause runs only after a successful read, so read counts molecules, and mol is
    // emptied before it is filled again.
    for (QvGraphMolecule mol; QvReadMolecule(in, mol); mol.Clear(), ++read) {
      SCOPED_TRACE(mol.GetTitle());
      unsigned hydrogens = 0;
      for (const QvAtomBase* atom : QvTest::Atoms(mol)) hydrogens += atom->GetAtomicNum() == 1;
      // Without explicit hydrogens the fold would change nothing and the comparison would prove
      // nothing.
      ASSERT_GT(hydrogens, 0u);
      // Folding edits the molecule in place, so it works on a copy and mol keeps its hydrogens.
      QvGraphMolecule folded(mol);
      QvFoldAllHydrogens(folded);
      const QvGraphMolecule copied(folded);
      expectSameScreens(mol, copied);
      // A fatal assertion inside the lambda leaves only the lambda, so the test has to stop itself
      // here.
      if (HasFailure()) return;
    }
  }
  // Skips only when both files are absent; the SMILES pairs above have been checked by then.
  if (files == 0) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kEgfrFile);
  EXPECT_GT(read, 400u);
}

TEST(ScreenPreparation, PerceptionFlagsAndModel) {
  auto mol = QvTest::ScreenMol("c1ccccc1/C=C/C");
  // Clears both stereo flags first, so finding them set below shows that the preparation perceived
  // stereo itself.
  mol->SetPerceived(QvPerceived::AtomStereo | QvPerceived::BondStereo, false);
  QvPerceiveScreenMolecule(*mol);
  EXPECT_TRUE(mol->HasPerceived(QvPerceived::Rings));
  EXPECT_EQ(QvGetAromaticityModel(*mol), 2u);
  EXPECT_TRUE(mol->HasPerceived(QvPerceived::Hybridization));
  EXPECT_TRUE(mol->HasPerceived(QvPerceived::AtomStereo));
  EXPECT_TRUE(mol->HasPerceived(QvPerceived::BondStereo));
  EXPECT_FALSE(QvHasMDLAtomParity(*mol));
  // Parity data on a single atom is enough to turn the answer for the whole molecule.
  mol->GetAtom(QvHasIdx<QvAtomBase>(7))->SetData<unsigned>(QvMDLAtomParityTag(), 2u);
  EXPECT_TRUE(QvHasMDLAtomParity(*mol));
}

TEST(ScreenPreparation, QueryKindChecks) {
  const std::set<unsigned> elements = {QvExprKind::Element, QvExprKind::AromElem};
  // A query without atoms fails both checks; it does not pass for lack of a counterexample.
  auto empty = QvNewQMolBasePtr();
  EXPECT_FALSE(QvQueryUsesOnlyAtomExprKinds(*empty, {}));
  EXPECT_FALSE(QvQueryHasAllExprs(*empty));
  const auto one = ParseScreenQuery("[#6]");
  // With one atom and no bonds, the bond check does pass on an empty set of allowed kinds, unlike
  // the atom check on the empty query.
  EXPECT_TRUE(QvQueryUsesOnlyBondExprKinds(*one, {}));
  EXPECT_TRUE(QvQueryHasAllExprs(*one));
  // The charge adds an expression kind outside the two element kinds, so the check fails.
  const auto charged = ParseScreenQuery("[N+]");
  EXPECT_FALSE(QvQueryUsesOnlyAtomExprKinds(*charged, elements));
  // An atom made directly from an element number carries no expression, whereas the parsed [#6]
  // above does.
  auto bare = QvNewQMolBasePtr();
  bare->NewAtom(6u);
  EXPECT_FALSE(QvQueryHasAllExprs(*bare));
}

}  // namespace
