// The creator base: screen types, the builders that register feature descriptions, and the
// safe entries that check, prepare and set bits on copies.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/perception/hydrogens.h"
#include "chem/screens/bit_order_tables.h"
#include "chem/screens/screen_creator_base.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

// A creator with two features: a carbon-oxygen pair and two or more nitrogens. Queries with
// a wildcard atom are refused; preparation strips hydrogens, so the copies show whether the
// caller's argument was touched.
class TestCreator : public QvSubSearchScreenCreatorBase {
 public:
  // The two features registered here take registry entries 0 and 1, in this order. The tests below
  // rely on that, because each later new description takes the next entry and so a known bit.
  TestCreator()
      : QvSubSearchScreenCreatorBase(2, 896, 0, 0, kMDLScreenBitOrder, "MDL SubSearch Screen",
                                     "0.9.0") {
    AddPatterns(patterns_, "pair ", {"[#6]~[#8]"});
    AddMultiPattern(patterns_, "[#7]", "count ", {2});
  }
  // Only the wildcard check refuses a query here, so "C*" fails while "[#6]O", whose atoms both
  // have a fixed element, goes on to preparation.
  bool IsValidQuery(const QvQMolBase& query, const char*) const override {
    return !QvQueryHasUndefinedElement(query);
  }
  // Writes the elements the expressions fix onto the atoms, so that patterns match them.
  bool PrepareQuery(QvQMolBase& query) const override {
    std::unique_ptr<QvSystem::QvIterBase<QvQAtomBase>> atom(query.GetQAtoms());
    for (; atom->IsValid(); atom->Next()) {
      int atomicNum = 0;
      // An atom is written only when its expression settles on one element. Any other result
      // leaves its number as it was.
      if (QvGetExprAtomicNum(QvGetQueryExpr(*atom->Target()), atomicNum) == QvExprTrue)
        atom->Target()->SetAtomicNum(atomicNum);
    }
    return prepareQueryResult;
  }
  bool PrepareMolecule(QvMolBase& mol) const override {
    QvSuppressHydrogens(mol, false, false, false);
    return mol.IsValid();
  }
  // The pattern results are ignored, so a query or molecule without either feature still succeeds
  // and gets a typed screen with no bits.
  bool SetQueryBits(QvSubSearchScreen& screen, const QvQMolBase& query) const override {
    screen.SetType(&GetScreenType());
    for (const auto& pattern : patterns_) pattern->SetBits(screen, query);
    return true;
  }
  bool SetMoleculeBits(QvSubSearchScreen& screen, const QvMolBase& mol) const override {
    screen.SetType(&GetScreenType());
    for (const auto& pattern : patterns_) pattern->SetBits(screen, mol);
    return true;
  }
  // Set to false, this makes preparation fail for a query that has already passed IsValidQuery, so
  // the two ways of refusing can be tested apart.
  bool prepareQueryResult = true;

 private:
  QvScreenPatternList patterns_;
};

// The check is EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
// a function that returns one.
QvGraphMolecule Mol(const char* smiles) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles, QvSmilesParserOptions{})) << smiles;
  return mol;
}

std::unique_ptr<QvQMolBase> Query(const char* smarts) {
  std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
  EXPECT_TRUE(QvParseSmarts(*query, smarts, 3)) << smarts;
  return query;
}

TEST(ScreenTypes, TypeIdTests) {
  EXPECT_TRUE(QvIsMoleculeScreenType(1));
  EXPECT_FALSE(QvIsMoleculeScreenType(2));
  EXPECT_TRUE(QvIsMDLScreenType(2));
  EXPECT_FALSE(QvIsMDLScreenType(3));
  EXPECT_TRUE(QvIsSMARTSScreenType(3));
  EXPECT_FALSE(QvIsSMARTSScreenType(1));
}

TEST(ScreenCreatorBase, BuildsItsTypeAndRegistersFeaturesInOrder) {
  const TestCreator creator;
  const QvSubSearchScreenType& type = creator.GetScreenType();
  EXPECT_EQ(type.GetType(), 2);
  EXPECT_EQ(type.GetBitCount(), 896u);
  EXPECT_EQ(type.GetName(), "MDL SubSearch Screen");
  EXPECT_EQ(type.GetVersion(), 144);
  EXPECT_EQ(creator.GetBitRegistry().GetNextIndex(), 2u);
}

