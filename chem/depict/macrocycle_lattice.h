// The honeycomb lattice a macrocycle is drawn on: hexagonal cells and their vertices in
// integer coordinates, polyhex shapes with the walk along their outer boundary, the shapes
// offered for a ring of N atoms, and the search that picks a shape and the ring's rotation
// along its boundary so that heteroatoms, substituents and fused rings sit well.

#ifndef QV_CHEM_DEPICT_MACROCYCLE_LATTICE_H
#define QV_CHEM_DEPICT_MACROCYCLE_LATTICE_H

#include <compare>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace QvChem {

// A hexagon in axial coordinates; its third coordinate is z = -x - y.
struct QvHexCell {
  int32_t x, y;
  auto operator<=>(const QvHexCell&) const = default;
};

// A lattice vertex: a + b + c is +1 or -1 (its parity).
struct QvHexVertex {
  int32_t a, b, c;
  auto operator<=>(const QvHexVertex&) const = default;
};

// Plane position of a lattice point (h, o, t) (a vertex, or a cell with t = -h - o):
// adjacent vertices are 1.0 apart and a cell's centre is 1.0 from its vertices.
void QvHexPlanePosition(int32_t h, int32_t o, int32_t t, float& x, float& y);
inline void QvHexPlanePosition(const QvHexVertex& v, float& x, float& y) {
  QvHexPlanePosition(v.a, v.b, v.c, x, y);
}

// A polyhex: its cells in insertion order (and as a set), and the vertices its perimeter
// leaves out, which is how rings of odd size fit the even boundaries of the lattice.
class QvHexShape {
 public:
  std::vector<QvHexCell> cells;
  std::set<QvHexCell> cellSet;
  std::vector<QvHexVertex> excluded;

  bool Has(const QvHexCell& cell) const { return cellSet.count(cell) != 0; }
  // Appends the cell unless it is there already.
  void AddCell(const QvHexCell& cell);
  // Removes the cell from the set and, when it was there, from the list.
  void RemoveCell(const QvHexCell& cell);
  void Clear();

  // The cells at the vertex that are (are not) in the shape; empty for a triple that is
  // no vertex.
  std::vector<QvHexCell> OccupiedCellsAt(const QvHexVertex& v) const;
  std::vector<QvHexCell> EmptyCellsAt(const QvHexVertex& v) const;
  // 1 at a convex boundary corner, 2 at a concave one.
  int32_t CornerType(const QvHexVertex& v) const;
  unsigned CountNeighbourCells(const QvHexCell& cell) const;
  std::vector<QvHexCell> FrontierCells() const;
  // The vertex one edge away from v off the boundary: outward at a convex corner, inward
  // at a concave one; v itself elsewhere.
  QvHexVertex StepOffVertex(const QvHexVertex& v) const;
  // Three consecutive neighbours and no others: removing it keeps the perimeter length.
  bool IsRemovableCell(const QvHexCell& cell) const;
  // Equal up to translation and rotation by multiples of 60 degrees (mirrors differ).
  bool IsSameShape(const QvHexShape& other) const;

  // The outer boundary walked clockwise, less the excluded vertices; empty when the walk
  // cannot start or does not close within 6 x (cells + 1) steps.
  std::vector<QvHexVertex> Perimeter() const;
  // Leaves out a lone convex corner of the perimeter, else a lone concave one.
  void AddOddDefect();

  // Grown around the origin until the perimeter reaches N vertices (one left out for odd N).
  void BuildCompact(unsigned ringSize);
  void BuildParallelogram(int32_t w, int32_t h, bool odd);
  void BuildZigzagBand(int32_t w, int32_t h, bool odd);
  void BuildWideBand(int32_t w, int32_t h, bool odd);
  void BuildNarrowBand(int32_t w, int32_t h, bool odd);
};

// The band and parallelogram shapes for a ring of N atoms, last built first.
std::vector<QvHexShape> QvMacrocycleShapeCandidates(unsigned ringSize);
// The shapes left by removing one removable cell, with the shape's defects made again.
std::vector<QvHexShape> QvShapeRemovalVariants(const QvHexShape& shape);
std::vector<QvHexShape> QvAllRemovalVariants(const std::vector<QvHexShape>& shapes);
// The first shape of each class of equal shapes, in order.
std::vector<QvHexShape> QvUniqueShapes(const std::vector<QvHexShape>& shapes);

// One macrocycle atom shared with a fused small ring; leaves is set when the atom has a
// neighbour in that ring off the macrocycle.
struct QvFusedRingSite {
  int32_t position;
  int32_t ring;
  bool leaves;
};

struct QvMacrocycleSites {
  std::vector<int32_t> heteroatoms;                        // path positions
  std::vector<std::pair<int32_t, int32_t>> substituents;   // position, branch size
};

// Scores: 0 is perfect, lower is worse, -1000 or less does not fit.
constexpr int32_t kNoShapeFit = -1000;
// Scoring stops once this many shapes were looked at in one layout.
constexpr int32_t kMaxScoredShapes = 41;

std::vector<int32_t> QvPerimeterCornerTypes(const QvHexShape& shape,
                                            const std::vector<QvHexVertex>& perimeter);
// The rotations worth trying: the period of the corner types.
unsigned QvCornerTypePeriod(const std::vector<int32_t>& types);
// Every fused ring can be drawn in one empty hexagon touching all its shared atoms, and
// rings leave the macrocycle only at convex corners.
bool QvFusedRingsFit(const std::vector<QvFusedRingSite>& sites, const QvHexShape& shape,
                     const std::vector<QvHexVertex>& perimeter, const std::vector<int32_t>& types,
                     int32_t rotation);
int32_t QvAlignmentPenalty(const QvMacrocycleSites& sites, const QvHexShape& shape,
                           const std::vector<QvHexVertex>& perimeter,
                           const std::vector<int32_t>& types, int32_t rotation);
// Scores each shape at its rotations; counter counts the shapes looked at across calls and
// ends the scoring past kMaxScoredShapes - 1. True when some shape had a feasible rotation.
bool QvScoreShapes(const std::vector<QvHexShape>& shapes,
                   const std::vector<QvFusedRingSite>& fusedSites,
                   const QvMacrocycleSites& sites, int32_t& index, int32_t& score,
                   int32_t& rotation, int32_t& counter);

struct QvMacrocycleShapeChoice {
  bool hasShape = false;      // some shape had a perimeter of N vertices
  QvHexShape shape;
  int32_t rotation = 0;
  int32_t score = kNoShapeFit;
  int32_t shapesScored = 0;   // the shared counter at the end
};

QvMacrocycleShapeChoice QvSelectMacrocycleShape(unsigned ringSize,
                                                const std::vector<QvFusedRingSite>& fusedSites,
                                                const QvMacrocycleSites& sites);

}  // namespace QvChem

#endif
