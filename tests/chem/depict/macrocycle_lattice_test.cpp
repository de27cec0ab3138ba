/*
 * Checks the hexagonal-lattice shapes whose outlines serve as drawing templates for large rings.
 * The path runs from a set of cells to its perimeter walk, from the walk to a corner type per
 * vertex (the number of cells touching it, 1 convex or 2 concave), and from those to a score for
 * each rotation of the ring's sites along the walk. Early tests pin the walk and the vertex
 * queries on one or two cells, because later tests name perimeter positions by index and rely on
 * that numbering. Broader tests then run over ring sizes 9 to 64 and over seeded random cell sets.
 */
#include "chem/depict/macrocycle_lattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

using QvChem::QvHexCell;
using QvChem::QvHexShape;
using QvChem::QvHexVertex;

// Takes literal cells instead of a ring size, so tests can also make shapes with a hole or in
// separate pieces.
QvHexShape ShapeOf(std::initializer_list<QvHexCell> cells) {
  QvHexShape shape;
  for (const QvHexCell& cell : cells) shape.AddCell(cell);
  return shape;
}

std::vector<QvHexCell> SortedCells(const QvHexShape& shape) {
  return {shape.cellSet.begin(), shape.cellSet.end()};
}

// Positions come back as floats, so lengths are only near 1 or sqrt 3 and callers compare with a
// tolerance.
double PlaneDistance(const QvHexVertex& p, const QvHexVertex& q) {
  float px, py, qx, qy;
  QvChem::QvHexPlanePosition(p, px, py);
  QvChem::QvHexPlanePosition(q, qx, qy);
  return std::hypot(double(px) - qx, double(py) - qy);
}

// A perimeter of n distinct vertices with consecutive ones one edge apart, except across
// the vertices the shape leaves out, where two edges at 120 degrees (sqrt 3) join them.
void ExpectRingPerimeter(const QvHexShape& shape, unsigned n) {
  const std::vector<QvHexVertex> perimeter = shape.Perimeter();
  // A failed ASSERT returns from this helper alone; the calling test and its loops go on. It also
  // keeps the indexing below within the perimeter.
  ASSERT_EQ(perimeter.size(), n);
  EXPECT_EQ(std::set<QvHexVertex>(perimeter.begin(), perimeter.end()).size(), n);
  unsigned unit = 0, skipped = 0;
  // The modulo joins the last vertex to the first, so the closing edge is measured too. A distance
  // that is neither 1 nor sqrt 3 raises no counter and shows up in the final sum.
  for (size_t i = 0; i < n; ++i) {
    const double d = PlaneDistance(perimeter[i], perimeter[(i + 1) % n]);
    if (std::fabs(d - 1.0) < 1e-5) ++unit;
    else if (std::fabs(d - std::sqrt(3.0)) < 1e-5) ++skipped;
  }
  // Each vertex left out must leave exactly one longer step. The pair of cells with one corner
  // dropped has 9 vertices: 8 steps of 1 and one of sqrt 3.
  EXPECT_EQ(skipped, shape.excluded.size());
  EXPECT_EQ(unit + skipped, n);
}

TEST(HexShapeTest, SingleCellPerimeterRunsClockwise) {
  const QvHexShape cell = ShapeOf({{0, 0}});
  const std::vector<QvHexVertex> expected = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1},
                                             {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  EXPECT_EQ(cell.Perimeter(), expected);
  for (const QvHexVertex& v : expected) EXPECT_EQ(cell.CornerType(v), 1);
  float x, y;
  QvChem::QvHexPlanePosition(expected[0], x, y);
  EXPECT_NEAR(x, 0.8660254, 1e-6);
  EXPECT_NEAR(y, -0.5, 1e-6);
  QvChem::QvHexPlanePosition(expected[1], x, y);
  EXPECT_NEAR(x, 0.0, 1e-6);  // clockwise: the second vertex is straight below the centre
  EXPECT_NEAR(y, -1.0, 1e-6);
  // All six corners are convex, so the pattern repeats after a single step.
  EXPECT_EQ(QvChem::QvCornerTypePeriod(QvChem::QvPerimeterCornerTypes(cell, expected)), 1u);
}

