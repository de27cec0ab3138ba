// Embedding and overlap removal: the overlap score's distance steps, its grid form against
// all pairs, stored cis/trans shown by the drawing, and the greedy improvement.

#include "chem/depict/layout_embed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "chem/perception/atom_queries.h"
#include "chem/perception/chirality.h"
#include "layout_test_util.h"
#include "tests/chem/perception/mol_builder.h"

namespace {

using QvLayoutTest::FromSmiles;

// The score written out pair by pair, independent of the grid.
uint64_t AllPairsPenalty(const QvChem::QvLayout& layout) {
  uint64_t total = 0;
  const std::vector<uint32_t>& order = layout.Order();
  for (size_t i = 0; i < order.size(); ++i) {
    for (size_t j = i + 1; j < order.size(); ++j) {
      const uint32_t a = order[i], b = order[j];
      if (layout.atoms[a].label == layout.atoms[b].label) continue;
      const double dx = double(layout.atoms[a].x) - layout.atoms[b].x;
      const double dy = double(layout.atoms[a].y) - layout.atoms[b].y;
      const double d2 = dx * dx + dy * dy;
      const unsigned hydrogens = layout.IsHydrogen(a) + layout.IsHydrogen(b);
      if (d2 >= 0.979) continue;
      if (hydrogens && layout.SlotOf(a, b) >= 0 && d2 >= 0.5476) continue;
      const double e = 0.22 * hydrogens;
      total += d2 >= 0.979 - e ? 0 : d2 >= 0.75 - e ? 1 : d2 >= 0.5 - e ? 10 : d2 >= 0.01 - e ? 100 : 1000;
    }
  }
  return total;
}

TEST(LayoutEmbed, OverlapScoreSteps) {
  struct Case {
    const char* smiles;  // two atoms, placed d apart with labels 1 and 2 (or both 1)
    double d;
    bool sameLabel;
    uint64_t score;
  };
  const Case cases[] = {
      {"C.C", 1.0, false, 0},     {"C.C", 0.99, false, 0},   {"C.C", 0.95, false, 1},
      {"C.C", 0.8, false, 10},    {"C.C", 0.5, false, 100},  {"C.C", 0.05, false, 1000},
      {"C.C", 0.05, true, 0},     // one fragment never scores against itself
      {"[H].C", 0.8, false, 1},   {"[H].C", 0.6, false, 10}, {"[H].C", 0.2, false, 100},
      {"[H].[H]", 0.74, false, 0},  // two hydrogens may come closer still
      {"[H].[H]", 0.5, false, 10},
      {"[H]C", 0.75, false, 0},   // a hydrogen on its own atom at its drawn length
      {"[H]C", 0.7, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + " at " + std::to_string(c.d));
    QvChem::QvGraphMol mol = FromSmiles(c.smiles);
    QvChem::QvLayout layout(mol);
    layout.atoms[0].label = 1;
    layout.atoms[1].label = c.sameLabel ? 1 : 2;
    layout.atoms[1].x = static_cast<float>(c.d);
    EXPECT_EQ(QvChem::QvLayoutOverlapPenalty(layout), c.score);
  }
}

TEST(LayoutEmbed, GridScoreMatchesAllPairs) {
  // Crowded random placements of a large hydrocarbon with hydrogens, some fragments shared.
  QvTest::MolBuilder m;
  unsigned previous = m.Atom(6);
  for (unsigned i = 1; i < 300; ++i) {
    const unsigned next = m.Atom(6);
    m.Bond(previous, next);
    if (i % 3 == 0) m.Bond(next, m.Atom(1));
    previous = next;
  }
  QvChem::QvPerceiveRings(m.Mol());
  QvChem::QvLayout layout(m.Mol());
  std::mt19937 random(7);
  for (const float box : {3.0f, 8.0f, 40.0f}) {
    std::uniform_real_distribution<float> coordinate(-box, box);
    for (const uint32_t atom : layout.Order()) {
      layout.atoms[atom].x = coordinate(random);
      layout.atoms[atom].y = coordinate(random);
      layout.atoms[atom].label = 1 + random() % 50;
    }
    SCOPED_TRACE(box);
    const uint64_t expected = AllPairsPenalty(layout);
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(QvChem::QvLayoutOverlapPenalty(layout), expected);
  }
}

// Every acyclic stereo double bond comes out as stored, however the chain angles drew it
// first, and the improvement never flips it back.
TEST(LayoutEmbed, StoredCisTransIsDrawn) {
  const char* const cases[] = {
      "C/C=C/C",
      "C/C=C\\C",
      "CCC/C=C\\CCC",
      "CCC/C=C/CCC",
      "C(/C=C/C)C",
      "F/C=C/F",
      "c1ccccc1/C=C\\c1ccccc1",  // Z-stilbene crowds itself and still stays Z
      "c1ccccc1/C=C/c1ccccc1",
      "C/C=C\\C=C/C=C\\C",
      "CC(C)/C=C(/C)CC",
      "O/N=C/C",
      "C1CCCCC1/C(C)=C(\\C)C1CCCCC1",
  };
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    QvChem::QvGraphMol mol = FromSmiles(smiles);
    ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
    QvChem::QvGraphMol drawn(mol.Get());
    ASSERT_TRUE(QvChem::Qv3DToBondStereo(drawn));
    const std::vector<QvChem::QvBondBase*> stored = QvLayoutTest::Bonds(mol);
    const std::vector<QvChem::QvBondBase*> read = QvLayoutTest::Bonds(drawn);
    const std::vector<QvChem::QvAtomBase*> readAtoms = QvLayoutTest::Atoms(drawn);
    unsigned checked = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
      if (!stored[i]->HasStereoSpecified(QvChem::QvBondStereo::CisTrans)) continue;
      const QvChem::QvAtomBase* bgn = stored[i]->GetBgn();
      const QvChem::QvAtomBase* end = stored[i]->GetEnd();
      QvChem::QvAtomBase* p = QvChem::QvGetOtherNbr(*bgn, end);
      QvChem::QvAtomBase* q = QvChem::QvGetOtherNbr(*end, bgn);
      const unsigned want = stored[i]->GetStereo({p, q}, QvChem::QvBondStereo::CisTrans);
      const unsigned got = read[i]->GetStereo({readAtoms[p->GetIdx()], readAtoms[q->GetIdx()]},
                                              QvChem::QvBondStereo::CisTrans);
      EXPECT_EQ(got, want) << "bond " << i;
      ++checked;
    }
    EXPECT_GT(checked, 0u);
  }
}

