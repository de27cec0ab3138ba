/*
 * Checks how large rings are recognised, walked and drawn, first through the single steps and then
 * through QvGenerate2DCoords. Molecules come from SMILES, and RingSystem perceives their rings
 * before they go to the step under test. Several steps share the atom path from QvFindRingPath:
 * the sites for heteroatoms, substituents and fused rings are positions in that path, not atom
 * indices. Tests of refused layouts first write 7 into all coordinates, so that an untouched
 * molecule can be told from a drawn one.
 */
#include "chem/depict/macrocycle_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "layout_test_util.h"

namespace {

using QvLayoutTest::Atoms;
using QvLayoutTest::Bonds;
using QvLayoutTest::Distance;
using QvLayoutTest::FromSmiles;
using QvLayoutTest::Point;
using QvLayoutTest::Positions;

// The first carbon opens the ring and the last of the n - 1 further ones closes it, so
// Cycloalkane(12) has twelve atoms written in ring order. A ring needs n of at least 3; with n = 0
// the unsigned n - 1 would wrap.
std::string Cycloalkane(unsigned n) { return "C1" + std::string(n - 1, 'C') + "1"; }

// Ring-system molecules as the layout hands them over: rings perceived.
QvChem::QvGraphMol RingSystem(const std::string& smiles) {
  QvChem::QvGraphMol mol = FromSmiles(smiles);
  QvChem::QvPerceiveRings(mol);
  return mol;
}

// The 7.0f used by the tests is exact in float and in double, so AllCoordsAre can compare with ==
// and needs no tolerance.
void SetAllCoords(QvChem::QvMolBase& mol, float value) {
  for (const QvChem::QvAtomBase* atom : Atoms(mol)) mol.SetCoords(atom, value, value, value);
}

// The z coordinate counts as well, so a layout that only flattened the molecule to z = 0 would be
// noticed.
bool AllCoordsAre(const QvChem::QvMolBase& mol, double value) {
  const std::vector<Point> points = Positions(mol);
  return std::all_of(points.begin(), points.end(), [value](const Point& p) {
    return p.x == value && p.y == value && p.z == value;
  });
}

std::vector<double> BondLengths(const QvChem::QvMolBase& mol) {
  // The points are looked up by atom index below, so this relies on Positions returning them in
  // index order.
  const std::vector<Point> points = Positions(mol);
  std::vector<double> lengths;
  for (const QvChem::QvBondBase* bond : Bonds(mol))
    lengths.push_back(Distance(points[bond->GetBgnIdx()], points[bond->GetEndIdx()]));
  return lengths;
}

TEST(MacrocycleTest, WhichRingSystemsAreMacrocycles) {
  struct Case {
    const char* smiles;
    unsigned minSize;
    bool macrocycle;
    const char* why;
  };
  // Neighbouring rows bracket a limit: nine atoms pass a minimum of 9 but fail one of 10, and a
  // nine-ring with three single bonds is refused where one with four is accepted. The ring-closing
  // bond is single in both unsaturated rows and belongs to that count.
  const Case cases[] = {
      {"C1CCCCCCC1", 9, false, "eight atoms"},
      {"C1CCCCCCCC1", 9, true, "nine single bonds"},
      {"C1CCCCCCCC1", 10, false, "fewer atoms than the size"},
      {"C1=C=CC=C=CC=C=C1", 9, false, "three single bonds in the large ring"},
      {"C1=C=CC=C=CC=CC1", 9, true, "a fourth single bond"},
      {"c1ccc2ccccc2c1CCCCCCCCC", 9, false, "large only as a chain"},
      {"c1ccc2c(c1)CCCCCCCCCC2", 9, true, "benzo-fused twelve-ring"},
      {"CC1CCCCCCCCC1.C1CCCCC1", 9, true, "the second system does not matter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QvChem::QvGraphMol mol = FromSmiles(c.smiles);
    EXPECT_EQ(QvChem::QvHasMacrocycle(mol, c.minSize), c.macrocycle);
  }
}

TEST(MacrocycleTest, RingSizesAndPaths) {
  EXPECT_EQ(QvChem::QvSmallestMacrocycleSize(RingSystem(Cycloalkane(12))), 12u);
  // The twelve are the two shared benzene atoms, 3 and 4, and the ten CH2 groups; the outer
  // perimeter of both rings together would be 16.
  EXPECT_EQ(QvChem::QvSmallestMacrocycleSize(RingSystem("c1ccc2c(c1)CCCCCCCCCC2")), 12u);
  // Zero stands for no macrocycle. This molecule has twelve atoms but only six in its ring, and
  // the next one has a ring of eight, which is too small.
  EXPECT_EQ(QvChem::QvSmallestMacrocycleSize(RingSystem("C1CCCCC1CCCCCC")), 0u);
  EXPECT_EQ(QvChem::QvSmallestMacrocycleSize(RingSystem("C1CCCCCCC1")), 0u);

  QvChem::QvGraphMol ring = RingSystem(Cycloalkane(12));
  const std::vector<QvChem::QvAtomBase*> atoms = Atoms(ring);
  EXPECT_EQ(QvChem::QvCountAtomRingBondsOfSize(atoms[0], 12), 2u);
  EXPECT_EQ(QvChem::QvCountAtomRingBondsOfSize(atoms[0], 11), 0u);
  std::vector<QvChem::QvAtomBase*> path;
  ASSERT_TRUE(QvChem::QvFindRingPath(atoms[3], 12, path));
  ASSERT_EQ(path.size(), 12u);
  EXPECT_EQ(path.front(), atoms[3]);
  // The index wraps at 12, so the bond from the last path atom back to atoms[3] is checked too,
  // and the path is shown to be closed.
  for (size_t i = 0; i < path.size(); ++i) EXPECT_TRUE(path[i]->IsConnected(path[(i + 1) % 12]));
  // The path still holds the twelve atoms found above; a failed search must empty it instead of
  // leaving the earlier ring to the caller.
  EXPECT_FALSE(QvChem::QvFindRingPath(atoms[3], 11, path));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(QvChem::QvFindRingPath(nullptr, 12, path));
  EXPECT_FALSE(QvChem::QvFindRingPath(atoms[3], 2, path));
}

TEST(MacrocycleTest, SitesOfTheMacrocycle) {
  QvChem::QvGraphMol mol = RingSystem("C1CCOCCCCCC1CC(C)C");
  const std::vector<QvChem::QvAtomBase*> atoms = Atoms(mol);
  // Counting starts at the first atom and does not pass the second. From atom 10, away from the
  // ring, that gives atoms 10 to 13, so 4; from atom 8 it runs round the ring to atom 0, so 9.
  EXPECT_EQ(QvChem::QvBranchSize(atoms[10], atoms[9]), 4);
  EXPECT_EQ(QvChem::QvBranchSize(atoms[8], atoms[9]), 9);  // the rest of the ring
  EXPECT_EQ(QvChem::QvBranchSize(nullptr, atoms[9]), 0);

  std::vector<QvChem::QvAtomBase*> path;
  ASSERT_TRUE(QvChem::QvFindRingPath(atoms[0], 10, path));
  QvChem::QvMacrocycleSites sites;
  QvChem::QvCollectMacrocycleSites(path, sites);
  ASSERT_EQ(sites.heteroatoms.size(), 1u);
  EXPECT_EQ(path[sites.heteroatoms[0]], atoms[3]);
  const auto branch = std::find_if(sites.substituents.begin(), sites.substituents.end(),
                                   [&](const auto& s) { return path[s.first] == atoms[9]; });
  // The iterator is dereferenced next, so a missing entry has to stop the test here.
  ASSERT_NE(branch, sites.substituents.end());
  EXPECT_EQ(branch->second, 4);
  // The ether oxygen has two neighbours and no hydrogens: no substituent entry.
  EXPECT_TRUE(std::none_of(sites.substituents.begin(), sites.substituents.end(),
                           [&](const auto& s) { return path[s.first] == atoms[3]; }));
}

TEST(MacrocycleTest, FusedSmallRingSites) {
  QvChem::QvGraphMol mol = RingSystem("c1ccc2c(c1)CCCCCCCCCC2");
  std::vector<QvChem::QvAtomBase*> path;
  const std::vector<QvChem::QvAtomBase*> atoms = Atoms(mol);
  // Atom 6 is the first CH2 group and lies in the large ring only.
  ASSERT_TRUE(QvChem::QvFindRingPath(atoms[6], 12, path));
  std::vector<std::vector<QvChem::QvAtomBase*>> rings;
  std::vector<QvChem::QvFusedRingSite> sites;
  QvChem::QvFindFusedSmallRings(mol, path, 12, rings, sites);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].size(), 6u);
  ASSERT_EQ(sites.size(), 2u);
  for (const QvChem::QvFusedRingSite& site : sites) {
    // The field is an index into rings, which holds one ring here. The sites are the two fusion
    // atoms; the other four benzene atoms are not on the path.
    EXPECT_EQ(site.ring, 0);
    EXPECT_TRUE(site.leaves);
    EXPECT_TRUE(path[site.position] == atoms[3] || path[site.position] == atoms[4]);
  }
}

