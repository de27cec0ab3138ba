// What the rings of one size are made of, by screen type, molecule and query.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/screens/ring_composition.h"
#include "chem/screens/screen_target.h"  // the counts a screen target keeps
#include "chem/smiles/query_expr.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// The last argument of the aromatic counts is the screen type, and the types differ in what they
// accept as aromatic. The other counts take no type.
TEST(RingComposition, MoleculeCounts) {
  const auto benzene = ScreenMol("c1ccccc1");
  for (int type : {1, 2, 3}) EXPECT_EQ(QvCountAromaticRingsOfSize(*benzene, 6, type), 1u);
  EXPECT_EQ(QvCountSaturatedRingsOfSize(*benzene, 6), 0u);  // Kekulé orders: not saturated
  EXPECT_EQ(QvCountCarbocyclesOfSize(*benzene, 6), 1u);

  const auto cyclohexane = ScreenMol("C1CCCCC1");
  // Single bonds all round don't alternate, so type 2 finds nothing aromatic here.
  EXPECT_EQ(QvCountAromaticRingsOfSize(*cyclohexane, 6, 2), 0u);
  EXPECT_EQ(QvCountSaturatedRingsOfSize(*cyclohexane, 6), 1u);
  EXPECT_EQ(QvCountCarbocyclesOfSize(*cyclohexane, 6), 1u);

  // Parsed directly and not through ScreenMol, so the ring has only its bond orders to show.
  QvGraphMolecule kekule;  // C1=CC=CC=C1 without aromatic flags
  ASSERT_TRUE(QvParseSmiles(kekule, "C1=CC=CC=C1", QvSmilesParserOptions{}));
  EXPECT_EQ(QvCountAromaticRingsOfSize(kekule, 6, 1), 0u);
  EXPECT_EQ(QvCountAromaticRingsOfSize(kekule, 6, 2), 1u) << "alternating orders, MDL type";
  EXPECT_EQ(QvCountAromaticRingsOfSize(kekule, 6, 3), 0u);

  const auto pyridine = ScreenMol("c1ccncc1");
  // The arguments are ring size 6, element 7, count 1 and type 1. The next line asks for at least
  // two nitrogens, which pyridine doesn't have.
  EXPECT_EQ(QvCountAromaticRingsWithElementCount(*pyridine, 6, 7, 1, 1), 1u);
  EXPECT_EQ(QvCountAromaticRingsWithMinElement(*pyridine, 6, 7, 2, 1), 0u);
  EXPECT_EQ(QvCountHeteroRingsOfSize(*pyridine, 6, 1), 1u);
  EXPECT_EQ(QvCountHeteroRingsOfSize(*pyridine, 6, 2), 0u);
  // Pyridine has exactly five ring carbons, so this sits right on the limit.
  EXPECT_EQ(QvCountRingsWithMinCarbons(*pyridine, 6, 5), 1u);
  EXPECT_EQ(QvCountRingsWithMinElement(*pyridine, 6, 7, 1), 1u);
  EXPECT_EQ(QvCountSaturatedRingsWithMinElement(*ScreenMol("C1CCNCC1"), 6, 7, 1), 1u);
}

// Molecules for comparing the counts a screen target keeps with those of the molecule's own
// walks: aromatic, Kekulé and saturated rings, hetero rings, fused, bridged and spiro systems,
// and one of more than 64 atoms (not a one-word target).
std::vector<std::string> TargetCases() {
  std::vector<std::string> cases = {"c1ccccc1",         "C1=CC=CC=C1",      "C1CCNCC1",
                                    "c1ccncc1",         "c1cc[nH]c1",       "c1ccsc1",
                                    "O=C1C=CC(=O)C=C1", "C1OCOC1",          "c1ccc2ccccc2c1",
                                    "C1CC2CCC1C2",      "C12(CCC1)CCC2",    "C1CC1C1CCC1",
                                    "c1ncc2[nH]cnc2n1", "C1=CC2=CC=CC2=C1", "O1CCN(CC1)c1ncncc1"};
  // Six atoms to start with and eight more for each of the eleven units give 94 heavy atoms, well
  // over 64. The ring digit 1 is closed in each unit before the next one opens it again.
  std::string large = "c1ccccc1";
  for (int k = 0; k < 11; ++k) large += "Cc1cc(O)ncc1";
  cases.push_back(large);
  return cases;
}

// Asks the same questions three times: once with no target in scope, then twice with one. The
// answers must be equal in value and in order.
TEST(RingComposition, CountsWithAScreenTargetMatchTheMoleculeWalks) {
  for (const std::string& smiles : TargetCases()) {
    SCOPED_TRACE(smiles);
    const auto mol = ScreenMol(smiles.c_str());
    // The lambda names only the molecule. Whether the kept counts are used depends on the scope
    // alive at the call, so one piece of code tests both ways.
    const auto counts = [&] {
      std::vector<unsigned> all;
      // Goes beyond the ring sizes present in a molecule, so zero answers are compared as well.
      for (unsigned size = 3; size <= 8; ++size) {
        for (int type : {1, 2, 3}) {
          all.push_back(QvCountAromaticRingsOfSize(*mol, size, type));
          for (int element : {6, 7, 8, 16})
            for (unsigned n : {1u, 2u}) {
              all.push_back(QvCountAromaticRingsWithElementCount(*mol, size, element, n, type));
              all.push_back(QvCountAromaticRingsWithMinElement(*mol, size, element, n, type));
            }
        }
        all.push_back(QvCountCarbocyclesOfSize(*mol, size));
        all.push_back(QvCountSaturatedRingsOfSize(*mol, size));
        for (unsigned n : {1u, 2u, 3u, 4u, 5u}) {
          all.push_back(QvCountRingsWithMinCarbons(*mol, size, n));
          all.push_back(QvCountHeteroRingsOfSize(*mol, size, n));
          for (int element : {7, 8, 16}) {
            all.push_back(QvCountRingsWithMinElement(*mol, size, element, n));
            all.push_back(QvCountSaturatedRingsWithMinElement(*mol, size, element, n));
          }
        }
      }
      return all;
    };
    // Has to come before the scope is opened, or the reference values would come from the very
    // counts under test.
    const std::vector<unsigned> walked = counts();
    // Declared after the molecule, so it ends first and never outlives what it refers to.
    const QvScreenTargetScope scope(*mol);
    EXPECT_EQ(counts(), walked);
    EXPECT_EQ(counts(), walked) << "asked again of the kept facts";
  }
}

