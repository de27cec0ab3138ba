// The 3D groups: geometry preparation, shape indices, MoRSE, atomic surface areas and CPSA,
// on hand-made geometries with closed-form answers and on full rows of 3D molecules.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/atomic_properties.h"
#include "fp/mordred/cpsa.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/geometry_3d.h"
#include "fp/mordred/mordred_descriptor_schema.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/mordred/morse.h"
#include "fp/mordred/shape_3d.h"
#include "fp/mordred/surface_area.h"
#include "tests/support/molecules.h"
#include "tests/support/rdkit_data.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

using QvTest::kEgfrFile;

// z is the atomic number; the third coordinate is zc.
struct Point {
  int z;
  double x, y, zc;
};

// A geometry of the given atoms and bonds, as build_geometry_3d would make it.
QvFP::Geometry3D Geometry(const std::vector<Point>& points,
                          const std::vector<std::pair<int, int>>& bonds = {}) {
  QvFP::Geometry3D g;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    // An element without a mass gets 0 here instead of stopping the build, so a test can pass a
    // dummy atom directly to a calculator, although prepare_geometry_pair would refuse the
    // molecule.
    g.atoms.push_back({static_cast<int>(i), p.z,
                       QvFP::element_atomic_mass(static_cast<unsigned>(p.z)).value_or(0.0), p.x, p.y,
                       p.zc});
  }
  const std::size_t n = points.size();
  // Both matrices are full n by n and row-major, with zeros on the diagonal: no atom is bonded to
  // itself.
  g.distances.assign(n * n, 0.0);
  g.bonded.assign(n * n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      g.distances[i * n + j] = std::hypot(g.atoms[i].x - g.atoms[j].x, g.atoms[i].y - g.atoms[j].y,
                                          g.atoms[i].z - g.atoms[j].z);
  // Each bond is marked in both directions. With three atoms, bond {0, 1} sets entries 1 and 3. A
  // sum over the matrix therefore counts a bond twice.
  for (const auto& [i, j] : bonds) g.bonded[i * n + j] = g.bonded[j * n + i] = 1;
  return g;
}

// A 3D molecule of the given atoms, hydrogens as atoms, bonded as listed.
QvChem::QvGraphMolecule Build(const std::vector<Point>& points,
                              const std::vector<std::pair<int, int>>& bonds) {
  QvChem::QvGraphMolecule mol;
  // Keeps the atoms in the order of the points, so that the index pairs in bonds can be turned
  // into atoms.
  std::vector<QvChem::QvAtomBase*> made;
  for (const Point& p : points) {
    QvChem::QvAtomBase* atom = mol.NewAtom(static_cast<unsigned>(p.z));
    mol.SetCoords(atom, p.x, p.y, p.zc);
    made.push_back(atom);
  }
  for (const auto& [i, j] : bonds) mol.NewBond(made[i], made[j], 1);
  // Without this mark the coordinates would not count as 3D: prepare_geometry_pair gives nothing
  // for a molecule of dimension 2.
  mol.SetDimension(3);
  return mol;
}

// The calculators take a pointer because null is a valid argument that stands for "no geometry";
// these two wrappers cover the case where there is one.
std::vector<QvFP::MorseResult> Morse(const QvFP::Geometry3D& g) { return QvFP::morse_values(&g); }
std::optional<std::vector<double>> Areas(const QvFP::Geometry3D& g) {
  return QvFP::atomic_surface_areas(&g);
}

// The oxygen is atom 0 at the origin and both hydrogens lie in the xy plane. The hydrogens are 2 r
// sin(angle / 2), about 1.514, apart, which is also the largest distance in the molecule.
QvChem::QvGraphMolecule Water() {
  const double r = 0.9572, angle = 104.52 * std::numbers::pi / 180.0;
  return Build({{8, 0, 0, 0}, {1, r, 0, 0}, {1, r * std::cos(angle), r * std::sin(angle), 0}},
               {{0, 1}, {0, 2}});
}

// Stops at the limit before reading a further record. The tests that call it take an empty result
// to mean that the file is absent, and skip.
std::vector<QvChem::QvGraphMolecule> ReadSdFile(const char* path, std::size_t limit = 100000) {
  std::vector<QvChem::QvGraphMolecule> mols;
  QvChem::qvmolistream in(path);
  QvChem::QvGraphMolecule mol;
  while (mols.size() < limit && QvChem::QvReadMolecule(in, mol)) mols.push_back(mol);
  return mols;
}

// Selects by the schema's prerequisite flag and not by a list of names, so a column added with
// that flag is covered by the tests below without a change here.
std::vector<std::string> ThreeDColumns() {
  std::vector<std::string> names;
  const QvFP::DescriptorSchema& schema = *QvFP::MordredDescriptorSchema();
  for (std::size_t i = 0; i < schema.Size(); ++i)
    if (schema.Definition(i).prerequisites & QvFP::kDescriptorPrerequisiteCoordinates3D)
      names.push_back(schema.Definition(i).name);
  return names;
}