// Every cycloalkane from 9 to 64 atoms lies on a lattice boundary: unit bonds, one long bond
// across the defect of an odd ring, and no atoms crowding each other.
TEST(MacrocycleTest, CycloalkanesOfEverySize) {
  for (unsigned n = 9; n <= 64; ++n) {
    SCOPED_TRACE(n);
    QvChem::QvGraphMol mol = RingSystem(Cycloalkane(n));
    ASSERT_TRUE(QvChem::QvLayoutMacrocycle(mol));
    unsigned unit = 0, long_ = 0;
    // For n = 9 this counts eight unit bonds and one long one, for n = 10 only unit bonds. The
    // window for the long bond holds sqrt(3), about 1.732, the distance of second neighbours in a
    // honeycomb of unit bonds. A length in neither window is not counted and makes the sum below
    // fall short of n.
    for (const double length : BondLengths(mol)) {
      if (std::fabs(length - 1.0) < 1e-3) ++unit;
      else if (length > 1.6 && length < 1.8) ++long_;
    }
    EXPECT_EQ(long_, n % 2);
    EXPECT_EQ(unit + long_, n);
    EXPECT_GE(QvLayoutTest::ClosestNonBonded(mol), 0.999);
    for (const Point& p : Positions(mol)) EXPECT_EQ(p.z, 0.0);
  }
}

