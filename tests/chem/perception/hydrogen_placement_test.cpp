/*
 * Checks where explicit hydrogens end up in 3D: bond lengths, angles and torsions for common
 * centres, a hydroxyl that turns to an acceptor, and the return value when an atom is too crowded.
 * Heavy atoms get coordinates first and the molecule is marked as 3D; then hydrogens are added and
 * placed in one call, or placed alone if they are already atoms. Results are read back as
 * distances in the units of the input and angles in radians. The last test checks the length,
 * angle and acceptor functions directly.
 */
#include "chem/perception/hydrogen_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/geometry.h"
#include "chem/perception/hydrogens.h"
#include "kekule_builder.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvGetAtomAngle;
using QvChem::QvGetDistance;
using QvTestBuild::Atoms;

constexpr double kDeg = M_PI / 180.0;

struct Point {
  double x, y, z;
};

// A 3D molecule from the builder's notation with the heavy atoms at the given points; its
// implicit hydrogens are then made explicit and placed.
std::unique_ptr<QvChem::QvGraphMolecule> Placed(const char* text,
                                                const std::vector<Point>& points,
                                                bool* result = nullptr) {
  auto mol = QvTestBuild::Make(text);
  std::vector<QvAtomBase*> atoms = Atoms(*mol);
  // Points go to atoms in the order of the notation. The shorter list ends the loop, so atoms
  // without a point keep the coordinates they had.
  for (std::size_t i = 0; i < points.size() && i < atoms.size(); ++i)
    mol->SetCoords(atoms[i], points[i].x, points[i].y, points[i].z);
  // Dimension and heavy-atom positions must be set before the next call, since the hydrogens are
  // placed from them.
  mol->SetDimension(3);
  // The last argument asks for coordinates, and the return value then tells whether placement
  // succeeded.
  const bool placed = QvChem::QvAddExplicitHydrogens(*mol, false, true);
  if (result != nullptr) *result = placed;
  return mol;
}

// Returns the hydrogens in neighbour order. Tests that treat the first one as the reference for
// angles and torsions rely on that order.
std::vector<QvAtomBase*> HydrogensOf(const QvAtomBase* heavy) {
  std::vector<QvAtomBase*> hydrogens;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(heavy->GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next())
    if (nbrs->Target()->IsHydrogen()) hydrogens.push_back(nbrs->Target());
  return hydrogens;
}

Point At(const QvChem::QvMolBase& mol, const QvAtomBase* atom) {
  Point p{};
  mol.GetCoords(atom, p.x, p.y, p.z);
  return p;
}

TEST(HydrogenPlacementTest, MethaneIsTetrahedral) {
  bool ok = false;
  auto mol = Placed("C", {{0, 0, 0}}, &ok);
  EXPECT_TRUE(ok);
  const QvAtomBase* carbon = Atoms(*mol)[0];
  const std::vector<QvAtomBase*> hs = HydrogensOf(carbon);
  ASSERT_EQ(hs.size(), 4u);
  const Point first = At(*mol, hs[0]);
  // With no neighbour to give a direction, the first hydrogen goes along the x axis.
  EXPECT_NEAR(first.x, 1.1, 1e-6);  // graph molecules keep float coordinates
  EXPECT_EQ(first.y, 0.0);
  // The second hydrogen is set at exactly 109.5 degrees from the first. Four directions cannot all
  // be 109.5 degrees apart, as the regular angle is about 109.47, so the pairs below get half a
  // degree of tolerance.
  EXPECT_NEAR(QvGetAtomAngle(*mol, hs[0], carbon, hs[1]), 109.5 * kDeg, 1e-6);
  for (const QvAtomBase* h : hs) EXPECT_NEAR(QvGetDistance(*mol, carbon, h), 1.1, 1e-6);
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = i + 1; j < 4; ++j)
      EXPECT_NEAR(QvGetAtomAngle(*mol, hs[i], carbon, hs[j]), 109.47 * kDeg, 0.5 * kDeg);
}

// The oxygen is away from the origin to show that placement is relative to it: the first
// hydrogen's x is 1 + 0.95 = 1.95.
TEST(HydrogenPlacementTest, WaterAngle) {
  auto mol = Placed("O", {{1, 2, 3}});
  const QvAtomBase* oxygen = Atoms(*mol)[0];
  const std::vector<QvAtomBase*> hs = HydrogensOf(oxygen);
  ASSERT_EQ(hs.size(), 2u);
  EXPECT_NEAR(At(*mol, hs[0]).x, 1.95, 1e-6);
  EXPECT_NEAR(QvGetDistance(*mol, oxygen, hs[1]), 0.95, 1e-6);
  EXPECT_NEAR(QvGetAtomAngle(*mol, hs[0], oxygen, hs[1]), 104.5 * kDeg, 1e-6);
}

