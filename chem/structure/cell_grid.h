// The neighbour search of the structure folder: points filed in cubic cells, each point met
// with the points in the 27 cells around its own. Connectivity from 3D and the nearest-neighbour
// lists both use it; the order in which it meets points is the order their results come in.

#ifndef QV_CHEM_STRUCTURE_CELL_GRID_H
#define QV_CHEM_STRUCTURE_CELL_GRID_H

#include <algorithm>  // a later point's pairs sorted by their order
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace QvChem {

// How a coordinate becomes a cell number: the coordinate times the cell factor (one over the
// cell width), rounded down, or toward zero (then the cell around 0 is twice as wide).
enum class QvCellRounding { Down, TowardZero };

// Cell numbers are bounded (far beyond any real coordinate) so that a neighbour's number cannot
// overflow: points farther out share the outermost cells, which costs only tests. Not-a-number
// counts as 0; callers leave such points out.
inline int64_t QvCellNumber(float v, double cellFactor, QvCellRounding rounding) {
  constexpr double kCellLimit = 1e15;
  double scaled = double(v) * cellFactor;
  if (rounding == QvCellRounding::Down) scaled = std::floor(scaled);
  if (!(scaled == scaled)) scaled = 0.0;
  return int64_t(std::clamp(scaled, -kCellLimit, kCellLimit));  // truncates toward zero
}

inline std::array<int64_t, 3> QvCellOf(float x, float y, float z, double cellFactor,
                                       QvCellRounding rounding) {
  return {QvCellNumber(x, cellFactor, rounding), QvCellNumber(y, cellFactor, rounding),
          QvCellNumber(z, cellFactor, rounding)};
}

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
  // indices [first, end) returned.
  std::array<uint32_t, 2> Column(const Cell& around, int dx, int dy) const;

  // The same for the occupied cells taken in ascending order: each call moves on from the
  // last, as the column of a higher cell never begins before that of a lower one.
  class ColumnCursor {
   public:
    ColumnCursor(const QvCellIndex& index, int dx, int dy) : cells_(index.cells_), dx_(dx), dy_(dy) {}
    std::array<uint32_t, 2> Next(const Cell& around) {
      const Cell first{around[0] + dx_, around[1] + dy_, around[2] - 1};
      const Cell last{around[0] + dx_, around[1] + dy_, around[2] + 1};
      while (first_ < cells_.size() && Less(cells_[first_], first)) ++first_;
      end_ = std::max(end_, first_);
      while (end_ < cells_.size() && !Less(last, cells_[end_])) ++end_;
      return {first_, end_};
    }

   private:
    const std::vector<Cell>& cells_;
    int dx_, dy_;
    uint32_t first_ = 0, end_ = 0;
  };

  const Cell& CellAt(uint32_t c) const { return cells_[c]; }

  static bool Less(const Cell& a, const Cell& b) {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[1] != b[1]) return a[1] < b[1];
    return a[2] < b[2];
  }

 private:
  std::vector<uint32_t> order_;    // the points by cell
  std::vector<uint32_t> cellOf_;   // each point's cell
  std::vector<Cell> cells_;        // the distinct cells, ascending
  std::vector<uint32_t> start_;    // where each cell's run of order_ begins, closed by the size
};

// The place of b's cell among the 27 cells around a's, 0 to 26 in the order of the offsets
// (dx, dy, dz, each -1, 0, 1; dx outermost); a step beyond one cell counts as one.
unsigned QvCellOffsetRank(const std::array<int64_t, 3>& a, const std::array<int64_t, 3>& b);

// Points with float coordinates x, y and z (and whatever else the caller keeps beside them)
// filed in cells of one width, rounded down.
template <class Point>
class QvCellGrid {
 public:
  // cellFactor: one over the cell width, which must be no less than the largest distance a
  // caller looks for.
  QvCellGrid(const std::vector<Point>& points, double cellFactor)
      : index_(Cells(points, cellFactor, QvCellRounding::Down)), factor_(cellFactor) {
    filed_.reserve(points.size());
    for (uint32_t i : index_.Order()) filed_.push_back(points[i]);
  }

