// The entry of the 2D layout: empty and one-atom molecules, pieces side by side, reaction
// gaps, bond length factors and flags, fragment labels and very large molecules.

#include "chem/depict/layout_2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chem/perception/chirality.h"
#include "layout_test_util.h"
#include "tests/chem/perception/mol_builder.h"

namespace {

using QvLayoutTest::Atoms;
using QvLayoutTest::Bonds;
using QvLayoutTest::Distance;
using QvLayoutTest::FromSmiles;
using QvLayoutTest::Positions;

// Starts inside out, so the first atom sets all four sides without a special case. A piece without
// atoms keeps these values.
struct Box {
  double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
};

// Bounding boxes of the atoms by the given part number of each atom index.
std::vector<Box> PieceBoxes(const QvChem::QvMolBase& mol, const std::vector<unsigned>& pieceOf,
                            unsigned pieces) {
  // Each entry of pieceOf must be below pieces, since it indexes this vector unchecked.
  std::vector<Box> boxes(pieces);
  const std::vector<QvLayoutTest::Point> points = Positions(mol);
  for (const QvChem::QvAtomBase* atom : Atoms(mol)) {
    const QvLayoutTest::Point& p = points[atom->GetIdx()];
    Box& box = boxes[pieceOf[atom->GetIdx()]];
    box.minX = std::min(box.minX, p.x), box.maxX = std::max(box.maxX, p.x);
    box.minY = std::min(box.minY, p.y), box.maxY = std::max(box.maxY, p.y);
  }
  return boxes;
}

TEST(Layout2D, EmptyAndSingleAtomMolecules) {
  QvChem::QvGraphMol empty(1);
  // Set to 3 beforehand, so that the check below can tell an untouched molecule from one marked as
  // 2D: with no atoms the call succeeds and changes nothing here.
  empty->SetDimension(3);
  EXPECT_TRUE(QvChem::QvGenerate2DCoords(empty, false));
  EXPECT_EQ(empty->GetDimension(), 3u);

  QvChem::QvGraphMol one = FromSmiles("[Na+]");
  // Coordinates away from the origin, z included, prove that the zeros checked below were written
  // by the layout.
  one->SetCoords(Atoms(one)[0], 5.0, 6.0, 7.0);
  EXPECT_TRUE(QvChem::QvGenerate2DCoords(one, false));
  const QvLayoutTest::Point p = Positions(one)[0];
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.z, 0.0);
  EXPECT_EQ(one->GetDimension(), 2u);
}

TEST(Layout2D, PiecesLieSideBySideCentredOnTheAxis) {
  QvChem::QvGraphMol mol = FromSmiles("c1ccccc1.c1ccccc1.[Cl-]");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
  std::vector<unsigned> pieceOf(mol->GetMaxAtomIdx());
  // The rings hold atoms 0-5 and 6-11 and the chloride is atom 12, so dividing by 6 gives the
  // pieces 0, 1 and 2.
  for (const QvChem::QvAtomBase* atom : Atoms(mol)) pieceOf[atom->GetIdx()] = atom->GetIdx() / 6;
  const std::vector<Box> boxes = PieceBoxes(mol, pieceOf, 3);
  EXPECT_NEAR(boxes[0].minX, 0.0, 1e-6);
  for (unsigned k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // Opposite y limits cancel when the piece is centred on the x axis, whatever its height.
    EXPECT_NEAR(boxes[k].minY + boxes[k].maxY, 0.0, 1e-5);
    if (k > 0) {
      // The gap is measured between the outermost atoms of neighbouring pieces, not between their
      // centres.
      EXPECT_NEAR(boxes[k].minX - boxes[k - 1].maxX, 2.0, 1e-5);
    }
  }
  // A hexagon of side 1 is 2 wide from corner to corner and sqrt(3) from side to side. Checking
  // both fixes the orientation, since a quarter turn would swap them.
  EXPECT_NEAR(boxes[0].maxX - boxes[0].minX, 2.0, 1e-5);  // a unit hexagon, edge first
  EXPECT_NEAR(boxes[0].maxY - boxes[0].minY, std::sqrt(3.0), 1e-5);
}

