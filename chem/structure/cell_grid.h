// The neighbour search of the structure folder: points filed in square columns two search
// widths wide, each column's points sorted along z. A point is met with the points above it
// in its own column and, in the neighbouring columns, only with the half that faces the half
// of its column it lies in: nothing nearer than a width lies farther. Connectivity from 3D and
// the nearest-neighbour lists both use it, their pairs put in the order of a spatial hash over
// cubic cells, which their results keep.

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

// A cell's numbers by their lowest four bits, x, y and z from the high end: enough for
// QvCellBitsRank to rank the cells of two points no more than seven cells apart.
inline uint16_t QvCellBits(const std::array<int64_t, 3>& cell) {
  return uint16_t((uint64_t(cell[0]) & 15) << 8 | (uint64_t(cell[1]) & 15) << 4 |
                  (uint64_t(cell[2]) & 15));
}

// QvCellOffsetRank of two cells from their QvCellBits.
unsigned QvCellBitsRank(uint16_t a, uint16_t b);

// Sorts keys by their bits from low up (bits of them), keeping the order of keys that agree
// there: a radix sort, at most eleven bits a pass, with spare as its second buffer.
void QvSortByKeyBits(std::vector<uint64_t>& keys, std::vector<uint64_t>& spare, unsigned low,
                     unsigned bits);

// The bits a number below limit takes (limit at least 1).
unsigned QvBitsBelow(uint64_t limit);

// Where a cell grid files a point. Columns are two search widths square along x and y,
// counted from the lowest corner of the points, with a spare column on each side so that a
// neighbour's number is never another column's; each point lies in one half of its column
// along x and one along y. A point's sort key orders it by column, then (roughly) by z, and
// holds the halves it lies in and its place in the points given.
class QvColumnFrame {
 public:
  // Columns per axis: points farther out share the outermost column (in its lower half, the
  // one facing the others), which costs only tests. The bound leaves room in the keys.
  static constexpr int64_t kMaxColumns = int64_t{1} << 14;

  QvColumnFrame() = default;
  // low and high: the corners of the box of the points (finite); width: the search width.
  QvColumnFrame(const std::array<float, 3>& low, const std::array<float, 3>& high, double width,
                uint32_t points);

  // The half-column of a coordinate along x (axis 0) or y (1): twice its column, plus one in
  // the upper half. Below the box it goes down to -2.
  int64_t HalfColumn(int axis, float v) const {
    const double scaled = (double(v) - low_[axis]) * factor_;
    if (scaled >= 0.0 && scaled < double(2 * kMaxColumns)) return int64_t(scaled);
    return OutsideHalfColumn(scaled);
  }
  // Occupied columns lie at 0 to ColumnsAlong(axis) - 1 along either axis.
  int64_t ColumnsAlong(int axis) const { return axis == 0 ? columnsX_ : columnsY_; }
  // The number of the column at (cx, cy), each from -1 to ColumnsAlong() along its axis.
  uint64_t Column(int64_t cx, int64_t cy) const {
    return uint64_t(cx + 1) * stride_ + uint64_t(cy + 1);
  }
  // The difference of two column numbers dx columns apart along x and dy along y.
  int64_t Step(int dx, int dy) const { return int64_t(dx) * int64_t(stride_) + dy; }

  uint64_t KeyOf(float x, float y, float z, uint32_t place) const {
    const int64_t hx = HalfColumn(0, x), hy = HalfColumn(1, y);
    const auto zStep =
        uint64_t(std::clamp((double(z) - low_[2]) * zFactor_, 0.0, highestZStep_));
    const uint64_t sides = uint64_t(hx & 1) | uint64_t(hy & 1) << 1;
    return ((Column(hx >> 1, hy >> 1) << zBits_ | zStep) << 2 | sides) << placeBits_ | place;
  }
  void Sort(std::vector<uint64_t>& keys, std::vector<uint64_t>& spare) const {
    QvSortByKeyBits(keys, spare, placeBits_ + 2, sortBits_);
  }
  uint32_t PlaceOf(uint64_t key) const { return uint32_t(key & placeMask_); }
  // Bit 0: the upper half along x; bit 1: along y.
  uint8_t SidesOf(uint64_t key) const { return uint8_t(key >> placeBits_ & 3); }
  uint64_t ColumnOf(uint64_t key) const { return key >> (placeBits_ + 2 + zBits_); }

 private:
  static int64_t OutsideHalfColumn(double scaled);

