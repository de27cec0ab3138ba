// The neighbour search of the structure folder: points filed in square columns sorted along z,
// each point met with the points near it in the nine columns around its own. Connectivity from
// 3D and the nearest-neighbour lists both use it, their pairs put in the order of a spatial
// hash over cubic cells that their results keep.

#ifndef QV_CHEM_STRUCTURE_CELL_GRID_H
#define QV_CHEM_STRUCTURE_CELL_GRID_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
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
// filed in columns along z, one width square (cell numbers rounded down), each column's points
// sorted by z: a point's neighbours lie in the nine columns around its own, within one width
// in z.
template <class Point>
class QvCellGrid {
 public:
  // cellFactor: one over the column width, which must be no less than the largest distance a
  // caller looks for.
  QvCellGrid(const std::vector<Point>& points, double cellFactor)
      : index_(Columns(points, cellFactor)), factor_(cellFactor), width_(1.0 / cellFactor) {
    filed_.reserve(points.size());
    for (uint32_t i : index_.Order()) filed_.push_back({points[i], i});
    for (uint32_t c = 0; c < index_.CellCount(); ++c)
      std::sort(filed_.begin() + index_.RunBegin(c), filed_.begin() + index_.RunBegin(c + 1),
                [](const Filed& a, const Filed& b) {
                  return a.point.z < b.point.z || (a.point.z == b.point.z && a.id < b.id);
                });
  }

  // Every pair of points for which near(a, b) holds, as yield(earlier, later) by their places
  // in the points given, in the order in which a spatial hash over cells 1 / orderFactor wide
  // (rounded by orderRounding) would meet them if it filed the points one by one and tested
  // each against those filed before it: by the later point, then by where the earlier point's
  // cell lies among the 27 around the later one's (QvCellOffsetRank), then from the most
  // recently filed back. The pairs are found column by column, each once: a column's points
  // against those above them in it and against the columns one step up in y (same x) or in x,
  // within one width in z; then they are put in that order.
  template <class Near, class Yield>
  void ForEachPair(Near&& near, double orderFactor, QvCellRounding orderRounding,
                   Yield&& yield) const {
    std::vector<std::array<uint32_t, 2>> found;  // (later, earlier)
    found.reserve(index_.Size() + index_.Size() / 4);
    constexpr int kAhead[4][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};
    QvCellIndex::ColumnCursor columns[4] = {{index_, 0, 1}, {index_, 1, -1}, {index_, 1, 0},
                                            {index_, 1, 1}};
    static_assert(std::size(kAhead) == std::size(columns));
    const Filed* const filed = filed_.data();
    for (uint32_t c = 0; c < index_.CellCount(); ++c) {
      const uint32_t begin = index_.RunBegin(c), end = index_.RunBegin(c + 1);
      // Each column ahead: [from, to) of filed, from moving up with the lowest z in reach.
      uint32_t from[4], to[4];
      for (int k = 0; k < 4; ++k) {
        const auto [first, last] = columns[k].Next(index_.CellAt(c));
        from[k] = index_.RunBegin(first);
        to[k] = index_.RunBegin(last);
      }
      for (uint32_t p = begin; p < end; ++p) {
        const Filed& a = filed[p];
        const double low = double(a.point.z) - width_, high = double(a.point.z) + width_;
        const auto test = [&](const Filed& b) {
          if (!near(a.point, b.point)) return;
          found.push_back(a.id < b.id ? std::array<uint32_t, 2>{b.id, a.id}
                                      : std::array<uint32_t, 2>{a.id, b.id});
        };
        for (uint32_t q = p + 1; q < end && double(filed[q].point.z) <= high; ++q) test(filed[q]);
        for (int k = 0; k < 4; ++k) {
          while (from[k] < to[k] && double(filed[from[k]].point.z) < low) ++from[k];
          for (uint32_t q = from[k]; q < to[k] && double(filed[q].point.z) <= high; ++q)
            test(filed[q]);
        }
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
    for (uint32_t p = 0; p < n; ++p) position[filed_[p].id] = p;
    std::vector<std::pair<uint64_t, uint32_t>> group;  // (order key, earlier)
    for (uint32_t later = 0; later < n; ++later) {
      const uint32_t begin = groupStart[later], end = groupStart[later + 1];
      if (begin == end) continue;
      const Point& laterPoint = filed_[position[later]].point;
      if (end - begin == 1) {
        yield(filed_[position[earlierOf[begin]]].point, laterPoint);
        continue;
      }
      const auto laterCell = QvCellOf(laterPoint.x, laterPoint.y, laterPoint.z, orderFactor,
                                      orderRounding);
      group.clear();
      for (uint32_t k = begin; k < end; ++k) {
        const Point& e = filed_[position[earlierOf[k]]].point;
        const unsigned rank =
            QvCellOffsetRank(laterCell, QvCellOf(e.x, e.y, e.z, orderFactor, orderRounding));
        group.push_back({uint64_t(rank) << 32 | (UINT32_MAX - earlierOf[k]), earlierOf[k]});
      }
      std::sort(group.begin(), group.end());
      for (const auto& [key, earlier] : group) yield(filed_[position[earlier]].point, laterPoint);
    }
  }

  // visit(point) for every point within one width in z of (x, y, z) in the nine columns
  // around its own, the columns in the order of their offsets (dx, dy; dx outermost), each
  // from its lowest z up.
  template <class Visit>
  void ForEachNear(float x, float y, float z, Visit&& visit) const {
    const QvCellIndex::Cell column{QvCellNumber(x, factor_, QvCellRounding::Down),
                                   QvCellNumber(y, factor_, QvCellRounding::Down), 0};
    const double low = double(z) - width_, high = double(z) + width_;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const auto [first, last] = index_.Column(column, dx, dy);
        if (first == last) continue;
        const auto end = filed_.begin() + index_.RunBegin(last);
        auto at = std::lower_bound(filed_.begin() + index_.RunBegin(first), end, low,
                                   [](const Filed& f, double v) { return double(f.point.z) < v; });
        for (; at != end && double(at->point.z) <= high; ++at) visit(at->point);
      }
  }

 private:
  struct Filed {
    Point point;
    uint32_t id;  // its place in the points given
  };

  // Each point's column as a cell of z number 0.
  static std::vector<QvCellIndex::Cell> Columns(const std::vector<Point>& points, double factor) {
    std::vector<QvCellIndex::Cell> cells;
    cells.reserve(points.size());
    for (const Point& p : points)
      cells.push_back({QvCellNumber(p.x, factor, QvCellRounding::Down),
                       QvCellNumber(p.y, factor, QvCellRounding::Down), 0});
    return cells;
  }

  QvCellIndex index_;  // its cells are the columns
  double factor_, width_;
  std::vector<Filed> filed_;  // by column, each column by z
};

}  // namespace QvChem

#endif
