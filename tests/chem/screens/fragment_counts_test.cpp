// Largest fragments and ring systems, neighbourhoods and their histogram, molecule and query.

#include <gtest/gtest.h>

#include <string>

#include "chem/perception/hydrogens.h"
#include "chem/screens/fragment_counts.h"
#include "chem/screens/screen_target.h"  // the neighbourhoods a screen target keeps
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// Measures the largest connected fragments and the surroundings of atoms, on molecules and on
// queries, against hand-worked sizes. Two tests also compare routes: they take the results on the
// plain molecule, bind a screen target, and repeat the same calls, which must give the same
// numbers. Query results count only what the query text fixes, so open elements or bond orders
// lower them. The predicate here accepts every atom, for calls that need a filter but should
// exclude nothing.
class Anything : public QvAtomPred {
 public:
  bool operator()(const QvAtomBase&) const override { return true; }
  Anything* CreateCopy() const override { return new Anything; }
};

// Marks a size that is not to be checked; as the largest unsigned value it cannot be mistaken for
// a real fragment size.
constexpr unsigned kAny = ~0u;

// The saturated sizes follow single bonds, and the plain one admits hetero atoms: ethanol gives 3
// against 2 carbons. In biphenyl each joining carbon has one single-bonded ring neighbour, so 2 +
// 2 = 4 atoms hang together.
TEST(FragmentCounts, LargestFragments) {
  struct Case {
    const char* smiles;
    unsigned carbon, ringCarbon, saturatedCarbon, saturated, ringSystem;
  };
  const Case cases[] = {
      {"CCO", 2, 0, 2, 3, 0},
      {"O=O", 0, 0, 0, 1, 0},  // a lone atom is a fragment of one
      {"Cc1ccccc1", 7, 6, 3, 3, 6},  // Kekulé orders: methyl plus the single-bonded pair
      {"c1ccccc1-c1ccccc1", 12, 6, 4, 4, 6},
      {"c1ccc2ccccc2c1", 10, 10, kAny, kAny, 10},  // singles depend on the Kekulé form
      {"CCCCCC", 6, 0, 6, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = ScreenMol(c.smiles);
    EXPECT_EQ(QvGetLargestCarbonFragment(*mol), c.carbon);
    EXPECT_EQ(QvGetLargestCarbonRingFragment(*mol), c.ringCarbon);
    if (c.saturatedCarbon != kAny) {
      EXPECT_EQ(QvGetLargestSaturatedCarbonFragment(*mol), c.saturatedCarbon);
    }
    if (c.saturated != kAny) {
      EXPECT_EQ(QvGetLargestSaturatedFragment(*mol), c.saturated);
    }
    EXPECT_EQ(QvGetLargestRingSystemSize(*mol), c.ringSystem);
  }
}

// The fragments and ring systems measured on a bound screen target's arrays against the
// molecule's own walks: fused, spiro, bridged and linked ring systems.
TEST(FragmentCounts, FragmentsWithAScreenTargetMatchTheMoleculeWalks) {
  for (const char* smiles :
       {"CCO", "Cc1ccccc1", "c1ccccc1-c1ccccc1", "c1ccc2ccccc2c1", "C1CCC2(CC1)CCCC2",
        "C1CC2CCC1C2", "C12C3C4C1C5C2C3C45", "c1ccc2c(c1)[nH]c1ccccc12.C1CCCCC1",
        "O=C(Nc1ccccc1)C1CC1c1ccc2OCOc2c1", "C1CCCCCCCCCCC1"}) {
    SCOPED_TRACE(smiles);
    const auto mol = ScreenMol(smiles);
    const auto sizes = [&] {
      return std::vector<unsigned>{QvGetLargestCarbonFragment(*mol),
                                   QvGetLargestCarbonRingFragment(*mol),
                                   QvGetLargestSaturatedCarbonFragment(*mol),
                                   QvGetLargestRingSystemSize(*mol)};
    };
    // Must run before the scope below exists; otherwise both results would come from the bound
    // target and the comparison would prove nothing.
    const std::vector<unsigned> walked = sizes();
    const QvScreenTargetScope scope(*mol);
    EXPECT_EQ(sizes(), walked);
  }
}

// A walk with one call frame per atom would go 50,000 frames deep here and could exhaust the
// stack.
TEST(FragmentCounts, LongChainDoesNotRecurse) {
  std::string smiles;
  for (int k = 0; k < 50000; ++k) smiles += "C";
  EXPECT_EQ(QvGetLargestCarbonFragment(*ScreenMol(smiles.c_str())), 50000u);
}

// The two spellings of a six-ring show the rule for open bonds: with default bonds the saturated
// size is 0, with each bond written as "-" it is 6. In "[N,O]CO" the first atom is no definite
// carbon but still joins the saturated fragment, giving 1 and 3.
TEST(FragmentCounts, QueryFragments) {
  struct Case {
    const char* smarts;
    unsigned carbon, ringCarbon, saturatedCarbon, saturated;
    const char* why;
  };
  const Case cases[] = {
      {"CCC", 3, 0, 3, 3, "default bonds between aliphatic atoms are single"},
      {"[#6][#6]", 2, 0, 0, 0, "aromaticity open: the default bond may be aromatic"},
      {"C-[#6]", 2, 0, 2, 2, ""},
      {"C1CCCCC1", 6, 6, 0, 0, "a ring carbon's ring-element term fixes no aromaticity"},
      {"C1-C-C-C-C-C-1", 6, 6, 6, 6, ""},
      {"c1ccccc1C", 7, 6, 0, 0, ""},
      {"[N,O]CO", 1, 0, 1, 3, ""},
      {"[N,O]~[N,O]", 0, 0, 0, 0, "no definite carbon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    const auto query = ParseScreenQuery(c.smarts);
    EXPECT_EQ(QvGetLargestQueryCarbonFragment(*query), c.carbon) << c.why;
    EXPECT_EQ(QvGetLargestQueryCarbonRingFragment(*query), c.ringCarbon) << c.why;
    EXPECT_EQ(QvGetLargestQuerySaturatedCarbonFragment(*query), c.saturatedCarbon) << c.why;
    EXPECT_EQ(QvGetLargestQuerySaturatedFragment(*query), c.saturated) << c.why;
  }
}

// The neighbourhoods a screen target keeps (one-word sets on small targets, a layered walk
// on larger ones) against the molecule's own walks.
TEST(FragmentCounts, NeighbourhoodsWithAScreenTargetMatchTheMoleculeWalks) {
  // Eleven heavy atoms plus twelve repeats of eight make 107, more than a 64-bit word has bits, so
  // this target takes the layered walk.
  std::string large = "OCCN(C)c1ccccc1";
  for (int k = 0; k < 12; ++k) large += "C(=O)NC1CC(S)C1";
  for (const std::string& smiles :
       {std::string("OCCN(C)c1ccccc1"), std::string("C1CC2CCC1C2"), std::string("CC(C)(C)N"),
        std::string("c1ccc2ccccc2c1O"), large}) {
    SCOPED_TRACE(smiles);
    const auto mol = ScreenMol(smiles.c_str());
    const auto counts = [&] {
      std::vector<unsigned> all;
      for (unsigned radius = 1; radius <= 3; ++radius)
        for (unsigned minimum = 1; minimum <= 6; ++minimum) {
          all.push_back(QvCountAtomsWithNearbyHeteroAtoms(*mol, minimum, radius));
          for (int element : {6, 7, 8, 16})
            all.push_back(QvCountElementWithRingAtomsNearby(*mol, element, minimum, radius));
        }
      std::map<int, int> histogram;
      QvBuildNeighborCountHistogram(histogram, *mol, 2);
      // The map is flattened into size and atom-count pairs in key order, so one vector comparison
      // covers the histogram as well.
      for (const auto& [size, atoms] : histogram) {
        all.push_back(static_cast<unsigned>(size));
        all.push_back(static_cast<unsigned>(atoms));
      }
      // The bound of 10 needs eleven entries, 0 to 10, and all eleven go into the comparison, so
      // the call has to fill each of them.
      unsigned atLeast[11];
      QvCountNeighborhoodSizes(*mol, 2, atLeast, 10);
      all.insert(all.end(), atLeast, atLeast + 11);
      return all;
    };
    const std::vector<unsigned> walked = counts();
    const QvScreenTargetScope scope(*mol);
    EXPECT_EQ(counts(), walked);
  }
}

TEST(FragmentCounts, Neighbourhoods) {
  auto methanol = ScreenMol("CO");
  const QvAtomBase* carbon = methanol->GetAtom(QvHasIdx<QvAtomBase>(0));
  EXPECT_EQ(QvCountHeteroAtomsWithinRadius(*carbon, 1), 1u);
  EXPECT_EQ(QvCountHeteroAtomsWithinRadius(*carbon, 0), 0u);
  // The molecule is changed in place and the carbon pointer taken earlier is used again. The
  // carbon then has one oxygen and three hydrogens as neighbours; the hydroxyl hydrogen is two
  // bonds away.
  QvAddExplicitHydrogens(*methanol, false, false);
  EXPECT_EQ(QvCountHeteroAtomsWithinRadius(*carbon, 1), 4u);  // the hydrogens count too

  const auto ring = ScreenMol("C1CC1");
  std::set<const QvAtomBase*> within;
  EXPECT_EQ(QvCollectAtomsWithinRadius(within, *ring->GetAtom(QvHasIdx<QvAtomBase>(0)), 3,
                                       Anything()),
            2u);  // never the start atom, though the ring leads back to it

  std::map<int, int> histogram;
  // In propane each of the three atoms has the other two within two bonds, which leaves a single
  // entry, size 2 with 3 atoms.
  EXPECT_EQ(QvBuildNeighborCountHistogram(histogram, *ScreenMol("CCC"), 2, Anything()), 1u);
  EXPECT_EQ(histogram, (std::map<int, int>{{2, 3}}));

  const auto mol = ScreenMol("OCCN(C)c1ccccc1");
  EXPECT_EQ(QvCountAtomsWithNearbyHeteroAtoms(*mol, 2, 2), 2u);  // the two CH2 carbons
  EXPECT_EQ(QvCountElementWithRingAtomsNearby(*mol, 7, 1, 1), 1u);
  // The oxygen reaches the ring through two carbons and the nitrogen, so the first ring atom is
  // four bonds away: radius 3 finds none, radius 4 finds one.
  EXPECT_EQ(QvCountElementWithRingAtomsNearby(*mol, 8, 1, 3), 0u);
  EXPECT_EQ(QvCountElementWithRingAtomsNearby(*mol, 8, 1, 4), 1u);

  const auto query = ParseScreenQuery("OCC[N,O]C1CC1");
  EXPECT_EQ(QvCountQueryAtomsWithNearbyHeteroAtoms(*query, 2, 2), 2u);
  EXPECT_EQ(QvCountQueryElementWithRingAtomsNearby(*query, 8, 1, 4), 1u);
  // N-or-O is certainly a hetero atom, which is enough for the count of 2 above, but it is not
  // certainly nitrogen, so it scores 0 here.
  EXPECT_EQ(QvCountQueryElementWithRingAtomsNearby(*query, 7, 1, 1), 0u);
}

}  // namespace
