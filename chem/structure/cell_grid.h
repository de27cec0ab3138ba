// The neighbour search of the structure folder: points filed in square columns sorted along z,
// each point met with the points near it in the nine columns around its own. Connectivity from
// 3D and the nearest-neighbour lists both use it, their pairs put in the order of a spatial
// hash over cubic cells, which their results keep.

#ifndef QV_CHEM_STRUCTURE_CELL_GRID_H
#define QV_CHEM_STRUCTURE_CELL_GRID_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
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

// The place of b's cell among the 27 cells around a's, 0 to 26 in the order of the offsets
// (dx, dy, dz, each -1, 0, 1; dx outermost); a step beyond one cell counts as one.
unsigned QvCellOffsetRank(const std::array<int64_t, 3>& a, const std::array<int64_t, 3>& b);

// The occupied columns of a set of points, sorted: the distinct columns (x and y cell
// numbers) in ascending order and each column's points in ascending point order.
class QvColumnIndex {
 public:
  using Column = std::array<int64_t, 2>;
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit QvColumnIndex(const std::vector<Column>& columnOfPoint);

  uint32_t Size() const { return uint32_t(order_.size()); }
  uint32_t ColumnCount() const { return uint32_t(columns_.size()); }
  const Column& ColumnAt(uint32_t c) const { return columns_[c]; }
  // Column c's points are Order()[RunBegin(c), RunBegin(c + 1)).
  uint32_t RunBegin(uint32_t c) const { return start_[c]; }
  const std::vector<uint32_t>& Order() const { return order_; }
  // The occupied column with those numbers, else kNone.
  uint32_t Find(const Column& column) const;

  // The occupied column at (dx, dy) from each column of a walk over the columns in ascending
  // order: that column rises with the walk, so the cursor only moves forward.
  class Cursor {
   public:
    Cursor(const QvColumnIndex& index, int dx, int dy)
        : columns_(index.columns_), dx_(dx), dy_(dy) {}
    uint32_t Next(const Column& around) {
      const Column wanted{around[0] + dx_, around[1] + dy_};
      while (at_ < columns_.size() && columns_[at_] < wanted) ++at_;
      return at_ < columns_.size() && columns_[at_] == wanted ? at_ : kNone;
    }

   private:
    const std::vector<Column>& columns_;
    int dx_, dy_;
    uint32_t at_ = 0;
  };

 private:
  std::vector<uint32_t> order_;    // the points by column
  std::vector<Column> columns_;    // the distinct columns, ascending
  std::vector<uint32_t> start_;    // where each column's run of order_ begins, closed by the size
};

// Points with float coordinates x, y and z (and whatever else the caller keeps beside them)
// filed in columns one width square (cell numbers rounded down), each column's points sorted
// by z: a point's neighbours lie in the nine columns around its own, within one width in z.
template <class Point>
class QvCellGrid {
 public:
  // width: the column width, no less than the largest distance a caller looks for.
  QvCellGrid(std::vector<Point> points, double width)
      : factor_(1.0 / width), width_(width), index_(Columns(points, factor_)) {
    filed_.reserve(points.size());
    for (uint32_t i : index_.Order()) filed_.push_back({points[i], i});
    for (uint32_t c = 0; c < index_.ColumnCount(); ++c)
      std::sort(filed_.begin() + index_.RunBegin(c), filed_.begin() + index_.RunBegin(c + 1),
                [](const Filed& a, const Filed& b) {
                  return a.point.z < b.point.z || (a.point.z == b.point.z && a.id < b.id);
                });
    place_.resize(filed_.size());
    for (uint32_t p = 0; p < filed_.size(); ++p) place_[filed_[p].id] = p;
  }

  // The point at place i of those given.
  const Point& PointAt(uint32_t i) const { return filed_[place_[i]].point; }

  // Every pair of points for which near(a, b) holds, as yield(earlier, later) by their places
  // in the points given, in the order in which a spatial hash over cells 1 / orderFactor wide
  // (rounded by orderRounding) would meet them if it filed the points one by one and tested
  // each against those filed before it: by the later point, then by where the earlier point's
  // cell lies among the 27 around the later one's (QvCellOffsetRank), then from the most
  // recently filed back. reach(a) bounds the difference in z at which near(a, b) can hold for
  // any b (at most the width). The pairs are found column by column, each once: a column's
  // points against those above them in it, then against each of the columns one step up in y
  // (same x) or in x, within a's reach in z; then they are put in that order.
  template <class Near, class Reach, class Yield>
  void ForEachPair(Near&& near, Reach&& reach, double orderFactor, QvCellRounding orderRounding,
                   Yield&& yield) const {
    std::vector<std::array<uint32_t, 2>> found;  // (later, earlier)
    found.reserve(filed_.size() + filed_.size() / 4);
    QvColumnIndex::Cursor ahead[4] = {{index_, 0, 1}, {index_, 1, -1}, {index_, 1, 0},
                                      {index_, 1, 1}};
    const Filed* const filed = filed_.data();
    const auto file = [&found](const Filed& a, const Filed& b) {
      found.push_back(a.id < b.id ? std::array<uint32_t, 2>{b.id, a.id}
                                  : std::array<uint32_t, 2>{a.id, b.id});
    };
    for (uint32_t c = 0; c < index_.ColumnCount(); ++c) {
      const uint32_t begin = index_.RunBegin(c), end = index_.RunBegin(c + 1);
      for (uint32_t p = begin; p < end; ++p) {
        const Filed& a = filed[p];
        const double high = double(a.point.z) + reach(a.point);
        for (uint32_t q = p + 1; q < end && double(filed[q].point.z) <= high; ++q)
          if (near(a.point, filed[q].point)) file(a, filed[q]);
      }
      // Against each occupied column ahead, one at a time: from moves up with the lowest z
      // one width below a. The few points between that and a's reach fail near().
      for (QvColumnIndex::Cursor& cursor : ahead) {
        const uint32_t t = cursor.Next(index_.ColumnAt(c));
        if (t == QvColumnIndex::kNone) continue;
        uint32_t from = index_.RunBegin(t);
        const uint32_t to = index_.RunBegin(t + 1);
        for (uint32_t p = begin; p < end; ++p) {
          const Filed& a = filed[p];
          const double z = a.point.z, high = z + reach(a.point);
          while (from < to && double(filed[from].point.z) < z - width_) ++from;
          for (uint32_t q = from; q < to && double(filed[q].point.z) <= high; ++q)
            if (near(a.point, filed[q].point)) file(a, filed[q]);
        }
      }
    }
    YieldInOrder(found, orderFactor, orderRounding, yield);
  }