  std::array<double, 3> low_{};
  double factor_ = 1.0;  // half-columns per unit
  int64_t columnsX_ = 0, columnsY_ = 0;
  uint64_t stride_ = 2;   // column numbers per step along x
  double zFactor_ = 0.0;  // z steps per unit
  double highestZStep_ = 0.0;
  uint64_t placeMask_ = 0;
  unsigned placeBits_ = 0, zBits_ = 0, sortBits_ = 0;
};

// Points with float coordinates x, y and z (finite; whatever else the caller keeps beside
// them) filed in the columns of a QvColumnFrame, each column's points sorted by z.
template <class Point>
class QvCellGrid {
 public:
  // width: the search width, no less than the largest distance a caller looks for.
  QvCellGrid(std::vector<Point> points, double width) : width_(width) {
    const auto n = uint32_t(points.size());
    if (n == 0) return;
    std::array<float, 3> low{points[0].x, points[0].y, points[0].z}, high = low;
    for (const Point& p : points) {
      low = {std::min(low[0], p.x), std::min(low[1], p.y), std::min(low[2], p.z)};
      high = {std::max(high[0], p.x), std::max(high[1], p.y), std::max(high[2], p.z)};
    }
    frame_ = QvColumnFrame(low, high, width, n);
    // Room for the pairs of a bonded structure, which ForEachPair sorts in these buffers.
    keys_.reserve(std::size_t(n) + n / 4 + 16);
    keys_.resize(n);
    for (uint32_t i = 0; i < n; ++i) keys_[i] = frame_.KeyOf(points[i].x, points[i].y, points[i].z, i);
    frame_.Sort(keys_, spare_);
    filed_.resize(n);
    places_.resize(n);
    sides_.resize(n);
    for (uint32_t p = 0; p < n; ++p) {
      const uint64_t key = keys_[p];
      filed_[p] = points[frame_.PlaceOf(key)];
      places_[p] = frame_.PlaceOf(key);
      sides_[p] = frame_.SidesOf(key);
      const uint64_t column = frame_.ColumnOf(key);
      if (columns_.empty() || columns_.back() != column) {
        columns_.push_back(column);
        start_.push_back(p);
      }
    }
    start_.push_back(n);
    std::vector<Point>().swap(points);
    SortColumnsByZ();
  }

  // Every pair of points for which near(a, b) holds, as yield(earlier, later) by their places
  // in the points given, in the order in which a spatial hash over cells 1 / orderFactor wide
  // (rounded by orderRounding) would meet them if it filed the points one by one and tested
  // each against those filed before it: by the later point, then by where the earlier point's
  // cell lies among the 27 around the later one's (QvCellOffsetRank), then from the most
  // recently filed back. Near points lie no more than seven such cells apart along each axis.
  // near(a, b) holds only within extent(a) + extent(b), and within the width: a column is
  // searched only as far as its points' largest extent allows. The first call sorts the pairs
  // in the buffers the filing sorted the points in.
  template <class Near, class Extent, class Yield>
  void ForEachPair(Near&& near, Extent&& extent, double orderFactor,
                   QvCellRounding orderRounding, Yield&& yield) {
    std::vector<uint64_t> found = std::move(keys_);  // later << 32 | earlier
    found.clear();
    const auto file = [&](uint32_t p, uint32_t q) {
      const uint32_t a = places_[p], b = places_[q];
      found.push_back(uint64_t(std::max(a, b)) << 32 | std::min(a, b));
    };
    const Point* const filed = filed_.data();
    uint32_t longest = 0;
    std::vector<double> largest(columns_.size());  // each column's largest extent
    for (uint32_t c = 0; c < columns_.size(); ++c) {
      longest = std::max(longest, start_[c + 1] - start_[c]);
      for (uint32_t p = start_[c]; p < start_[c + 1]; ++p)
        largest[c] = std::max(largest[c], double(extent(filed[p])));
    }
    // How far in z from a point of one column a point of another can be near it; the windows
    // are read in single precision, the nearest float to a bound letting no float through
    // that the bound keeps out.
    const auto reach = [&](double extentHere, uint32_t there) {
      return std::min(width_, extentHere + largest[there]);
    };
    // The positions of the halves the steps ahead meet, here (one list a step) and there, in z
    // order, each filled without a branch: the halves points lie in follow no pattern.
    std::vector<uint32_t> mine(4 * (std::size_t(longest) + 1)), theirs(longest + 1);
    uint32_t* const mineOf[4] = {&mine[0], &mine[longest + 1], &mine[2 * (longest + 1)],
                                 &mine[3 * (std::size_t(longest) + 1)]};
    ColumnCursor ahead[4] = {{*this, kAhead[0]}, {*this, kAhead[1]}, {*this, kAhead[2]},
                             {*this, kAhead[3]}};
    for (uint32_t c = 0; c < columns_.size(); ++c) {
      const uint32_t begin = start_[c], end = start_[c + 1];
      for (uint32_t p = begin; p < end; ++p) {
        const Point& a = filed[p];
        const auto high = float(double(a.z) + reach(extent(a), c));
        for (uint32_t q = p + 1; q < end && filed[q].z <= high; ++q)
          if (near(a, filed[q])) file(p, q);
      }
      uint32_t mineSize[4];
      Facing(begin, end, mineOf, mineSize);
      for (int k = 0; k < 4; ++k) {
        const uint32_t t = ahead[k].Next(columns_[c]);
        if (t == kNone || mineSize[k] == 0) continue;
        uint32_t there = 0;
        const uint8_t* const sides = sides_.data();
        const uint8_t mask = kAhead[k].mask, value = kAhead[k].theirs;
        for (uint32_t q = start_[t], last = start_[t + 1]; q < last; ++q) {
          theirs[there] = q;
          there += (sides[q] & mask) == value;
        }
        // from moves up with the lowest z a point there can be near a point here.
        const double back = reach(largest[c], t);
        uint32_t from = 0;
        for (uint32_t m = 0; m < mineSize[k]; ++m) {
          const Point& a = filed[mineOf[k][m]];
          const auto low = float(double(a.z) - back);
          const auto high = float(double(a.z) + reach(extent(a), t));
          while (from < there && filed[theirs[from]].z < low) ++from;
          for (uint32_t i = from; i < there && filed[theirs[i]].z <= high; ++i)
            if (near(a, filed[theirs[i]])) file(mineOf[k][m], theirs[i]);
        }
      }
    }
    YieldInOrder(found, orderFactor, orderRounding, yield);
    std::vector<uint64_t>().swap(spare_);
  }