TEST(LayoutEmbed, StereoDoubleBondsAreNotFlippable) {
  QvChem::QvGraphMol mol = FromSmiles("CC/C=C/CC");
  const auto layout = QvLayoutTest::AngleStages(mol);
  const uint32_t doubleBond = layout->Slots(2)[layout->SlotOf(2, 3)].bond;
  EXPECT_TRUE(layout->bonds[doubleBond].flippable);
  QvChem::QvSetCisTransFlips(*layout);
  EXPECT_FALSE(layout->bonds[doubleBond].flippable);
  EXPECT_TRUE(layout->bonds[layout->Slots(1)[layout->SlotOf(1, 2)].bond].flippable);
}

// A molecule whose first placement already has no overlap keeps it, untouched.
TEST(LayoutEmbed, ClashFreePlacementIsKept) {
  QvChem::QvGraphMol mol = FromSmiles("CC(C)CCC(=O)NC");
  const auto layout = QvLayoutTest::AngleStages(mol);
  QvChem::QvEmbedLayout(*layout, 0, 1.0f, 0.0f);
  ASSERT_EQ(QvChem::QvLayoutOverlapPenalty(*layout), 0u);
  std::vector<float> first;
  for (const uint32_t atom : layout->Order())
    first.push_back(layout->atoms[atom].x), first.push_back(layout->atoms[atom].y);
  for (const uint32_t atom : layout->Order()) layout->atoms[atom].x = layout->atoms[atom].y = 0;
  QvChem::QvImproveLayout(*layout, 0, 1.0f, 0.0f);
  for (size_t i = 0; i < layout->Order().size(); ++i) {
    EXPECT_EQ(layout->atoms[layout->Order()[i]].x, first[2 * i]);
    EXPECT_EQ(layout->atoms[layout->Order()[i]].y, first[2 * i + 1]);
  }
}

