// Adjacency, degree, hydrogen and valence setters and the minimum-hydrogen counts.

#include <gtest/gtest.h>

#include "chem/model/chem_predicates.h"
#include "chem/perception/hydrogens.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/screen_target.h"  // counts on a bound screen target
#include "chem/screens/valence_setters.h"
#include "chem/smiles/match_checks.h"
#include "chem/smiles/query_expr.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// Each molecule is counted twice, first by itself and then while a QvScreenTargetScope on it is
// alive, and both counts must agree. The scope lasts until the end of the loop body, so the
// unbound count has to be taken before it is opened.
TEST(ValenceSetters, AdjacentElementBondsCountEachBondOnce) {
  const QvSystem::QvBitVector no = QvMakeElementSetNO();
  struct Case {
    const char* smiles;
    unsigned count;
  };
  // In "CN(=O)O" both N-O bonds count, which gives 2. In "NCO" the nitrogen and oxygen are not
  // bonded to each other, which gives 0. "NN" shows that one set may supply both ends of a bond.
  const Case cases[] = {{"NO", 1}, {"ON", 1}, {"O=NO", 2}, {"CN(=O)O", 2}, {"NCO", 0}, {"NN", 1}};
  for (const Case& c : cases) {
    const auto mol = ScreenMol(c.smiles);
    EXPECT_EQ(QvCountAdjacentElementBonds(*mol, no, no), c.count) << c.smiles;
    const QvScreenTargetScope scope(*mol);
    EXPECT_EQ(QvCountAdjacentElementBonds(*mol, no, no), c.count) << c.smiles << " on its target";
  }
  // Two different sets make the direction of the test visible. The first set is matched against
  // the later atom of a bond and the second against the earlier one. N-O has oxygen later and
  // nitrogen earlier, so it counts; S-N has nitrogen later, which is not in the first set.
  const auto sulfonamide = ScreenMol("CS(=O)(=O)NO");
  const QvSystem::QvBitVector os = QvMakeElementSetOS();
  const unsigned walked = QvCountAdjacentElementBonds(*sulfonamide, os, no);
  EXPECT_EQ(walked, 1u);  // a bond counts from its later atom: N-O only
  const QvScreenTargetScope scope(*sulfonamide);
  EXPECT_EQ(QvCountAdjacentElementBonds(*sulfonamide, os, no), walked);
  EXPECT_EQ(QvCountQueryAdjacentElementBonds(*ParseScreenQuery("O=NO"), no, no), 2u);
  // A query atom belongs to the set only if each of its alternatives does. "[N,O]" qualifies at
  // both ends, but "[N,C]" could match a carbon, so its bond to oxygen must not be promised.
  EXPECT_EQ(QvCountQueryAdjacentElementBonds(*ParseScreenQuery("[N,O]-[N,O]"), no, no), 1u);
  EXPECT_EQ(QvCountQueryAdjacentElementBonds(*ParseScreenQuery("[N,C]-O"), no, no), 0u);
  // An atom of a recursive pattern is no atom of the set because its pattern holds one: both
  // queries match NCI molecules with fewer such bonds.
  const QvSystem::QvBitVector nos = QvMakeElementSetNOS();
  // The two S=O bonds make up the whole count. The recursive atom bonded to sulfur is an aromatic
  // carbon in both alternatives, so the nitrogens inside its patterns add nothing.
  EXPECT_EQ(QvCountQueryAdjacentElementBonds(
                *ParseScreenQuery("[$(c1naa[o,s]1),$(c1naaaa1)]S(=O)(=O)[#6]"), nos, nos),
            2u);
  EXPECT_EQ(
      QvCountQueryAdjacentElementBonds(
          *ParseScreenQuery("[$(c1[nv3X2][c,n][c,n,s][c,n]1),$(c2[nv3X2][c,n][c,n][c,n][c,n]2)]-"
                            "[$(c1[nv3X2][c,n][c,n,s][c,n]1),$(c2[nv3X2][c,n][c,n][c,n][c,n]2)]"),
          no, no),
      0u);
}