  // visit(point) for every point within one width in z of (x, y, z) in the nine columns
  // around its own, the columns in the order of their offsets (dx, dy; dx outermost), each
  // from its lowest z up.
  template <class Visit>
  void ForEachNear(float x, float y, float z, Visit&& visit) const {
    const QvColumnIndex::Column own{QvCellNumber(x, factor_, QvCellRounding::Down),
                                    QvCellNumber(y, factor_, QvCellRounding::Down)};
    const double low = double(z) - width_, high = double(z) + width_;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const uint32_t c = index_.Find({own[0] + dx, own[1] + dy});
        if (c == QvColumnIndex::kNone) continue;
        const auto end = filed_.begin() + index_.RunBegin(c + 1);
        auto at = std::lower_bound(filed_.begin() + index_.RunBegin(c), end, low,
                                   [](const Filed& f, double v) { return double(f.point.z) < v; });
        for (; at != end && double(at->point.z) <= high; ++at) visit(at->point);
      }
  }

 private:
  struct Filed {
    Point point;
    uint32_t id;  // its place in the points given
  };

  static std::vector<QvColumnIndex::Column> Columns(const std::vector<Point>& points,
                                                    double factor) {
    std::vector<QvColumnIndex::Column> columns;
    columns.reserve(points.size());
    for (const Point& p : points)
      columns.push_back({QvCellNumber(p.x, factor, QvCellRounding::Down),
                         QvCellNumber(p.y, factor, QvCellRounding::Down)});
    return columns;
  }

  // The pairs found, (later, earlier), by the later point (a counting sort), then within each
  // later point's few pairs by their order key.
  template <class Yield>
  void YieldInOrder(std::vector<std::array<uint32_t, 2>>& found, double orderFactor,
                    QvCellRounding orderRounding, Yield& yield) const {
    const auto n = uint32_t(filed_.size());
    std::vector<uint32_t> groupStart(std::size_t(n) + 1, 0u);
    // First where each later point's group ends, then, filled from their ends, where they begin.
    for (const auto& pair : found) ++groupStart[pair[0]];
    for (uint32_t i = 0; i < n; ++i) groupStart[i + 1] += groupStart[i];
    std::vector<uint32_t> earlierOf(found.size());
    for (const auto& [later, earlier] : found) earlierOf[--groupStart[later]] = earlier;
    std::vector<std::array<uint32_t, 2>>().swap(found);
    const auto cellOf = [&](uint32_t i) {
      const Point& p = PointAt(i);
      return QvCellOf(p.x, p.y, p.z, orderFactor, orderRounding);
    };
    std::vector<std::pair<uint64_t, uint32_t>> group;  // (order key, earlier)
    for (uint32_t later = 0; later < n; ++later) {
      const uint32_t begin = groupStart[later], end = groupStart[later + 1];
      if (end - begin == 1) yield(earlierOf[begin], later);
      if (end - begin <= 1) continue;
      const std::array<int64_t, 3> laterCell = cellOf(later);
      group.clear();
      for (uint32_t k = begin; k < end; ++k) {
        const uint32_t earlier = earlierOf[k];
        const unsigned rank = QvCellOffsetRank(laterCell, cellOf(earlier));
        group.push_back({uint64_t(rank) << 32 | (UINT32_MAX - earlier), earlier});
      }
      // A point has few pairs: insertion beats the library sort's set-up.
      for (std::size_t k = 1; k < group.size(); ++k) {
        const auto item = group[k];
        std::size_t at = k;
        for (; at > 0 && item < group[at - 1]; --at) group[at] = group[at - 1];
        group[at] = item;
      }
      for (const auto& [key, earlier] : group) yield(earlier, later);
    }
  }

  double factor_, width_;      // one over the column width, and the width
  QvColumnIndex index_;
  std::vector<Filed> filed_;   // the points by column, each column by z
  std::vector<uint32_t> place_;  // where each point given lies in filed_
};

}  // namespace QvChem

#endif