// Diisobutylnitrosamine: the first zig-zag puts two methyls on top of each other; mirroring
// a chain bond clears it, and the layout that comes back is the clash-free one.
TEST(LayoutEmbed, ClashIsRemovedByAFlip) {
  QvChem::QvGraphMol mol = FromSmiles("CC(C)CN(CC(C)C)N=O");
  const auto layout = QvLayoutTest::AngleStages(mol);
  QvChem::QvSetCisTransFlips(*layout);
  QvChem::QvEmbedLayout(*layout, 0, 1.0f, 0.0f);
  EXPECT_GE(QvChem::QvLayoutOverlapPenalty(*layout), 1000u);
  QvChem::QvImproveLayout(*layout, 0, 1.0f, 0.0f);
  EXPECT_EQ(QvChem::QvLayoutOverlapPenalty(*layout), 0u);
  unsigned flipped = 0;
  for (const QvChem::QvLayoutBond& bond : layout->bonds) flipped += bond.flip;
  EXPECT_GT(flipped, 0u);

  ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
  EXPECT_GT(QvLayoutTest::ClosestNonBonded(mol), 0.99);
}

// Crowded branches with many flippable and stretchable bonds: the search ends, and what it
// keeps is never worse than the first placement.
TEST(LayoutEmbed, ImprovementEndsAndNeverWorsens) {
  const char* const cases[] = {
      "CC(C)(C)C(C(C)(C)C)(C(C)(C)C)C(C(C)(C)C)(C(C)(C)C)C(C)(C)C",
      "CC(C)(C)C(=O)C(C)(C)C",
      "c1ccccc1C(c1ccccc1)(c1ccccc1)C(c1ccccc1)(c1ccccc1)c1ccccc1",
      "CCCCC(CC)(CC)C(CC)(CC)C(CC)(CC)C(CC)(CC)CCCC",
  };
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    QvChem::QvGraphMol mol = FromSmiles(smiles);
    const auto layout = QvLayoutTest::AngleStages(mol);
    QvChem::QvSetCisTransFlips(*layout);
    QvChem::QvEmbedLayout(*layout, 0, 1.0f, 0.0f);
    const uint64_t first = QvChem::QvLayoutOverlapPenalty(*layout);
    QvChem::QvImproveLayout(*layout, 0, 1.0f, 0.0f);
    EXPECT_LE(QvChem::QvLayoutOverlapPenalty(*layout), first);
  }
}

// A peptide of a few thousand atoms whose first zig-zag piles up on itself: the search stops
// at its work budget with the best placement found, far better than the first.
TEST(LayoutEmbed, LargeCrowdedMoleculesStopWithTheBestPlacementFound) {
  const char* const residues[] = {"N[C@@H](C)C(=O)", "N[C@@H](CC(C)C)C(=O)",
                                  "N[C@@H](Cc1ccccc1)C(=O)", "N[C@@H](CCCCN)C(=O)",
                                  "N[C@@H](CC(=O)O)C(=O)", "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)"};
  std::string smiles;
  for (unsigned i = 0; i < 240; ++i) smiles += residues[(i * 7 + i / 3) % 6];
  smiles += "O";
  QvChem::QvGraphMol mol = FromSmiles(smiles);
  const auto layout = QvLayoutTest::AngleStages(mol);
  QvChem::QvSetCisTransFlips(*layout);
  QvChem::QvEmbedLayout(*layout, 0, 1.0f, 0.0f);
  const uint64_t first = QvChem::QvLayoutOverlapPenalty(*layout);
  QvChem::QvImproveLayout(*layout, 0, 1.0f, 0.0f);
  EXPECT_LT(QvChem::QvLayoutOverlapPenalty(*layout), first / 10);
}

}  // namespace