TEST(MordredGeometryTest, WaterGivesThreeAtomAndOneAtomGeometries) {
  const QvChem::QvGraphMolecule water = Water();
  const std::optional<QvFP::GeometryPair> pair = QvFP::prepare_geometry_pair(water);
  ASSERT_TRUE(pair);
  const QvFP::Geometry3D& all = pair->first;
  const QvFP::Geometry3D& heavy = pair->second;
  ASSERT_EQ(all.Size(), 3u);
  ASSERT_EQ(heavy.Size(), 1u);
  EXPECT_EQ(heavy.atoms[0].atomic_number, 8);
  EXPECT_EQ(heavy.distances, std::vector<double>{0.0});
  // The coordinates have passed through the molecule, which keeps them in single precision, hence
  // 1e-6 and not a tolerance near double precision.
  EXPECT_NEAR(all.Distance(0, 1), 0.9572, 1e-6);
  // Asked with the indices the other way round, to show that the matrix is filled on both sides of
  // the diagonal.
  EXPECT_NEAR(all.Distance(2, 0), 0.9572, 1e-6);
  EXPECT_NEAR(all.Distance(1, 2), 2 * 0.9572 * std::sin(104.52 * std::numbers::pi / 360.0), 1e-6);
  EXPECT_TRUE(all.Bonded(0, 1) && all.Bonded(2, 0));
  EXPECT_FALSE(all.Bonded(1, 2) || all.Bonded(0, 0));
  EXPECT_DOUBLE_EQ(all.atoms[1].mass, 1.008);

  // A dummy atom has no mass: no geometry at all.
  const QvChem::QvGraphMolecule dummy = Build({{0, 0, 0, 0}, {8, 1, 0, 0}}, {{0, 1}});
  EXPECT_FALSE(QvFP::prepare_geometry_pair(dummy));
  // The hydrogens the copy adds sit on their parent atom: they are taken, and the coincident
  // pairs leave GRAVH and MoRSE beyond its first column unset.
  const auto implicit = Smiles("CO");
  const std::vector<QvChem::QvAtomBase*> carbonOxygen = QvFP::molecule_atoms(*implicit);
  implicit->SetCoords(carbonOxygen[0], 5.0, 5.0, 5.0);
  implicit->SetCoords(carbonOxygen[1], 6.4, 5.0, 5.0);
  implicit->SetDimension(3);
  const std::optional<QvFP::GeometryPair> unplaced = QvFP::prepare_geometry_pair(*implicit);
  ASSERT_TRUE(unplaced);
  // Two heavy atoms, three hydrogens on the carbon and one on the oxygen. The added hydrogens
  // follow the heavy atoms, so they are indices 2 to 5.
  ASSERT_EQ(unplaced->first.Size(), 6u);
  for (std::size_t i = 2; i < 6; ++i) {
    const QvFP::Geometry3DAtom& h = unplaced->first.atoms[i];
    EXPECT_EQ(h.y, 5.0);
    // 5.0 is exact in single precision and 6.4 is not, so y can be compared exactly while x needs
    // a tolerance. Either parent is accepted, as the order of the hydrogens is not what is tested.
    EXPECT_TRUE(std::fabs(h.x - 5.0) < 1e-6 || std::fabs(h.x - 6.4) < 1e-6) << h.x;
  }
  const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*implicit);
  EXPECT_TRUE(row.Has("GRAV") && row.Has("Mor01") && row.Has("MOMI-X"));
  EXPECT_FALSE(row.Has("GRAVH") || row.Has("Mor02"));
  // 2D coordinates give none either.
  const auto flat = Smiles("CCO");
  flat->SetDimension(2);
  EXPECT_FALSE(QvFP::prepare_geometry_pair(*flat));
}

TEST(MordredGeometryTest, HeavyGeometryMarksOnlyHeavyBonds) {
  const std::vector<QvChem::QvGraphMolecule> egfr = ReadSdFile(kEgfrFile, 1);
  if (egfr.empty()) GTEST_SKIP() << kEgfrFile << " is absent (package rdkit-data)";
  const std::optional<QvFP::GeometryPair> pair = QvFP::prepare_geometry_pair(egfr[0]);
  ASSERT_TRUE(pair);
  const std::size_t atoms = egfr[0].NumAtoms();
  unsigned heavyAtoms = 0, heavyBonds = 0, allBonds = 0;
  for (const QvChem::QvAtomBase* atom : QvFP::molecule_atoms(egfr[0])) heavyAtoms += atom->GetAtomicNum() > 1;
  for (const QvChem::QvBondBase* bond : QvFP::molecule_bonds(egfr[0])) {
    ++allBonds;
    heavyBonds += bond->GetBgn()->GetAtomicNum() > 1 && bond->GetEnd()->GetAtomicNum() > 1;
  }
  EXPECT_EQ(pair->first.Size(), atoms);
  EXPECT_EQ(pair->second.Size(), heavyAtoms);
  // The marks are symmetric, so half their sum is the number of bonds.
  const auto count = [](const QvFP::Geometry3D& g) {
    unsigned marked = 0;
    for (const unsigned char b : g.bonded) marked += b;
    return marked / 2;
  };
  EXPECT_EQ(count(pair->first), allBonds);
  // The heavy geometry has its own, smaller numbering. A bond to a hydrogen must leave no mark in
  // it, and a bond between heavy atoms must survive the renumbering.
  EXPECT_EQ(count(pair->second), heavyBonds);
}

