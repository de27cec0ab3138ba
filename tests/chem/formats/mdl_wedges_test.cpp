// Choosing wedges and hashes: bond scores, the mark patterns against the reading rules, ties,
// marks owned by other centres, either marks, and marks that read back to the centre's stereo.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mdl_wedges.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/rings.h"
#include "format_test_util.h"
#include "foundation/tag_registry.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;

// Checks how wedge and hash marks are chosen for tetrahedral centres in small molecules drawn by
// hand. At() places atoms by angle, the tests add bonds and set the stereo, and the perception
// functions then put marks on bonds. A mark belongs to the atom at which its bond begins, so the
// tests look at the begin atom as well as the tag. ExpectMarksReadBack() closes the circle by
// deriving the stereo from the marks again.
constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;
constexpr double kDegree = 3.14159265358979323846 / 180;

std::vector<QvAtomBase*> Neighbours(const QvAtomBase& atom) {
  // Stereo values are relative to the order of this list, so a value must be read and written with
  // the same list.
  std::vector<QvAtomBase*> nbrs;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) nbrs.push_back(it->Target());
  return nbrs;
}

QvAtomBase* At(QvGraphMolecule& mol, unsigned element, double angle, const QvAtomBase* from,
               double length = 1.0) {
  QvAtomBase* atom = mol.NewAtom(element);
  // Without a from atom the angle is measured around the origin. The new atom gets coordinates but
  // no bond; the caller adds that.
  float x = 0, y = 0, z = 0;
  if (from) mol.GetCoords(from, x, y, z);
  mol.SetCoords(atom, x + length * std::cos(angle * kDegree), y + length * std::sin(angle * kDegree), 0.0);
  return atom;
}

// Reading the chosen marks back gives the stereo the centre had.
void ExpectMarksReadBack(QvGraphMolecule& mol, QvAtomBase& centre) {
  const std::vector<QvAtomBase*> nbrs = Neighbours(centre);
  // The value is taken before it is cleared, and against the one list used to the end. Without the
  // clearing, the old value would satisfy the comparison even if the marks said nothing.
  const unsigned value = centre.GetStereo(nbrs, QvAtomStereo::Tetra);
  centre.SetStereo(nbrs, QvAtomStereo::Tetra, 0);
  // With false the marks are read as they stand; true would let the reader move them.
  QvMDLStereoFromBondStereo(mol, false);
  EXPECT_EQ(centre.GetStereo(nbrs, QvAtomStereo::Tetra), value);
}

TEST(MdlWedgesTest, PatternsReadBackToTheirConfiguration) {
  for (unsigned set = 1; set < 16; ++set) {
    SCOPED_TRACE(set);
    // The bits of set pick the positions: 5 selects the first and the third. Counting from 1 to 15
    // covers each non-empty choice of the four.
    const bool selected[4] = {(set & 1) != 0, (set & 2) != 0, (set & 4) != 0, (set & 8) != 0};
    unsigned marks[4];
    // The flag selects the configuration: with true the marks must read as kind 1 or 3, with false
    // as 2 or 4, whichever positions carry them.
    ASSERT_TRUE(QvMDLApplyMarkPattern(selected, 4, true, marks));
    const unsigned three = QvMDLFourNeighbourKind(marks);
    EXPECT_TRUE(three == 1 || three == 3) << three;
    ASSERT_TRUE(QvMDLApplyMarkPattern(selected, 4, false, marks));
    const unsigned two = QvMDLFourNeighbourKind(marks);
    EXPECT_TRUE(two == 2 || two == 4) << two;
  }
  const bool none[4] = {false, false, false, false};
  unsigned marks[4];
  // With no position selected there is nowhere to put a mark, so the call is refused for four
  // neighbours and for two.
  EXPECT_FALSE(QvMDLApplyMarkPattern(none, 4, true, marks));
  EXPECT_FALSE(QvMDLApplyMarkPattern(none, 2, true, marks));
}

