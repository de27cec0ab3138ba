/*
 * Evaluates SMARTS expression objects directly on atoms and bonds, without running a search. The
 * answers have three states, so the tests look at how Undetermined passes through the combinators
 * as well as at which atoms satisfy each term. They also cover terms applied to the wrong kind of
 * object, and the independence of copied expression trees. The fixture owns the molecule, and the
 * atom pointers that Atoms returns point into it.
 */
#include "chem/smiles/query_expr.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/model/mol_handles.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "smarts_test_util.h"

namespace {

using namespace QvSmartsTest;

class QueryExprTest : public ::testing::Test {
 protected:
  // Atoms of a SMILES molecule with rings perceived.
  std::vector<QvAtomBase*> Atoms(const char* smiles) {
    EXPECT_TRUE(QvParseSmiles(mol_.Get(), smiles));
    // The ring size and ring bond terms read perceived rings, so this has to happen before any of
    // them is evaluated.
    QvPerceiveRings(mol_.Get());
    return Members(mol_->GetAtoms());
  }

  QvGraphMol mol_;
};

TEST_F(QueryExprTest, CombinatorsStopUnlessTrue) {
  const auto atoms = Atoms("C");
  const QvAtomBase* carbon = atoms[0];
  // An Undetermined left side hides a False right side.
  QvAndExpr stereoFirst(new QvStereoExpr(3), new QvElementExpr(7));
  EXPECT_EQ(stereoFirst.IsEquivalent(carbon), QvExprUndetermined);
  // The left side is True for carbon, so the right side is evaluated and decides the result.
  QvAndExpr falseRight(new QvElementExpr(6), new QvElementExpr(7));
  EXPECT_EQ(falseRight.IsEquivalent(carbon), QvExprFalse);
  // Unlike the conjunction, an Undetermined left side does not end an alternative: a True right
  // side settles it, and a False one leaves it Undetermined.
  QvOrExpr undeterminedThenTrue(new QvStereoExpr(3), new QvElementExpr(6));
  EXPECT_EQ(undeterminedThenTrue.IsEquivalent(carbon), QvExprTrue);
  QvOrExpr undeterminedThenFalse(new QvStereoExpr(3), new QvElementExpr(7));
  EXPECT_EQ(undeterminedThenFalse.IsEquivalent(carbon), QvExprUndetermined);
  // Negation keeps Undetermined as it is; only True and False change places.
  QvNotExpr notStereo(new QvStereoExpr(2));
  EXPECT_EQ(notStereo.IsEquivalent(carbon), QvExprUndetermined);
  QvNotExpr notNitrogen(new QvElementExpr(7));
  EXPECT_EQ(notNitrogen.IsEquivalent(carbon), QvExprTrue);
}

TEST_F(QueryExprTest, AtomTermsOnAMolecule) {
  // 0 CH3, 1 ring CH, 2 ring CH2, 3 ring CH, 4 13CH3
  const auto atoms = Atoms("CC1CC1[13CH3]");
  struct Case {
    const char* what;
    std::unique_ptr<QvExprBase> expr;
    // One entry per atom, in the order of the SMILES text.
    std::vector<bool> holds;
  };
  // The hydrogen counts of the five atoms are 3, 1, 2, 1, 3. In the hydrogen term -1 leaves a
  // bound open, but with both bounds open it asks for exactly one hydrogen and does not accept
  // every atom.
  std::vector<Case> cases;
  cases.push_back({"H count open both: exactly one", std::make_unique<QvHCountExpr>(-1, -1),
                   {false, true, false, true, false}});
  cases.push_back({"two or more", std::make_unique<QvHCountExpr>(2, -1),
                   {true, false, true, false, true}});
  cases.push_back({"at most one", std::make_unique<QvHCountExpr>(-1, 1),
                   {false, true, false, true, false}});
  cases.push_back({"mass 13", std::make_unique<QvMassExpr>(13), {false, false, false, false, true}});
  // A negative mass also accepts atoms without a stated isotope, so all five atoms pass, against
  // only the last one for plain 13.
  cases.push_back({"mass 13 or none", std::make_unique<QvMassExpr>(-13),
                   {true, true, true, true, true}});
  cases.push_back({"three-ring", std::make_unique<QvSizeExpr>(3, true),
                   {false, true, true, true, false}});
  // Size 0 selects the atoms that lie on no ring.
  cases.push_back({"no ring", std::make_unique<QvSizeExpr>(0, true),
                   {true, false, false, false, true}});
  cases.push_back({"two ring bonds", std::make_unique<QvRingBondCountExpr>(2),
                   {false, true, true, true, false}});
  cases.push_back({"no ring bonds", std::make_unique<QvRingBondCountExpr>(0),
                   {true, false, false, false, true}});
  cases.push_back({"degree 3", std::make_unique<QvDegreeExpr>(3),
                   {false, true, false, true, false}});
  // Connectivity includes the implicit hydrogens while degree does not: atom 0 has 1 neighbour and
  // 3 hydrogens, atom 1 has 3 and 1, atom 2 has 2 and 2.
  cases.push_back({"connectivity 4", std::make_unique<QvConnectExpr>(4),
                   {true, true, true, true, true}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      // A term that does not hold must answer False here; Undetermined would fail the test.
      EXPECT_EQ(c.expr->IsEquivalent(atoms[i]), c.holds[i] ? QvExprTrue : QvExprFalse) << i;
    }
  }
}

TEST_F(QueryExprTest, RingSizeOfFusedRings) {
  // Bicyclo[2.1.0]pentane: atoms 0 and 3 lie on the three- and the four-ring.
  const auto atoms = Atoms("C12CCC1C2");
  // The flag selects whether only the smallest ring of the atom counts. Atom 0 lies on the rings
  // 0-3-4 and 0-1-2-3, so its smallest size is 3 and only the second term accepts it; the smallest
  // ring of atom 1 has size 4.
  QvSizeExpr smallestFour(4, true);
  QvSizeExpr anyFour(4, false);
  EXPECT_EQ(smallestFour.IsEquivalent(atoms[0]), QvExprFalse);
  EXPECT_EQ(anyFour.IsEquivalent(atoms[0]), QvExprTrue);
  EXPECT_EQ(smallestFour.IsEquivalent(atoms[1]), QvExprTrue);
  QvRingBondCountExpr two(2);
  EXPECT_EQ(two.IsEquivalent(atoms[0]), QvExprFalse);  // three ring bonds
}

TEST_F(QueryExprTest, MetalsHalogensAndBondTerms) {
  for (unsigned z : {0u, 1u, 6u, 54u, 86u}) EXPECT_FALSE(QvIsMetalAtomicNum(z)) << z;
  for (unsigned z : {3u, 11u, 26u, 118u}) EXPECT_TRUE(QvIsMetalAtomicNum(z)) << z;

  Atoms("c1ccccc1C=C");
  const auto bonds = Members(mol_->GetBonds());
  QvDefaultEdgeExpr single;
  QvRingDefaultEdgeExpr ringSingleChain(false);
  for (QvBondBase* bond : bonds) {
    const bool aromatic = bond->IsAromatic();
    // An unwritten bond means single or aromatic: the six ring bonds and the link to the side
    // chain pass, the C=C bond does not.
    EXPECT_EQ(single.IsEquivalent(bond) == QvExprTrue, aromatic || bond->GetOrder() == 1);
    if (aromatic) {
      EXPECT_EQ(ringSingleChain.IsEquivalent(bond), QvExprTrue);
    }
  }
  // An atom term given a bond, or a bond term given an atom, answers False.
  QvElementExpr element(6);
  EXPECT_EQ(element.IsEquivalent(bonds[0]), QvExprFalse);
  QvBondOrderExpr order(2);
  EXPECT_EQ(order.IsEquivalent(Members(mol_->GetAtoms())[0]), QvExprFalse);
}

TEST_F(QueryExprTest, SymmetryClassOnABondWarns) {
  Atoms("CC");
  const auto bonds = Members(mol_->GetBonds());
  QvSymClassExpr symmetry(1);
  WarningCounter warnings;
  // The symmetry term also answers False on a bond, but in addition it issues a warning.
  EXPECT_EQ(symmetry.IsEquivalent(bonds[0]), QvExprFalse);
  EXPECT_EQ(warnings.Issued(), 1u);
}

TEST_F(QueryExprTest, CopiesAreDeepAndKindsFixed) {
  bool ok = false;
  auto query = ParseQuery("[$(CO);!+1,#7]", 3, &ok);
  ASSERT_TRUE(ok);
  std::unique_ptr<QvExprBase> copy(AtomExpr(*query, 0)->CreateCopy());
  const std::string before = Describe(copy.get());
  EXPECT_EQ(before, Describe(AtomExpr(*query, 0)));
  // In SMARTS the comma binds tighter than the semicolon, so the top node is a conjunction with
  // the recursive term on its left. The casts are unchecked and depend on this shape of the
  // pattern.
  const auto* originalRecurs = static_cast<const QvRecursExpr*>(
      static_cast<const QvAndExpr*>(AtomExpr(*query, 0))->GetLeft());
  const auto* copiedRecurs =
      static_cast<const QvRecursExpr*>(static_cast<const QvAndExpr*>(copy.get())->GetLeft());
  EXPECT_NE(originalRecurs->GetSearch(), copiedRecurs->GetSearch());
  // Destroying the original shows that the copy holds no pointer into it: the description must
  // stay the same and the nested search must remain valid.
  query.reset();
  EXPECT_EQ(Describe(copy.get()), before);
  EXPECT_TRUE(copiedRecurs->GetSearch()->IsValid());

  // The copy leaves the hydrogen-state check to the enclosing search.
  QvRecursExpr direct(new QvSubSearch("CO"));
  std::unique_ptr<QvExprBase> directCopy(direct.CreateCopy());
  EXPECT_TRUE(direct.GetSearch()->GetWarnHydrogens());
  EXPECT_FALSE(static_cast<const QvRecursExpr*>(directCopy.get())->GetSearch()->GetWarnHydrogens());

  // The two degree terms share the number 13, so GetExprType alone does not tell them apart.
  EXPECT_EQ(QvDegreeExpr(1).GetExprType(), 13u);
  EXPECT_EQ(QvHvyDegreeExpr(1).GetExprType(), 13u);
  EXPECT_EQ(QvAromRingBondOrderExpr(1, false, true).GetExprType(), 54u);
}

}  // namespace