TEST(MordredShapeTest, ClosedForms) {
  const QvFP::Geometry3D single = Geometry({{6, 1, 2, 3}});
  const auto one = QvFP::geometrical_index_values(single);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->diameter, 0.0);
  EXPECT_EQ(one->radius, 0.0);
  // Both indices are ratios, with the radius or the diameter below the line. For one atom these
  // are 0, so the indices are unset while diameter and radius themselves are valid zeros.
  EXPECT_FALSE(one->shape_index || one->petitjean_index);
  const QvFP::GravitationalIndexValues lone = QvFP::gravitational_index_values(single, single);
  // With no pairs the sums are 0, not unset.
  for (const auto& value : {lone.grav, lone.grav_h, lone.grav_p, lone.grav_hp}) EXPECT_EQ(value, 0.0);
  EXPECT_EQ(QvFP::plane_of_best_fit_distance(single), 0.0);
  EXPECT_FALSE(QvFP::geometrical_index_values(QvFP::Geometry3D{}));
  EXPECT_FALSE(QvFP::principal_moments_of_inertia(QvFP::Geometry3D{}));

  const QvFP::Geometry3D line = Geometry({{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}}, {{0, 1}, {1, 2}});
  const auto three = QvFP::geometrical_index_values(line);
  ASSERT_TRUE(three);
  // The farthest atom is 2 away from either end and 1 away from the middle one. The diameter is
  // the largest of these, 2, and the radius the smallest, 1; so the indices are (2 - 1) / 1 and (2
  // - 1) / 2.
  EXPECT_EQ(three->diameter, 2.0);
  EXPECT_EQ(three->radius, 1.0);
  EXPECT_EQ(three->shape_index, 1.0);
  EXPECT_EQ(three->petitjean_index, 0.5);
  const double c2 = 12.011 * 12.011;
  const QvFP::GravitationalIndexValues g = QvFP::gravitational_index_values(line, line);
  // Each pair adds the product of its masses over the squared distance: 1 + 1 + 1/4 = 2.25 times
  // c2. The bonded sum below leaves out the end-to-end pair and keeps 2.
  EXPECT_NEAR(*g.grav, c2 * 2.25, 1e-9);  // two pairs at 1, one at 2
  EXPECT_NEAR(*g.grav_p, c2 * 2.0, 1e-9);
  // A rod of three carbons: moments 0 about its axis, 2 m about the others.
  const auto moments = QvFP::principal_moments_of_inertia(line);
  ASSERT_TRUE(moments);
  // The moments come largest first. Each end atom is 1 from the centre of mass and the middle one
  // is on it, which gives 2 m.
  EXPECT_NEAR((*moments)[0], 2 * 12.011, 1e-9);
  EXPECT_NEAR((*moments)[1], 2 * 12.011, 1e-9);
  EXPECT_NEAR((*moments)[2], 0.0, 1e-9);
  // Three points always have a plane through them, so the answer is exactly 0 with no tolerance,
  // wherever they lie.
  EXPECT_EQ(QvFP::plane_of_best_fit_distance(
                Geometry({{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 0, 5, 3}})), 0.0);

  const QvFP::Geometry3D square = Geometry({{6, 0, 0, 1}, {6, 1, 0, 1}, {6, 0, 1, 1}, {6, 1, 1, 1}});
  EXPECT_NEAR(*QvFP::plane_of_best_fit_distance(square), 0.0, 1e-12);
  // A tetrahedron's corners lie 0.5 from the plane through the middle of opposite edges.
  const QvFP::Geometry3D tetrahedron =
      Geometry({{6, 0, 0, 0}, {6, 1, 1, 0}, {6, 1, 0, 1}, {6, 0, 1, 1}});
  // Measured from the centre, the coordinates are all 0.5 or -0.5 and their cross products sum to
  // 0, so the three axes fit equally well. A plane across one of them, such as z = 0.5, gives the
  // mean distance 0.5; a tilted plane could give another value, so this also pins how such a tie
  // is settled.
  EXPECT_NEAR(*QvFP::plane_of_best_fit_distance(tetrahedron), 0.5, 1e-12);

  // Two hydrogens at one place: GRAVH meets a zero distance, GRAV does not see them.
  const QvFP::Geometry3D withH = Geometry({{6, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}});
  const QvFP::Geometry3D heavyOnly = Geometry({{6, 0, 0, 0}});
  // The heavy geometry goes first and the one with hydrogens second. The lone heavy atom has no
  // pairs, so grav is 0, while the coincident hydrogens reach only grav_h.
  const QvFP::GravitationalIndexValues h = QvFP::gravitational_index_values(heavyOnly, withH);
  EXPECT_EQ(h.grav, 0.0);
  EXPECT_FALSE(h.grav_h);
  EXPECT_EQ(h.grav_hp, 0.0);  // no bonded pairs
}