TEST(HexShapeTest, TwoCellsWalkFromTheFirstLoneVertex) {
  const QvHexShape pair = ShapeOf({{0, 0}, {1, 0}});
  const std::vector<QvHexVertex> perimeter = pair.Perimeter();
  ASSERT_EQ(perimeter.size(), 10u);
  // {1, 0, 0}, where the single cell's walk began, now touches both cells, so the walk starts at
  // the matching corner of the second cell instead.
  EXPECT_EQ(perimeter.front(), (QvHexVertex{2, 0, -1}));
  const std::vector<int32_t> types = QvChem::QvPerimeterCornerTypes(pair, perimeter);
  // The two concave corners, at positions 2 and 7, are the ends of the shared edge. The half 1 1 2
  // 1 1 occurs twice, hence the period of 5: rotations r and r + 5 meet the same corner types. The
  // scoring tests below depend on these positions.
  EXPECT_EQ(types, (std::vector<int32_t>{1, 1, 2, 1, 1, 1, 1, 2, 1, 1}));
  EXPECT_EQ(QvChem::QvCornerTypePeriod(types), 5u);
  ExpectRingPerimeter(pair, 10);
}

TEST(HexShapeTest, VertexQueries) {
  const QvHexShape pair = ShapeOf({{0, 0}, {1, 0}});
  EXPECT_TRUE(pair.OccupiedCellsAt({1, 1, 1}).empty());  // sum 3: no vertex
  // A sum of 0 is no vertex either; vertices have coordinates that sum to 1 or -1.
  EXPECT_TRUE(pair.EmptyCellsAt({0, 0, 0}).empty());
  EXPECT_EQ(pair.OccupiedCellsAt({1, 0, 0}).size(), 2u);
  EXPECT_EQ(pair.EmptyCellsAt({1, 0, 0}), (std::vector<QvHexCell>{{1, -1}}));
  EXPECT_EQ(pair.CountNeighbourCells({1, -1}), 2u);
  // Two cells have 12 neighbours between them; taking off the pair itself (2) and the two cells
  // that touch both and were counted twice (2) leaves 8.
  EXPECT_EQ(pair.FrontierCells().size(), 8u);

  const QvHexShape cell = ShapeOf({{0, 0}});
  // From a convex corner the step leads straight away from the cell centre: (0.866, -0.5) doubles
  // to (1.732, -1), one edge length further out.
  const QvHexVertex out = cell.StepOffVertex({1, 0, 0});
  EXPECT_EQ(out, (QvHexVertex{1, -1, -1}));
  float x, y;
  QvChem::QvHexPlanePosition(out, x, y);
  EXPECT_NEAR(x, 1.7320508, 1e-6);
  EXPECT_NEAR(y, -1.0, 1e-6);
  EXPECT_NEAR(PlaneDistance(out, {1, 0, 0}), 1.0, 1e-6);
  // A concave corner steps inward across the shared edge, to its other end.
  EXPECT_EQ(pair.StepOffVertex({1, 0, 0}), (QvHexVertex{0, 0, -1}));
  // A coordinate sum of 9 is no vertex, and the input comes back unchanged.
  EXPECT_EQ(cell.StepOffVertex({3, 3, 3}), (QvHexVertex{3, 3, 3}));
}

// The same object is rebuilt for each size, so this also checks that a build replaces the earlier
// cells and exclusions.
TEST(HexShapeTest, CompactShapes) {
  QvHexShape shape;
  shape.BuildCompact(10);
  EXPECT_EQ(shape.cells, (std::vector<QvHexCell>{{0, 0}, {1, 0}}));
  EXPECT_TRUE(shape.excluded.empty());

  // An outline on this lattice has an even number of vertices, so 9 is reached by taking the
  // 10-vertex pair and leaving out one concave corner.
  shape.BuildCompact(9);
  EXPECT_EQ(shape.cells, (std::vector<QvHexCell>{{0, 0}, {1, 0}}));
  ASSERT_EQ(shape.excluded.size(), 1u);
  EXPECT_EQ(QvHexShape(ShapeOf({{0, 0}, {1, 0}})).CornerType(shape.excluded[0]), 2);
  ExpectRingPerimeter(shape, 9);

  // The third cell touches both others: 18 sides less 2 for each of the 3 shared edges gives 12.
  shape.BuildCompact(12);
  EXPECT_EQ(shape.cells, (std::vector<QvHexCell>{{0, 0}, {1, 0}, {1, -1}}));
  ExpectRingPerimeter(shape, 12);

  shape.BuildCompact(64);
  EXPECT_EQ(shape.cells.size(), 85u);
}