TEST(ScreenCreatorBase, BuildersRegisterReadableDescriptions) {
  TestCreator creator;
  QvScreenBitRegistry& registry = creator.GetBitRegistry();
  // Two features registered by the constructor: the next new description takes entry 2.
  QvScreenPatternList list;
  creator.AddPatterns(list, "ring exo ", {"[#7]=[#8]"});
  // The bit is not the entry number: entry 2 stands for bit 221 in the order table passed to the
  // constructor. The description is the prefix followed by the readable form of the SMARTS, in
  // which "[#7]=[#8]" becomes "N=O".
  EXPECT_EQ(registry.GetBit("ring exo N=O"), 221u);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(dynamic_cast<const QvScreenPattern&>(*list[0]).GetBit(), 221);

  creator.AddMultiPattern(list, "[#8]", "O pattern ", {1, 2});
  EXPECT_EQ(registry.GetBit("O pattern O (1X)"), 378u);
  EXPECT_EQ(registry.GetBit("O pattern O (2X)"), 513u);
  const auto& multi = dynamic_cast<const QvMultiScreenPattern&>(*list[1]);
  EXPECT_EQ(multi.GetThresholds(), (QvMultiScreenPattern::Thresholds{{378, 1}, {513, 2}}));

  const QvScreenBitThresholds single = creator.MakeCountThresholds("ring", {1});
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].description, "ring");
  EXPECT_EQ(single[0].minimum, 1);
  EXPECT_EQ(single[0].bit, 352);
  // One minimum of 1 keeps the plain text "ring", while several minimums add a count to each.
  // "ring (1X)" is therefore a different feature from "ring" and takes an entry of its own.
  const QvScreenBitThresholds counted = creator.MakeCountThresholds("ring", {1, 2});
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0].description, "ring (1X)");
  EXPECT_EQ(counted[1].description, "ring (2X)");
  EXPECT_EQ(counted[1].minimum, 2);
  EXPECT_TRUE(creator.MakeCountThresholds("none", {}).empty());

  std::unique_ptr<QvScreenPatternBase> held = std::make_unique<QvScreenPattern>("C");
  creator.MakeMultiPattern(held, "[#8]", "O pattern ", {1});  // known: no new entry
  EXPECT_EQ(held->GetSmarts(), "[#8]");
  // The entries add up as 2 from the constructor, 1 for "ring exo", 2 for "O pattern", 1 for plain
  // "ring" and 2 for the counted rings, which makes 8. A new description from MakeMultiPattern
  // would have made it 9.
  EXPECT_EQ(registry.GetNextIndex(), 8u);
}

TEST(ScreenCreatorBase, MoleculeScreenIsMadeOnACopy) {
  const TestCreator creator;
  QvGraphMolecule mol = Mol("[H]OC([H])([H])N.NN");
  const unsigned atoms = mol.NumAtoms();
  QvSubSearchScreen screen;
  ASSERT_TRUE(creator.MakeMoleculeScreen(screen, mol));
  EXPECT_EQ(mol.NumAtoms(), atoms);  // the caller keeps its hydrogens
  EXPECT_TRUE(screen.IsValid());
  EXPECT_EQ(screen.GetSize(), 896u);
  // The C-O pair sets one bit, and the three nitrogens reach the minimum of 2 and set the other.
  EXPECT_EQ(screen.CountBits(), 2u);
}

TEST(ScreenCreatorBase, RefusedQueryGivesAnUntypedScreen) {
  TestCreator creator;
  QvSubSearchScreen molecule;
  ASSERT_TRUE(creator.MakeMoleculeScreen(molecule, Mol("OCN.NN")));

  QvSubSearchScreen query;
  // The query has a carbon-oxygen pair and no nitrogen, so it sets one of the two bits that the
  // molecule "OCN.NN" has, and the molecule may contain it.
  const std::unique_ptr<QvQMolBase> pair = Query("[#6]O");
  ASSERT_TRUE(creator.MakeQueryScreen(query, *pair, "test"));
  EXPECT_EQ(query.CountBits(), 1u);
  std::unique_ptr<QvSystem::QvIterBase<QvQAtomBase>> atom(pair->GetQAtoms());
  EXPECT_EQ(atom->Target()->GetAtomicNum(), 0u);  // prepared on a copy
  EXPECT_TRUE(QvScreenMayContain(molecule, query));
  QvSubSearchScreen none;
  ASSERT_TRUE(creator.MakeMoleculeScreen(none, Mol("CCC")));
  EXPECT_FALSE(QvScreenMayContain(none, query));

  // The screen still holds the result of the accepted query, and this adds one more bit. The
  // refusal must clear the type and all bits, or old contents would pass for an answer.
  query.SetBitOn(5);
  EXPECT_FALSE(creator.MakeQueryScreen(query, *Query("C*"), "test"));
  EXPECT_FALSE(query.IsValid());
  EXPECT_FALSE(query.AnyBitOn());
  // With no bits set, a plain subset test would let every molecule through. The missing type has
  // to make the answer false.
  EXPECT_FALSE(QvScreenMayContain(molecule, query));

  creator.prepareQueryResult = false;
  // "CO" passes the wildcard check, so this failure comes from preparation, and it too must leave
  // the screen without a type.
  EXPECT_FALSE(creator.MakeQueryScreen(query, *Query("CO"), "test"));
  EXPECT_FALSE(query.IsValid());
}

}  // namespace