TEST(HydrogenPlacementTest, EtheneIsPlanarAndAcetyleneLinear) {
  // The double bond is tilted off the axes, so the right angles cannot come from simply following
  // the x axis.
  auto ethene = Placed("C=C", {{0, 0, 0}, {1.33, 0.2, 0.1}});
  const std::vector<QvAtomBase*> atoms = Atoms(*ethene);
  for (int end = 0; end < 2; ++end) {
    for (const QvAtomBase* h : HydrogensOf(atoms[end])) {
      EXPECT_NEAR(QvGetDistance(*ethene, atoms[end], h), 1.08, 1e-6);
      EXPECT_NEAR(QvGetAtomAngle(*ethene, h, atoms[end], atoms[1 - end]), 120 * kDeg, 1e-6);
    }
  }
  // Every hydrogen lies in the plane of one end's substituents.
  const std::vector<QvAtomBase*> h0 = HydrogensOf(atoms[0]);
  for (const QvAtomBase* h : HydrogensOf(atoms[1])) {
    // In a flat molecule a hydrogen at the far end is either cis, with a torsion of 0, or trans,
    // with pi. Both are accepted, because the loop meets one of each.
    const double torsion = QvChem::QvGetAtomAbsDihedral(*ethene, h0[0], atoms[0], atoms[1], h);
    EXPECT_TRUE(torsion < 1e-5 || std::fabs(torsion - M_PI) < 1e-5) << torsion;
  }

  auto acetylene = Placed("C#C", {{0, 0, 0}, {1.2, 0, 0}});
  const std::vector<QvAtomBase*> hs = HydrogensOf(Atoms(*acetylene)[0]);
  ASSERT_EQ(hs.size(), 1u);
  const Point h = At(*acetylene, hs[0]);
  // The hydrogen lies on the far side of its carbon from the triple bond, hence the negative x.
  EXPECT_NEAR(h.x, -1.06, 1e-6);
  EXPECT_EQ(h.y, 0.0);
}

TEST(HydrogenPlacementTest, TolueneMethylStandsPerpendicularToTheRing) {
  std::vector<Point> points = {{0, 0, 0}};  // the methyl carbon, then the ring
  for (int i = 0; i < 6; ++i) {
    // The ring centre is at x = 1.5 + 1.4 = 2.9. Starting at pi puts the first ring atom at 2.9 -
    // 1.4 = 1.5, next to the methyl carbon, and the rest follow in bonding order.
    const double angle = M_PI + i * M_PI / 3;
    points.push_back({1.5 + 1.4 + 1.4 * std::cos(angle), 1.4 * std::sin(angle), 0});
  }
  auto mol = Placed("Cc1ccccc1", points);
  const std::vector<QvAtomBase*> atoms = Atoms(*mol);
  const std::vector<QvAtomBase*> hs = HydrogensOf(atoms[0]);
  ASSERT_EQ(hs.size(), 3u);
  // Measured from the first hydrogen over the methyl-ring bond to a neighbouring ring atom, so 90
  // degrees means the hydrogen stands straight above or below the ring.
  const double torsion = QvChem::QvGetAtomAbsDihedral(*mol, hs[0], atoms[0], atoms[1], atoms[2]);
  EXPECT_NEAR(torsion, 90 * kDeg, 1e-5);
  for (const QvAtomBase* h : hs) {
    EXPECT_NEAR(QvGetDistance(*mol, atoms[0], h), 1.1, 1e-6);
    EXPECT_NEAR(QvGetAtomAngle(*mol, h, atoms[0], atoms[1]), 109.5 * kDeg, 1.0 * kDeg);
  }
}

TEST(HydrogenPlacementTest, HydroxylPointsAtANearbyCarbonylOxygen) {
  // O0(H)-C1-C2=O3 with the two oxygens 2.5 apart: the hydroxyl hydrogen turns to O3.
  auto mol = QvTestBuild::Make("OCC=O");
  std::vector<QvAtomBase*> atoms = Atoms(*mol);
  const Point places[] = {{0, 0, 0}, {-1.43, 0, 0}, {-2.0, 1.3, 0}, {-1.0, 2.2, 0.5}};
  for (int i = 0; i < 4; ++i) mol->SetCoords(atoms[i], places[i].x, places[i].y, places[i].z);
  mol->SetDimension(3);
  ASSERT_TRUE(QvChem::QvAddExplicitHydrogens(*mol, true, true));
  const std::vector<QvAtomBase*> hs = HydrogensOf(atoms[0]);
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_NEAR(QvGetDistance(*mol, atoms[0], hs[0]), 0.95, 1e-6);
  // Turning to the acceptor changes only the torsion; the length of 0.95 and the angle of 109.5
  // degrees stay as for any hydroxyl.
  EXPECT_NEAR(QvGetAtomAngle(*mol, atoms[1], atoms[0], hs[0]), 109.5 * kDeg, 1e-6);
  // In the plane of C1, O0 and the acceptor, on the acceptor's side.
  EXPECT_NEAR(QvChem::QvGetAtomAbsDihedral(*mol, atoms[3], atoms[1], atoms[0], hs[0]), 0.0,
              1e-5);
}