// Removing a cell exposes one side per neighbour and takes away its free sides, so the length
// holds only with three neighbours. {2, 0} touches {1, 0}, {1, 1} and {2, 1}: three sides go and
// three appear. With two neighbours, four go and two appear.
TEST(HexShapeTest, RemovableCellsKeepThePerimeterLength) {
  QvHexShape shape;
  shape.BuildCompact(12);
  EXPECT_FALSE(shape.IsRemovableCell({0, 0}));  // two neighbours
  shape.BuildParallelogram(3, 3, false);
  EXPECT_TRUE(shape.IsRemovableCell({2, 0}));
  EXPECT_FALSE(shape.IsRemovableCell({0, 0}));  // two neighbours
  EXPECT_FALSE(shape.IsRemovableCell({1, 1}));  // six neighbours
  const size_t length = shape.Perimeter().size();
  const std::vector<QvHexShape> variants = QvChem::QvShapeRemovalVariants(shape);
  ASSERT_FALSE(variants.empty());
  for (const QvHexShape& variant : variants) {
    EXPECT_EQ(variant.cells.size(), 8u);
    EXPECT_EQ(variant.Perimeter().size(), length);
  }
  shape.RemoveCell({5, 5});  // absent: nothing changes
  EXPECT_EQ(shape.cells.size(), 9u);
  // {1, 1} is not removable by the rule above, yet RemoveCell takes it out: the caller has to ask
  // IsRemovableCell first. The cell vector and the set must shrink together.
  shape.RemoveCell({1, 1});
  EXPECT_EQ(shape.cells.size(), 8u);
  EXPECT_EQ(shape.cellSet.size(), 8u);
}

TEST(HexShapeTest, SameShapeUpToTranslationAndRotation) {
  QvHexShape shape;
  shape.BuildParallelogram(2, 3, false);
  QvHexShape moved, turned;
  for (const QvHexCell& cell : shape.cells) {
    moved.AddCell({cell.x + 5, cell.y - 3});
    // (x, y) -> (x + y, -x) is a turn by 60 degrees: {1, 0} goes to {1, -1} and {0, 1} to {1, 0}.
    turned.AddCell({cell.x + cell.y, -cell.x});
  }
  EXPECT_TRUE(shape.IsSameShape(moved));
  EXPECT_TRUE(shape.IsSameShape(turned));
  EXPECT_TRUE(QvHexShape().IsSameShape(QvHexShape()));
  EXPECT_FALSE(shape.IsSameShape(ShapeOf({{0, 0}})));

  // An L of four cells and its mirror image (x, y) -> (y, x) are different shapes.
  const QvHexShape ell = ShapeOf({{0, 0}, {1, 0}, {2, 0}, {2, 1}});
  const QvHexShape mirror = ShapeOf({{0, 0}, {0, 1}, {0, 2}, {1, 2}});
  EXPECT_FALSE(ell.IsSameShape(mirror));

  // moved and turned fall into the class of shape, leaving shape, ell and mirror in input order.
  const std::vector<QvHexShape> unique = QvChem::QvUniqueShapes({shape, ell, moved, turned, mirror});
  ASSERT_EQ(unique.size(), 3u);
  EXPECT_EQ(SortedCells(unique[0]), SortedCells(shape));  // the first of each class stays
  EXPECT_EQ(SortedCells(unique[2]), SortedCells(mirror));
}