// Counts of an element set read on a bound screen target agree with the atoms' own answers.
TEST(ValenceSetters, ElementSetValencesOnABoundTarget) {
  // The unbound counts are stored first, with minimum 0 at index 0, so that walked[minimum] lines
  // up in the second loop. The test demands agreement between the two routes, not particular
  // numbers; "CC" covers a molecule without set members.
  const QvSystem::QvBitVector nops = QvMakeElementSetNOPS();
  for (const char* smiles : {"CS(=O)(=O)NO", "OP(=O)(O)OCC", "c1ccncc1N(=O)=O", "CC"}) {
    const auto mol = ScreenMol(smiles);
    std::vector<unsigned> walked;
    for (unsigned minimum = 0; minimum <= 6; ++minimum)
      walked.push_back(QvCountElementSetWithMinHvyValence(*mol, nops, minimum));
    // From here to the end of the loop body the same calls run with the molecule bound.
    const QvScreenTargetScope scope(*mol);
    for (unsigned minimum = 0; minimum <= 6; ++minimum)
      EXPECT_EQ(QvCountElementSetWithMinHvyValence(*mol, nops, minimum), walked[minimum])
          << smiles << " valence " << minimum;
  }
}

TEST(ValenceSetters, MoleculeAtomQuantities) {
  // Methane has no written neighbours and four implicit hydrogens, so its carbon has degree 4 but
  // explicit degree 0.
  const auto methane = ScreenMol("C");
  EXPECT_EQ(QvCountElementWithDegree(*methane, 6, 4), 1u);  // X counts implicit hydrogens
  EXPECT_EQ(QvCountElementWithExplicitDegree(*methane, 6, 4), 0u);
  EXPECT_EQ(QvCountElementWithExplicitDegree(*methane, 6, 0), 1u);

  auto amine = ScreenMol("CN");
  EXPECT_EQ(QvCountElementWithHCount(*amine, 7, 2), 1u);
  // Turning the two implicit hydrogens of the nitrogen into atoms must leave its hydrogen count at
  // 2.
  QvAddExplicitHydrogens(*amine, false, false);
  EXPECT_EQ(QvCountElementWithHCount(*amine, 7, 2), 1u);  // explicit hydrogens count too

  const auto mol = ScreenMol("C=C(C)C.CC(C)(C)C");
  // Two carbons reach valence 4 over heavy atoms: the branched one of isobutene with 2+1+1 and the
  // centre of neopentane with 1+1+1+1. The six methyl groups supply the hydrogen count of 3
  // further down.
  EXPECT_EQ(QvCountElementWithMinHvyValence(*mol, 6, 4), 2u);
  EXPECT_EQ(QvCountElementSetWithMinHvyValence(*mol, QvMakeHeteroElementSet(), 1), 0u);
  EXPECT_EQ(QvCountElementWithMinHCount(*mol, 6, 3), 6u);
  // The ring holds two CH2 and one CH, which gives 3. The methyl carbon has enough hydrogens but
  // lies outside the ring.
  EXPECT_EQ(QvCountRingElementWithMinHCount(*ScreenMol("C1CC1C"), 6, 1), 3u);
}