TEST(Layout2D, ReactionRolesWidenTheGapAndComeBack) {
  // Two reactants and one product; the layout clears roles and map numbers while it works.
  QvChem::QvGraphMol mol = FromSmiles("CCO.CC(=O)O.CCOC(C)=O");
  const std::vector<QvChem::QvAtomBase*> atoms = Atoms(mol);
  std::vector<unsigned> pieceOf(mol->GetMaxAtomIdx());
  for (QvChem::QvAtomBase* atom : atoms) {
    const unsigned idx = atom->GetIdx();
    // The SMILES gives atoms 0-2 to the first reactant, 3-6 to the second and 7-12 to the product.
    pieceOf[idx] = idx < 3 ? 0 : idx < 7 ? 1 : 2;
    atom->SetRxnRole(pieceOf[idx] == 2 ? 3 : 1);
    // A different number on each atom shows up a value that comes back on the wrong atom, not just
    // one that is lost.
    atom->SetMapIdx(100 + idx);
  }
  mol->SetRxn(true);
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
  const std::vector<Box> boxes = PieceBoxes(mol, pieceOf, 3);
  EXPECT_NEAR(boxes[1].minX - boxes[0].maxX, 2.0, 1e-5);
  // Pieces of the same role stand 2 apart, as in an ordinary molecule; where the role changes the
  // gap doubles to 4.
  EXPECT_NEAR(boxes[2].minX - boxes[1].maxX, 4.0, 1e-5);
  EXPECT_TRUE(mol->IsRxn());
  for (const QvChem::QvAtomBase* atom : atoms) {
    EXPECT_EQ(atom->GetRxnRole(), pieceOf[atom->GetIdx()] == 2 ? 3u : 1u);
    EXPECT_EQ(atom->GetMapIdx(), 100 + atom->GetIdx());
  }

  // Roles without the flag still separate the roles, and the flag stays off.
  QvChem::QvGraphMol unflagged = FromSmiles("CC.CC");
  // Only the second piece gets a role, and the first keeps the one it was built with. The
  // difference between them is enough for the wide gap.
  Atoms(unflagged)[2]->SetRxnRole(3);
  Atoms(unflagged)[3]->SetRxnRole(3);
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(unflagged, false));
  // Atom 1 is the right end of the first piece and atom 2 the left end of the second, so their x
  // difference is the gap itself.
  EXPECT_NEAR(Positions(unflagged)[2].x - Positions(unflagged)[1].x, 4.0, 1e-5);
  EXPECT_FALSE(unflagged->IsRxn());
}

TEST(Layout2D, BondLengthFactorsAndFlags) {
  struct Case {
    const char* smiles;
    unsigned a, b;  // atom indices of the bond
    float length;
    bool flippable, stretchable;
  };
  // Neighbouring rows differ in little, to show what decides each value: toluene's methyl bond may
  // stretch but not flip, and one more carbon makes it flippable too. A hydrogen bond shrinks to
  // 0.75 on a plain carbon but stays at 1 on a stereo centre or in the hydrogen molecule.
  const Case cases[] = {
      {"CCCC", 1, 2, 1.0f, true, false},
      {"CCCC", 0, 1, 1.0f, false, false},           // a terminal end is never mirrored
      {"c1ccccc1C", 5, 6, 1.0f, false, true},       // a ring end may stretch
      {"c1ccccc1CC", 5, 6, 1.0f, true, true},
      {"C1CCCCC1", 0, 1, 1.0f, false, false},       // ring bonds keep their shape
      {"[H]C([H])([H])Cl", 0, 1, 0.75f, false, false},
      {"[H][C@](F)(Cl)Br", 0, 1, 1.0f, false, false},  // drawn full length for its wedge
      {"[H][H]", 0, 1, 1.0f, false, false},
      {"CC(C)(C)CC(C)(C)C", 1, 4, 1.2f, true, false},  // CH2 squeezed between two quaternaries
      {"CC(C)(C)C(C)(C(C)(C)C)C(C)(C)C", 1, 4, 1.0f, true, true},  // crowded branch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + " " + std::to_string(c.a) + "-" + std::to_string(c.b));
    QvChem::QvGraphMol mol = FromSmiles(c.smiles);
    // Ring perception comes before the layout is built, because several of the expected flags
    // depend on whether a bond or its end lies in a ring.
    QvChem::QvPerceiveRings(mol);
    QvChem::QvLayout layout(mol);
    QvChem::QvSetLayoutBondProperties(layout);
    // SlotOf gives the place of the second atom among the first one's neighbours, and a negative
    // number when the two are not bonded. The assertion stops a mistyped pair from indexing the
    // slots.
    const int slot = layout.SlotOf(c.a, c.b);
    ASSERT_GE(slot, 0);
    // A slot holds only the index of its bond; the length and flags live once in layout.bonds,
    // whichever end they are reached from.
    const QvChem::QvLayoutBond& bond = layout.bonds[layout.Slots(c.a)[slot].bond];
    EXPECT_FLOAT_EQ(bond.length, c.length);
    EXPECT_EQ(bond.flippable != 0, c.flippable);
    EXPECT_EQ(bond.stretchable != 0, c.stretchable);
  }
}

TEST(Layout2D, HydrogensAreDrawnShortExceptOnStereoCentres) {
  QvChem::QvGraphMol methyl = FromSmiles("[H]C([H])([H])Cl");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(methyl, false));
  const std::vector<QvLayoutTest::Point> p = Positions(methyl);
  EXPECT_NEAR(Distance(p[0], p[1]), 0.75, 1e-5);
  // Atoms are numbered as written, hydrogens included: 1 is the carbon and 4 the chlorine, whose
  // bond keeps the full length beside the short ones.
  EXPECT_NEAR(Distance(p[1], p[4]), 1.0, 1e-5);

  QvChem::QvGraphMol centre = FromSmiles("[H][C@](F)(Cl)Br");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(centre, false));
  const std::vector<QvLayoutTest::Point> q = Positions(centre);
  EXPECT_NEAR(Distance(q[0], q[1]), 1.0, 1e-5);
}