TEST(HexShapeTest, CandidateLists) {
  EXPECT_TRUE(QvChem::QvMacrocycleShapeCandidates(12).empty());
  EXPECT_TRUE(QvChem::QvMacrocycleShapeCandidates(20).empty());
  const std::vector<QvHexShape> fourteen = QvChem::QvMacrocycleShapeCandidates(14);
  QvHexShape zigzag, square, column;
  zigzag.BuildZigzagBand(2, 2, false);
  square.BuildParallelogram(2, 2, false);
  column.BuildParallelogram(1, 3, false);
  // The first two entries hold the same cells, so the list keeps repeats, and its order is part of
  // what is checked.
  ASSERT_EQ(fourteen.size(), 4u);
  EXPECT_EQ(fourteen[0].cells, zigzag.cells);
  EXPECT_EQ(fourteen[1].cells, zigzag.cells);
  EXPECT_EQ(fourteen[2].cells, square.cells);
  EXPECT_EQ(fourteen[3].cells, column.cells);
}

TEST(HexShapeTest, BandBuilders) {
  struct Case {
    void (QvHexShape::*build)(int32_t, int32_t, bool);
    std::vector<QvHexCell> cells;
  };
  // The builders differ in how rows follow each other. The parallelogram shifts every row the same
  // way, the zigzag shifts back on the third row, and the wide and narrow bands give the middle
  // row three cells or one instead of two.
  const Case cases[] = {
      {&QvHexShape::BuildParallelogram, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
      {&QvHexShape::BuildZigzagBand, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {-1, 2}, {0, 2}}},
      {&QvHexShape::BuildWideBand, {{0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}, {-1, 2}, {0, 2}}},
      {&QvHexShape::BuildNarrowBand, {{0, 0}, {1, 0}, {0, 1}, {-1, 2}, {0, 2}}},
  };
  for (const Case& c : cases) {
    QvHexShape shape;
    (shape.*c.build)(2, 3, false);
    EXPECT_EQ(shape.cells, c.cells);
    EXPECT_TRUE(shape.excluded.empty());
    (shape.*c.build)(2, 3, true);
    EXPECT_EQ(shape.excluded.size(), 1u);
  }
}

// Every shape offered for a ring of N atoms has a boundary of N vertices one edge apart.
TEST(HexShapeTest, EveryOfferedShapeFitsItsRing) {
  // Some sizes, such as 12 and 20, offer no candidates; for those only the compact shape is
  // checked.
  for (unsigned n = 9; n <= 64; ++n) {
    SCOPED_TRACE(n);
    QvHexShape compact;
    compact.BuildCompact(n);
    ExpectRingPerimeter(compact, n);
    for (const QvHexShape& shape : QvChem::QvMacrocycleShapeCandidates(n))
      ExpectRingPerimeter(shape, n);
  }
}

// The walk follows only the boundary through its start and ends within its bound for
// shapes with holes and separate pieces.
TEST(HexShapeTest, WalkEndsOnAnyCellSet) {
  // Six cells around an empty centre have 24 free sides, 6 of them facing the hole, which leaves
  // 18 outside.
  const QvHexShape ring = ShapeOf({{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}});
  EXPECT_EQ(ring.Perimeter().size(), 18u);  // the outer boundary; the hole is not walked
  EXPECT_EQ(ShapeOf({{0, 0}, {5, 5}}).Perimeter().size(), 6u);
  EXPECT_TRUE(QvHexShape().Perimeter().empty());

  std::mt19937 random(72);
  for (int trial = 0; trial < 300; ++trial) {
    QvHexShape shape;
    // Counts run from 1 to 30, so the shape is never empty and the perimeter must not be either.
    // The same cell may be drawn more than once.
    const int count = 1 + trial % 30;
    for (int k = 0; k < count; ++k)
      shape.AddCell({int32_t(random() % 7) - 3, int32_t(random() % 7) - 3});
    const std::vector<QvHexVertex> perimeter = shape.Perimeter();
    ASSERT_FALSE(perimeter.empty());
    // A cell has six corners, so no walk over distinct vertices can be longer than this.
    EXPECT_LE(perimeter.size(), 6 * (shape.cells.size() + 1));
    EXPECT_EQ(std::set<QvHexVertex>(perimeter.begin(), perimeter.end()).size(), perimeter.size());
    for (const QvHexVertex& v : perimeter) {
      const int32_t type = shape.CornerType(v);
      EXPECT_TRUE(type == 1 || type == 2);
    }
  }
}