TEST(ValenceSetters, QueryCounts) {
  struct Case {
    const char* smarts;
    unsigned x4, d3, h2, valence4;
    const char* why;
  };
  // The columns expect, for carbon, degree 4, explicit degree 3, two hydrogens and a heavy valence
  // of at least 4. "C(=C)(C)C" reaches 4 as 2+1+1, yet has no explicit degree count: three written
  // bonds without a D term are only a lower bound on the degree.
  const Case cases[] = {
      {"[CX4]", 1, 0, 0, 0, ""},
      {"[CD3](C)(C)C", 0, 1, 0, 0, "three written bonds, open orders: sum 3"},
      {"C(~C)(~C)(~C)~C", 0, 0, 0, 1, "four open bonds sum to 4"},
      {"C(=C)(C)C", 0, 0, 0, 1, ""},
      {"[CH2]", 0, 0, 1, 0, ""},
      {"[C;H2]1CC1", 0, 0, 1, 0, ""},
      {"[$([CX4]),$([CX4]C)]", 1, 0, 0, 0, "minimum over the alternatives"},
      {"[$([CH2]),$([CH2]C)]", 0, 0, 1, 0, ""},
      {"[$([CH2]);$([CH2]C)]", 0, 0, 1, 0, "maximum over the parts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    const auto query = ParseScreenQuery(c.smarts);
    EXPECT_EQ(QvCountQueryElementWithDegree(*query, 6, 4), c.x4) << c.why;
    EXPECT_EQ(QvCountQueryElementWithExplicitDegree(*query, 6, 3), c.d3) << c.why;
    EXPECT_EQ(QvCountQueryElementWithHCount(*query, 6, 2), c.h2) << c.why;
    EXPECT_EQ(QvCountQueryElementWithMinHvyValence(*query, 6, 4), c.valence4) << c.why;
  }
}

// Minimum-hydrogen terms come from queries made from molecules; here they are written on the
// atoms of a cyclopropane query by hand.
TEST(ValenceSetters, MinimumHydrogenQueryCounts) {
  auto query = ParseScreenQuery("C1CC1");
  std::vector<QvQBase*> holders;
  std::unique_ptr<QvSystem::QvIterBase<QvQAtomBase>> atom(query->GetQAtoms());
  for (; atom->IsValid(); atom->Next()) holders.push_back(dynamic_cast<QvQBase*>(atom->Target()));
  // This replaces the whole parsed expression of each atom, so the ring count below cannot draw on
  // a ring term in the expression.
  for (QvQBase* holder : holders) holder->SetExpr(QvElemMinHCountExpr(6, 2));
  // A term for at least two hydrogens also guarantees one, but not three, because a matched atom
  // may have exactly two.
  EXPECT_EQ(QvCountQueryElementWithMinHCount(*query, 6, 1), 3u);
  EXPECT_EQ(QvCountQueryElementWithMinHCount(*query, 6, 2), 3u);
  EXPECT_EQ(QvCountQueryElementWithMinHCount(*query, 6, 3), 0u);
  EXPECT_EQ(QvCountQueryRingElementWithMinHCount(*query, 6, 2), 3u);
  EXPECT_EQ(QvCountQueryElementWithMinHCount(*query, 7, 1), 0u);

  // Bits are indexed by atomic number, so nine bits are enough to reach oxygen at 8.
  QvSystem::QvBitVector oxygen(9);
  oxygen.SetBitOn(8);
  const QvAndExpr withNeighbour(new QvElemMinHCountExpr(6, 2), new QvNeighbourElementExpr(oxygen));
  holders[0]->SetExpr(withNeighbour);
  EXPECT_EQ(QvCountQueryElementWithMinHCount(*query, 6, 1), 2u)
      << "a neighbour-element term excludes the atom";
  EXPECT_EQ(QvCountQueryRingElementWithMinHCount(*query, 6, 1), 2u);

  // The same kind of term on an atom outside a ring counts for the plain total but not for the
  // ring total.
  auto chain = ParseScreenQuery("CC");
  std::unique_ptr<QvSystem::QvIterBase<QvQAtomBase>> first(chain->GetQAtoms());
  dynamic_cast<QvQBase*>(first->Target())->SetExpr(QvElemMinHCountExpr(6, 1));
  EXPECT_EQ(QvCountQueryElementWithMinHCount(*chain, 6, 1), 1u);
  EXPECT_EQ(QvCountQueryRingElementWithMinHCount(*chain, 6, 1), 0u) << "no ring flag";
}

TEST(ValenceSetters, SettersCallTheirCounts) {
  // The setters need a threshold list to be built, but only their counting methods are called
  // here, so one entry serves them all.
  const QvScreenBitThresholds one = {{0, 1, "x"}};
  const auto mol = ScreenMol("CC(=O)N");
  const auto query = ParseScreenQuery("[CH3]C(=O)[NH2]");
  const QvSystem::QvBitVector no = QvMakeElementSetNO();
  EXPECT_EQ(QvScreenAdjacentElementSetter(no, no, one).CountInMolecule(*mol), 0u);
  EXPECT_EQ(QvScreenConnectionElementSetter(6, 4, one).CountInMolecule(*mol), 1u);
  EXPECT_EQ(QvScreenDegreeElementSetter(6, 3, one).CountInMolecule(*mol), 1u);
  EXPECT_EQ(QvScreenHCountElementSetter(7, 2, one).CountInMolecule(*mol), 1u);
  EXPECT_EQ(QvScreenHCountElementSetter(7, 2, one).CountInQuery(*query), 1u);
  // The carbonyl carbon has 1+2+1 = 4 in the molecule. In the query its two open bonds count 1
  // each beside the double bond, which gives the same sum.
  EXPECT_EQ(QvScreenMinHvyValenceElementSetter(6, 4, one).CountInMolecule(*mol), 1u);
  EXPECT_EQ(QvScreenMinHvyValenceElementSetter(6, 4, one).CountInQuery(*query), 1u);
  // Only the oxygen reaches 2, through its double bond; the nitrogen has a single written bond.
  EXPECT_EQ(QvScreenMinHvyValenceElementSetSetter(no, 2, one).CountInQuery(*query), 1u);
}

}  // namespace
