// Ring polygons: fused, spiro and bridged ring systems, the ring search and the fusion
// tests, and ring flags that promise rings the search cannot find.

#include "chem/depict/layout_rings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layout_test_util.h"
#include "tests/chem/perception/mol_builder.h"

namespace {

using QvLayoutTest::Distance;
using QvLayoutTest::FromSmiles;
using QvLayoutTest::Point;
using QvLayoutTest::Positions;

constexpr double kPi = 3.14159265358979323846;

Point Centroid(const std::vector<Point>& p, const std::vector<unsigned>& atoms) {
  Point c{0, 0, 0};
  for (const unsigned a : atoms) c.x += p[a].x / atoms.size(), c.y += p[a].y / atoms.size();
  return c;
}

// Bonds that close rings are not walked by the embedding, so they come out 1.0 long only when
// the polygons of a system fit together.
TEST(LayoutRings, FusedAndSpiroSystemsFitTogether) {
  struct Case {
    const char* smiles;
    const char* name;
    double closest;  // smallest distance between atoms not bonded
  };
  const Case cases[] = {
      {"c1ccccc1", "benzene", std::sqrt(3.0)},
      {"c1ccc2ccccc2c1", "naphthalene", std::sqrt(3.0)},
      {"c1ccc2cc3ccccc3cc2c1", "anthracene", std::sqrt(3.0)},
      {"c1ccc2c(c1)ccc1ccccc12", "phenanthrene", std::sqrt(3.0)},
      {"c1cc2ccc3cccc4ccc(c1)c2c34", "pyrene", std::sqrt(3.0)},
      {"c1cc2ccc3ccc4ccc5ccc6ccc1c7c2c3c4c5c67", "coronene", std::sqrt(3.0)},
      {"c1ccc2c(c1)c1ccccc1c1ccccc21", "triphenylene", std::sqrt(3.0)},
      {"C1CC2CCC3C(CCC4CCCCC34)C2C1", "steroid skeleton", 1.17},
      {"c1ccc2cccc2cc1", "azulene", 1.17},
      {"c1ccc2[nH]ccc2c1", "indole", 1.17},
      {"C1CCC2(CC1)CCCC2", "spiro[4.5]decane", 2 * std::sin(33 * kPi / 180)},
      {"C1CC2(C1)CC21CC1", "two spiro three-rings on a four-ring", 1.0},
      {"C1CCC2(CC1)CCC1(CC2)CCCC1", "dispiro chain", 1.0},  // two hexagons 60 degrees apart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvChem::QvGraphMol mol = FromSmiles(c.smiles);
    const std::string warnings =
        QvLayoutTest::Warnings([&] { ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false)); });
    EXPECT_EQ(warnings, "");
    const std::vector<Point> p = Positions(mol);
    for (const QvChem::QvBondBase* bond : QvLayoutTest::Bonds(mol))
      EXPECT_NEAR(Distance(p[bond->GetBgnIdx()], p[bond->GetEndIdx()]), 1.0, 1e-4);
    EXPECT_GT(QvLayoutTest::ClosestNonBonded(mol), c.closest - 1e-3);
  }
}

TEST(LayoutRings, FusedRingsTurnAwayAndSpiroRingsCentreInTheGap) {
  // Naphthalene: the second hexagon lies across the shared bond from the first.
  QvChem::QvGraphMol naphthalene = FromSmiles("c1ccc2ccccc2c1");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(naphthalene, false));
  const std::vector<Point> n = Positions(naphthalene);
  EXPECT_NEAR(Distance(Centroid(n, {0, 1, 2, 3, 8, 9}), Centroid(n, {3, 4, 5, 6, 7, 8})),
              std::sqrt(3.0), 1e-4);

  // Spiro[4.5]decane: the six-ring sits in the larger gap at atom 3, symmetric about its
  // bisector, so both centroids line up with the spiro atom.
  QvChem::QvGraphMol spiro = FromSmiles("C1CCC2(CC1)CCCC2");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(spiro, false));
  const std::vector<Point> s = Positions(spiro);
  const Point six = Centroid(s, {0, 1, 2, 3, 4, 5}), five = Centroid(s, {3, 6, 7, 8, 9});
  const double a = std::atan2(six.y - s[3].y, six.x - s[3].x);
  const double b = std::atan2(five.y - s[3].y, five.x - s[3].x);
  EXPECT_NEAR(std::fabs(std::remainder(a - b, 2 * kPi)), kPi, 1e-4);
  EXPECT_NEAR(Distance(s[2], s[6]), Distance(s[4], s[9]), 1e-4);
}