TEST(Layout2D, RingSystemsShareOneFragmentLabel) {
  QvChem::QvGraphMol mol = FromSmiles("c1ccccc1CCc1ccccc1");
  QvChem::QvPerceiveRings(mol);
  QvChem::QvLayout layout(mol);
  // Labelling starts at atom 0 with label 1, and the result is the next free label: two rings and
  // two chain atoms use 1 to 4, which leaves 5.
  EXPECT_EQ(QvChem::QvLabelLayoutFragments(layout, 0, QvChem::kNoLayoutVia, 1, 1), 5u);
  for (uint32_t atom = 0; atom < 6; ++atom) EXPECT_EQ(layout.atoms[atom].label, 1u);
  EXPECT_EQ(layout.atoms[6].label, 2u);
  EXPECT_EQ(layout.atoms[7].label, 3u);
  for (uint32_t atom = 8; atom < 14; ++atom) EXPECT_EQ(layout.atoms[atom].label, 4u);
  // The bond into the chain ends its subtree with the second ring's label.
  const QvChem::QvLayoutSlot& link = layout.Slots(5)[layout.SlotOf(5, 6)];
  // Labels are handed out along the walk, so all that lies beyond a bond forms one run. Past the
  // bond 5-6 these are the labels 2 to 4, and subtreeEnd is the last of them, not one past it.
  EXPECT_EQ(layout.bonds[link.bond].subtreeEnd, 4u);
}

TEST(Layout2D, PiecesKeepTheirRingsAndStereo) {
  QvChem::QvGraphMol mol = FromSmiles("c1ccccc1.C/C=C\\C.C/C=C/C");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
  const std::vector<QvLayoutTest::Point> p = Positions(mol);
  for (unsigned i = 0; i < 6; ++i) EXPECT_NEAR(Distance(p[i], p[(i + 1) % 6]), 1.0, 1e-5);
  // With unit bonds at 120 degrees the end carbons lie 2 apart in cis and sqrt(7), about 2.65, in
  // trans. The margin of 0.5 fits within that difference of 0.65.
  EXPECT_LT(Distance(p[6], p[9]), Distance(p[10], p[13]) - 0.5);  // cis closer than trans

  // Stereo is read from the drawing into a copy, so the original molecule is left out of the
  // reading.
  QvChem::QvGraphMol copy(mol.Get());
  ASSERT_TRUE(QvChem::Qv3DToBondStereo(copy));
  const std::vector<QvChem::QvAtomBase*> atoms = Atoms(copy);
  const std::vector<QvChem::QvBondBase*> bonds = Bonds(copy);
  // The ring takes bonds 0 to 5 and each butene three more, which makes 7 and 10 the double bonds.
  EXPECT_EQ(bonds[7]->GetStereo({atoms[6], atoms[9]}, QvChem::QvBondStereo::CisTrans),
            QvChem::QvBondStereo::Cis);
  EXPECT_EQ(bonds[10]->GetStereo({atoms[10], atoms[13]}, QvChem::QvBondStereo::CisTrans),
            QvChem::QvBondStereo::Trans);
}

// A chain of tens of thousands of atoms and a ribbon of hundreds of fused rings: every stage
// walks them without recursion, and the layout is whole.
TEST(Layout2D, VeryLargeMoleculesAreLaidOut) {
  QvTest::MolBuilder chain;
  unsigned previous = chain.Atom(6);
  for (unsigned i = 1; i < 40000; ++i) {
    // A nitrogen at every 500th place keeps the chain from being the same atom throughout.
    const unsigned next = chain.Atom(i % 500 == 0 ? 7 : 6);
    chain.Bond(previous, next);
    previous = next;
  }
  QvTest::MolBuilder ribbon;
  unsigned top = ribbon.Atom(6), bottom = ribbon.Atom(6);
  ribbon.Bond(top, bottom);
  for (unsigned r = 0; r < 400; ++r) {
    const unsigned up = ribbon.Atom(6), down = ribbon.Atom(6);
    const unsigned nextTop = ribbon.Atom(6), nextBottom = ribbon.Atom(6);
    // The path runs from top round to bottom, and the bond already joining those two closes the
    // hexagon. The new pair lies opposite that bond, so 400 rounds give a straight strip of rings,
    // each sharing one side with the next.
    ribbon.Chain({top, up, nextTop, nextBottom, down, bottom});
    top = nextTop, bottom = nextBottom;
  }
  // The casts bring both builders' molecules to one pointer type, which the braced list needs.
  for (QvChem::QvMolBase* mol : {static_cast<QvChem::QvMolBase*>(&chain.Mol()),
                                 static_cast<QvChem::QvMolBase*>(&ribbon.Mol())}) {
    ASSERT_TRUE(QvChem::QvGenerate2DCoords(*mol, false));
    const std::vector<QvLayoutTest::Point> p = Positions(*mol);
    // An assertion rather than an expectation, so a broken layout reports one bond and not tens of
    // thousands.
    for (const QvChem::QvBondBase* bond : Bonds(*mol))
      ASSERT_NEAR(Distance(p[bond->GetBgnIdx()], p[bond->GetEndIdx()]), 1.0, 1e-3);
  }
}

}  // namespace
