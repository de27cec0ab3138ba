// The aromatic-ring step of bond-order perception on flat rings read without bond orders:
// which rings become aromatic, where hydrogens and charges go, and which double bonds the
// Kekule step then gives them.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "chem/perception/bond_orders_3d.h"
#include "tests/chem/perception/geometry_builder.h"

namespace {

using QvTest::Mol3D;

// A group hung on the ring. position indexes RingCase::ring, length is the bond length handed to
// Radial, and expectedOrder is compared with the perceived order. The length alone separates the
// quinone row (1.23, order 2) from the hydroquinone row (1.36, order 1).
struct Substituent {
  unsigned position;
  unsigned atomicNum;
  double length;
  unsigned expectedOrder;
};

struct RingCase {
  const char* what;
  std::vector<unsigned> ring;
  std::vector<Substituent> substituents;
  bool hydrogens;  // explicit hydrogens on every ring atom without a substituent
  bool aromatic;
  // Counts double bonds between ring neighbours only. The quinone's two C=O are checked through
  // expectedOrder, and its four other carbons pair into the 2 given here.
  unsigned ringDoubles;
  // Only listed positions are checked, here and in charges, so a row that must prove the absence
  // of hydrogens has to say so with an explicit zero, as pyridine does with {0, 0}.
  std::vector<std::pair<unsigned, unsigned>> implicitH = {};  // ring position, count
  std::vector<std::pair<unsigned, int>> charges = {};         // ring position, charge
  int presetCharge = 0;                                  // on ring position 0 before perceiving
};

TEST(BondOrderRingsTest, FlatRingsGetAromaticityHydrogensChargesAndDoubleBonds) {
  const RingCase cases[] = {
      {"pyridine", {7, 6, 6, 6, 6, 6}, {}, false, true, 3, {{0, 0}}, {{0, 0}}},
      {"pyrrole: the nitrogen takes a hydrogen", {7, 6, 6, 6, 6}, {}, false, true, 2, {{0, 1}}},
      {"imidazole: hydrogen on the first nitrogen",
       {7, 6, 7, 6, 6},
       {},
       false,
       true,
       2,
       {{0, 1}, {2, 0}}},
      {"imidazole: hydrogen follows the atom order",
       {6, 6, 7, 6, 7},
       {},
       false,
       true,
       2,
       {{2, 1}, {4, 0}}},
      {"furan", {8, 6, 6, 6, 6}, {}, false, true, 2},
      {"thiophene", {16, 6, 6, 6, 6}, {}, false, true, 2},
      {"benzene with hydrogens", {6, 6, 6, 6, 6, 6}, {}, true, true, 3},
      {"pyridinium: N-H gets the charge",
       {7, 6, 6, 6, 6, 6},
       {},
       true,
       true,
       3,
       {{0, 0}},
       {{0, 1}}},
      {"uracil: both ring nitrogens take hydrogens",
       {7, 6, 7, 6, 6, 6},
       {{1, 8, 1.23, 2}, {3, 8, 1.23, 2}},
       false,
       true,
       1,
       {{0, 1}, {2, 1}}},
      {"para-quinone with short C=O: not aromatic",
       {6, 6, 6, 6, 6, 6},
       {{0, 8, 1.23, 2}, {3, 8, 1.23, 2}},
       false,
       false,
       2},
      {"hydroquinone with long C-O: aromatic",
       {6, 6, 6, 6, 6, 6},
       {{0, 8, 1.36, 1}, {3, 8, 1.36, 1}},
       false,
       true,
       3},
      {"nitrogen with charge -1 is never aromatic",
       {7, 6, 6, 6, 6, 6},
       {},
       false,
       false,
       3,
       {},
       {{0, -1}},
       -1},
      {"pyridinium given its charge: aromatic without a hydrogen",
       {7, 6, 6, 6, 6, 6},
       {},
       false,
       true,
       3,
       {{0, 0}},
       {{0, 1}},
       1},
      {"nitrogen with charge +2 is never aromatic",
       {7, 6, 6, 6, 6, 6},
       {},
       false,
       false,
       3,
       {},
       {{0, 2}},
       2},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Mol3D m;
    const std::vector<unsigned> ring = m.Ring(c.ring, c.ring.size() == 6 ? 1.39 : 1.38);
    // ~0u marks a ring position without a substituent; the hydrogen loop below relies on it to
    // leave occupied positions alone.
    std::vector<unsigned> substituent(ring.size(), ~0u);
    for (const Substituent& s : c.substituents)
      substituent[s.position] = m.Radial(ring[s.position], s.atomicNum, s.length);
    if (c.hydrogens)
      for (std::size_t k = 0; k < ring.size(); ++k)
        if (substituent[k] == ~0u) m.Radial(ring[k], 1, 1.05);
    // Has to precede perception, which depends on the charge: the same bare pyridine ring is
    // aromatic with 0 or +1 but not with -1 or +2.
    m.At(ring[0])->SetFormalCharge(c.presetCharge);
    QvChem::QvPerceiveBondOrders(m.Mol());

    unsigned ringDoubles = 0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      // The modulo brings in the closing bond: for k = 5 in a six-membered ring the neighbour is
      // position 0. Each ring bond is thus visited once, and the sum needs no halving.
      const unsigned next = ring[(k + 1) % ring.size()];
      ringDoubles += m.Order(ring[k], next) == 2;
      EXPECT_EQ(m.At(ring[k])->IsAromatic(), c.aromatic) << k;
      EXPECT_EQ(m.AromaticBond(ring[k], next), c.aromatic) << k;
      // The total cannot show that the double bonds are spread out; two of the three in a benzene
      // ring could still meet at one atom. This bounds every ring atom separately.
      EXPECT_LE(m.Doubles(ring[k]), 1u) << k;
    }
    EXPECT_EQ(ringDoubles, c.ringDoubles);
    for (const Substituent& s : c.substituents)
      EXPECT_EQ(m.Order(ring[s.position], substituent[s.position]), s.expectedOrder) << s.position;
    for (const auto& [k, count] : c.implicitH)
      EXPECT_EQ(m.At(ring[k])->GetImplicitHCount(), count) << k;
    for (const auto& [k, charge] : c.charges)
      EXPECT_EQ(m.At(ring[k])->GetFormalCharge(), charge) << k;
  }
}

// The table's uracil row counts one ring double bond without saying where; this test pins its
// place.
TEST(BondOrderRingsTest, UracilKeepsItsCarbonylsAndOneRingDoubleBond) {
  // Ring N1 C2 N3 C4 C5 C6: the C=O of C2 and C4 come first, the nitrogens take hydrogens,
  // and C5=C6 is the ring's only double bond.
  Mol3D m;
  const std::vector<unsigned> ring = m.Ring({7, 6, 7, 6, 6, 6}, 1.39);
  m.Radial(ring[1], 8, 1.23);
  m.Radial(ring[3], 8, 1.23);
  QvChem::QvPerceiveBondOrders(m.Mol());
  EXPECT_EQ(m.Order(ring[4], ring[5]), 2u);
  EXPECT_EQ(m.Doubles(ring[0]), 0u);
  EXPECT_EQ(m.Doubles(ring[2]), 0u);
}

}  // namespace