  // visit(point) for every point within one width in z of (x, y, z) in the columns whose
  // halves lie within one width of (x, y) along x and y (four columns), the columns in
  // ascending x, then y, each from its lowest z up.
  template <class Visit>
  void ForEachNear(float x, float y, float z, Visit&& visit) const {
    if (filed_.empty()) return;
    const int64_t hx = frame_.HalfColumn(0, x), hy = frame_.HalfColumn(1, y);
    // The column and the one on the side of the half the point lies in.
    const int64_t fromX = (hx >> 1) - 1 + (hx & 1), fromY = (hy >> 1) - 1 + (hy & 1);
    const double low = double(z) - width_, high = double(z) + width_;
    for (int64_t cx = std::max<int64_t>(fromX, 0);
         cx <= std::min(fromX + 1, frame_.ColumnsAlong(0) - 1); ++cx)
      for (int64_t cy = std::max<int64_t>(fromY, 0);
           cy <= std::min(fromY + 1, frame_.ColumnsAlong(1) - 1); ++cy) {
        const auto found = std::lower_bound(columns_.begin(), columns_.end(), frame_.Column(cx, cy));
        if (found == columns_.end() || *found != frame_.Column(cx, cy)) continue;
        const auto c = std::size_t(found - columns_.begin());
        const auto end = filed_.begin() + start_[c + 1];
        auto at = std::lower_bound(filed_.begin() + start_[c], end, low,
                                   [](const Point& p, double v) { return double(p.z) < v; });
        for (; at != end && double(at->z) <= high; ++at) visit(*at);
      }
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // A column a step ahead along y or x, and the halves of the two columns that face each
  // other: the points p with (sides p & mask) == mine here and == theirs there.
  struct Step {
    int dx, dy;
    uint8_t mask, mine, theirs;
  };
  static constexpr Step kAhead[4] = {
      {0, 1, 2, 2, 0},   // upper y here, lower y there
      {1, -1, 3, 1, 2},  // upper x and lower y here, lower x and upper y there
      {1, 0, 1, 1, 0},   // upper x here, lower x there
      {1, 1, 3, 3, 0},   // upper x and y here, lower x and y there
  };

  // The occupied column one step from each column of a walk over the columns in ascending
  // order: that column rises with the walk, so the cursor only moves forward.
  struct ColumnCursor {
    ColumnCursor(const QvCellGrid& grid, const Step& ahead)
        : columns(grid.columns_), offset(grid.frame_.Step(ahead.dx, ahead.dy)) {}
    uint32_t Next(uint64_t around) {
      const uint64_t wanted = uint64_t(int64_t(around) + offset);
      while (at < columns.size() && columns[at] < wanted) ++at;
      return at < columns.size() && columns[at] == wanted ? at : kNone;
    }
    const std::vector<uint64_t>& columns;
    int64_t offset;
    uint32_t at = 0;
  };

  // The positions p of [begin, end) whose halves face each step ahead, in one list a step.
  void Facing(uint32_t begin, uint32_t end, uint32_t* const mine[4], uint32_t size[4]) const {
    static_assert(kAhead[0].mask == 2 && kAhead[0].mine == 2 && kAhead[1].mask == 3 &&
                  kAhead[1].mine == 1 && kAhead[2].mask == 1 && kAhead[2].mine == 1 &&
                  kAhead[3].mask == 3 && kAhead[3].mine == 3);
    uint32_t* const upperY = mine[0];
    uint32_t* const upperXLowerY = mine[1];
    uint32_t* const upperX = mine[2];
    uint32_t* const upperXY = mine[3];
    uint32_t a = 0, b = 0, c = 0, d = 0;
    for (uint32_t p = begin; p < end; ++p) {
      const unsigned sides = sides_[p];
      upperY[a] = p;
      a += (sides & 2) >> 1;
      upperXLowerY[b] = p;
      b += sides == 1;
      upperX[c] = p;
      c += sides & 1;
      upperXY[d] = p;
      d += sides == 3;
    }
    size[0] = a;
    size[1] = b;
    size[2] = c;
    size[3] = d;
  }

  // The sort keys place points in z steps, so a column's points need only the few moves of
  // those that share a step.
  void SortColumnsByZ() {
    for (uint32_t c = 0; c < columns_.size(); ++c)
      for (uint32_t p = start_[c] + 1; p < start_[c + 1]; ++p) {
        if (!(filed_[p].z < filed_[p - 1].z)) continue;
        const Point point = filed_[p];
        const uint32_t place = places_[p];
        const uint8_t sides = sides_[p];
        uint32_t at = p;
        for (; at > start_[c] && point.z < filed_[at - 1].z; --at) {
          filed_[at] = filed_[at - 1];
          places_[at] = places_[at - 1];
          sides_[at] = sides_[at - 1];
        }
        filed_[at] = point;
        places_[at] = place;
        sides_[at] = sides;
      }
  }

  // The pairs found, later << 32 | earlier, by the later point (a radix sort), then within
  // each later point's few pairs by their rank and from the most recently filed back.
  template <class Yield>
  void YieldInOrder(std::vector<uint64_t>& found, double orderFactor,
                    QvCellRounding orderRounding, Yield& yield) {
    const auto n = uint32_t(filed_.size());
    // Each point's cell, by its place in the points given, read as the pairs come.
    std::vector<uint16_t> cellBits(n);
    for (uint32_t p = 0; p < n; ++p)
      cellBits[places_[p]] =
          QvCellBits(QvCellOf(filed_[p].x, filed_[p].y, filed_[p].z, orderFactor, orderRounding));
    QvSortByKeyBits(found, spare_, 32, QvBitsBelow(n));
    std::vector<uint64_t> group;  // rank << 32 | ~earlier
    for (std::size_t begin = 0, end; begin < found.size(); begin = end) {
      const auto later = uint32_t(found[begin] >> 32);
      for (end = begin + 1; end < found.size() && uint32_t(found[end] >> 32) == later;) ++end;
      if (end - begin == 1) {
        yield(uint32_t(found[begin]), later);
        continue;
      }
      group.clear();
      for (std::size_t k = begin; k < end; ++k) {
        const auto earlier = uint32_t(found[k]);
        group.push_back(uint64_t(QvCellBitsRank(cellBits[later], cellBits[earlier])) << 32 |
                        (UINT32_MAX - earlier));
      }
      // A point has few pairs: insertion beats the library sort's set-up.
      for (std::size_t k = 1; k < group.size(); ++k) {
        const uint64_t item = group[k];
        std::size_t at = k;
        for (; at > 0 && item < group[at - 1]; --at) group[at] = group[at - 1];
        group[at] = item;
      }
      for (const uint64_t key : group) yield(UINT32_MAX - uint32_t(key), later);
    }
  }

  double width_;
  QvColumnFrame frame_;
  std::vector<Point> filed_;       // the points by column, each column by z
  std::vector<uint32_t> places_;   // beside filed_: each point's place in the points given
  std::vector<uint8_t> sides_;     // beside filed_: the halves of its column (SidesOf)
  std::vector<uint64_t> columns_;  // the numbers of the occupied columns, ascending
  std::vector<uint32_t> start_;    // where each one's run of filed_ begins, closed by the size
  std::vector<uint64_t> keys_, spare_;  // the filing's sort buffers, until ForEachPair
};

}  // namespace QvChem

#endif