class ShapeScoreTest : public ::testing::Test {
 protected:
  // Corner types are indexed like the perimeter they were computed from, so a shape, its perimeter
  // and its types have to be passed on together.
  void SetUp() override {
    pair = ShapeOf({{0, 0}, {1, 0}});
    perimeter = pair.Perimeter();
    types = QvChem::QvPerimeterCornerTypes(pair, perimeter);
    triple.BuildCompact(12);
    triplePerimeter = triple.Perimeter();
    tripleTypes = QvChem::QvPerimeterCornerTypes(triple, triplePerimeter);
  }
  QvHexShape pair, triple;
  std::vector<QvHexVertex> perimeter, triplePerimeter;
  std::vector<int32_t> types, tripleTypes;
};

TEST_F(ShapeScoreTest, AlignmentPenalties) {
  struct Case {
    QvChem::QvMacrocycleSites sites;
    int32_t rotation;
    int32_t score;
    const char* why;
  };
  // Position p lands on perimeter index p + rotation, so position 0 at rotation 2 reaches the
  // concave corner 2. The branch scores agree with 10 per unit of size plus 400 for ending on a
  // perimeter vertex: 3 gives 30 + 400 and 100 gives 1000 + 400.
  const Case cases[] = {
      {{{0}, {}}, 0, -1, "heteroatom on a convex corner"},
      {{{2}, {}}, 0, 0, "heteroatom on a concave corner"},
      {{{0}, {}}, 2, 0, "rotated onto the concave corner at 2"},
      {{{}, {{2, 3}}}, 0, -430, "branch 3 inward, onto the other end of the shared edge"},
      {{{}, {{0, 3}}}, 0, 0, "branch on a convex corner"},
      {{{}, {{2, 100}}}, 0, -1400, "branch of 100 inward"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(QvChem::QvAlignmentPenalty(c.sites, pair, perimeter, types, c.rotation), c.score);
  }
  // Three cells around one vertex: every concave corner steps in to that vertex.
  std::vector<int32_t> concave;
  for (size_t i = 0; i < tripleTypes.size(); ++i)
    if (tripleTypes[i] == 2) concave.push_back(int32_t(i));
  ASSERT_EQ(concave.size(), 3u);
  const QvChem::QvMacrocycleSites one{{}, {{concave[0], 3}}};
  const QvChem::QvMacrocycleSites two{{}, {{concave[0], 3}, {concave[1], 0}}};
  // The common vertex lies inside the shape and not on its perimeter, so only the 30 for size 3
  // remains. A second branch stepping to the same vertex adds 200, even with size 0.
  EXPECT_EQ(QvChem::QvAlignmentPenalty(one, triple, triplePerimeter, tripleTypes, 0), -30);
  EXPECT_EQ(QvChem::QvAlignmentPenalty(two, triple, triplePerimeter, tripleTypes, 0), -230);
}

TEST_F(ShapeScoreTest, FusedRingFit) {
  using Sites = std::vector<QvChem::QvFusedRingSite>;
  // Convex corners 0 and 1 share the empty cell below-right of the pair.
  EXPECT_TRUE(QvChem::QvFusedRingsFit(Sites{{0, 0, true}, {1, 0, true}}, pair, perimeter, types, 0));
  // With the last field true the concave corner 2 is refused; with false it is accepted.
  EXPECT_FALSE(QvChem::QvFusedRingsFit(Sites{{2, 0, true}}, pair, perimeter, types, 0));
  EXPECT_TRUE(QvChem::QvFusedRingsFit(Sites{{2, 0, false}}, pair, perimeter, types, 0));
  // Opposite sides of the pair touch no common empty cell.
  EXPECT_FALSE(QvChem::QvFusedRingsFit(Sites{{0, 0, false}, {5, 0, false}}, pair, perimeter,
                                       types, 0));
  // The second field groups the sites: only those with the same number must share an empty cell,
  // so giving corner 5 its own number lets both fit.
  EXPECT_TRUE(QvChem::QvFusedRingsFit(Sites{{0, 0, false}, {5, 1, false}}, pair, perimeter,
                                      types, 0));
}

TEST_F(ShapeScoreTest, ScoringPicksTheBestRotationAndShape) {
  int32_t index, score, rotation, counter = 0;
  const QvChem::QvMacrocycleSites hetero{{0}, {}};
  ASSERT_TRUE(QvChem::QvScoreShapes({pair}, {}, hetero, index, score, rotation, counter));
  EXPECT_EQ(score, 0);
  // Rotations 0 and 1 leave the heteroatom on convex corners at -1 each.
  EXPECT_EQ(rotation, 2);  // the first rotation that puts position 0 on a concave corner
  EXPECT_EQ(counter, 0);   // a perfect score returns before the shape is counted

  // A branch of 100 inward does not fit; at a convex corner it costs nothing.
  const QvChem::QvMacrocycleSites heavy{{}, {{0, 100}, {2, 100}}};
  counter = 0;
  ASSERT_TRUE(QvChem::QvScoreShapes({pair}, {}, heavy, index, score, rotation, counter));
  EXPECT_EQ(score, 0);
  // Rotation 0 would put the second branch on concave corner 2; rotation 1 moves the two to
  // corners 1 and 3, both convex.
  EXPECT_EQ(rotation, 1);
  // Every rotation puts one of three large branches inward: nothing fits.
  const QvChem::QvMacrocycleSites cornered{{}, {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}}};
  // Positions 0 to 4 span one whole period of the corner pattern, so at any rotation exactly one
  // branch meets a concave corner: position 2 at rotation 0, position 1 at rotation 1.
  counter = 0;
  EXPECT_FALSE(QvChem::QvScoreShapes({pair}, {}, cornered, index, score, rotation, counter));
  EXPECT_EQ(score, QvChem::kNoShapeFit);
  EXPECT_EQ(counter, 1);
}

