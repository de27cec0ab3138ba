// The element rules of bond-order perception on small groups with exact 3D geometry: which
// bonds of nitriles, carbonyl-type carbons, oximes, azides, azo, nitro, sulfur, phosphorus
// and oxo-halogen groups become multiple, and the charges and hydrogens they imply.

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "chem/perception/bond_orders_3d.h"
#include "tests/chem/perception/geometry_builder.h"

namespace {

using QvTest::InPlane;
using QvTest::Mol3D;
using QvTest::Tetrahedral;

// One molecule and what to expect of it. Atoms are numbered in the order build creates them, so
// reordering Atom or Attach calls changes the meaning of the lists below. Bonds, charges and
// counts that are not listed go unchecked.
struct Case {
  const char* what;
  std::function<void(Mol3D&)> build;
  std::vector<std::tuple<unsigned, unsigned, unsigned>> orders;  // atom, atom, order
  std::vector<std::pair<unsigned, int>> charges = {};
  std::vector<std::pair<unsigned, unsigned>> hydrogens = {};  // implicit counts
};

// Atom 0 a trigonal carbon with a methyl (1) and two more neighbours (2, 3) of the given
// elements and bond lengths; extra lets a case extend the partner.
std::function<void(Mol3D&)> Trigonal(unsigned z2, double d2, unsigned z3, double d3,
                                     std::function<void(Mol3D&)> extra = {}) {
  // Captures by copy, because the returned function runs later, when Trigonal's parameters are
  // gone.
  return [=](Mol3D& m) {
    const unsigned c = m.Atom(6, {});
    // The directions 180, 60 and 300 lie 120 degrees apart in one plane, which makes atom 0
    // trigonal.
    m.Attach(c, 6, InPlane(180), 1.50);
    m.Attach(c, z2, InPlane(60), d2);
    m.Attach(c, z3, InPlane(300), d3);
    if (extra) extra(m);
  };
}

// Atom 3's own substituent, at a trigonal angle from the bond to atom 0.
void ExtendAtom3(Mol3D& m, unsigned z) { m.Attach(3, z, InPlane(0), 1.43); }

// Atom 0 linear between atoms 1 (+x) and 2 (-x).
std::function<void(Mol3D&)> Linear(unsigned z1, double d1, unsigned z2, double d2) {
  // Opposite directions give a 180 degree angle. Swapping the arguments makes the same group with
  // other atom numbers, which the paired nitrile rows use.
  return [=](Mol3D& m) {
    const unsigned c = m.Atom(6, {});
    m.Attach(c, z1, {1, 0, 0}, d1);
    m.Attach(c, z2, {-1, 0, 0}, d2);
  };
}

// Atom 0 of element z with n terminal oxygens at tetrahedral positions.
std::function<void(Mol3D&)> Oxo(unsigned z, unsigned n, double d) {
  return [=](Mol3D& m) {
    const unsigned centre = m.Atom(z, {});
    // Atoms 1 to n share one length, so length cannot pick the double bonds; the sulfate and
    // perchlorate rows therefore pin which oxygens are chosen.
    for (unsigned k = 0; k < n; ++k) m.Attach(centre, 8, Tetrahedral(k), d);
  };
}

TEST(BondOrderRulesTest, GroupsGetTheirMultipleBondsChargesAndHydrogens) {
  // The acid rows swap 1.25 and 1.36 between atoms 2 and 3, and the double bond follows the
  // shorter one; at 1.30 each, atom 2 wins. In the ester row atom 3 is slightly nearer (1.34
  // against 1.35) but carries a carbon, and the double bond goes to atom 2.
  const Case cases[] = {
      {"acid: the nearer oxygen is double", Trigonal(8, 1.25, 8, 1.36), {{0, 2, 2}, {0, 3, 1}}},
      {"acid: nearer second oxygen", Trigonal(8, 1.36, 8, 1.25), {{0, 2, 1}, {0, 3, 2}}},
      {"acid: the first oxygen on equal lengths",
       Trigonal(8, 1.30, 8, 1.30),
       {{0, 2, 2}, {0, 3, 1}}},
      {"ester: long C=O still double",
       Trigonal(8, 1.35, 8, 1.34, [](Mol3D& m) { ExtendAtom3(m, 6); }),
       {{0, 2, 2}, {0, 3, 1}}},
      {"amide",
       Trigonal(8, 1.23, 7, 1.34, [](Mol3D& m) { ExtendAtom3(m, 6); }),
       {{0, 2, 2}, {0, 3, 1}}},
      {"ketone: short C=O", Trigonal(8, 1.22, 6, 1.50), {{0, 2, 2}, {0, 1, 1}, {0, 3, 1}}},
      {"ketone: long C-O stays single", Trigonal(8, 1.35, 6, 1.50), {{0, 2, 1}}},
      {"thioamide",
       Trigonal(16, 1.65, 7, 1.34, [](Mol3D& m) { ExtendAtom3(m, 6); }),
       {{0, 2, 2}, {0, 3, 1}}},
      {"oxime",
       Trigonal(6, 1.50, 7, 1.28, [](Mol3D& m) { ExtendAtom3(m, 8); }),
       {{0, 3, 2}, {3, 4, 1}}},
      {"nitrile, nitrogen first", Linear(7, 1.16, 6, 1.46), {{0, 1, 3}, {0, 2, 1}}},
      {"nitrile, carbon first", Linear(6, 1.46, 7, 1.16), {{0, 1, 1}, {0, 2, 3}}},
      {"short C-C bond triple", Linear(6, 1.20, 6, 1.33), {{0, 1, 3}, {0, 2, 1}}},
      {"short C-C bond second", Linear(6, 1.33, 6, 1.20), {{0, 1, 1}, {0, 2, 3}}},
      {"cumulated carbon", Linear(6, 1.30, 6, 1.33), {{0, 1, 2}, {0, 2, 2}}},
      {"carbon dioxide", Linear(8, 1.16, 8, 1.16), {{0, 1, 2}, {0, 2, 2}}},
      {"nitro: two double bonds, no charges",
       [](Mol3D& m) {
         // With the carbon as atom 1 and the oxygens as 2 and 3, the nitrogen's orders add up to 1
         // + 2 + 2 = 5, and the row still expects it to be uncharged.
         const unsigned n = m.Atom(7, {});
         m.Attach(n, 6, InPlane(180), 1.47);
         m.Attach(n, 8, InPlane(60), 1.22);
         m.Attach(n, 8, InPlane(300), 1.22);
       },
       {{0, 2, 2}, {0, 3, 2}},
       {{0, 0}, {2, 0}, {3, 0}}},
      {"azide from its carbon end",
       [](Mol3D& m) {
         const unsigned c = m.Atom(6, {});
         const unsigned n1 = m.Attach(c, 7, InPlane(0), 1.47);
         // Seen from n1, the carbon lies at 180 degrees and n2 at 60, a bend of 120. The next step
         // keeps the direction, so n2 is linear.
         const unsigned n2 = m.Attach(n1, 7, InPlane(60), 1.24);
         m.Attach(n2, 7, InPlane(60), 1.13);
       },
       {{1, 2, 2}, {2, 3, 2}, {0, 1, 1}},
       {{1, 0}, {2, 1}, {3, -1}}},
      {"azide from its terminal nitrogen",
       [](Mol3D& m) {
         // The same azide built from the other end, so its numbers run backwards. The charges
         // follow the atoms: -1 on the end nitrogen, +1 on the middle one, 0 in total.
         const unsigned n3 = m.Atom(7, {});
         const unsigned n2 = m.Attach(n3, 7, InPlane(0), 1.13);
         const unsigned n1 = m.Attach(n2, 7, InPlane(0), 1.24);
         m.Attach(n1, 6, InPlane(60), 1.47);
       },
       {{0, 1, 2}, {1, 2, 2}, {2, 3, 1}},
       {{0, -1}, {1, 1}, {2, 0}}},
      {"azo",
       [](Mol3D& m) {
         const unsigned n1 = m.Atom(7, {});
         const unsigned n2 = m.Attach(n1, 7, InPlane(0), 1.25);
         m.Attach(n1, 6, InPlane(120), 1.43);
         m.Attach(n2, 6, InPlane(-60), 1.43);
       },
       {{0, 1, 2}}},
      {"hydrazine-length N-N stays single",
       [](Mol3D& m) {
         const unsigned n1 = m.Atom(7, {});
         // Only this length differs from the azo row, 1.45 against 1.25, so it alone decides the
         // order.
         const unsigned n2 = m.Attach(n1, 7, InPlane(0), 1.45);
         m.Attach(n1, 6, InPlane(120), 1.43);
         m.Attach(n2, 6, InPlane(-60), 1.43);
       },
       {{0, 1, 1}}},
      {"sulfate: two of four S-O double",
       Oxo(16, 4, 1.48),
       {{0, 1, 2}, {0, 2, 2}, {0, 3, 1}, {0, 4, 1}}},
      {"perchlorate: three of four Cl-O double",
       Oxo(17, 4, 1.44),
       {{0, 1, 1}, {0, 2, 2}, {0, 3, 2}, {0, 4, 2}}},
      {"sulfur dioxide",
       [](Mol3D& m) {
         const unsigned s = m.Atom(16, {});
         m.Attach(s, 8, InPlane(60), 1.43);
         m.Attach(s, 8, InPlane(-60), 1.43);
       },
       {{0, 1, 2}, {0, 2, 2}}},
      {"phosphorus: P=O and two hydrogens",
       [](Mol3D& m) {
         const unsigned p = m.Atom(15, {});
         m.Attach(p, 6, Tetrahedral(0), 1.80);
         // Order 1 to carbon and 2 to oxygen leave two of five valences, hence the two implicit
         // hydrogens.
         m.Attach(p, 8, Tetrahedral(1), 1.50);
       },
       {{0, 2, 2}, {0, 1, 1}},
       {},
       {{0, 2}}},
      {"phosphate: the shortest P-O double",
       [](Mol3D& m) {
         const unsigned p = m.Atom(15, {});
         m.Attach(p, 8, Tetrahedral(0), 1.54);
         // The short bond is the second one attached, so a rule taking the first oxygen would fail
         // here. Orders 1 + 2 + 1 + 1 make five and leave no hydrogen.
         m.Attach(p, 8, Tetrahedral(1), 1.48);
         m.Attach(p, 8, Tetrahedral(2), 1.54);
         m.Attach(p, 8, Tetrahedral(3), 1.54);
       },
       {{0, 1, 1}, {0, 2, 2}, {0, 3, 1}, {0, 4, 1}},
       {},
       {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mol3D m;
    c.build(m);
    QvChem::QvPerceiveBondOrders(m.Mol());
    for (const auto& [a, b, order] : c.orders) EXPECT_EQ(m.Order(a, b), order) << a << "-" << b;
    for (const auto& [a, charge] : c.charges) EXPECT_EQ(m.At(a)->GetFormalCharge(), charge) << a;
    for (const auto& [a, count] : c.hydrogens) EXPECT_EQ(m.At(a)->GetImplicitHCount(), count) << a;
  }
}

TEST(BondOrderRulesTest, DoubleBondLengthsAreOrderedPairs) {
  struct Pair {
    unsigned a, b;
    double length;
    bool expected;
  } pairs[] = {
      {6, 6, 1.37, true},  {6, 6, 1.39, false},  {6, 8, 1.27, true},  {8, 6, 1.27, true},
      {6, 7, 1.20, false}, {7, 6, 1.20, false},  // C=N only from the group rules
      {7, 7, 1.31, true},  {16, 15, 1.99, true}, {6, 16, 1.69, true}, {8, 8, 1.31, false},
      {6, 6, 0.0, false},  {6, 6, 0.4, false},  // coincident or corrupted, never a bond
  };
  QvChem::QvGraphMolecule mol;
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::to_string(p.a) + "-" + std::to_string(p.b) + " " + std::to_string(p.length));
    const QvChem::QvAtomBase* a = mol.NewAtom(p.a);
    const QvChem::QvAtomBase* b = mol.NewAtom(p.b);
    // The function takes the squared distance. For C-C, 1.37 gives 1.8769 and passes, while 1.39
    // gives 1.9321 and fails; 0.4 gives 0.16 and fails too, so there is a lower bound as well.
    EXPECT_EQ(QvChem::QvIsDoubleBondLength(*a, *b, p.length * p.length), p.expected);
  }
}

TEST(BondOrderRulesTest, NitrosoNitrogenNeedsPlainCarbonNeighbours) {
  // C-N-O with the carbon bearing only carbon: nitroso; with a carbon bearing oxygen: not.
  for (const bool hydroxyCarbon : {false, true}) {
    SCOPED_TRACE(hydroxyCarbon ? "carbon with oxygen" : "plain carbon");
    Mol3D m;
    const unsigned n = m.Atom(7, {});
    const unsigned c = m.Attach(n, 6, InPlane(0), 1.47);
    const unsigned o = m.Attach(n, 8, InPlane(118), 1.21);
    m.Attach(c, hydroxyCarbon ? 8 : 6, InPlane(-60), 1.43);
    // Asked before perception, so the answer rests on the graph as built and not on orders set by
    // that call.
    EXPECT_EQ(QvChem::QvIsNitrosoNitrogen(*m.At(n)), !hydroxyCarbon);
    QvChem::QvPerceiveBondOrders(m.Mol());
    // The N-O length is 1.21 in both runs; only the element attached to the carbon changes, and
    // with it the order.
    EXPECT_EQ(m.Order(n, o), hydroxyCarbon ? 1u : 2u);
  }
}

}  // namespace
