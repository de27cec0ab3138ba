// Ring enumeration (any simple cycle, each atom set once), listed ring sizes, ring atoms with
// many ring bonds and the bridged or crowded test.

#include "chem/screens/ring_patterns.h"
#include "chem/screens/screen_search.h"  // the answers on a screen target

#include <gtest/gtest.h>

#include <string>

#include "chem/perception/rings.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// Tests ring enumeration by size, counts of ring atoms with many ring bonds and the bridged-ring
// check, mostly against fixed values. A fused outline counts as a ring as well as the small rings
// inside it. QvCountRingsOfSize and QvGetRingVectorOfSize answer the same question in two forms,
// so some tests set one against the other. Patterns exist for sizes 3 to 30 and stop at 4,096
// matches; outside that range the pattern is null and the count is 0.
TEST(RingPatterns, CacheCoversThreeToThirty) {
  EXPECT_EQ(QvGetRingPattern(2), nullptr);
  EXPECT_EQ(QvGetRingPattern(31), nullptr);
  EXPECT_EQ(QvGetRingPattern(-1), nullptr);
  ASSERT_NE(QvGetRingPattern(3), nullptr);
  EXPECT_EQ(QvGetRingPattern(3)->GetPattern().NumAtoms(), 3u);
  EXPECT_EQ(QvGetRingPattern(30)->GetPattern().NumAtoms(), 30u);
  EXPECT_EQ(QvGetRingPattern(6)->GetMaxMatches(), 4096);
  EXPECT_EQ(QvGetRingPattern(6), QvGetRingPattern(6));
}