// With nothing to place, no rotation can cost anything, so the result must be the compact shape,
// unrotated and with a perfect score.
TEST(ShapeSelectionTest, NoSitesTakesTheCompactShape) {
  for (const unsigned n : {9u, 14u, 30u, 64u}) {
    SCOPED_TRACE(n);
    const QvChem::QvMacrocycleShapeChoice choice = QvChem::QvSelectMacrocycleShape(n, {}, {});
    QvHexShape compact;
    compact.BuildCompact(n);
    ASSERT_TRUE(choice.hasShape);
    EXPECT_EQ(choice.shape.cells, compact.cells);
    EXPECT_EQ(choice.rotation, 0);
    EXPECT_EQ(choice.score, 0);
  }
}

// For every ring size the chosen boundary fits the ring, and no more than 41 shapes are
// scored however badly the sites fit.
TEST(ShapeSelectionTest, ChosenPerimeterAndBudgetForEverySize) {
  for (unsigned n = 9; n <= 64; ++n) {
    SCOPED_TRACE(n);
    QvChem::QvMacrocycleSites everywhere;
    // A heteroatom at every position cannot score 0, since some always sit on convex corners. No
    // perfect match can end the search early, which puts the budget under load.
    for (int32_t i = 0; i < int32_t(n); ++i) {
      everywhere.heteroatoms.push_back(i);
      if (i % 3 == 0) everywhere.substituents.emplace_back(i, 2);
    }
    for (const QvChem::QvMacrocycleSites& sites : {QvChem::QvMacrocycleSites{}, everywhere}) {
      const QvChem::QvMacrocycleShapeChoice choice = QvChem::QvSelectMacrocycleShape(n, {}, sites);
      ASSERT_TRUE(choice.hasShape);
      EXPECT_GT(choice.score, QvChem::kNoShapeFit);
      EXPECT_LE(choice.shapesScored, QvChem::kMaxScoredShapes);
      ExpectRingPerimeter(choice.shape, n);
    }
  }
  // The check above is an upper bound that a short search would also pass. Here the search must
  // use the budget to the last shape, which shows that the limit is really reached.
  QvChem::QvMacrocycleSites sites;
  for (int32_t i = 0; i < 40; ++i) sites.heteroatoms.push_back(i);
  EXPECT_EQ(QvChem::QvSelectMacrocycleShape(40, {}, sites).shapesScored, QvChem::kMaxScoredShapes);
}

}  // namespace