TEST(MordredMorseTest, ClosedForms) {
  const double r = 1.7;
  const std::vector<QvFP::MorseResult> pair = Morse(Geometry({{6, 0, 0, 0}, {6, r, 0, 0}}));
  ASSERT_EQ(pair.size(), 5u);
  EXPECT_EQ(pair[0].suffix, "");
  // The first column has scattering parameter 0, where every pair counts in full: one pair gives
  // 1.
  EXPECT_EQ(pair[0].values[0], 1.0);
  // Column i uses parameter i - 1 and is stored at index i - 1. Column 2 is sin(1.7) / 1.7, about
  // 0.583.
  for (int i = 2; i <= 32; ++i)
    EXPECT_NEAR(*pair[0].values[i - 1], std::sin((i - 1) * r) / ((i - 1) * r), 1e-15) << i;
  for (const QvFP::MorseResult& weighted : pair)  // carbon weighs 1 in every weighting
    EXPECT_NEAR(*weighted.values[5], *pair[0].values[5], 1e-15) << weighted.suffix;

  const std::vector<QvFP::MorseResult> h2 = Morse(Geometry({{1, 0, 0, 0}, {1, 0.74, 0, 0}}));
  ASSERT_EQ(h2[1].suffix, "m");
  // Weights are relative to carbon: hydrogen weighs about 0.0839 by mass, and the single pair
  // contributes the square, about 0.00704.
  EXPECT_NEAR(*h2[1].values[0], (1.008 / 12.011) * (1.008 / 12.011), 1e-15);

  const std::vector<QvFP::MorseResult> ru = Morse(Geometry({{44, 0, 0, 0}, {6, 2, 0, 0}}));
  std::set<std::string> suffixes;
  for (const QvFP::MorseResult& m : ru) suffixes.insert(m.suffix);
  // A weighting that lacks a value for one of the atoms is left out as a whole. Ruthenium loses
  // "se" this way, although carbon has a value for it.
  EXPECT_EQ(suffixes, (std::set<std::string>{"", "m", "v", "p"}));

  const std::vector<QvFP::MorseResult> same = Morse(Geometry({{6, 1, 1, 1}, {8, 1, 1, 1}}));
  for (const QvFP::MorseResult& m : same) {
    // Parameter 0 needs no distance, so the first column exists. The later ones would divide by
    // parameter times distance, which is 0 for coincident atoms.
    EXPECT_TRUE(m.values[0]) << m.suffix;
    for (int t = 1; t < 32; ++t) EXPECT_FALSE(m.values[t]) << m.suffix << t;
  }
  // One atom makes no pair, so there are no results at all, the same answer as for a null
  // geometry.
  EXPECT_TRUE(Morse(Geometry({{6, 0, 0, 0}})).empty());
  EXPECT_TRUE(QvFP::morse_values(nullptr).empty());
}

TEST(MordredSurfaceAreaTest, PointSetIsTheSubdividedIcosahedron) {
  const std::vector<QvFP::SpherePoint>& points = QvFP::unit_sphere_points();
  // The icosahedron's 12 corners are followed by three midpoints per face in each of four rounds:
  // 60 + 240 + 960 + 3840, together 5112. A midpoint is stored once for each of the two faces that
  // share its edge.
  ASSERT_EQ(points.size(), 5112u);
  // The same object must come back on a second call: the set is built once and shared by later
  // callers.
  EXPECT_EQ(&points, &QvFP::unit_sphere_points());
  for (const QvFP::SpherePoint& p : points)
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-15);
  // Only 2562 points differ, which is 10 * 4^4 + 2. The count holds only if both copies of a
  // midpoint are equal bit for bit, since the set compares exactly.
  EXPECT_EQ(std::set<QvFP::SpherePoint>(points.begin(), points.end()).size(), 2562u);
  // The first midpoint is that of face (0, 11, 5)'s edge from point 0 to point 11.
  QvFP::SpherePoint mid = {points[0][0] + points[11][0], points[0][1] + points[11][1],
                           points[0][2] + points[11][2]};
  std::vector<QvFP::SpherePoint> one = {mid};
  QvFP::normalize_points_from(one, 0);
  // Indices 0 to 11 are the corners, so 12 is the first midpoint, moved out to the unit sphere.
  EXPECT_EQ(points[12], one[0]);
  std::vector<QvFP::SpherePoint> zero = {{0, 0, 0}};
  QvFP::normalize_points_from(zero, 0);
  // A vector of length 0 has no direction; it stays as it is instead of turning into NaN through a
  // division by 0.
  EXPECT_EQ(zero[0], (QvFP::SpherePoint{0, 0, 0}));
}

