// Bond-order perception from 3D as a whole: geometry codes and the passes after the element
// rules (triple bonds, the protein backbone, planar-ring rescue, Kekule structures), and what
// happens with flat, missing or coincident coordinates and with rings that cannot be given a
// consistent set of double bonds.

#include "chem/perception/bond_orders_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "chem/model/residue.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/geometry_builder.h"

namespace {

using QvTest::InPlane;
using QvTest::Mol3D;
using QvTest::Tetrahedral;
using QvTest::Vec3;

unsigned Warnings() {
  return QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
}

TEST(BondOrders3DTest, TripleBondsFromLengthAndLinearity) {
  struct Case {
    const char* what;
    double length;
    bool chain;  // a tetrahedral carbon before the linear one (a nitrile R-C-N)
    unsigned partner;
    unsigned expected;
  } cases[] = {
      {"nitrile", 1.16, true, 7, 3},
      {"nitrile too long", 1.25, true, 7, 1},
      {"two terminal carbons at 1.2", 1.20, false, 6, 3},
      {"two terminal carbons at 1.3", 1.30, false, 6, 2},
      {"two terminal carbons at 1.5", 1.50, false, 6, 1},
      {"alkyne inside a chain", 1.20, true, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mol3D m;
    const unsigned a = m.Atom(6, {});
    const unsigned b = m.Attach(a, c.partner, {1, 0, 0}, c.length);
    if (c.chain) {
      const unsigned r = m.Attach(a, 6, {-1, 0, 0}, 1.46);
      m.Attach(r, 6, Vec3{-0.34, 0.94, 0}, 1.53);
      if (c.partner == 6) m.Attach(b, 6, {1, 0, 0}, 1.46);
    }
    QvChem::QvPerceiveBondOrders(m.Mol());
    EXPECT_EQ(m.Order(a, b), c.expected);
  }
}

// The geometry code limits (a 155 degree angle for a linear two-connected atom, a 115 degree
// mean for a trigonal one) hold to within a ten-thousandth of a degree on either side: a
// quick estimate decides far from a limit, the library acos close to it.
TEST(BondOrders3DTest, GeometryLimitsHoldOnBothSides) {
  struct Case {
    double degrees;
    bool above;
  } cases[] = {
      {150.0, false},   {154.99, false}, {154.9999, false},
      {155.0001, true}, {155.01, true},  {170.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    // A nitrile carbon takes its triple bond only when linear.
    Mol3D m;
    const unsigned carbon = m.Atom(6, {});
    const unsigned nitrogen = m.Attach(carbon, 7, InPlane(0.0), 1.16);
    const unsigned chain = m.Attach(carbon, 6, InPlane(c.degrees), 1.46);
    m.Attach(chain, 6, InPlane(c.degrees + 70.0), 1.53);
    QvChem::QvPerceiveBondOrders(m.Mol());
    EXPECT_EQ(m.Order(carbon, nitrogen) == 3, c.above);
  }
  const Case trigonalCases[] = {
      {109.5, false},   {114.5, false}, {114.99, false}, {114.9999, false},
      {115.0001, true}, {115.01, true}, {115.5, true},   {119.9, true},
  };
  for (const Case& c : trigonalCases) {
    SCOPED_TRACE(c.degrees);
    // A pyramidal ketone carbon, every angle c.degrees, is a carbonyl only when trigonal.
    const double cosine = std::cos(c.degrees * 3.14159265358979323846 / 180.0);
    const double sinPolar = std::sqrt((1.0 - cosine) / 1.5);
    const double cosPolar = std::sqrt(1.0 - sinPolar * sinPolar);
    Mol3D m;
    const unsigned carbon = m.Atom(6, {});
    unsigned arms[3];
    for (unsigned k = 0; k < 3; ++k) {
      const Vec3 flat = InPlane(120.0 * k);
      const Vec3 direction{flat.x * sinPolar, flat.y * sinPolar, cosPolar};
      arms[k] = m.Attach(carbon, k == 0 ? 8 : 6, direction, k == 0 ? 1.22 : 1.51);
    }
    QvChem::QvPerceiveBondOrders(m.Mol());
    EXPECT_EQ(m.Order(carbon, arms[0]), c.above ? 2u : 1u);
  }
}

TEST(BondOrders3DTest, BenzeneWithoutHydrogensGetsAlternatingDoubleBonds) {
  Mol3D m;
  const std::vector<unsigned> ring = m.Ring({6, 6, 6, 6, 6, 6}, 1.39);
  QvChem::QvPerceiveBondOrders(m.Mol());
  for (unsigned k = 0; k < 6; ++k) {
    EXPECT_EQ(m.Order(ring[k], ring[(k + 1) % 6]), k % 2 == 0 ? 2u : 1u) << k;
    EXPECT_TRUE(m.At(ring[k])->IsAromatic());
  }
}

// Bond indices out of step with the molecule's bond order (a caller's renumbering) give
// the same groups: a nitrile, a ketone and a benzene ring with one ring double bond per atom.
TEST(BondOrders3DTest, RenumberedBondsGiveTheSameGroups) {
  for (const bool renumber : {false, true}) {
    SCOPED_TRACE(renumber);
    Mol3D m;
    const std::vector<unsigned> ring = m.Ring({6, 6, 6, 6, 6, 6}, 1.39);
    const unsigned nitrileC = m.Radial(ring[0], 6, 1.44);
    const unsigned nitrileN = m.Attach(nitrileC, 7, m.Pos(nitrileC), 1.16);
    const unsigned ketoneC = m.Radial(ring[3], 6, 1.49);  // ring[3] lies on the -x axis
    const unsigned oxygen = m.Attach(ketoneC, 8, Vec3{-0.5, 0.866, 0}, 1.22);
    m.Attach(ketoneC, 6, Vec3{-0.5, -0.866, 0}, 1.51);
    if (renumber) {
      const unsigned count = m.Mol().NumBonds();
      unsigned k = 0;
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(m.Mol().GetBonds());
      for (; bonds->IsValid(); bonds->Next(), ++k) bonds->Target()->SetIdx(count - 1 - k);
    }
    QvChem::QvPerceiveBondOrders(m.Mol());
    EXPECT_EQ(m.Order(nitrileC, nitrileN), 3u);
    EXPECT_EQ(m.Order(ketoneC, oxygen), 2u);
    for (unsigned k = 0; k < 6; ++k) {
      const unsigned doubles = (m.Order(ring[k], ring[(k + 1) % 6]) == 2 ? 1u : 0u) +
                               (m.Order(ring[k], ring[(k + 5) % 6]) == 2 ? 1u : 0u);
      EXPECT_EQ(doubles, 1u) << k;
    }
  }
}

// The Kekule step takes its free bonds in bond index order however many there are: each of
// many separate rings gets the double bonds one ring alone gets, with bonds numbered as made
// (the ring closures out of order at their lower atom) and in reverse.
TEST(BondOrders3DTest, ManyRingsGetTheDoubleBondsOfOneRing) {
  constexpr unsigned kRings = 400;  // 2,400 ring bonds: more than one digit of bond index
  const auto reverseBondIndices = [](QvChem::QvMolBase& mol) {
    const unsigned count = mol.NumBonds();
    unsigned k = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next(), ++k) bonds->Target()->SetIdx(count - 1 - k);
  };
  for (const bool renumber : {false, true}) {
    SCOPED_TRACE(renumber);
    Mol3D one;
    const std::vector<unsigned> ring = one.Ring({6, 6, 6, 6, 6, 6}, 1.39);
    Mol3D many;
    std::vector<std::vector<unsigned>> rings;
    for (unsigned r = 0; r < kRings; ++r) rings.push_back(many.Ring({6, 6, 6, 6, 6, 6}, 1.39));
    if (renumber) {
      reverseBondIndices(one.Mol());
      reverseBondIndices(many.Mol());
    }
    QvChem::QvPerceiveBondOrders(one.Mol());
    QvChem::QvPerceiveBondOrders(many.Mol());
    unsigned differing = 0;
    for (const std::vector<unsigned>& copy : rings)
      for (unsigned k = 0; k < 6; ++k)
        differing += many.Order(copy[k], copy[(k + 1) % 6]) != one.Order(ring[k], ring[(k + 1) % 6]);
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(one.Doubles(ring[0]), 1u);
  }
}

TEST(BondOrders3DTest, ExistingMultipleBondsAreKept) {
  Mol3D m;
  const unsigned a = m.Atom(6, {});
  const unsigned b = m.Attach(a, 6, {1, 0, 0}, 1.50);  // too long for a double bond
  m.Mol().GetBond(m.At(a), m.At(b))->SetOrder(2);
  QvChem::QvPerceiveBondOrders(m.Mol());
  EXPECT_EQ(m.Order(a, b), 2u);
}

void SetResidue(Mol3D& m, unsigned atom, const char* atomName, const char* residueName,
                int number) {
  QvChem::QvResidue residue;
  residue.SetName(residueName);
  residue.SetResidueNumber(number);
  m.At(atom)->SetName(atomName);
  QvChem::QvAtomSetResidue(*m.At(atom), residue);
}

// An alanine residue and the next residue's nitrogen, flattened so that N and CA look
// trigonal, with a short CA-CB bond that would otherwise pass for a double bond.
void FlatAlanine(Mol3D& m, bool records) {
  const unsigned ca = m.Atom(6, {});
  const unsigned n = m.Attach(ca, 7, InPlane(180), 1.46);
  const unsigned c = m.Attach(ca, 6, InPlane(60), 1.52);
  m.Attach(ca, 6, InPlane(300), 1.35);  // CB
  m.Attach(c, 8, InPlane(120), 1.23);
  const unsigned next = m.Attach(c, 7, InPlane(0), 1.33);
  m.Attach(n, 6, InPlane(120), 1.47);
  m.Attach(next, 6, InPlane(60), 1.46);
  if (!records) return;
  const char* names[] = {" CA ", " N  ", " C  ", " CB ", " O  ", " N  ", " C  ", " CA "};
  for (unsigned i = 0; i < 8; ++i)
    SetResidue(m, i, names[i], "ALA", i == 5 || i == 7 ? 2 : i == 6 ? 0 : 1);
}

TEST(BondOrders3DTest, BackboneNitrogenAndAlphaCarbonStaySaturated) {
  for (const bool records : {true, false}) {
    SCOPED_TRACE(records ? "amino-acid residue" : "no residue records");
    Mol3D m;
    FlatAlanine(m, records);
    QvChem::QvPerceiveBondOrders(m.Mol());
    EXPECT_EQ(m.Order(2, 4), 2u);                 // C=O
    EXPECT_EQ(m.Order(2, 5), 1u);                 // peptide C-N
    EXPECT_EQ(m.Order(0, 3), records ? 1u : 2u);  // CA-CB
  }
}

// A flat five-membered ring N, CA, CB, CG, CD with methyls on N and CA.
void FlatProlineRing(Mol3D& m, bool records) {
  const std::vector<unsigned> ring = m.Ring({7, 6, 6, 6, 6}, 1.45);
  m.Radial(ring[0], 6, 1.47);
  m.Radial(ring[1], 6, 1.52);
  if (!records) return;
  const char* names[] = {" N  ", " CA ", " CB ", " CG ", " CD ", " C  ", " C  "};
  for (unsigned i = 0; i < 7; ++i) SetResidue(m, i, names[i], "PRO", 1);
}

TEST(BondOrders3DTest, FlatFiveRingsAreRescuedButNeverProline) {
  for (const bool records : {true, false}) {
    SCOPED_TRACE(records ? "proline" : "plain ring");
    Mol3D m;
    FlatProlineRing(m, records);
    QvChem::QvPerceiveBondOrders(m.Mol());
    unsigned doubles = 0;
    for (unsigned k = 0; k < 5; ++k) {
      EXPECT_EQ(m.At(k)->IsAromatic(), !records) << k;
      doubles += m.Order(k, (k + 1) % 5) == 2;
    }
    EXPECT_EQ(doubles, records ? 0u : 2u);
  }
}

// The plain ring of FlatProlineRing (of the given bond length before the flap), with its third
// atom lifted out of the plane by flap and the methyl on its second atom turned by twist
// degrees about the bond to the first.
void PuckeredFiveRing(Mol3D& m, double flap, double twist, double bond = 1.45) {
  const double pi = 3.14159265358979323846;
  const double radius = bond / (2.0 * std::sin(pi / 5.0));
  for (unsigned k = 0; k < 5; ++k) {
    Vec3 at = InPlane(72.0 * k) * radius;
    if (k == 2) at.z = flap;
    m.Atom(k == 0 ? 7 : 6, at);
  }
  for (unsigned k = 0; k < 5; ++k) m.Bond(k, (k + 1) % 5);
  m.Radial(0, 6, 1.47);
  const Vec3 axis = (m.Pos(1) - m.Pos(0)).Unit();
  const Vec3 radial = m.Pos(1).Unit();
  const double along = radial.x * axis.x + radial.y * axis.y + radial.z * axis.z;
  const Vec3 across = radial - axis * along;
  const double t = twist * pi / 180.0;
  const Vec3 up{0.0, 0.0, across.Length() * std::sin(t)};
  m.Attach(1, 6, axis * along + across * std::cos(t) + up, 1.52);
}

// The sum of the ring's absolute torsions in degrees, from the builder's own positions.
double RingTorsionSum(const Mol3D& m) {
  const auto cross = [](const Vec3& u, const Vec3& v) {
    return Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  };
  const auto dot = [](const Vec3& u, const Vec3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
  double sum = 0.0;
  for (unsigned k = 0; k < 5; ++k) {
    const Vec3 b1 = m.Pos((k + 1) % 5) - m.Pos(k), b2 = m.Pos((k + 2) % 5) - m.Pos((k + 1) % 5);
    const Vec3 b3 = m.Pos((k + 3) % 5) - m.Pos((k + 2) % 5);
    const Vec3 n1 = cross(b1, b2), n2 = cross(b2, b3);
    sum += std::acos(dot(n1, n2) / (n1.Length() * n2.Length())) * 180.0 / 3.14159265358979323846;
  }
  return sum;
}

// A flat five-membered ring is rescued while its torsions sum to less than 37.5 degrees and
// each substituent torsion is within 30 degrees of cis or trans. Both limits hold on either
// side to a ten-thousandth: quick bounds decide far from a limit, the library acos close to it.
TEST(BondOrders3DTest, FiveRingFlatnessAndSubstituentLimitsHoldOnBothSides) {
  // The flap at which the torsions sum to the limit.
  double below = 0.0, above = 1.0;
  for (int step = 0; step < 60; ++step) {
    const double mid = 0.5 * (below + above);
    Mol3D m;
    PuckeredFiveRing(m, mid, 0.0);
    (RingTorsionSum(m) < 37.5 ? below : above) = mid;
  }
  struct Case {
    double flap;  // in units of the limit's flap
    double twist;
    bool rescued;
  } cases[] = {
      {0.0, 0.0, true},       {0.5, 0.0, true},        {0.99, 0.0, true},
      {0.9999, 0.0, true},    {1.0001, 0.0, false},    {1.01, 0.0, false},
      {1.5, 0.0, false},      {0.0, 29.99, true},      {0.0, 29.9999, true},
      {0.0, 30.0001, false},  {0.0, 30.01, false},     {0.0, 90.0, false},
      {0.9999, 29.9999, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flap " << c.flap << ", twist " << c.twist);
    Mol3D m;
    PuckeredFiveRing(m, c.flap * below, c.twist);
    QvChem::QvPerceiveBondOrders(m.Mol());
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(m.At(k)->IsAromatic(), c.rescued) << k;
  }
}

// The flap of PuckeredFiveRing at which the ring's torsions sum to degrees.
double FlapForTorsionSum(double degrees, double bond) {
  double below = 0.0, above = 1.0;
  for (int step = 0; step < 60; ++step) {
    const double mid = 0.5 * (below + above);
    Mol3D m;
    PuckeredFiveRing(m, mid, 0.0, bond);
    (RingTorsionSum(m) < degrees ? below : above) = mid;
  }
  return below;
}

// A five-membered ring too twisted to pass as flat (as a poorly restrained ligand's aromatic
// ring is) is still rescued while every ring bond is as short as a conjugated bond and its
// torsions sum to less than 60 degrees, whatever its substituents do; a ring with a bond of
// single-bond length is not.
TEST(BondOrders3DTest, TwistedFiveRingsWithConjugatedBondsAreRescued) {
  struct Case {
    double bond;     // ring bond length before the flap
    double torsion;  // sum of the ring's torsions, degrees
    double twist;    // of the substituent
    bool rescued;
  } cases[] = {
      {1.36, 50.0, 0.0, true},  {1.36, 59.9, 0.0, true},  {1.36, 60.1, 0.0, false},
      {1.36, 50.0, 45.0, true}, {1.36, 80.0, 0.0, false}, {1.45, 50.0, 0.0, false},
      {1.45, 37.0, 0.0, true},  {1.36, 37.0, 45.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "bond " << c.bond << ", torsions " << c.torsion << ", twist " << c.twist);
    Mol3D m;
    PuckeredFiveRing(m, FlapForTorsionSum(c.torsion, c.bond), c.twist, c.bond);
    ASSERT_NEAR(RingTorsionSum(m), c.torsion, 0.01);
    QvChem::QvPerceiveBondOrders(m.Mol());
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(m.At(k)->IsAromatic(), c.rescued) << k;
  }
}

TEST(BondOrders3DTest, FlatOrMissingCoordinatesChangeNothing) {
  // Two terminal carbons 1.2 apart would be triple-bonded from real 3D coordinates.
  struct Case {
    const char* what;
    Vec3 second;
    unsigned dimension;
    bool warns;
  } cases[] = {
      {"every atom at the origin", {0, 0, 0}, 3, true},
      {"stored dimension 2", {1.2, 0, 0}, 2, true},
      {"coordinates not a number", {std::numeric_limits<double>::quiet_NaN(), 0, 0}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mol3D m;
    const unsigned a = m.Atom(6, {});
    const unsigned b = m.Atom(6, c.second);
    m.Bond(a, b);
    m.Mol().SetDimension(c.dimension);
    const unsigned before = Warnings();
    QvChem::QvPerceiveBondOrders(m.Mol());
    EXPECT_EQ(m.Order(a, b), 1u);
    EXPECT_EQ(Warnings(), before + (c.warns ? 1 : 0));
  }
}

TEST(BondOrders3DTest, CoincidentAtomsGetNoMultipleBonds) {
  // A real ethyne next to a carbon pair sitting on one point.
  Mol3D m;
  const unsigned a = m.Atom(6, {});
  const unsigned b = m.Attach(a, 6, {1, 0, 0}, 1.20);
  const unsigned c = m.Atom(6, {5, 5, 5});
  const unsigned d = m.Atom(6, {5, 5, 5});
  m.Bond(c, d);
  QvChem::QvPerceiveBondOrders(m.Mol());
  EXPECT_EQ(m.Order(a, b), 3u);
  EXPECT_EQ(m.Order(c, d), 1u);
}

TEST(BondOrders3DTest, RingsWithoutAConsistentStructureAreReported) {
  // A flat five-ring of trigonal carbons fused to a benzene ring: seven open ring atoms, so
  // no structure gives each one double bond. The benzene ring keeps its Kekule structure,
  // the extra atom goes without, and that is reported.
  Mol3D m;
  const std::vector<unsigned> benzene = m.Ring({6, 6, 6, 6, 6, 6}, 1.39);
  const Vec3 bondAxis = (m.Pos(benzene[1]) - m.Pos(benzene[0])).Unit();
  const Vec3 outward = (m.Pos(benzene[0]) + m.Pos(benzene[1])).Unit();
  const double h = 1.45 * std::sin(72.0 * 3.14159265358979323846 / 180.0);
  const Vec3 base =
      m.Pos(benzene[0]) - bondAxis * (1.45 * std::cos(72.0 * 3.14159265358979323846 / 180.0));
  const unsigned c1 = m.Atom(6, base + outward * h);
  const unsigned c3 = m.Atom(
      6, m.Pos(benzene[1]) + bondAxis * (1.45 * std::cos(72.0 * 3.14159265358979323846 / 180.0)) +
             outward * h);
  const unsigned c2 = m.Atom(6, (m.Pos(c1) + m.Pos(c3)) * 0.5 + outward * 0.9);
  m.Bond(benzene[0], c1);
  m.Bond(c1, c2);
  m.Bond(c2, c3);
  m.Bond(c3, benzene[1]);
  m.Radial(c1, 6, 1.50);  // makes c1 trigonal; c2 and c3 stay tetrahedral
  const unsigned before = Warnings();
  QvChem::QvPerceiveBondOrders(m.Mol());
  EXPECT_EQ(Warnings(), before + 1);
  for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(m.Doubles(benzene[k]), 1u) << k;
  EXPECT_EQ(m.Doubles(c1), 0u);
}

}  // namespace
