// Stereo depiction checks and corrections on small 2D drawings: tetrahedral centres with
// overlapping neighbours, cis/trans double bonds by their torsion, the substituent turns with
// their angle limits, and the fix after a new layout.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chem/perception/layout_services.h"
#include "chem/perception/stereo_depiction.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"
#include "tests/chem/perception/geometry_builder.h"

namespace {

using QvTest::InPlane;
using QvTest::Mol3D;
using QvTest::Vec3;

constexpr double kPi = 3.14159265358979323846;

unsigned Warnings() {
  return QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
}

// A stereocentre at the origin with F, Cl, Br, I at the given directions and lengths.
struct Centre {
  Mol3D m;
  unsigned c;
  std::vector<unsigned> nbrs;
  Centre(const std::vector<double>& directions, const std::vector<double>& lengths,
         unsigned firstElement = 9) {
    c = m.Atom(6, {});
    const unsigned elements[4] = {firstElement, 17, 35, 53};
    for (std::size_t k = 0; k < directions.size(); ++k)
      nbrs.push_back(m.Attach(c, elements[k], InPlane(directions[k]), lengths[k]));
    std::vector<QvChem::QvAtomBase*> order;
    for (unsigned n : nbrs) order.push_back(m.At(n));
    m.At(c)->SetStereo(order, QvChem::QvAtomStereo::Tetra, QvChem::QvAtomStereo::Right);
    m.Mol().SetDimension(2);
  }
};

TEST(StereoDepictionTest, EmptyAndNonFlatMolecules) {
  Mol3D empty;
  empty.Mol().SetDimension(3);
  const unsigned before = Warnings();
  EXPECT_TRUE(QvChem::QvHasCorrectAtomStereoDepiction(empty.Mol()));
  EXPECT_TRUE(QvChem::QvHasCorrectBondStereoDepiction(empty.Mol()));
  EXPECT_EQ(Warnings(), before);

  Centre centre({0, 90, 180, 270}, {1.4, 1.8, 1.9, 2.1});
  centre.m.Mol().SetDimension(3);
  EXPECT_FALSE(QvChem::QvHasCorrectAtomStereoDepiction(centre.m.Mol()));
  EXPECT_FALSE(QvChem::QvHasCorrectBondStereoDepiction(centre.m.Mol()));
  EXPECT_FALSE(QvChem::QvSetAtomStereoDepiction(centre.m.Mol()));
  EXPECT_EQ(Warnings(), before + 3);
}

TEST(StereoDepictionTest, CentresNeedDistinctNeighbourDirections) {
  struct Case {
    const char* what;
    std::vector<double> directions, lengths;
    unsigned firstElement;
    bool stereo;
    bool correct;
  } cases[] = {
      {"four directions", {0, 90, 180, 270}, {1.4, 1.8, 1.9, 2.1}, 9, true, true},
      {"a hydrogen on the centre", {0, 90, 180, 270}, {0.05, 1.8, 1.9, 2.1}, 1, true, false},
      {"two neighbours in one direction", {0, 90, 90, 270}, {1.4, 1.8, 2.5, 2.1}, 9, true, false},
      {"no stereo stored", {0, 90, 90, 270}, {1.4, 1.8, 2.5, 2.1}, 9, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Centre centre(c.directions, c.lengths, c.firstElement);
    if (!c.stereo) centre.m.At(centre.c)->SetStereo({}, QvChem::QvAtomStereo::Tetra, 0);
    EXPECT_EQ(QvChem::QvHasCorrectAtomDepiction(*centre.m.At(centre.c)), c.correct);
    EXPECT_EQ(QvChem::QvHasCorrectAtomStereoDepiction(centre.m.Mol()), c.correct);
  }
}

TEST(StereoDepictionTest, OverlappingNeighboursAreSpread) {
  Centre centre({0, 90, 90, 270}, {1.4, 1.8, 2.5, 2.1});
  EXPECT_TRUE(QvChem::QvSetAtomStereoDepiction(centre.m.Mol()));
  EXPECT_TRUE(QvChem::QvHasCorrectAtomDepiction(*centre.m.At(centre.c)));
}

// u=v along x; x on u at 120 degrees, y on v at the given direction in the plane, turned out
// of the plane about the bond by the given torsion.
struct DoubleBond {
  Mol3D m;
  unsigned u, v, x, y;
  QvChem::QvBondBase* bond;
  DoubleBond(double yDirection, double outOfPlane, unsigned stored, double xDirection = 120) {
    u = m.Atom(6, {});
    v = m.Atom(6, {1.33, 0, 0});
    m.Bond(u, v);
    bond = m.Mol().GetBond(m.At(u), m.At(v));
    bond->SetOrder(2);
    x = m.Attach(u, 6, InPlane(xDirection), 1.5);
    const double r = yDirection * kPi / 180, t = outOfPlane * kPi / 180;
    y = m.Attach(v, 6, {std::cos(r), std::sin(r) * std::cos(t), std::sin(r) * std::sin(t)}, 1.5);
    bond->SetStereo({m.At(x), m.At(y)}, QvChem::QvBondStereo::CisTrans, stored);
    m.Mol().SetDimension(2);
  }
};

TEST(StereoDepictionTest, DoubleBondsNeedTheirTorsion) {
  struct Case {
    double direction, torsion;
    unsigned stored;
    bool correct;
  } cases[] = {
      {60, 0, QvChem::QvBondStereo::Cis, true},    {60, 0.5, QvChem::QvBondStereo::Cis, true},
      {60, 2, QvChem::QvBondStereo::Cis, false},   {-60, 0, QvChem::QvBondStereo::Cis, false},
      {-60, 0, QvChem::QvBondStereo::Trans, true}, {60, 179.5, QvChem::QvBondStereo::Trans, true},
      {60, 178, QvChem::QvBondStereo::Trans, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.torsion));
    DoubleBond b(c.direction, c.torsion, c.stored);
    EXPECT_EQ(QvChem::QvHasCorrectBondDepiction(b.bond), c.correct);
    EXPECT_EQ(QvChem::QvHasCorrectBondStereoDepiction(b.m.Mol()), c.correct);
  }
  EXPECT_FALSE(QvChem::QvHasCorrectBondDepiction(nullptr));
  DoubleBond b(60, 0, QvChem::QvBondStereo::Cis);
  EXPECT_FALSE(QvChem::QvHasCorrectPairDepiction(*b.bond, {b.m.At(b.y), b.m.At(b.x)}));
  EXPECT_FALSE(QvChem::QvHasCorrectPairDepiction(*b.bond, {b.m.At(b.x)}));
}

TEST(StereoDepictionTest, WronglyDrawnDoubleBondsAreTurned) {
  DoubleBond b(-60, 0, QvChem::QvBondStereo::Cis);  // drawn trans
  EXPECT_TRUE(QvChem::QvSetBondStereoDepiction(b.m.Mol()));
  EXPECT_TRUE(QvChem::QvHasCorrectBondDepiction(b.bond));
}

TEST(StereoDepictionTest, TurnsKeepTheSubstituentOffTheBondAxis) {
  // x at 210 degrees (150 from the bond) and y up, stored cis: turning x by -30 degrees would
  // put it on the bond's line, where the torsion reads as cis; the turn by -60 is kept.
  DoubleBond b(60, 0, QvChem::QvBondStereo::Cis, 210);
  ASSERT_FALSE(QvChem::QvHasCorrectBondDepiction(b.bond));
  EXPECT_TRUE(QvChem::QvRotateSubstituent(b.m.Mol(), *b.bond, *b.m.At(b.x), *b.m.At(b.u),
                                          *b.m.At(b.v)));
  Vec3 p;
  b.m.Mol().GetCoords(b.m.At(b.x), p.x, p.y, p.z);
  EXPECT_NEAR(std::atan2(p.y, p.x) * 180 / kPi, 150, 1e-3);

  // With the partner on the bond's line the torsion is always 0, so no turn makes the bond
  // trans: the substituent goes back where it was.
  DoubleBond stuck(0, 0, QvChem::QvBondStereo::Trans);
  Vec3 start, end;
  stuck.m.Mol().GetCoords(stuck.m.At(stuck.x), start.x, start.y, start.z);
  EXPECT_FALSE(QvChem::QvRotateSubstituent(stuck.m.Mol(), *stuck.bond, *stuck.m.At(stuck.x),
                                           *stuck.m.At(stuck.u), *stuck.m.At(stuck.v)));
  stuck.m.Mol().GetCoords(stuck.m.At(stuck.x), end.x, end.y, end.z);
  EXPECT_NEAR((end - start).Length(), 0.0, 1e-6);
}

TEST(StereoDepictionTest, SubstituentsListTerminalAtomsFirst) {
  Mol3D m;
  const unsigned a = m.Atom(6, {});
  const unsigned b = m.Attach(a, 6, InPlane(0), 1.33);
  const unsigned x = m.Attach(a, 6, InPlane(90), 1.5);
  m.Attach(x, 6, InPlane(90), 1.5);
  const unsigned t1 = m.Attach(a, 9, InPlane(180), 1.4);
  const unsigned y = m.Attach(a, 6, InPlane(270), 1.5);
  m.Attach(y, 6, InPlane(270), 1.5);
  const unsigned t2 = m.Attach(a, 17, InPlane(200), 1.7);
  std::vector<QvChem::QvAtomBase*> out{m.At(b)};
  QvChem::QvGetSubstituents(*m.At(a), *m.At(b), out);
  const std::vector<QvChem::QvAtomBase*> expected = {m.At(t2), m.At(t1), m.At(x), m.At(y)};
  EXPECT_EQ(out, expected);
}

bool FakeLayout(QvChem::QvMolBase& mol, unsigned) {
  mol.SetDimension(2);
  return true;
}

TEST(StereoDepictionTest, FixNeedsALayoutAndClearsWedgeMarks) {
  DoubleBond b(-60, 0, QvChem::QvBondStereo::Cis);
  b.bond->SetData<unsigned>(QvSystem::QvFixedTag::BondStereo, 1u);
  QvChem::QvInstallLayoutServices(nullptr, nullptr);  // whatever the linked layers installed
  EXPECT_FALSE(QvChem::QvFixStereoDepiction(b.m.Mol()));  // no layout installed
  EXPECT_TRUE(b.bond->HasData(QvSystem::QvFixedTag::BondStereo));

  QvChem::QvInstallLayoutServices(FakeLayout, nullptr);
  EXPECT_TRUE(QvChem::QvFixStereoDepiction(b.m.Mol()));
  QvChem::QvInstallLayoutServices(nullptr, nullptr);
  EXPECT_FALSE(b.bond->HasData(QvSystem::QvFixedTag::BondStereo));
  EXPECT_TRUE(QvChem::QvHasCorrectBondDepiction(b.bond));
}

}  // namespace