TEST(MordredSurfaceAreaTest, ClosedForms) {
  const double fourPi = 4 * std::numbers::pi;
  const auto lone = Areas(Geometry({{6, 3, 4, 5}}));
  ASSERT_TRUE(lone);
  // The sphere's radius is carbon's 1.7 plus the probe's 1.4.
  EXPECT_NEAR((*lone)[0], fourPi * 3.1 * 3.1, 1e-12);
  EXPECT_NEAR((*lone)[0], 120.76, 0.005);

  // Two coincident equal spheres bury each other entirely.
  const auto same = Areas(Geometry({{6, 0, 0, 0}, {6, 0, 0, 0}}));
  EXPECT_EQ(*same, (std::vector<double>{0.0, 0.0}));
  // Beyond touching distance both keep their full spheres.
  const auto apart = Areas(Geometry({{6, 0, 0, 0}, {8, 6.3, 0, 0}}));
  // The radii are 3.1 and 2.92, together 6.02, which is less than the distance of 6.3.
  EXPECT_NEAR((*apart)[1], fourPi * 2.92 * 2.92, 1e-12);

  // Two overlapping spheres keep their caps outside the other: 2 pi R (R + h0), h0 the
  // distance from the centre to the plane of intersection, within the point set's resolution.
  struct Case {
    int z1, z2;
    double d;
  };
  double worst = 0.0;
  for (const Case& c : {Case{6, 6, 1.54}, Case{6, 8, 1.2}, Case{1, 17, 1.3}, Case{6, 6, 5.0},
                        Case{35, 1, 0.8}}) {
    SCOPED_TRACE(std::to_string(c.z1) + "-" + std::to_string(c.z2) + " at " + std::to_string(c.d));
    const auto areas = Areas(Geometry({{c.z1, 0.1, 0.2, 0.3}, {c.z2, 0.1, 0.2, 0.3 + c.d}}));
    ASSERT_TRUE(areas);
    const double r1 = *QvFP::element_vdw_radius(c.z1) + 1.4, r2 = *QvFP::element_vdw_radius(c.z2) + 1.4;
    // h1 is measured from the first centre towards the second. Two carbons 1.54 apart have h1 = h2
    // = 0.77, and each keeps 2 pi * 3.1 * 3.87, about 75.4. A negative value means that the plane
    // lies behind the centre, and less than half of that sphere is left.
    const double h1 = (c.d * c.d + r1 * r1 - r2 * r2) / (2 * c.d);
    const double h2 = c.d - h1;
    const double exact1 = 2 * std::numbers::pi * r1 * (r1 + h1);
    const double exact2 = 2 * std::numbers::pi * r2 * (r2 + h2);
    // 2,562 directions: each stands for about 1/2562 of the sphere; the cap edge crosses
    // some hundred of them.
    EXPECT_NEAR((*areas)[0], exact1, 0.005 * fourPi * r1 * r1);
    EXPECT_NEAR((*areas)[1], exact2, 0.005 * fourPi * r2 * r2);
    worst = std::max({worst, std::fabs((*areas)[0] - exact1) / (fourPi * r1 * r1),
                      std::fabs((*areas)[1] - exact2) / (fourPi * r2 * r2)});
  }
  // Printed for the reader only; the limit that can fail the test is the 0.5 percent above.
  std::cout << "two overlapping spheres: largest error " << worst << " of the full sphere\n";

  // A sphere inside another is buried and hides nothing of it.
  const auto inside = Areas(Geometry({{35, 0, 0, 0}, {1, 0.4, 0, 0}}));
  // 3.25 is bromine's 1.85 plus the probe's 1.4. The hydrogen's whole sphere fits within it at
  // this distance.
  EXPECT_NEAR((*inside)[0], fourPi * 3.25 * 3.25, 1e-12);
  EXPECT_EQ((*inside)[1], 0.0);

  // One atom without a radius, or with a coordinate that is NaN, leaves the whole result unset,
  // not only its own entry. A geometry without atoms is different: it has a result, and that is an
  // empty list.
  EXPECT_FALSE(Areas(Geometry({{0, 0, 0, 0}, {6, 1, 0, 0}})));
  EXPECT_FALSE(Areas(Geometry({{104, 0, 0, 0}})));
  EXPECT_FALSE(Areas(Geometry({{6, std::nan(""), 0, 0}})));
  EXPECT_FALSE(QvFP::atomic_surface_areas(nullptr));
  EXPECT_TRUE(Areas(Geometry({}))->empty());
}