TEST(RingPatterns, CountsRingsOfEachSize) {
  struct Case {
    const char* smiles;
    std::vector<std::pair<unsigned, unsigned>> sizes;  // size, rings
    // Both are "at least" counts: the centre of spiropentane has four ring bonds and appears in
    // each of them.
    unsigned threeRingBonds, fourRingBonds;
  };
  // Norbornane has bridges of 2, 2 and 1 atoms between two bridgeheads. Two bridges make a ring,
  // so 2 + 2 + 2 gives one 6-ring and 2 + 1 + 2 gives two 5-rings. Cubane's single 8-ring stands
  // for several cycles through the same eight atoms.
  const Case cases[] = {
      {"c1ccccc1", {{6, 1}, {5, 0}, {12, 0}}, 0, 0},
      {"C1CC1", {{3, 1}}, 0, 0},
      {"c1ccc2ccccc2c1", {{6, 2}, {10, 1}, {8, 0}}, 2, 0},
      {"C12C3C4C1C5C2C3C45", {{4, 6}, {6, 16}, {8, 1}}, 8, 0},  // cubane
      {"C1CC2CCC1C2", {{5, 2}, {6, 1}}, 2, 0},                  // norbornane
      {"C1CC2CCC1CC2", {{6, 3}}, 2, 0},                         // bicyclo[2.2.2]octane
      {"C12(CC1)CC2", {{3, 2}}, 1, 1},                          // spiropentane
      {"CCCCCC", {{3, 0}, {6, 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = ScreenMol(c.smiles);
    for (const auto& [size, rings] : c.sizes)
      EXPECT_EQ(QvCountRingsOfSize(*mol, size), rings) << size;
    EXPECT_EQ(QvCountRingAtomsWith3RingBonds(*mol), c.threeRingBonds);
    EXPECT_EQ(QvCountRingAtomsWith4RingBonds(*mol), c.fourRingBonds);
  }
  EXPECT_EQ(QvCountRingsOfSize(*ScreenMol("C1CC1"), 31), 0u);
}

TEST(RingPatterns, HostileRingSystems) {
  const char* c60 =
      "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8C%10="
      "C%10C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5C(=C81)C%10="
      "C23";
  const auto fullerene = ScreenMol(c60);
  // Confirms that the SMILES, split over several literals, was joined and read as a whole before
  // any ring is counted.
  ASSERT_EQ(fullerene->NumAtoms(), 60u);
  struct Expected {
    unsigned size, rings;
  };
  // RDKit finds 268 and 531 for sizes 14 and 16 with maxMatches=4096, which it applies to
  // the embeddings before keeping one per atom set; without the limit it finds 300 and 870.
  for (const Expected& e : {Expected{5, 12}, {6, 20}, {12, 90}, {14, 300}, {16, 870}})
    EXPECT_EQ(QvCountRingsOfSize(*fullerene, e.size), e.rings) << e.size;
  // This size stays below the limit, so the count and the list length can be compared in full.
  EXPECT_EQ(QvCountRingsOfSize(*fullerene, 16), QvGetRingVectorOfSize(*fullerene, 16).size());
  // A result of 4096 therefore means at least that many rings, not an exact number.
  EXPECT_EQ(QvCountRingsOfSize(*fullerene, 20), 4096u) << "stops at the match limit";
  EXPECT_EQ(QvCountRingsOfSize(*fullerene, 30), 4096u);
  // The 10-rings are pairs of hexagons sharing a bond, 6 + 6 - 2 atoms each. Six pairs include the
  // central hexagon and six lie along the rim, which makes 12.
  const auto coronene = ScreenMol("c1cc2ccc3ccc4ccc5ccc6ccc1c7c2c3c4c5c67");
  for (const Expected& e : {Expected{6, 7}, {10, 12}, {14, 21}, {18, 24}})
    EXPECT_EQ(QvCountRingsOfSize(*coronene, e.size), e.rings) << e.size;
}

TEST(RingPatterns, CountsAgreeWithTheRingSets) {
  // Chords give one atom set several cycles; each set counts once, as in the unique matches.
  for (const char* smiles : {"C12C3C1C23", "C12C3C4C1C5C2C3C45", "c1ccc2ccccc2c1", "C1CC2CCC1CC2",
                             "C1C2CC3CC1CC(C2)C3", "C12(CC1)CC2"})
    for (unsigned size = 3; size <= 10; ++size) {
      // The first SMILES bonds each of four atoms to the other three. Its three 4-cycles run over
      // one atom set and count as one ring.
      const auto mol = ScreenMol(smiles);
      EXPECT_EQ(QvCountRingsOfSize(*mol, size), QvGetRingVectorOfSize(*mol, size).size())
          << smiles << " size " << size;
    }
}

TEST(RingPatterns, RingsKeepRingOrder) {
  const auto mol = ScreenMol("c1ccccc1C");
  // The caller owns the returned iterator, hence the unique_ptr.
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBondSet>> ring(QvGetRingsOfSize(*mol, 6));
  ASSERT_TRUE(ring->IsValid());
  const auto& atoms = ring->Target()->GetAtomVector();
  const auto& bonds = ring->Target()->GetBondVector();
  ASSERT_EQ(atoms.size(), 6u);
  ASSERT_EQ(bonds.size(), 6u);
  // Bond k joins atoms k and k + 1, and the modulo closes the ring: bond 5 joins atoms 5 and 0.
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_EQ(atoms[k]->GetBond(atoms[(k + 1) % 6]), bonds[k]) << "bond " << k;
  // A 6-ring can be walked from six starts in two directions, yet these 12 walks must yield one
  // entry.
  ring->Next();
  EXPECT_FALSE(ring->IsValid());
}

TEST(RingPatterns, ListedSizesWithinRingSystems) {
  const auto mol = ScreenMol("C1CCCCCCCCCCC1");  // one 12-ring
  std::vector<std::uint32_t> systems(mol->GetMaxAtomIdx(), 0);
  // Fills one system number per atom index, so the vector needs GetMaxAtomIdx entries beforehand.
  // The returned count goes with the array into each call below.
  const unsigned count = QvDetermineRingSystems(*mol, systems.data());
  EXPECT_FALSE(QvHasRingOfListedSize(*mol, count, systems.data(), {13, 14, 15}));
  EXPECT_TRUE(QvHasRingOfListedSize(*mol, count, systems.data(), {10, 11, 12}));
  // Sizes are matched exactly: a 12-ring satisfies neither 10 or 11 here nor 13 to 15 above.
  EXPECT_FALSE(QvHasRingOfListedSize(*mol, count, systems.data(), {10, 11}));
  EXPECT_FALSE(QvHasRingOfListedSize(*mol, count, systems.data(), {}));  // an empty list
  // A system count of 0 leaves nothing to search, even though the array still holds the 12-ring's
  // numbers.
  EXPECT_FALSE(QvHasRingOfListedSize(*mol, 0, systems.data(), {12}));
}

TEST(RingPatterns, QueryRingsOfRecursiveAlternatives) {
  // A molecule may match through either alternative, so only rings present in both can be
  // required. Here the 6-ring counts are 1 and 0, which gives 0; in the next query both are 1,
  // which gives 1.
  EXPECT_EQ(QvCountQueryRingsOfSize(*ParseScreenQuery("[$(c1ccccc1),$(C1CCCC1)]"), 6), 0u);
  EXPECT_EQ(QvCountQueryRingsOfSize(*ParseScreenQuery("[$(c1ccccc1),$(c1ccccc1C)]"), 6), 1u);
  EXPECT_EQ(QvCountQueryRingsOfSize(*ParseScreenQuery("c1ccc2ccccc2c1"), 10), 1u);
}

TEST(RingPatterns, BridgedOrCrowded) {
  struct Case {
    const char* smiles;
    bool bridged;
  };
  const Case cases[] = {
      {"C1CC2CCC1C2", true},      // norbornane: pattern 1
      {"C1CC2CCC1CC2", true},     // bicyclo[2.2.2]octane: pattern 4
      {"C1CC2CC1C2", true},       // bicyclo[2.1.1]hexane
      {"c1ccc2ccccc2c1", false},  // ortho-fused
      {"C1CCC2CCCCC2C1", false},  // decalin
      {"C1CCCCC1", false},
      {"C1CC[Si]1(C)(C)(C)C", true},  // a ring atom with five heavy neighbours
  };
  for (const Case& c : cases) {
    const auto mol = ScreenMol(c.smiles);
    EXPECT_EQ(QvHasBridgedRingOrHighDegreeRingAtom(*mol), c.bridged) << c.smiles;
    // The scope lives to the end of the loop body, so the same question is asked once without and
    // once with a screen target, and the answers must agree.
    const QvScreenTargetScope scope(*mol);
    EXPECT_EQ(QvHasBridgedRingOrHighDegreeRingAtom(*mol), c.bridged) << c.smiles << ", target";
  }
}

TEST(RingPatterns, Predicates) {
  const auto mol = ScreenMol("CC(C)(C)N");
  // The four atoms with one heavy neighbour are the three methyl carbons and the nitrogen.
  EXPECT_EQ(QvCount(*mol, QvHasHvyDegree(1)), 4u);
  EXPECT_EQ(QvCount(*mol, QvIsHetero()), 1u);
  // The central carbon has four heavy neighbours but lies in no ring, so it must not count.
  EXPECT_EQ(QvCount(*mol, QvHighDegreeRingAtom()), 0u);
}

}  // namespace