TEST(MdlWedgesTest, TerminalHydrogenTakesTheMark) {
  // A ring carbon bearing an explicit H, a methyl and an ethyl: H scores 192 + 48 + 13.
  for (unsigned value : {2u, 3u}) {
    SCOPED_TRACE(value);
    QvGraphMolecule mol;
    QvAtomBase* centre = mol.NewAtom(6u);
    mol.SetCoords(centre, 0.0, 0.0, 0.0);
    QvAtomBase* h = At(mol, 1, 90, centre);
    QvAtomBase* methyl = At(mol, 6, 0, centre);
    QvAtomBase* ethyl = At(mol, 6, 180, centre);
    QvAtomBase* ring = At(mol, 6, 270, centre);
    // Angles 300 and then 60 close an equilateral triangle of side 1: from (0, -1) to (0.5,
    // -1.866) and on to (1, -1).
    QvAtomBase* ring2 = At(mol, 6, 300, ring);
    QvAtomBase* ring3 = At(mol, 6, 60, ring2);
    for (QvAtomBase* nbr : {h, methyl, ethyl, ring}) mol.NewBond(centre, nbr, 1);
    mol.NewBond(ethyl, At(mol, 6, 150, ethyl), 1);
    mol.NewBond(ring, ring2, 1);
    mol.NewBond(ring2, ring3, 1);
    mol.NewBond(ring3, ring, 1);
    mol.SetDimension(2);
    QvPerceiveRings(mol);
    // The order of the scores is what matters: hydrogen 253, methyl 249, ethyl 245, ring neighbour
    // 229. The highest one takes the mark.
    EXPECT_EQ(QvMDLWedgeBondScore(*centre->GetBond(h), *h), 253u);
    EXPECT_EQ(QvMDLWedgeBondScore(*centre->GetBond(methyl), *methyl), 249u);
    EXPECT_EQ(QvMDLWedgeBondScore(*centre->GetBond(ethyl), *ethyl), 245u);
    EXPECT_EQ(QvMDLWedgeBondScore(*centre->GetBond(ring), *ring), 229u);
    // The value for the clockwise list decides: 3 a hash, 2 a wedge.
    std::vector<QvAtomBase*> clockwise;
    ASSERT_TRUE(QvMDLOrderNeighboursClockwise(mol, *centre, clockwise));
    // Setting the stereo against the clockwise list ties the expected mark to the drawing and not
    // to the order in which the bonds were made.
    centre->SetStereo(clockwise, QvAtomStereo::Tetra, value);
    ASSERT_TRUE(QvMDLPerceiveBondStereo(mol));
    for (QvBondBase* bond : Bonds(mol)) {
      const bool isH = bond == centre->GetBond(h);
      EXPECT_EQ(bond->HasData(kBondStereoTag), isH);
      if (isH) {
        // The mark must start at the centre, or it would describe the hydrogen's end of the bond.
        EXPECT_EQ(bond->GetBgn(), centre);
        EXPECT_EQ(bond->GetData<unsigned>(kBondStereoTag), value == 3 ? 1u : 2u);
      }
    }
    ExpectMarksReadBack(mol, *centre);
  }
}