// The grid finds the same neighbours as a test of all pairs: every area equals that of the
// same atom alone with each of its overlapping neighbours (nearest first), here checked by
// moving atoms far apart, which must not change the areas of the rest.
TEST(MordredSurfaceAreaTest, FarAtomsAndHugeCoordinatesChangeNothingNearby) {
  const std::vector<QvChem::QvGraphMolecule> egfr = ReadSdFile(kEgfrFile, 3);
  if (egfr.empty()) GTEST_SKIP() << kEgfrFile << " is absent (package rdkit-data)";
  for (const QvChem::QvGraphMolecule& mol : egfr) {
    const std::optional<QvFP::GeometryPair> pair = QvFP::prepare_geometry_pair(mol);
    ASSERT_TRUE(pair);
    QvFP::Geometry3D g = pair->first;
    const auto base = QvFP::atomic_surface_areas(&g);
    std::vector<Point> points;
    for (const QvFP::Geometry3DAtom& a : g.atoms) points.push_back({a.atomic_number, a.x, a.y, a.z});
    // These values are finite but far beyond the range of the built-in integers, which a grid has
    // to cope with when it assigns cells. The two atoms coincide, so even out there a neighbour
    // has to be looked for.
    points.push_back({6, 1e300, -1e300, 1e17});
    points.push_back({6, 1e300, -1e300, 1e17});
    points.push_back({6, 0, 0, 1e6});
    const auto wider = Areas(Geometry(points));
    ASSERT_TRUE(base && wider);
    // The new atoms were appended, so the old ones keep their indices. Equality is exact: a
    // changed order or set of neighbours could already show in the last bits.
    for (std::size_t i = 0; i < base->size(); ++i) EXPECT_EQ((*base)[i], (*wider)[i]) << i;
    // The third added atom, a carbon far from everything else, keeps its full sphere.
    EXPECT_NEAR((*wider)[base->size() + 2], 4 * std::numbers::pi * 3.1 * 3.1, 1e-9);
  }
}

TEST(MordredCpsaTest, ClosedForms) {
  // Areas 100, 150, 50, 100 with charges -0.3, 0.2, 0.0, 0.1.
  const std::vector<double> areas = {100, 150, 50, 100}, charges = {-0.3, 0.2, 0.0, 0.1};
  const QvFP::CPSAValues v = QvFP::cpsa_values_of(areas, charges);
  // Index k holds version k + 1. Version 1 is the plain area of the atoms with that sign; the atom
  // with charge 0 belongs to neither sign, so the positive area is 150 + 100.
  EXPECT_EQ(v.PNSA[0], 100.0);
  // Version 2 is area times total charge, and version 3 adds up area times charge atom by atom.
  // With a single negative atom the two agree. The positive side tells them apart: 250 * 0.3 = 75
  // against 30 + 10 = 40.
  EXPECT_NEAR(*v.PNSA[1], 100 * -0.3, 1e-12);
  EXPECT_NEAR(*v.PNSA[2], -30.0, 1e-12);
  // Version 4 divides version 2 by the number of all atoms, 4; version 5 divides it by the number
  // of atoms with that sign, here 1 and on the positive side 2.
  EXPECT_NEAR(*v.PNSA[3], -30.0 / 4, 1e-12);
  EXPECT_NEAR(*v.PNSA[4], -30.0, 1e-12);
  EXPECT_EQ(v.PPSA[0], 250.0);
  EXPECT_NEAR(*v.PPSA[1], 250 * 0.3, 1e-12);
  EXPECT_NEAR(*v.PPSA[2], 150 * 0.2 + 100 * 0.1, 1e-12);
  EXPECT_NEAR(*v.PPSA[4], 75.0 / 2, 1e-12);
  // DPSA is the positive area less the negative, 250 - 100. FNSA divides by the total area of 400,
  // and WNSA multiplies by it and divides by 1000.
  EXPECT_NEAR(*v.DPSA[0], 150.0, 1e-12);
  EXPECT_NEAR(*v.FNSA[0], 0.25, 1e-12);
  EXPECT_NEAR(*v.WNSA[0], 100 * 400 / 1000.0, 1e-12);
  EXPECT_NEAR(*v.RNCS, 100.0, 1e-12);  // the one negative atom: r = 1
  // The area of the most positive atom is divided by that atom's share of the positive charge: 0.2
  // of 0.3, so 150 becomes 225.
  EXPECT_NEAR(*v.RPCS, 150 / (0.2 / 0.3), 1e-12);
  // |q| = 0.2 is polar.
  EXPECT_EQ(v.TASA, 150.0);
  EXPECT_EQ(v.TPSA, 250.0);
  EXPECT_NEAR(*v.RASA, 150.0 / 400, 1e-12);

  const QvFP::CPSAValues w = QvFP::cpsa_values_of({50, 350}, {-0.1, 0.1});
  EXPECT_NEAR(*w.WNSA[0], 20.0, 1e-12);  // PNSA1 = 50, T_SA = 400

  const QvFP::CPSAValues neutral = QvFP::cpsa_values_of({10, 20, 30}, {0, 0, 0});
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(neutral.PNSA[k], 0.0) << k;
    EXPECT_EQ(neutral.PPSA[k], 0.0) << k;
    EXPECT_EQ(neutral.DPSA[k], 0.0) << k;
  }
  // Version 5 divides by the number of atoms with the sign, which is 0 here, so it is unset, and
  // so is what is derived from it. The other versions are sums over nothing and stay 0.
  EXPECT_FALSE(neutral.PNSA[4] || neutral.PPSA[4] || neutral.DPSA[4] || neutral.FNSA[4]);
  EXPECT_EQ(neutral.RNCS, 0.0);
  EXPECT_EQ(neutral.RPCS, 0.0);
  EXPECT_EQ(neutral.TASA, 60.0);
  EXPECT_EQ(neutral.TPSA, 0.0);

  const QvFP::CPSAValues buried = QvFP::cpsa_values_of({0, 0}, {-0.5, 0.5});
  // With a total area of 0 the fractions have no denominator and are unset, while the plain polar
  // area is still a valid 0.
  EXPECT_FALSE(buried.FNSA[0] || buried.WPSA[0] || buried.RASA || buried.RPSA);
  EXPECT_EQ(buried.TPSA, 0.0);
  // Versions run from 1 to 5, so 6 gives nothing; version 4 of an empty molecule would divide by
  // an atom count of 0.
  EXPECT_FALSE(QvFP::partial_surface_area(areas, charges, 6, QvFP::ChargeSign::Negative));
  EXPECT_FALSE(QvFP::partial_surface_area({}, {}, 4, QvFP::ChargeSign::Negative));
}