TEST(MacrocycleTest, RingsOutsideTheBoundsAreRefusedUntouched) {
  // Eight is just below the smallest ring drawn, 65 and 66 are just above the largest. With one
  // odd and one even size, parity cannot be what decides the refusal.
  for (const unsigned n : {8u, 65u, 66u}) {
    SCOPED_TRACE(n);
    QvChem::QvGraphMol mol = RingSystem(Cycloalkane(n));
    SetAllCoords(mol, 7.0f);
    EXPECT_FALSE(QvChem::QvLayoutMacrocycle(mol));
    EXPECT_TRUE(AllCoordsAre(mol, 7.0));
  }
}

// Three paths of six bonds between two atoms: the twelve-rings cross each other.
TEST(MacrocycleTest, CrossingMacrocyclesAreRefused) {
  QvChem::QvGraphMol mol = RingSystem("C12CCCCCC(CCCCC1)CCCCC2");
  // Two of the three paths always close a ring of twelve, so the molecule does count as a
  // macrocycle. The refusal below therefore comes from the layout and not from recognition.
  ASSERT_TRUE(QvChem::QvHasMacrocycle(mol, 9));
  SetAllCoords(mol, 7.0f);
  EXPECT_FALSE(QvChem::QvLayoutMacrocycle(mol));
  EXPECT_TRUE(AllCoordsAre(mol, 7.0));
}

