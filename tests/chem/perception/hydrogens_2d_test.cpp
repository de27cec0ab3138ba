// 2D hydrogen placement: each case of the neighbour count on small drawings, the distance
// from the mean heavy bond length, refusal of molecules that are not 2D, and the cleared
// wedge marks.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chem/perception/hydrogens_2d.h"
#include "foundation/tag_registry.h"
#include "tests/chem/perception/geometry_builder.h"

namespace {

using QvTest::InPlane;
using QvTest::Mol3D;
using QvTest::Vec3;

Vec3 PositionOf(Mol3D& m, unsigned atom) {
  Vec3 p;
  m.Mol().GetCoords(m.At(atom), p.x, p.y, p.z);
  return p;
}

// Degrees in [0, 360) of the direction from atom c to atom h, and their distance.
double DirectionOf(Mol3D& m, unsigned c, unsigned h) {
  const Vec3 v = PositionOf(m, h) - PositionOf(m, c);
  const double degrees = std::atan2(v.y, v.x) * 180.0 / 3.14159265358979323846;
  return degrees < -1e-9 ? degrees + 360.0 : degrees;
}
double DistanceOf(Mol3D& m, unsigned c, unsigned h) {
  return (PositionOf(m, h) - PositionOf(m, c)).Length();
}

// A centre at the origin with heavy neighbours at the given directions (1.5 away) and
// hydrogens that all start on the centre.
struct Drawing {
  Mol3D m;
  unsigned centre;
  std::vector<unsigned> hydrogens;
  Drawing(unsigned element, const std::vector<double>& heavy, unsigned hydrogenCount) {
    centre = m.Atom(element, {});
    for (double degrees : heavy) m.Attach(centre, 6, InPlane(degrees), 1.5);
    for (unsigned k = 0; k < hydrogenCount; ++k) {
      hydrogens.push_back(m.Atom(1, {}));
      m.Bond(centre, hydrogens.back());
    }
    m.Mol().SetDimension(2);
  }
};

TEST(Hydrogens2DTest, EachNeighbourCountHasItsPlacement) {
  struct Case {
    const char* what;
    unsigned element;
    std::vector<double> heavy;
    unsigned hydrogens;
    std::vector<double> directions;  // of the hydrogens, in their order
    double distance;
  } cases[] = {
      {"water: no heavy neighbour, two hydrogens", 8, {}, 2, {0, 120}, 0.75},
      {"methane", 6, {}, 4, {0, 90, 180, 270}, 0.75},
      {"methyl", 6, {0}, 3, {120, 180, 240}, 1.125},
      {"one hydrogen along the bond", 8, {0}, 1, {180}, 1.125},
      {"two hydrogens at 120 degrees", 7, {0}, 2, {120, 240}, 1.125},
      {"opposite the bisector", 6, {0, 120}, 1, {240}, 1.125},
      {"split pair, ring angle 120", 6, {0, 120}, 2, {270, 210}, 1.125},
      {"split pair, wider angle", 6, {-70, 70}, 2, {215, 145}, 1.125},
      {"widest gap for one hydrogen", 6, {0, 90, 180}, 1, {270}, 1.125},
      {"neighbours in one line", 6, {0, 180}, 1, {270}, 1.125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawing drawing(c.element, c.heavy, c.hydrogens);
    EXPECT_TRUE(QvChem::QvPlace2DHydrogens(drawing.m.Mol()));
    for (std::size_t k = 0; k < c.directions.size(); ++k) {
      const unsigned h = drawing.hydrogens[k];
      EXPECT_NEAR(DirectionOf(drawing.m, drawing.centre, h), c.directions[k], 1e-4) << k;
      EXPECT_NEAR(DistanceOf(drawing.m, drawing.centre, h), c.distance, 1e-5) << k;
    }
  }
}

TEST(Hydrogens2DTest, OnlyTwoDimensionalMoleculesAreChanged) {
  for (const unsigned dimension : {0u, 3u}) {
    Drawing drawing(6, {0}, 1);
    drawing.m.Mol().SetDimension(dimension);
    EXPECT_FALSE(QvChem::QvPlace2DHydrogens(drawing.m.Mol()));
    EXPECT_EQ(DistanceOf(drawing.m, drawing.centre, drawing.hydrogens[0]), 0.0);
  }
}

TEST(Hydrogens2DTest, DummyAtomsKeepTheirHydrogensAndWedgesAreCleared) {
  Mol3D m;
  const unsigned dummy = m.Atom(0, {});
  const unsigned h = m.Atom(1, {});
  m.Bond(dummy, h);
  const unsigned c = m.Atom(6, {3, 0, 0});
  const unsigned f = m.Attach(c, 9, InPlane(0), 1.4);
  QvChem::QvBondBase* wedge = m.Mol().GetBond(m.At(c), m.At(f));
  wedge->SetData<unsigned>(QvSystem::QvFixedTag::BondStereo, 1u);
  m.Mol().SetDimension(2);
  EXPECT_TRUE(QvChem::QvPlace2DHydrogens(m.Mol()));
  EXPECT_EQ(DistanceOf(m, dummy, h), 0.0);
  EXPECT_FALSE(wedge->HasData(QvSystem::QvFixedTag::BondStereo));
}

}  // namespace