TEST(MordredRow3DTest, TwoDimensionalMoleculesHaveNo3DColumns) {
  const std::vector<std::string> columns = ThreeDColumns();
  // Pins the number of 3D columns, so that a lost prerequisite flag cannot quietly shrink what the
  // loops below check.
  ASSERT_EQ(columns.size(), 213u);
  for (const char* smiles : {"CCO", "c1ccccc1O", "[Na+].[Cl-]"}) {
    const auto mol = Smiles(smiles);
    for (const unsigned dimension : {0u, 2u}) {
      mol->SetDimension(dimension);
      const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(*mol);
      // Shows that the row was really computed; otherwise an empty row would pass the checks for
      // absent columns.
      EXPECT_TRUE(row.Has("nAtom"));
      for (const std::string& name : columns) EXPECT_FALSE(row.Has(name)) << smiles << " " << name;
    }
  }
}

TEST(MordredRow3DTest, WaterRowHasEvery3DColumn) {
  const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(Water());
  for (const std::string& name : ThreeDColumns()) {
    // One negative atom only: version 5 needs selected atoms, which exist for both signs.
    EXPECT_TRUE(row.Has(name)) << name;
  }
  EXPECT_NEAR(row.Float("GeomDiameter"), 2 * 0.9572 * std::sin(104.52 * std::numbers::pi / 360.0), 1e-6);
  // Hydrogens do not count for GRAV, so the oxygen is alone and there is no pair.
  EXPECT_EQ(row.Float("GRAV"), 0.0);
  EXPECT_EQ(row.Float("PBF"), 0.0);
  // Three pairs, O-H twice and H-H once, add 1 each at parameter 0.
  EXPECT_NEAR(row.Float("Mor01"), 3.0, 1e-12);
  EXPECT_NEAR(row.Float("RNCS"), row.Float("PNSA1"), 1e-12);  // the oxygen alone is negative
}

// A full row reads the molecule and the context but changes neither.
TEST(MordredRow3DTest, FullRowLeavesMoleculeAndContextUnchanged) {
  const std::vector<QvChem::QvGraphMolecule> egfr = ReadSdFile(kEgfrFile, 5);
  if (egfr.empty()) GTEST_SKIP() << kEgfrFile << " is absent (package rdkit-data)";
  for (const QvChem::QvGraphMolecule& original : egfr) {
    const QvChem::QvGraphMolecule mol = original;
    QvFP::ComputeContext context(mol);
    // This and the next two are copies, not references, so a change made to the context's own
    // values while the row is computed would show in the comparisons afterwards.
    const QvFP::GasteigerChargeResult charges = context.GasteigerCharges();
    const std::vector<double> estate = context.EStateIndices();
    const std::vector<double> labute = context.LabuteASAContributions();
    const unsigned atoms = mol.NumAtoms();
    std::vector<double> coordinates;
    for (const QvChem::QvAtomBase* atom : QvFP::molecule_atoms(mol)) {
      double x, y, z;
      ASSERT_TRUE(mol.GetCoords(atom, x, y, z));
      coordinates.insert(coordinates.end(), {x, y, z});
    }
    // Uses the context that has already handed out its charges and indices, which is how an
    // unwanted change to it could come to light.
    const QvFP::DescriptorSet row =
        QvFP::MakeMordredDescriptors(context.Molecule(), context, QvFP::ColumnRequest::All());
    for (const char* name : {"MOMI-X", "PBF", "Mor32se", "DPSA5", "RPSA", "GRAVHp"})
      EXPECT_TRUE(row.Has(name)) << name;
    EXPECT_EQ(mol.NumAtoms(), atoms);
    EXPECT_EQ(mol.GetDimension(), 3u);
    std::vector<double> after;
    for (const QvChem::QvAtomBase* atom : QvFP::molecule_atoms(mol)) {
      double x, y, z;
      ASSERT_TRUE(mol.GetCoords(atom, x, y, z));
      after.insert(after.end(), {x, y, z});
    }
    EXPECT_EQ(after, coordinates);
    EXPECT_EQ(context.GasteigerCharges().charges, charges.charges);
    EXPECT_EQ(context.GasteigerCharges().hydrogen_charges, charges.hydrogen_charges);
    EXPECT_EQ(context.EStateIndices(), estate);
    EXPECT_EQ(context.LabuteASAContributions(), labute);
    // Sharing a context must not alter the row: it equals the one computed from the untouched
    // molecule without a context passed in.
    EXPECT_TRUE(row == QvFP::MakeMordredDescriptors(original));
  }
}

