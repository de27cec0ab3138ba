// The neighbour search of the structure folder: points filed in cubic cells, each point met
// with the points in the 27 cells around its own. Connectivity from 3D and the nearest-neighbour
// lists both use it; the order in which it meets points is the order their results come in.

#ifndef QV_CHEM_STRUCTURE_CELL_GRID_H
#define QV_CHEM_STRUCTURE_CELL_GRID_H

#include <array>
#include <cstdint>
#include <vector>

namespace QvChem {

// How a coordinate becomes a cell number: the coordinate times the cell factor (one over the
// cell width), rounded down, or toward zero (then the cell around 0 is twice as wide).
enum class QvCellRounding { Down, TowardZero };

// Cell numbers of a coordinate triple. They are bounded (far beyond any real coordinate):
// points farther out share the outermost cells, which costs only tests. Not-a-number counts
// as 0; callers leave such points out.
std::array<int64_t, 3> QvCellOf(float x, float y, float z, double cellFactor,
                                QvCellRounding rounding);

// The occupied cells of a set of points, sorted: the distinct cells in ascending (x, y, z)
// order, each cell's points in ascending point order, and for each cell where the columns of
// cells around it begin.
class QvCellIndex {
 public:
  using Cell = std::array<int64_t, 3>;

  explicit QvCellIndex(const std::vector<Cell>& cellOfPoint);

  uint32_t Size() const { return uint32_t(cellOf_.size()); }
  uint32_t CellCount() const { return uint32_t(cells_.size()); }
  uint32_t CellOfPoint(uint32_t i) const { return cellOf_[i]; }
  // Cell c's points are Order()[RunBegin(c), RunBegin(c + 1)).
  uint32_t RunBegin(uint32_t c) const { return start_[c]; }
  const std::vector<uint32_t>& Order() const { return order_; }

  // The occupied cells at offsets (dx, dy, -1..1) from a cell, dz ascending: the cell
  // indices [first, end) returned. The cell is given by its numbers, or as an occupied cell's
  // index (then without a search).
  std::array<uint32_t, 2> Column(const Cell& around, int dx, int dy) const;
  std::array<uint32_t, 2> Column(uint32_t occupied, int dx, int dy) const;

 private:
  uint32_t ColumnEnd(uint32_t first, const Cell& around, int dx, int dy) const;

  std::vector<uint32_t> order_;    // the points by cell
  std::vector<uint32_t> cellOf_;   // each point's cell
  std::vector<Cell> cells_;        // the distinct cells, ascending
  std::vector<uint32_t> start_;    // where each cell's run of order_ begins, closed by the size
  std::vector<uint32_t> columns_;  // 9 a cell: the first cell of each column around it
};

// Points with float coordinates x, y and z (and whatever else the caller keeps beside them)
// filed in cells of one width. Around a point, cells come in the order of their offsets
// (dx, dy, dz, each -1, 0, 1; dx outermost) and in a cell the points from the last back.
template <class Point>
class QvCellGrid {
 public:
  // cellFactor: one over the cell width, which must be no less than the largest distance a
  // caller looks for.
  QvCellGrid(const std::vector<Point>& points, double cellFactor, QvCellRounding rounding)
      : index_(Cells(points, cellFactor, rounding)), factor_(cellFactor), rounding_(rounding) {
    filed_.reserve(points.size());
    for (uint32_t i : index_.Order()) filed_.push_back(points[i]);
  }

  // For each point in the order given (later): visit(earlier, later) for every point before
  // it in the cells around its own. This files the points one by one and meets each pair
  // once, from its later point.
  template <class Visit>
  void ForEachEarlier(Visit&& visit) const {
    std::vector<uint32_t> filedCount(index_.CellCount(), 0u);
    const std::vector<uint32_t>& order = index_.Order();
    std::vector<uint32_t> position(order.size());
    for (uint32_t p = 0; p < order.size(); ++p) position[order[p]] = p;
    for (uint32_t i = 0; i < index_.Size(); ++i) {
      const Point& later = filed_[position[i]];
      const uint32_t own = index_.CellOfPoint(i);
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          const auto [first, end] = index_.Column(own, dx, dy);
          for (uint32_t c = first; c < end; ++c)
            VisitBack(index_.RunBegin(c), index_.RunBegin(c) + filedCount[c], later, visit);
        }
      ++filedCount[own];
    }
  }

  // visit(point) for every point in the cells around the cell of (x, y, z).
  template <class Visit>
  void ForEachNear(float x, float y, float z, Visit&& visit) const {
    const QvCellIndex::Cell cell = QvCellOf(x, y, z, factor_, rounding_);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const auto [first, end] = index_.Column(cell, dx, dy);
        for (uint32_t c = first; c < end; ++c)
          for (uint32_t p = index_.RunBegin(c + 1); p-- > index_.RunBegin(c);) visit(filed_[p]);
      }
  }

 private:
  static std::vector<QvCellIndex::Cell> Cells(const std::vector<Point>& points, double factor,
                                              QvCellRounding rounding) {
    std::vector<QvCellIndex::Cell> cells;
    cells.reserve(points.size());
    for (const Point& p : points) cells.push_back(QvCellOf(p.x, p.y, p.z, factor, rounding));
    return cells;
  }

  template <class Visit>
  void VisitBack(uint32_t begin, uint32_t end, const Point& later, Visit& visit) const {
    for (uint32_t p = end; p-- > begin;) visit(filed_[p], later);
  }

  QvCellIndex index_;
  double factor_;
  QvCellRounding rounding_;
  std::vector<Point> filed_;  // the points by cell, as Order() gives them
};

}  // namespace QvChem

#endif