// The single-or-aromatic bond of MDL queries, written on every bond of a ring by hand.
std::unique_ptr<QvQMolBase> SingleOrAromaticRing(const char* smarts) {
  // Parses a ring and then replaces the expression of each bond. The patterns passed in consist of
  // ring bonds only, so no chain bond is changed.
  auto query = ParseScreenQuery(smarts);
  // The iterator is handed over to the caller, and the smart pointer releases it.
  std::unique_ptr<QvSystem::QvIterBase<QvQBondBase>> bond(query->GetQBonds());
  for (; bond->IsValid(); bond->Next())
    dynamic_cast<QvQBase*>(bond->Target())->SetExpr(QvAromOrBondOrderExpr(1, true));
  return query;
}

// A query may count only what each of its matches must have. Wherever an atom or bond leaves a
// choice, the count has to drop to what is certain.
TEST(RingComposition, QueryCounts) {
  const auto either = SingleOrAromaticRing("C1CCCCC1");
  // Six bonds that may each be aromatic count as an aromatic ring for type 2, but not for type 1
  // and not in a ring of five.
  EXPECT_EQ(QvCountQueryAromaticRingsOfSize(*either, 6, 2), 1u);
  EXPECT_EQ(QvCountQueryAromaticRingsOfSize(*either, 6, 1), 0u);
  const auto five = SingleOrAromaticRing("C1CCCC1");
  EXPECT_EQ(QvCountQueryAromaticRingsOfSize(*five, 5, 2), 0u);
  EXPECT_EQ(QvCountQueryAromaticRingsOfSize(*ParseScreenQuery("C1-,:C-,:C-,:C-,:C-,:C-,:1"), 6, 2),
            0u)
      << "'-' fixes an aliphatic bond: the OR deduces no aromaticity";
  EXPECT_EQ(QvCountQueryAromaticRingsOfSize(*ParseScreenQuery("c1ccccc1"), 6, 3), 1u);

  // Each atom may be carbon or nitrogen, so neither a carbon nor a nitrogen can be demanded, not
  // even one.
  const auto lists = ParseScreenQuery("[C,N]1[C,N][C,N][C,N][C,N][C,N]1");
  EXPECT_EQ(QvCountQueryCarbocyclesOfSize(*lists, 6), 0u);
  EXPECT_EQ(QvCountQueryRingsWithMinCarbons(*lists, 6, 1), 0u);
  EXPECT_EQ(QvCountQueryRingsWithMinElement(*lists, 6, 7, 1), 0u);
  // Only one of the two alternatives contains nitrogen. In the next check both do, so the ring
  // with nitrogen is certain.
  EXPECT_EQ(
      QvCountQueryRingsWithMinElement(*ParseScreenQuery("[$(c1ccncc1),$(c1ccccc1)]"), 6, 7, 1), 0u);
  EXPECT_EQ(
      QvCountQueryRingsWithMinElement(*ParseScreenQuery("[$(c1ccncc1),$(n1ccccc1C)]"), 6, 7, 1),
      1u);
  EXPECT_EQ(QvCountQueryRingsWithMinElement(*ParseScreenQuery("C[N;r6]"), 6, 7, 1), 1u)
      << "a ring-size demand outside the query's rings";
  // The ring size named in the atom is five, which says nothing about rings of six.
  EXPECT_EQ(QvCountQueryRingsWithMinElement(*ParseScreenQuery("C[N;r5]"), 6, 7, 1), 0u);
  // Nitrogen or oxygen leaves the element open, but either one is a heteroatom, so the hetero ring
  // is certain.
  EXPECT_EQ(QvCountQueryHeteroRingsOfSize(*ParseScreenQuery("C1CC[N,O]CC1"), 6, 1), 1u);
  EXPECT_EQ(QvCountQuerySaturatedRingsOfSize(*ParseScreenQuery("C1-C-C-C-C-C-1"), 6), 1u);
  // Unmarked bonds may be aromatic, so unlike the explicit single bonds above they don't prove
  // saturation.
  EXPECT_EQ(QvCountQuerySaturatedRingsOfSize(*ParseScreenQuery("C1CCCCC1"), 6), 0u);
  // The filter keeps the three ring carbons and leaves out the carbon in the chain.
  EXPECT_EQ(QvCountQueryAtomsOfElement(*ParseScreenQuery("C1CC1CN"), QvAtomIsInRing(), 6), 3u);
}

}  // namespace
