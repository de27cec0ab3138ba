/*
 * Measures and turns the torsion of a five-atom carbon chain and compares coordinates before and
 * after. The fixture builds the molecule; the tests then move atoms through it or through its
 * active conformer, and both routes reach the same coordinates. Angles are in radians. Accepted
 * turns are checked with a tolerance, while refused turns must leave the checked coordinate
 * exactly equal.
 */
#include "chem/model/conf_torsion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chem/model/mc_molecule.h"
#include "conformer_fixture.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvConfBase;
using QvChem::QvConfGetTorsion;
using QvChem::QvConfSetTorsion;

struct Point {
  double x, y, z;
};

// Returns a copy, so a Point taken before a turn still holds the old position afterwards.
Point At(const QvConfBase& conf, const QvAtomBase* atom) {
  Point p{};
  conf.GetCoords(atom, p.x, p.y, p.z);
  return p;
}

double Distance(const QvConfBase& conf, const QvAtomBase* u, const QvAtomBase* v) {
  const Point p = At(conf, u), q = At(conf, v);
  return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

// a(0)-b(1)-c(2)-d(3)-e(4), with e beyond d; the torsion a-b-c-d starts at +90 degrees.
class TorsionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) atoms.push_back(mol.NewAtom(6u));
    for (int i = 1; i < 5; ++i) mol.NewBond(atoms[i - 1], atoms[i], 1);
    // Seen along b-c, a points to +y and d to +z, a quarter turn apart. Setting the places through
    // mol also sets what conf reads.
    const Point places[] = {{-0.5, 1, 0}, {0, 0, 0}, {1.5, 0, 0}, {2, 0, 1}, {3, 0, 1.5}};
    for (int i = 0; i < 5; ++i) mol.SetCoords(atoms[i], places[i].x, places[i].y, places[i].z);
    conf = mol.GetActive();
  }
  QvChem::QvMCMol<double> mol;
  std::vector<QvAtomBase*> atoms;
  QvConfBase* conf = nullptr;
};

TEST_F(TorsionTest, ReadsTheSignedAngle) {
  EXPECT_NEAR(QvConfGetTorsion(*conf, atoms[0], atoms[1], atoms[2], atoms[3]), M_PI / 2, 1e-12);
  // Reading the chain from d to a keeps the sign, whereas moving d from z = 1 to z = -1 flips it.
  EXPECT_NEAR(QvConfGetTorsion(*conf, atoms[3], atoms[2], atoms[1], atoms[0]), M_PI / 2, 1e-12);
  mol.SetCoords(atoms[3], 2.0, 0.0, -1.0);
  EXPECT_NEAR(QvConfGetTorsion(*conf, atoms[0], atoms[1], atoms[2], atoms[3]), -M_PI / 2, 1e-12);
  mol.SetCoords(atoms[0], -1.0, 0.0, 0.0);  // a on the b-c axis: no angle
  EXPECT_EQ(QvConfGetTorsion(*conf, atoms[0], atoms[1], atoms[2], atoms[3]), 0.0);
}

TEST_F(TorsionTest, SetTurnsOnlyTheFarSide) {
  // Each turn starts from the result of the one before. 3 pi is the same position as pi, so the
  // checks compare cosine and sine instead of the raw angle.
  const double angles[] = {0.0, M_PI / 3, M_PI, -2 * M_PI / 3, 3 * M_PI};
  for (double angle : angles) {
    SCOPED_TRACE(angle);
    const Point a = At(*conf, atoms[0]), c = At(*conf, atoms[2]);
    const double be = Distance(*conf, atoms[1], atoms[4]);
    const double ce = Distance(*conf, atoms[2], atoms[4]);
    ASSERT_TRUE(conf->SetTorsion(atoms[0], atoms[1], atoms[2], atoms[3], angle));
    const double got = conf->GetTorsion(atoms[0], atoms[1], atoms[2], atoms[3]);
    EXPECT_NEAR(std::cos(got), std::cos(angle), 1e-9);
    EXPECT_NEAR(std::sin(got), std::sin(angle), 1e-9);
    EXPECT_EQ(At(*conf, atoms[0]).y, a.y);
    EXPECT_EQ(At(*conf, atoms[2]).x, c.x);
    // A turn about b-c keeps every distance to the axis atoms.
    EXPECT_NEAR(Distance(*conf, atoms[1], atoms[4]), be, 1e-9);
    EXPECT_NEAR(Distance(*conf, atoms[2], atoms[4]), ce, 1e-9);
  }
}

TEST_F(TorsionTest, RefusalsLeaveTheCoordinates) {
  QvChem::QvMCMol<double> other;
  QvAtomBase* foreign = other.NewAtom(6u);
  struct Case { const char* why; const QvAtomBase *a, *b, *c, *d; };
  // The bonds run 0-1-2-3-4, so cutting 1-2 leaves atoms 2, 3 and 4 to turn: 4 cannot serve as a,
  // nor 0 as d.
  const Case cases[] = {
      {"b and c not bonded", atoms[0], atoms[1], atoms[3], atoms[4]},
      {"a on the turning side", atoms[4], atoms[1], atoms[2], atoms[3]},
      {"d not on the turning side", atoms[0], atoms[1], atoms[2], atoms[0]},
      {"missing atom", atoms[0], nullptr, atoms[2], atoms[3]},
      {"atom of another molecule", foreign, atoms[1], atoms[2], atoms[3]},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    const Point before = At(*conf, atoms[3]);
    EXPECT_FALSE(QvConfSetTorsion(*conf, k.a, k.b, k.c, k.d, 1.0));
    EXPECT_EQ(At(*conf, atoms[3]).z, before.z);
  }

  mol.NewBond(atoms[4], atoms[0], 1);  // closes a ring through b-c
  // With 4-0 bonded, cutting b-c no longer splits the molecule, so there is no separate side to
  // turn.
  EXPECT_FALSE(conf->SetTorsion(atoms[0], atoms[1], atoms[2], atoms[3], 1.0));
  EXPECT_EQ(At(*conf, atoms[3]).z, 1.0);
}

TEST_F(TorsionTest, TorsionRecordsApplyInOrderAndRefusalsAreSkipped) {
  const std::vector<QvChem::QvTorsionAngle> torsions = {
      {atoms[0], atoms[1], atoms[3], atoms[4], 1.0},  // not bonded: skipped
      {atoms[0], atoms[1], atoms[2], atoms[3], M_PI},
  };
  // The new conformer starts from conf's coordinates, and conf itself must still read +90 degrees
  // afterwards. The absolute value is needed because a half turn may read as pi or -pi.
  QvConfBase* turned = mol.NewConf(*conf, torsions);
  EXPECT_NEAR(std::fabs(turned->GetTorsion(atoms[0], atoms[1], atoms[2], atoms[3])), M_PI, 1e-9);
  EXPECT_NEAR(conf->GetTorsion(atoms[0], atoms[1], atoms[2], atoms[3]), M_PI / 2, 1e-12);
}

}  // namespace