TEST(MacrocycleTest, FusedBenzeneIsARegularHexagonOutside) {
  QvChem::QvGraphMol mol = RingSystem("c1ccc2c(c1)CCCCCCCCCC2");
  ASSERT_TRUE(QvChem::QvLayoutMacrocycle(mol));
  const std::vector<Point> points = Positions(mol);
  Point centre{0, 0, 0};
  // Atoms 0 to 5 are the benzene ring. The corners of a regular hexagon are as far from its centre
  // as from their neighbours, so unit bonds ask for a radius of 1.0; equal bond lengths alone
  // would also fit a squashed ring.
  for (unsigned i = 0; i < 6; ++i) centre.x += points[i].x / 6, centre.y += points[i].y / 6;
  for (unsigned i = 0; i < 6; ++i) EXPECT_NEAR(Distance(points[i], centre), 1.0, 0.02);
  for (const QvChem::QvBondBase* bond : Bonds(mol))
    EXPECT_NEAR(Distance(points[bond->GetBgnIdx()], points[bond->GetEndIdx()]), 1.0, 0.02);
  EXPECT_GE(QvLayoutTest::ClosestNonBonded(mol), 0.9);
}

TEST(MacrocycleTest, RegularRingPlacement) {
  QvChem::QvGraphMol mol = RingSystem("C1CCCCC1");
  const std::vector<QvChem::QvAtomBase*> ring = Atoms(mol);
  QvChem::QvMacrocyclePositions empty(6);
  // The ring is built onto atoms that already have a place. With none placed the call has to fail
  // and add nothing to the table.
  EXPECT_FALSE(QvChem::QvPlaceRegularRing(ring, 0, 0, empty, 0));
  EXPECT_EQ(empty.Size(), 0u);

  QvChem::QvMacrocyclePositions same(6);
  same.Set(0, 1.0f, 1.0f), same.Set(1, 1.0f, 1.0f);
  // Two atoms on one point give neither a side length nor a direction.
  EXPECT_FALSE(QvChem::QvPlaceRegularRing(ring, 0, 0, same, 0));
  EXPECT_EQ(same.Size(), 2u);

  // The pair (0,0)-(1.5,0): counter-clockwise goes up, clockwise down; with the centre
  // below, the ring goes up.
  for (const auto& [mode, up] : {std::pair{1u, true}, std::pair{2u, false}, std::pair{0u, true}}) {
    QvChem::QvMacrocyclePositions table(6);
    table.Set(0, 0.0f, 0.0f), table.Set(1, 1.5f, 0.0f);
    ASSERT_TRUE(QvChem::QvPlaceRegularRing(ring, 0.75f, -5.0f, table, mode));
    ASSERT_EQ(table.Size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
      const uint32_t j = (i + 1) % 6;
      // The side length comes from the placed pair, so it is 1.5 here and not the unit bond.
      EXPECT_NEAR(std::hypot(table.X(j) - table.X(i), table.Y(j) - table.Y(i)), 1.5, 1e-4);
    }
    // Atom 3 lies opposite the given edge, 1.5 * sqrt(3) or about 2.6 above or below it, so its
    // sign shows the side clearly.
    EXPECT_EQ(table.Y(3) > 0.0f, up) << mode;
  }
}

TEST(MacrocycleTest, ClashesLeaveBondedPairsOut) {
  QvChem::QvGraphMol mol = RingSystem("CC.C");
  QvChem::QvMacrocyclePositions table(3);
  table.Set(0, 0.0f, 0.0f), table.Set(1, 0.3f, 0.0f);
  EXPECT_EQ(QvChem::QvCountLayoutClashes(table, mol), 0);
  table.Set(2, 0.0f, 0.5f);
  // Atom 2 is 0.5 from atom 0 and about 0.583 from atom 1, so both pairs clash. At 0.59 the
  // distance to atom 1 grows to about 0.66 and only atom 0 still counts; at 0.61 neither does. The
  // limit thus lies between 0.59 and 0.61.
  EXPECT_EQ(QvChem::QvCountLayoutClashes(table, mol), 2);
  table.Set(2, 0.0f, 0.59f);
  EXPECT_EQ(QvChem::QvCountLayoutClashes(table, mol), 1);
  table.Set(2, 0.0f, 0.61f);
  EXPECT_EQ(QvChem::QvCountLayoutClashes(table, mol), 0);
}