TEST(HydrogenPlacementTest, PlacedHydrogensCountAndCrowdedAtomsFail) {
  // One hydrogen already away from the carbon: only the three others move.
  auto mol = QvTestBuild::Make("[H]C([H])([H])[H]");
  // The notation starts with a hydrogen, so the carbon is atom 1 and the hydrogens still to be
  // placed are atoms 2 to 4.
  std::vector<QvAtomBase*> atoms = Atoms(*mol);
  mol->SetCoords(atoms[0], 0.0, 0.0, 1.1);
  mol->SetDimension(3);
  // All hydrogens are atoms already, so placement is called by itself.
  EXPECT_TRUE(QvChem::QvPlaceHydrogens3D(*mol));
  EXPECT_NEAR(At(*mol, atoms[0]).z, 1.1, 1e-6);
  for (int i : {2, 3, 4}) {
    EXPECT_NEAR(QvGetDistance(*mol, atoms[1], atoms[i]), 1.1, 1e-6);
    EXPECT_NEAR(QvGetAtomAngle(*mol, atoms[0], atoms[1], atoms[i]), 109.5 * kDeg, 0.5 * kDeg);
  }

  // Five neighbours counting the new hydrogen: false, the hydrogen stays on its atom.
  auto crowded = QvTestBuild::Make("[PH](F)(F)(F)F");
  std::vector<QvAtomBase*> p = Atoms(*crowded);
  // The first point is the phosphorus and the others are the four fluorines, in a cross around it.
  const Point arms[] = {{0, 0, 0}, {1.5, 0, 0}, {-1.5, 0, 0}, {0, 1.5, 0}, {0, -1.5, 0}};
  for (int i = 0; i < 5; ++i) crowded->SetCoords(p[i], arms[i].x, arms[i].y, arms[i].z);
  crowded->SetDimension(3);
  EXPECT_FALSE(QvChem::QvAddExplicitHydrogens(*crowded, false, true));
  const std::vector<QvAtomBase*> hs = HydrogensOf(p[0]);
  // False reports the failed placement only; the hydrogen has still been added and bonded.
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_EQ(QvGetDistance(*crowded, p[0], hs[0]), 0.0);
}

TEST(HydrogenPlacementTest, TablesAndAcceptors) {
  auto mol = QvTestBuild::Make("CC(=O)Nc1ncccc1[SH]");
  // Indices follow the notation: 0 is the methyl carbon, 2 the carbonyl oxygen, 3 the amide
  // nitrogen, 4 to 9 the ring with its nitrogen at 5, and 10 the sulfur.
  std::vector<QvAtomBase*> atoms = Atoms(*mol);
  // The second argument is the hybridization code, and it decides over the atom's real state: the
  // same methyl carbon gives three lengths, shortest for code 1.
  EXPECT_DOUBLE_EQ(QvChem::QvGetBondLengthToHydrogen(*atoms[0], 1), 1.06);
  EXPECT_DOUBLE_EQ(QvChem::QvGetBondLengthToHydrogen(*atoms[0], 2), 1.08);
  EXPECT_DOUBLE_EQ(QvChem::QvGetBondLengthToHydrogen(*atoms[0], 3), 1.1);
  EXPECT_DOUBLE_EQ(QvChem::QvGetBondLengthToHydrogen(*atoms[2], 2), 0.95);
  EXPECT_DOUBLE_EQ(QvChem::QvGetBondLengthToHydrogen(*atoms[10], 3), 1.3);
  EXPECT_TRUE(QvChem::QvIsAcceptorLikeAtom(*atoms[2]));   // carbonyl oxygen, degree 1
  EXPECT_FALSE(QvChem::QvIsAcceptorLikeAtom(*atoms[3]));  // amide nitrogen
  // The ring flag is set by hand, so the answer does not depend on ring perception having run.
  atoms[5]->SetInRing(true);
  EXPECT_TRUE(QvChem::QvIsAcceptorLikeAtom(*atoms[5]));   // ring nitrogen of degree 2
  EXPECT_FALSE(QvChem::QvIsAcceptorLikeAtom(*atoms[10])); // thiol sulfur, degree 2, no ring
  // The sulfur has degree 2 (one neighbour, one hydrogen): the 102 degree special case.
  EXPECT_DOUBLE_EQ(QvChem::QvGetAngleToHydrogen(*atoms[10], *atoms[9], 3), 1.7802358370342164);
  // In radians, 109.5 degrees for code 3 and, on the next line, 120 degrees for code 2.
  EXPECT_DOUBLE_EQ(QvChem::QvGetAngleToHydrogen(*atoms[0], *atoms[1], 3), 1.9111355309337912);
  EXPECT_DOUBLE_EQ(QvChem::QvGetAngleToHydrogen(*atoms[0], *atoms[1], 2), 2.0943951023931957);
}

}  // namespace