// A steady clock cannot jump when the system time is set, so the measured time is not negative.
double Seconds(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Places every atom of mol on a helix 1.5 apart, hydrogens made explicit first.
void PlaceOnHelix(QvChem::QvMolBase& mol) {
  std::size_t k = 0;
  for (QvChem::QvAtomBase* atom : QvFP::molecule_atoms(mol)) {
    const double angle = 0.6 * static_cast<double>(k);
    // The height grows with every atom, so no two coincide. Coincident atoms would leave the MoRSE
    // columns after the first unset and fail the caller's check of Mor16v.
    mol.SetCoords(atom, 2.0 * std::cos(angle), 2.0 * std::sin(angle), 0.2 * static_cast<double>(k));
    ++k;
  }
  mol.SetDimension(3);
}

TEST(MordredRow3DTest, FullereneAndLongChainFinishIn3D) {
  const char kC60[] =
      "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8C%10=C%10"
      "C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5C(=C81)C%10=C23";
  // With the loop below this makes 83 para-linked rings: 498 carbons and, once explicit, 334
  // hydrogens, 832 atoms in all.
  std::string chain = "c1ccc(cc1)";
  for (int ring = 1; ring < 83; ++ring) chain += "-c1ccc(cc1)";
  for (const std::string& smiles : {std::string(kC60), chain}) {
    auto mol = Smiles(smiles);
    // The hydrogens have to be atoms before the helix is laid out. Added later, they would sit on
    // their parent atoms at distance 0.
    QvChem::QvGraphMol explicitH = QvFP::make_aromatic_explicit_hydrogen_copy(*mol);
    PlaceOnHelix(explicitH.Get());
    const auto start = std::chrono::steady_clock::now();
    const QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(explicitH.Get());
    // A wide limit that catches a run time growing out of hand, not a measure of speed.
    EXPECT_LT(Seconds(start), 120.0);
    for (const char* name : {"GeomDiameter", "MOMI-Z", "Mor16v", "TASA", "PNSA1"})
      EXPECT_TRUE(row.Has(name)) << name;
  }
}

TEST(MordredRow3DTest, GeometryStopsAtItsAtomLimit) {
  std::vector<Point> points;
  std::vector<std::pair<int, int>> bonds;
  // The loop includes the limit itself, so it makes one atom too many. Removing the last point
  // then leaves exactly the limit, which must still be accepted.
  for (std::size_t k = 0; k <= QvFP::kMaxGeometryAtoms; ++k) points.push_back({10, 3.0 * k, 0, 0});
  const QvChem::QvGraphMolecule neon = Build(points, bonds);
  EXPECT_FALSE(QvFP::build_geometry_3d(neon, true));
  points.pop_back();
  EXPECT_TRUE(QvFP::build_geometry_3d(Build(points, bonds), true));
}

// Threads computing full rows at once, sharing the compiled searches of the E-state and LogS
// groups and the surface point set, give the rows of one thread, bit for bit.
TEST(MordredRow3DTest, ConcurrentRowsEqualSerialRows) {
  std::vector<QvChem::QvGraphMolecule> mols = ReadSdFile(kEgfrFile, 12);
  if (mols.empty()) GTEST_SKIP() << kEgfrFile << " is absent (package rdkit-data)";
  for (const char* smiles : {"OC(=O)c1ccccc1OC(C)=O", "CC(C)Cc1ccc(cc1)C(C)C(=O)O",
                             "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "[NH3+]CC([O-])=O", "ClC(Cl)(Cl)Br"})
    mols.push_back(*Smiles(smiles));
  std::vector<QvFP::DescriptorSet> serial;
  for (const QvChem::QvGraphMolecule& mol : mols) serial.push_back(QvFP::MakeMordredDescriptors(mol));
  // Each thread appends only to its own vector, so no lock is needed.
  std::vector<std::vector<QvFP::DescriptorSet>> results(4);
  std::vector<std::thread> threads;
  // t is captured by value: the loop goes on changing it while the threads run.
  for (std::size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] {
      // The first two rounds only keep the threads overlapping for longer; the rows of the last
      // round are compared.
      for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < mols.size(); ++i) {
          // Each thread starts at a different molecule, so that they work on different ones at the
          // same time. Its row i belongs to molecule (i + t) % size, which the final comparison
          // uses to find the serial row: of 17 molecules, thread 3's row 15 is molecule 1.
          QvFP::DescriptorSet row = QvFP::MakeMordredDescriptors(mols[(i + t) % mols.size()]);
          if (round == 2) results[t].push_back(std::move(row));
        }
    });
  // The results may be read only after every thread has been joined.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < results.size(); ++t)
    for (std::size_t i = 0; i < mols.size(); ++i)
      EXPECT_TRUE(results[t][i] == serial[(i + t) % mols.size()]) << "thread " << t << " row " << i;
}

}  // namespace
