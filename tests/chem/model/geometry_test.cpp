/*
 * Checks angles, dihedrals and axis rotations on plain coordinate arrays, then the same measures
 * taken through the atoms of a molecule, and finally the setting of a torsion in a conformer.
 * Angles are in radians. The array tests repeat their calls in other coordinate types and expect
 * matching results. The torsion tests share a fixture that builds a small branched chain, takes
 * its active conformer and reads or turns the torsion about the bond between the second and third
 * atoms.
 */
#include "chem/model/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chem/model/conf_torsion.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "foundation/half_float.h"

namespace {

using QvChem::QvAtomBase;
using QvPlatform::QvHalfFloat;

// The angle is the one at p2, the middle point. An arm of zero length has no direction, and the
// expected answer is then a plain 0 and not NaN.
TEST(GeometryTest, Angles) {
  struct Case {
    float p1[3], p2[3], p3[3];
    double angle;
    const char* why;
  };
  const Case cases[] = {
      {{-1, 0, 0}, {0, 0, 0}, {2, 0, 0}, M_PI, "collinear, opposite sides"},
      {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0.0, "collinear, same side"},
      {{1, 0, 0}, {0, 0, 0}, {0, 3, 0}, M_PI / 2, "right angle"},
      {{0, 0, 0}, {0, 0, 0}, {0, 3, 0}, 0.0, "an arm without length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_NEAR(QvChem::QvGetAngle(c.p1, c.p2, c.p3), c.angle, 1e-12);
    const double d1[3] = {c.p1[0], c.p1[1], c.p1[2]}, d2[3] = {c.p2[0], c.p2[1], c.p2[2]},
                 d3[3] = {c.p3[0], c.p3[1], c.p3[2]};
    EXPECT_NEAR(QvChem::QvGetAngle(d1, d2, d3), c.angle, 1e-12);
  }
}

// Seen along the axis from p2 to p3, here +x, p1 points to +y. A p4 towards +z is a right-handed
// quarter turn from there and counts as +pi/2; towards -z it is -pi/2.
TEST(GeometryTest, DihedralSignAndRange) {
  struct Case {
    float p4[3];
    double angle;
    const char* why;
  };
  // p1 = (0,1,0), p2 = origin, p3 = (1,0,0); p4 decides.
  const Case cases[] = {
      {{1, 1, 0}, 0.0, "cis, coplanar"},
      {{1, -1, 0}, M_PI, "trans: exactly opposite normals give +pi"},
      {{1, 0, 1}, M_PI / 2, "a quarter turn one way"},
      {{1, 0, -1}, -M_PI / 2, "and the other"},
      {{2, 0, 0}, 0.0, "p4 on the axis: no normal"},
  };
  const float p1[3] = {0, 1, 0}, p2[3] = {0, 0, 0}, p3[3] = {1, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const double angle = QvChem::QvGetDihedral(p1, p2, p3, c.p4);
    EXPECT_NEAR(angle, c.angle, 1e-12);
    // The range is open at -pi: a trans arrangement must come out as +pi, so that one geometry
    // does not have two values.
    EXPECT_GT(angle, -M_PI);
    EXPECT_NEAR(QvChem::QvAbsDihedral(p1, p2, p3, c.p4), std::fabs(c.angle), 1e-12);
    const QvHalfFloat h1[3] = {p1[0], p1[1], p1[2]}, h2[3] = {p2[0], p2[1], p2[2]},
                      h3[3] = {p3[0], p3[1], p3[2]}, h4[3] = {c.p4[0], c.p4[1], c.p4[2]};
    // Exact equality can be asked for because the inputs 0, 1, -1 and 2 are represented without
    // rounding in half, float and double alike.
    EXPECT_EQ(QvChem::QvGetDihedral(h1, h2, h3, h4), angle);
    const double d1[3] = {0, 1, 0}, d2[3] = {0, 0, 0}, d3[3] = {1, 0, 0},
                 d4[3] = {c.p4[0], c.p4[1], c.p4[2]};
    EXPECT_EQ(QvChem::QvGetDihedral(d1, d2, d3, d4), angle);
  }
}

TEST(GeometryTest, AxisRotationKeepsTheAxisAndTurnsRightHanded) {
  // Axis from b = origin to a = (0,0,2): a right-handed quarter turn about +z.
  const float a[3] = {0, 0, 2}, b[3] = {0, 0, 0};
  double m[9], t[3];
  ASSERT_TRUE(QvChem::QvMakeAxisRotation(m, t, a, b, M_PI / 2));
  // Five points: four through the unrolled loop, one through the rest.
  std::vector<float> points = {0, 0, 2, 1, 0, 0, 0, 1, 5, 2, 0, 1, 0, 0, 0};
  QvChem::QvRotateCoords(points.data(), m, 5);
  QvChem::QvTranslateCoords(points.data(), t, 5);
  // The quarter turn takes (x, y, z) to (-y, x, z), so (0, 1, 5) becomes (-1, 0, 5), while (0, 0,
  // 2) and the origin lie on the axis and stay.
  const float expected[] = {0, 0, 2, 0, 1, 0, -1, 0, 5, 0, 2, 1, 0, 0, 0};
  for (int i = 0; i < 15; ++i) EXPECT_NEAR(points[i], expected[i], 1e-6) << i;

  const double ad[3] = {0, 0, 2}, bd[3] = {0, 0, 0};
  double md[9], td[3];
  ASSERT_TRUE(QvChem::QvMakeAxisRotation(md, td, ad, bd, M_PI / 2));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(md[i], m[i]);
  const QvHalfFloat ah[3] = {0.f, 0.f, 2.f}, bh[3] = {0.f, 0.f, 0.f};
  ASSERT_TRUE(QvChem::QvMakeAxisRotation(md, td, ah, bh, M_PI / 2));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(md[i], m[i]);

  // Coinciding points: the identity and false.
  EXPECT_FALSE(QvChem::QvMakeAxisRotation(m, t, a, a, 1.0));
  // Indices 0, 4 and 8 are the diagonal of the 3x3 matrix.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], i % 4 == 0 ? 1.0 : 0.0);
  EXPECT_EQ(t[0] + t[1] + t[2], 0.0);
}

// The four atoms repeat the quarter-turn case of the dihedral test, so the same +pi/2 is expected.
// The first and third lie at (0, 1, 0) and (1, 0, 0), which makes the squared distance 1 + 1 = 2.
TEST(GeometryTest, AtomMeasures) {
  QvChem::QvGraphMolecule mol;
  std::vector<QvAtomBase*> atoms;
  const double places[4][3] = {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
  for (const auto& p : places) {
    atoms.push_back(mol.NewAtom(6u));
    mol.SetCoords(atoms.back(), p[0], p[1], p[2]);
  }
  EXPECT_DOUBLE_EQ(QvChem::QvGetDistance2(mol, atoms[0], atoms[2]), 2.0);
  EXPECT_DOUBLE_EQ(QvChem::QvGetDistance(mol, atoms[0], atoms[2]), std::sqrt(2.0));
  EXPECT_NEAR(QvChem::QvGetAtomAngle(mol, atoms[0], atoms[1], atoms[2]), M_PI / 2, 1e-12);
  EXPECT_NEAR(QvChem::QvGetAtomDihedral(mol, atoms[0], atoms[1], atoms[2], atoms[3]),
              M_PI / 2, 1e-12);
  EXPECT_NEAR(QvChem::QvGetAtomAbsDihedral(mol, atoms[0], atoms[1], atoms[2], atoms[3]),
              M_PI / 2, 1e-12);
  // A null atom is answered with a value far outside -pi to pi, so a caller can tell it from a
  // real angle.
  EXPECT_EQ(QvChem::QvGetAtomDihedral(mol, atoms[0], nullptr, atoms[2], atoms[3]),
            3.4028234663852886e38);
  EXPECT_EQ(QvChem::QvGetAtomAbsDihedral(mol, atoms[0], atoms[1], atoms[2], nullptr),
            3.4028234663852886e38);
}

// a-b-c-d-e chain with a methyl f on c, in every conformer storage.
template <class T>
class ConformerTorsionTest : public ::testing::Test {
 protected:
  // Seen along b-c, which is the x axis, a points to +y and d to +z, so the torsion starts at
  // +pi/2. All coordinates are multiples of 0.5 and exact in each of the tested types.
  void SetUp() override {
    const double places[6][3] = {{-0.5, 1, 0}, {0, 0, 0}, {1.5, 0, 0},
                                 {2, 0, 1},   {3, 0, 1.5}, {2, -1, 0}};
    for (const auto& p : places) {
      atoms.push_back(mol.NewAtom(6u));
      mol.SetCoords(atoms.back(), p[0], p[1], p[2]);
    }
    for (int i = 1; i < 5; ++i) mol.NewBond(atoms[i - 1], atoms[i], 1);
    mol.NewBond(atoms[2], atoms[5], 1);
    conf = mol.GetActive();
  }
  double Torsion() const {
    return QvChem::QvConfGetTorsion(*conf, atoms[0], atoms[1], atoms[2], atoms[3]);
  }
  QvChem::QvMCMol<T> mol;
  std::vector<QvAtomBase*> atoms;
  QvChem::QvConfBase* conf = nullptr;
};

using CoordTypes = ::testing::Types<float, double, long double, QvHalfFloat>;
TYPED_TEST_SUITE(ConformerTorsionTest, CoordTypes);

TYPED_TEST(ConformerTorsionTest, SetThenReadGivesTheTarget) {
  // A half float has 11 significant bits, so coordinates between 2 and 4 are stored in steps of
  // about 0.002; turned atoms are rounded that coarsely and the angle read back is off
  // accordingly.
  const double tolerance = std::is_same_v<TypeParam, QvHalfFloat> ? 2e-2 : 1e-5;
  EXPECT_NEAR(this->Torsion(), M_PI / 2, tolerance);
  for (double target : {0.3, -2.0, M_PI, -M_PI / 2}) {
    SCOPED_TRACE(target);
    // Each target is set from the position the previous one left, so the turn needed is the
    // difference between the two and not the target itself.
    ASSERT_TRUE(this->conf->SetTorsion(this->atoms[0], this->atoms[1], this->atoms[2],
                                       this->atoms[3], target));
    const double got = this->Torsion();
    // Near pi the value read back may come out just above -pi, which is the same torsion but
    // almost 2 pi away as a number. Cosine and sine together avoid that jump; the cosine alone
    // could not tell 0.3 from -0.3.
    EXPECT_NEAR(std::cos(got), std::cos(target), tolerance);
    EXPECT_NEAR(std::sin(got), std::sin(target), tolerance);
  }
  // a and b stay where they were; the turn is about b-c.
  double x = 0, y = 0, z = 0;
  this->conf->GetCoords(this->atoms[0], x, y, z);
  EXPECT_EQ(x, -0.5);
  EXPECT_EQ(y, 1.0);
  EXPECT_EQ(QvChem::QvConfGetTorsion(*this->conf, this->atoms[0], nullptr, this->atoms[2],
                                     this->atoms[3]),
            3.4028234663852886e38);
}

TYPED_TEST(ConformerTorsionTest, RefusalsChangeNothing) {
  // Reads the positions of all six atoms, so that a partial move of any of them shows up in the
  // comparison.
  auto snapshot = [this] {
    std::vector<double> values;
    for (QvAtomBase* atom : this->atoms) {
      double x = 0, y = 0, z = 0;
      this->conf->GetCoords(atom, x, y, z);
      values.insert(values.end(), {x, y, z});
    }
    return values;
  };
  const std::vector<double> before = snapshot();
  auto& a = this->atoms;
  EXPECT_FALSE(QvChem::QvConfSetTorsion(*this->conf, a[0], a[1], a[3], a[4], 1.0));  // no bond
  EXPECT_FALSE(QvChem::QvConfSetTorsion(*this->conf, a[5], a[1], a[2], a[3], 1.0));  // a on c's side
  // The fourth atom has to be on c's side, where the turn carries it along; a[0] hangs on b and
  // would stay put.
  EXPECT_FALSE(QvChem::QvConfSetTorsion(*this->conf, a[0], a[1], a[2], a[0], 1.0));  // d not
  EXPECT_FALSE(QvChem::QvConfSetTorsion(*this->conf, a[0], a[1], a[2], a[3], NAN));
  // The chain has no ring, so the flag is set by hand. In a real ring both sides of the bond are
  // connected, and neither could be turned alone.
  a[1]->GetBond(a[2])->SetInRing(true);
  EXPECT_FALSE(QvChem::QvConfSetTorsion(*this->conf, a[0], a[1], a[2], a[3], 1.0));  // ring bond
  EXPECT_EQ(snapshot(), before);

  // The flag must be cleared first, or the last refusal would be due to the ring and not to the
  // coinciding atoms. This case follows the snapshot comparison because it moves an atom itself.
  a[1]->GetBond(a[2])->SetInRing(false);
  this->mol.SetCoords(a[2], 0.0, 0.0, 0.0);  // b and c coincide
  EXPECT_FALSE(QvChem::QvConfSetTorsion(*this->conf, a[0], a[1], a[2], a[3], 1.0));
}

// Watches e, the far end of the chain, which is carried along by a turn about b-c. For half floats
// the tolerance of 0.002 allows one storage step at its x of 3.
TYPED_TEST(ConformerTorsionTest, SettingTheCurrentValueMovesNothingMuch) {
  const double current = this->Torsion();
  double x0 = 0, y0 = 0, z0 = 0;
  this->conf->GetCoords(this->atoms[4], x0, y0, z0);
  ASSERT_TRUE(QvChem::QvConfSetTorsion(*this->conf, this->atoms[0], this->atoms[1],
                                       this->atoms[2], this->atoms[3], current));
  double x = 0, y = 0, z = 0;
  this->conf->GetCoords(this->atoms[4], x, y, z);
  const double tolerance = std::is_same_v<TypeParam, QvHalfFloat> ? 2e-3 : 1e-6;
  EXPECT_NEAR(x, x0, tolerance);
  EXPECT_NEAR(y, y0, tolerance);
  EXPECT_NEAR(z, z0, tolerance);
}

}  // namespace