TEST(MdlWedgesTest, TiesForeignMarksAndEitherMarks) {
  // Three equal methyls on a phosphorus: the mark goes to the first clockwise position.
  QvGraphMolecule phosphine;
  QvAtomBase* p = phosphine.NewAtom(15u);
  phosphine.SetCoords(p, 0.0, 0.0, 0.0);
  for (double angle : {90.0, 210.0, 330.0}) phosphine.NewBond(At(phosphine, 6, angle, p), p, 1);
  phosphine.SetDimension(2);
  p->SetStereo(Neighbours(*p), QvAtomStereo::Tetra, 2);
  ASSERT_TRUE(QvMDLPerceiveBondStereo(phosphine));
  std::vector<QvAtomBase*> clockwise;
  ASSERT_TRUE(QvMDLOrderNeighboursClockwise(phosphine, *p, clockwise));
  QvBondBase* first = p->GetBond(clockwise[0]);
  EXPECT_TRUE(first->HasData(kBondStereoTag));
  EXPECT_EQ(first->GetBgn(), p);
  // One mark is enough for this centre; a second one would show that the tie was not settled.
  unsigned marked = 0;
  for (QvBondBase* bond : Bonds(phosphine)) marked += bond->HasData(kBondStereoTag) ? 1 : 0;
  EXPECT_EQ(marked, 1u);
  ExpectMarksReadBack(phosphine, *p);

  // Two neighbouring centres: a bond wedged from one scores nothing for the other; an
  // either mark is kept and never chosen.
  QvGraphMolecule pair;
  QvAtomBase* a = pair.NewAtom(6u);
  pair.SetCoords(a, 0.0, 0.0, 0.0);
  QvAtomBase* b = At(pair, 6, 0, a);
  // The bond is made from b to a on purpose, so that its begin atom, and with it the later wedge,
  // belongs to b.
  QvBondBase* ab = pair.NewBond(b, a, 1);
  QvBondBase* either = pair.NewBond(a, At(pair, 8, 120, a), 1);
  pair.NewBond(a, At(pair, 9, 240, a), 1);
  pair.NewBond(a, At(pair, 1, 180, a, 0.5), 1);
  for (double angle : {60.0, 300.0}) pair.NewBond(b, At(pair, 17, angle, b), 1);
  pair.NewBond(b, At(pair, 35, 0, b), 1);
  pair.SetDimension(2);
  either->SetData<unsigned>(kBondStereoTag, 5u);
  a->SetStereo(Neighbours(*a), QvAtomStereo::Tetra, 3);
  b->SetStereo(Neighbours(*b), QvAtomStereo::Tetra, 2);
  ab->SetData<unsigned>(kBondStereoTag, 2u);  // from b
  // The score is asked from the side of a, with b as the neighbour. The mark begins at b, so the
  // bond is worth 0 to a.
  EXPECT_EQ(QvMDLWedgeBondScore(*ab, *b), 0u);
  // Handles a by itself first, so a change to the mark of b or to the either mark shows up before
  // the whole molecule is processed.
  ASSERT_TRUE(QvMDLPerceiveBondStereoOfStereocenter(*a, false, nullptr));
  EXPECT_EQ(either->GetData<unsigned>(kBondStereoTag), 5u);
  EXPECT_EQ(ab->GetBgn(), b);  // still b's
  ASSERT_TRUE(QvMDLPerceiveBondStereo(pair));
  EXPECT_EQ(either->GetData<unsigned>(kBondStereoTag), 5u);
  for (QvBondBase* bond : Bonds(pair)) {
    // The either mark was set by hand and is checked above; the remaining marks must begin at one
    // of the two centres.
    if (!bond->HasData(kBondStereoTag) || bond == either) continue;
    QvAtomBase* centre = bond->GetBgn();
    EXPECT_TRUE(centre == a || centre == b);
  }
  ExpectMarksReadBack(pair, *a);
  ExpectMarksReadBack(pair, *b);
}

TEST(MdlWedgesTest, ReexaminingMovesAMarkOffARingBond) {
  // A ring carbon whose wedge sits on a ring bond while a hydrogen is unmarked.
  QvGraphMolecule mol;
  QvAtomBase* centre = mol.NewAtom(6u);
  mol.SetCoords(centre, 0.0, 0.0, 0.0);
  QvAtomBase* r1 = At(mol, 6, 0, centre);
  QvAtomBase* r2 = At(mol, 6, 90, centre);
  // A length of 1.414 at 45 degrees is the diagonal of the unit square, so r3 lies one unit from
  // both r1 and r2 and closes a four-membered ring.
  QvAtomBase* r3 = At(mol, 6, 45, centre, 1.414);
  QvBondBase* ringBond = mol.NewBond(centre, r1, 1);
  mol.NewBond(centre, r2, 1);
  mol.NewBond(r1, r3, 1);
  mol.NewBond(r2, r3, 1);
  QvBondBase* toH = mol.NewBond(centre, At(mol, 1, 270, centre), 1);
  mol.NewBond(centre, At(mol, 8, 180, centre), 1);
  mol.SetDimension(2);
  ringBond->SetData<unsigned>(kBondStereoTag, 2u);
  // A first reading without re-examination gives the stereo that the ring wedge stands for. It
  // serves as the reference for the moved mark.
  QvMDLStereoFromBondStereo(mol, false);
  const std::vector<QvAtomBase*> nbrs = Neighbours(*centre);
  const unsigned value = centre->GetStereo(nbrs, QvAtomStereo::Tetra);
  ASSERT_NE(value, 0u);
  // Cleared so that the value compared below can come only from the second reading.
  centre->SetStereo(nbrs, QvAtomStereo::Tetra, 0);
  const std::string messages =
      QvFormatTest::Warnings([&] { QvMDLStereoFromBondStereo(mol, true); });
  EXPECT_TRUE(QvFormatTest::Contains(messages, "Investigating stereomark changes on atom number 1"))
      << messages;
  // Moving the mark to the hydrogen may change which bond carries it, but not the configuration.
  EXPECT_EQ(centre->GetStereo(nbrs, QvAtomStereo::Tetra), value);
  EXPECT_FALSE(ringBond->HasData(kBondStereoTag));
  EXPECT_TRUE(toH->HasData(kBondStereoTag));
  ExpectMarksReadBack(mol, *centre);
}

}  // namespace