TEST(MacrocycleTest, RelaxationPushesOnlyNonBondedAtomsAndKeepsFixedOnes) {
  QvChem::QvGraphMol mol = RingSystem("CC.C");
  {
    // A bonded pair 0.5 apart: nothing moves, one step.
    QvChem::QvMacrocyclePositions table(3);
    table.Set(0, 0.0f, 0.0f), table.Set(1, 0.5f, 0.0f);
    // The pass that finds nothing to push is counted, so the result is 1 and not 0.
    EXPECT_EQ(QvChem::QvRelaxMacrocycle(table, mol, {}), 1u);
    EXPECT_EQ(table.X(1), 0.5f);
  }
  {
    QvChem::QvMacrocyclePositions table(3);
    table.Set(0, 0.0f, 0.0f), table.Set(1, 0.5f, 0.0f), table.Set(2, 0.0f, 0.5f);
    // The flags go by atom: the 1 pins atom 0, while atoms 1 and 2 may move.
    const unsigned steps = QvChem::QvRelaxMacrocycle(table, mol, {1, 0, 0});
    EXPECT_LE(steps, QvChem::kMacrocycleRelaxSteps);
    EXPECT_EQ(table.X(0), 0.0f);  // fixed
    EXPECT_EQ(table.Y(0), 0.0f);
    EXPECT_GT(table.Y(2), 0.5f);  // pushed away from atom 0
    EXPECT_GT(std::hypot(table.X(2) - table.X(1), table.Y(2) - table.Y(1)), std::hypot(0.5, 0.5));
  }
  {
    // Ten atoms on top of each other keep pushing: the step bound ends it.
    QvChem::QvGraphMol crowd = RingSystem("C.C.C.C.C.C.C.C.C.C");
    QvChem::QvMacrocyclePositions table(10);
    // No two starting points are equal, so there is a direction between the atoms of every pair.
    for (uint32_t i = 0; i < 10; ++i) table.Set(i, 0.01f * float(i), 0.003f * float(i * i));
    EXPECT_EQ(QvChem::QvRelaxMacrocycle(table, crowd, {}), QvChem::kMacrocycleRelaxSteps);
  }
}

TEST(MacrocycleTest, GenerateWithTemplatesDrawsTheLattice) {
  QvChem::QvGraphMol mol = FromSmiles("CC(C)C1CCCCCCCCCCC1CCc1ccccc1");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, true));
  EXPECT_EQ(mol->GetDimension(), 2u);
  const std::vector<Point> points = Positions(mol);
  for (const QvChem::QvBondBase* bond : Bonds(mol)) {
    // Skipping chain and aromatic bonds leaves the bonds of the large ring, the ones the lattice
    // has to keep at unit length.
    if (!bond->IsInRing() || bond->IsAromatic()) continue;
    EXPECT_NEAR(Distance(points[bond->GetBgnIdx()], points[bond->GetEndIdx()]), 1.0, 1e-3);
  }
  EXPECT_GE(QvLayoutTest::ClosestNonBonded(mol), 0.5);
}

// A failed lattice layout fails the whole call: no coordinates, no dimension. Without
// templates the same molecule is drawn as a polygon.
TEST(MacrocycleTest, FailedLatticeLayoutFailsTheCall) {
  // In the second molecule the failing ring comes first and a butane piece follows. Its atoms must
  // keep the 7 as well, so nothing is drawn after a failure.
  for (const std::string& smiles : {Cycloalkane(66), Cycloalkane(70) + ".CCCC",
                                    std::string("C12CCCCCC(CCCCC1)CCCCC2")}) {
    SCOPED_TRACE(smiles);
    QvChem::QvGraphMol mol = FromSmiles(smiles);
    mol->SetDimension(0);
    SetAllCoords(mol, 7.0f);
    EXPECT_FALSE(QvChem::QvGenerate2DCoords(mol, true));
    EXPECT_EQ(mol->GetDimension(), 0u);
    EXPECT_TRUE(AllCoordsAre(mol, 7.0));
    // The same object is used again, so the failed call must leave the molecule fit for a second
    // layout.
    EXPECT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
    EXPECT_EQ(mol->GetDimension(), 2u);
  }
  // Pieces before the failing one keep their layout.
  QvChem::QvGraphMol mol = FromSmiles("CCCC." + Cycloalkane(70));
  SetAllCoords(mol, 7.0f);
  EXPECT_FALSE(QvChem::QvGenerate2DCoords(mol, true));
  const std::vector<Point> points = Positions(mol);
  EXPECT_NE(points[0].x, 7.0);
  // Points 0 to 3 belong to the butane chain; the seventy-ring begins at index 4.
  EXPECT_TRUE(std::all_of(points.begin() + 4, points.end(), [](const Point& p) { return p.x == 7.0; }));
}