TEST(LayoutRings, RingSearchAndCanonicalRings) {
  QvChem::QvGraphMol mol = FromSmiles("c1ccc2ccccc2c1");
  QvChem::QvPerceiveRings(mol);
  const QvChem::QvLayout layout(mol);
  const uint32_t fusion = layout.Slots(3)[layout.SlotOf(3, 8)].bond;
  QvChem::QvLayoutRingList list;
  QvChem::QvFindRingsThroughBond(layout, fusion, list);
  ASSERT_EQ(list.rings.size(), 2u);  // the two hexagons, not the ten-ring around both
  EXPECT_EQ(list.rings[0].atoms, (std::vector<uint32_t>{0, 1, 2, 3, 8, 9}));
  EXPECT_EQ(list.rings[1].atoms, (std::vector<uint32_t>{3, 4, 5, 6, 7, 8}));
  QvChem::QvFindRingsThroughBond(layout, fusion, list);
  EXPECT_EQ(list.rings.size(), 2u);  // found again, not listed again
  EXPECT_EQ(QvChem::QvFindFusionBond(layout, list.rings[0], list.rings[1]), fusion);
  EXPECT_EQ(QvChem::QvFindSpiroAtom(layout, list.rings[0], list.rings[1]), QvChem::kNoLayoutAtom);

  EXPECT_TRUE(QvChem::QvIsOrthoFusionBond(layout, fusion));
  EXPECT_FALSE(QvChem::QvIsOrthoFusionBond(layout, layout.Slots(0)[0].bond));
  QvChem::QvGraphMol biphenyl = FromSmiles("c1ccccc1-c1ccccc1");
  const std::vector<QvChem::QvBondBase*> bonds = QvLayoutTest::Bonds(biphenyl);
  EXPECT_FALSE(QvChem::QvIsOrthoFusionBond(biphenyl, *bonds[6]));
  EXPECT_FALSE(QvChem::QvIsOrthoFusionBond(biphenyl, *bonds[0]));
}

// Two rings sharing two bonds at an atom with four ring bonds are bridged, not fused.
TEST(LayoutRings, BridgedRingsHaveNoFusionBond) {
  QvTest::MolBuilder m;
  const std::vector<unsigned> a = m.Atoms(6, 7);
  for (const auto& [x, y] : std::vector<std::pair<unsigned, unsigned>>{
           {0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 4}, {4, 0}, {1, 5}, {5, 6}, {6, 1}})
    m.Bond(a[x], a[y]);
  QvChem::QvPerceiveRings(m.Mol());
  const QvChem::QvLayout layout(m.Mol());
  QvChem::QvLayoutRing first, second;
  first.atoms = {0, 1, 2, 3};
  second.atoms = {0, 1, 2, 4};
  EXPECT_EQ(QvChem::QvFindFusionBond(layout, first, second), QvChem::kNoLayoutBond);
  const uint32_t shared = layout.Slots(1)[layout.SlotOf(1, 2)].bond;
  EXPECT_FALSE(QvChem::QvIsUniqueFusion(layout, 1, shared, first, second));

  // Bridged systems still get a full layout (without templates, a distorted one).
  for (const char* smiles : {"C1CC2CC1CC2", "C1CC2CCC1CC2", "C12C3C4C1C5C2C3C45"}) {
    SCOPED_TRACE(smiles);
    QvChem::QvGraphMol mol = FromSmiles(smiles);
    EXPECT_EQ(QvLayoutTest::Warnings([&] { EXPECT_TRUE(QvChem::QvGenerate2DCoords(mol, false)); }),
              "");
    EXPECT_GT(QvLayoutTest::ClosestNonBonded(mol), 0.1);
  }
}

// Ring flags set by hand that no ring backs: the search finds nothing, warns once, and the
// atoms are drawn as chain atoms.
TEST(LayoutRings, RingFlagsWithoutRingsWarnAndStillLayOut) {
  struct Case {
    const char* smiles;
    std::vector<unsigned> ringAtoms;
    std::vector<std::pair<unsigned, unsigned>> ringBonds;
  };
  const Case cases[] = {
      {"CCCC", {1}, {}},
      {"CCCC", {1, 2}, {{1, 2}}},
      {"CCCCC1CCCCC1", {1, 2}, {{1, 2}}},  // the real ring later is drawn as usual
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvChem::QvGraphMol mol = FromSmiles(c.smiles);
    QvChem::QvPerceiveRings(mol);
    const std::vector<QvChem::QvAtomBase*> atoms = QvLayoutTest::Atoms(mol);
    for (const unsigned a : c.ringAtoms) atoms[a]->SetInRing(true);
    for (const auto& [x, y] : c.ringBonds) mol->GetBond(atoms[x], atoms[y])->SetInRing(true);
    bool laidOut = false;
    const std::string warnings =
        QvLayoutTest::Warnings([&] { laidOut = QvChem::QvGenerate2DCoords(mol, false); });
    EXPECT_TRUE(laidOut);
    EXPECT_NE(warnings.find("Problem initializing ring information"), std::string::npos);
    const std::vector<Point> p = Positions(mol);
    for (const QvChem::QvBondBase* bond : QvLayoutTest::Bonds(mol))
      EXPECT_NEAR(Distance(p[bond->GetBgnIdx()], p[bond->GetEndIdx()]), 1.0, 0.76);
    EXPECT_GT(QvLayoutTest::ClosestNonBonded(mol), 0.5);
  }
}

// A complete graph has a ring system of thousands of three-rings that nothing fuses: the
// ring search lists each once and the layout finishes.
TEST(LayoutRings, DenseRingSystemsFinish) {
  QvTest::MolBuilder m;
  const std::vector<unsigned> a = m.Atoms(6, 30);
  for (unsigned i = 0; i < a.size(); ++i)
    for (unsigned j = i + 1; j < a.size(); ++j) m.Bond(a[i], a[j]);
  QvChem::QvPerceiveRings(m.Mol());
  QvChem::QvLayout layout(m.Mol());
  layout.atoms[0].placed = 1;
  QvChem::QvLayoutRingList list;
  QvChem::QvCollectLayoutRings(layout, 0, list);
  EXPECT_EQ(list.rings.size(), 30u * 29 * 28 / 6);  // every triangle, once
  EXPECT_TRUE(QvChem::QvGenerate2DCoords(m.Mol(), false));
}

}  // namespace
