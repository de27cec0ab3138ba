// Neighbour angles of acyclic atoms: zig-zag chains, fans of three, straight sp centres,
// the choice of opposite pairs among four substituents, free slots of ring atoms, and the
// angular gap search.

#include "chem/depict/layout_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layout_test_util.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(LayoutAngles, SlotAnglesOfAcyclicAndRingAtoms) {
  struct Case {
    const char* smiles;
    uint32_t atom;
    std::vector<double> angles;  // in the atom's bond order
    unsigned mark;
    const char* why;
  };
  // In the gem-dimethyl row the ring bonds stand at 0 and 2pi/3. The remaining 4pi/3 is cut into
  // three steps of 4pi/9, which puts the free bonds at 2pi/3 + 4pi/9 = 10pi/9 and at 14pi/9. In
  // the cross, slots 0 and 3 take 0 and pi, slots 1 and 2 the two right angles.
  const Case cases[] = {
      {"CCC", 1, {0, 2 * kPi / 3}, 0, "propane: the middle atom bends by 120 degrees"},
      {"CCC", 0, {0}, 0, "a terminal atom"},
      {"CCCCCC", 1, {0, 2 * kPi / 3}, 0, "hexane starts the zig-zag ..."},
      {"CCCCCC", 2, {0, 4 * kPi / 3}, 0, "... each atom passes 2pi - x on ..."},
      {"CCCCCC", 3, {0, 2 * kPi / 3}, 0, "..."},
      {"CCCCCC", 4, {0, 4 * kPi / 3}, 0, "... to the end"},
      {"CC#N", 1, {0, kPi}, 0, "a nitrile carbon is straight"},
      {"C=C=C", 1, {0, kPi}, 0, "so is an allene centre"},
      {"CCC(=O)CC", 2, {0, 2 * kPi / 3, 4 * kPi / 3}, 0, "the chain runs on past the ketone"},
      {"CC(=C)CC", 1, {2 * kPi / 3, 0, 4 * kPi / 3}, 0, "single bonds take the chain angles"},
      {"CC(C)CC", 1, {0, 2 * kPi / 3, 4 * kPi / 3}, 0, "an even fan otherwise"},
      {"CC(C)(C)C", 1, {0, kPi / 2, 3 * kPi / 2, kPi}, 2, "neopentane: the cross, 0/3 and 1/2 opposite"},
      {"CS(=O)(=O)N", 1, {0, kPi / 2, 3 * kPi / 2, kPi}, 2, "sulfonyl: the two oxygens opposite"},
      {"CC1(C)CCCCC1", 1, {10 * kPi / 9, 0, 14 * kPi / 9, 2 * kPi / 3}, 3,
       "gem-dimethyl (bonds C0, ring closure, C2, C3): the free pair shares the outer gap"},
      {"c1ccccc1", 0, {0, 2 * kPi / 3}, 0, "benzene: the ring polygon"},
      {"CC(C)(C)[Si](C)(C)C(C)(C)C", 4, {0, kPi / 2, 3 * kPi / 2, kPi}, 2, "two crowded pairs"},
      {"FC(F)(F)C(F)(F)F", 1, {0, kPi / 2, 3 * kPi / 2, kPi}, 2, "CF3 on a carbon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    QvChem::QvGraphMol mol = QvLayoutTest::FromSmiles(c.smiles);
    const auto layout = QvLayoutTest::AngleStages(mol);
    const std::vector<float> angles = QvLayoutTest::SlotAngles(*layout, c.atom);
    // The sizes must agree before the loop indexes both lists by the same slot.
    ASSERT_EQ(angles.size(), c.angles.size());
    for (size_t k = 0; k < angles.size(); ++k) EXPECT_NEAR(angles[k], c.angles[k], 1e-5) << k;
    // The expected mark is 2 in the rows with a cross, 3 in the gem-dimethyl row and 0 in the
    // rest.
    EXPECT_EQ(layout->atoms[c.atom].mark, c.mark);
  }
}