// Large substituents go on convex corners, where their free direction points out of the ring.
TEST(MacrocycleTest, OutsideBranchesAvoidConcaveCorners) {
  QvChem::QvGraphMol mol = RingSystem("C1CCCCCCCCCCCCC1");
  std::vector<QvChem::QvAtomBase*> path;
  ASSERT_TRUE(QvChem::QvFindRingPath(Atoms(mol)[0], 14, path));
  QvChem::QvMacrocycleSites sites;
  QvChem::QvCollectMacrocycleSites(path, sites);
  std::vector<int32_t> outside(14, 0);
  // This vector is indexed by atom, the site entries by path position. QvAddOutsideBranches has to
  // translate, which is why the weights are read back at positions 0 and 5.
  outside[path[0]->GetIdx()] = 10, outside[path[5]->GetIdx()] = 3;
  QvChem::QvAddOutsideBranches(path, outside, sites);
  const auto weight = [&](int32_t position) {
    for (const auto& [q, w] : sites.substituents)
      if (q == position) return w;
    // A missing entry gives -1, since 0 is a real weight, that of a plain CH2 group.
    return -1;
  };
  EXPECT_EQ(weight(0), 10);  // the CH2 entry of weight 0 grows
  EXPECT_EQ(weight(5), 3);
  EXPECT_EQ(weight(1), 0);
  const QvChem::QvMacrocycleShapeChoice choice = QvChem::QvSelectMacrocycleShape(14, {}, sites);
  ASSERT_TRUE(choice.hasShape);
  const std::vector<QvChem::QvHexVertex> perimeter = choice.shape.Perimeter();
  // Adding the rotation modulo 14 turns a path position into a perimeter index; with a rotation of
  // 10, position 5 would sit on vertex 1.
  for (const int32_t position : {0, 5})
    EXPECT_EQ(choice.shape.CornerType(perimeter[(position + choice.rotation) % 14]), 1);
}

}  // namespace

namespace {

// Without a macrocycle the template flag changes nothing.
TEST(MacrocycleTest, TemplateFlagLeavesOtherMoleculesAlone) {
  const char* cases[] = {
      "CCO", "c1ccccc1CC(=O)O", "C1CCCCCCC1", "C12CCC3C(CCC4CC(O)CCC34C)C1CCC2",
      "C1CC2CCC1CC2", "c1ccc2ccccc2c1CCCCCCCCC", "C/C=C/C.CC[C@H](N)O",
  };
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    // Each layout gets its own freshly parsed molecule, so the second cannot start from the
    // coordinates of the first.
    QvChem::QvGraphMol with = FromSmiles(smiles), without = FromSmiles(smiles);
    ASSERT_TRUE(QvChem::QvGenerate2DCoords(with, true));
    ASSERT_TRUE(QvChem::QvGenerate2DCoords(without, false));
    const std::vector<Point> a = Positions(with), b = Positions(without);
    for (size_t i = 0; i < a.size(); ++i) {
      // The comparison is exact: the flag must not even change the order of the arithmetic when
      // there is no macrocycle.
      EXPECT_EQ(a[i].x, b[i].x);
      EXPECT_EQ(a[i].y, b[i].y);
    }
  }
}

}  // namespace