  // Every pair of points in neighbouring cells for which near(a, b) holds, as
  // yield(earlier, later) by their places in the points given, in the order in which a
  // spatial hash over cells 1 / orderFactor wide (rounded by orderRounding) would meet them
  // if it filed the points one by one and tested each against those filed before it: by the
  // later point, then by where the earlier point's cell lies among the 27 around the later
  // one's (QvCellOffsetRank), then from the most recently filed back. The pairs are found
  // here cell by cell, each once: a cell's points against the points after them in the cells
  // of its column up to one step up in z, and against the columns one step up in y (same x)
  // or in x; then they are put in that order.
  template <class Near, class Yield>
  void ForEachPair(Near&& near, double orderFactor, QvCellRounding orderRounding,
                   Yield&& yield) const {
    const std::vector<uint32_t>& id = index_.Order();
    std::vector<std::array<uint32_t, 2>> found;  // (later, earlier)
    found.reserve(index_.Size() + index_.Size() / 4);
    // Own column and the four columns ahead of it: (0, 1), (1, -1), (1, 0), (1, 1).
    QvCellIndex::ColumnCursor up(index_, 0, 0);
    QvCellIndex::ColumnCursor columns[4] = {{index_, 0, 1}, {index_, 1, -1}, {index_, 1, 0},
                                            {index_, 1, 1}};
    for (uint32_t c = 0; c < index_.CellCount(); ++c) {
      const QvCellIndex::Cell& cell = index_.CellAt(c);
      const uint32_t ownEnd = index_.RunBegin(c + 1);
      const uint32_t upEnd = index_.RunBegin(up.Next(cell)[1]);
      std::array<uint32_t, 2> ahead[4];
      for (int k = 0; k < 4; ++k) {
        const auto [first, end] = columns[k].Next(cell);
        ahead[k] = {index_.RunBegin(first), index_.RunBegin(end)};
      }
      for (uint32_t p = index_.RunBegin(c); p < ownEnd; ++p) {
        const Point& a = filed_[p];
        const auto test = [&](uint32_t q) {
          if (!near(a, filed_[q])) return;
          found.push_back(id[p] < id[q] ? std::array<uint32_t, 2>{id[q], id[p]}
                                        : std::array<uint32_t, 2>{id[p], id[q]});
        };
        for (uint32_t q = p + 1; q < upEnd; ++q) test(q);
        for (const auto& [begin, end] : ahead)
          for (uint32_t q = begin; q < end; ++q) test(q);
      }
    }
    // By the later point (a counting sort), then within each later point's few pairs by
    // their order key.
    const uint32_t n = index_.Size();
    std::vector<uint32_t> groupStart(std::size_t(n) + 1, 0u);
    for (const auto& pair : found) ++groupStart[pair[0] + 1];
    for (uint32_t i = 0; i < n; ++i) groupStart[i + 1] += groupStart[i];
    std::vector<uint32_t> earlierOf(found.size());
    {
      std::vector<uint32_t> next(groupStart.begin(), groupStart.end() - 1);
      for (const auto& [later, earlier] : found) earlierOf[next[later]++] = earlier;
    }
    decltype(found)().swap(found);
    std::vector<uint32_t> position(n);
    for (uint32_t p = 0; p < n; ++p) position[id[p]] = p;
    std::vector<std::pair<uint64_t, uint32_t>> group;  // (order key, earlier)
    for (uint32_t later = 0; later < n; ++later) {
      const uint32_t begin = groupStart[later], end = groupStart[later + 1];
      if (begin == end) continue;
      const Point& laterPoint = filed_[position[later]];
      if (end - begin == 1) {
        yield(filed_[position[earlierOf[begin]]], laterPoint);
        continue;
      }
      const auto laterCell = QvCellOf(laterPoint.x, laterPoint.y, laterPoint.z, orderFactor,
                                      orderRounding);
      group.clear();
      for (uint32_t k = begin; k < end; ++k) {
        const Point& e = filed_[position[earlierOf[k]]];
        const unsigned rank =
            QvCellOffsetRank(laterCell, QvCellOf(e.x, e.y, e.z, orderFactor, orderRounding));
        group.push_back({uint64_t(rank) << 32 | (UINT32_MAX - earlierOf[k]), earlierOf[k]});
      }
      std::sort(group.begin(), group.end());
      for (const auto& [key, earlier] : group) yield(filed_[position[earlier]], laterPoint);
    }
  }

  // visit(point) for every point in the cells around the cell of (x, y, z): cells in the
  // order of their offsets, in a cell the points from the last back.
  template <class Visit>
  void ForEachNear(float x, float y, float z, Visit&& visit) const {
    const QvCellIndex::Cell cell = QvCellOf(x, y, z, factor_, QvCellRounding::Down);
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

  QvCellIndex index_;
  double factor_;
  std::vector<Point> filed_;  // the points by cell, as index_.Order() gives them
};

}  // namespace QvChem

#endif