TEST(LayoutAngles, ChainsZigZag) {
  QvChem::QvGraphMol mol = QvLayoutTest::FromSmiles("CCCCCCCCCC");
  ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
  const std::vector<QvLayoutTest::Point> p = QvLayoutTest::Positions(mol);
  // Three unit bonds in a zig-zag advance 1.5 x sqrt(3) along the chain and 0.5 across it, and
  // 6.75 + 0.25 = 7. A cis turn would give 2 instead. Adding 3 to i, rather than subtracting it
  // from the size, avoids unsigned wrap-around for short lists.
  for (unsigned i = 0; i + 3 < p.size(); ++i)
    EXPECT_NEAR(QvLayoutTest::Distance(p[i], p[i + 3]), std::sqrt(7.0), 1e-4) << i;  // all trans
}

TEST(LayoutAngles, CrowdedAndLinearAtoms) {
  struct Case {
    const char* smiles;
    uint32_t atom;
    bool linear, crowdedChain, crowdedBranch;
  };
  // The oxygen and the CH2 have the same two quaternary neighbours, yet only the oxygen becomes
  // linear. The last three rows vary what else the middle atom carries: two crowded neighbours
  // count as a crowded branch only if a further one is not terminal.
  const Case cases[] = {
      {"CC#C", 1, true, false, false},
      {"O=C=O", 1, true, false, false},
      {"CC(C)(C)OC(C)(C)C", 4, true, false, false},  // an ether oxygen between two quaternaries
      {"CC(C)(C)CC(C)(C)C", 4, false, true, false},  // the same squeeze on a CH2 bends it
      {"CC(C)(C)CC(C)(C)C", 1, false, false, false},
      {"CC(C)(C)C(C)(C(C)(C)C)C(C)(C)C", 4, false, false, true},  // three crowded neighbours
      {"CC(C)(C)C(CC)(C)C(C)(C)C", 4, false, false, true},  // two, and one of degree 2
      {"CC(C)(C)C(C)(C)C(C)(C)C", 4, false, false, false},   // two, the others terminal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvChem::QvGraphMol mol = QvLayoutTest::FromSmiles(c.smiles);
    QvChem::QvPerceiveRings(mol);
    const QvChem::QvLayout layout(mol);
    EXPECT_EQ(QvChem::QvIsLinearLayoutAtom(layout, c.atom), c.linear);
    EXPECT_EQ(QvChem::QvIsCrowdedChainAtom(layout, c.atom), c.crowdedChain);
    EXPECT_EQ(QvChem::QvIsCrowdedBranchAtom(layout, c.atom), c.crowdedBranch);
  }
}

TEST(LayoutAngles, AngleGaps) {
  const double twoPi = 2 * kPi;
  struct Case {
    // A negative entry is a slot without an angle yet and is left out of the search. The angles
    // need not be sorted.
    std::vector<float> angles;
    // Negative when there is no reference direction, and then the size of the gaps decides.
    float reference;
    // The end lies above the start even when the gap passes zero: one angle at 1 gives 1 to 1 +
    // 2pi.
    double start, end;
    const char* why;
  };
  // For 0, 2, 4 the inner gaps are 2 wide and the one back to zero is 2pi - 4, about 2.28, so it
  // wins without a reference. For 0, 1, 3, 5 the widths are 1, 2, 2 and about 1.28, and the first
  // of the two equal gaps is kept.
  const Case cases[] = {
      {{-1, -1}, -1, 0, twoPi, "nothing assigned: the whole turn"},
      {{-1, 1.0f}, 2.0f, 1.0, 1.0 + twoPi, "one angle: all the way round from it"},
      {{0, 2, 4}, 3.0f, 2, 4, "the gap holding the reference"},
      {{4, 0, 2}, 5.0f, 4, twoPi, "a reference past the last angle wraps"},
      {{0, 2, 4}, 2.0f, 0, 2, "a reference on an angle takes the first gap"},
      {{0, 4, 4.5f}, -1, 0, 4, "no reference: the largest gap"},
      {{0, 2, 4}, -1, 4, twoPi, "the wrap-around gap is the largest"},
      {{0, 3.14159274f}, -1, 3.14159274, twoPi, "a tie keeps the wrap-around gap"},
      {{0, 1, 3, 5}, -1, 1, 3, "a tie between inner gaps keeps the earlier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QvChem::QvAngleGap gap =
        QvChem::QvFindAngleGap(static_cast<unsigned>(c.angles.size()), c.angles.data(), c.reference);
    EXPECT_NEAR(gap.start, c.start, 1e-5);
    EXPECT_NEAR(gap.end, c.end, 1e-5);
  }
}

}  // namespace
