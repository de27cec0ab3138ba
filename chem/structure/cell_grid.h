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

// The columns of a cell grid: squares two search widths wide along x and y, numbered from the
// origin; each point lies in one half of its column along x and one along y.
class QvColumnFrame {
 public:
  // Half-columns either side of the origin: points farther out share the outermost column, in
  // its half that faces the others, which costs only tests.
  static constexpr int64_t kHalfColumnLimit = int64_t{1} << 31;

  explicit QvColumnFrame(double width = 1.0);

  // Twice the column of a coordinate, plus one in the upper half.
  int64_t HalfColumn(float v) const {
    const double scaled = double(v) * factor_;
    if (!(scaled > -double(kHalfColumnLimit) && scaled < double(kHalfColumnLimit)))
      return OutsideHalfColumn(scaled);
    const auto truncated = int64_t(scaled);
    return truncated - int64_t(double(truncated) > scaled);  // rounded down
  }
  // The number of the column (cx, cy), each at most one beyond the outermost columns.
  static uint64_t Column(int64_t cx, int64_t cy) {
    return uint64_t(cx + kHalfColumnLimit) << 32 | uint64_t(cy + kHalfColumnLimit);
  }
  // The difference of the numbers of two columns dx apart along x and dy along y.
  static int64_t Step(int dx, int dy) { return int64_t(dx) * (int64_t{1} << 32) + dy; }

 private:
  static int64_t OutsideHalfColumn(double scaled);

  double factor_;  // half-columns per unit
};

// The occupied columns of a grid: each gets the next id when it first comes, and an id is
// found by the column's number in a hash table at most half full.
class QvColumnTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The id of the column numbered number, a new one if it has none yet.
  uint32_t Add(uint64_t number) {
    if (2 * (numbers_.size() + 1) > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = SlotOf(number);; slot = (slot + 1) & mask) {
      if (slots_[slot] == number) return ids_[slot];
      if (slots_[slot] == kEmpty) return Place(slot, number);
    }
  }
  // The id of the column numbered number, else kNone.
  uint32_t Find(uint64_t number) const;
  uint32_t Size() const { return uint32_t(numbers_.size()); }
  uint64_t Number(uint32_t id) const { return numbers_[id]; }

 private:
  static constexpr uint64_t kEmpty = UINT64_MAX;  // no column's number
  std::size_t SlotOf(uint64_t number) const {
    return std::size_t((number * 0x9E3779B97F4A7C15u) >> (64 - bits_));
  }
  void Grow();
  uint32_t Place(std::size_t slot, uint64_t number);

  std::vector<uint64_t> slots_;    // column numbers, kEmpty where none
  std::vector<uint32_t> ids_;      // beside slots_
  std::vector<uint64_t> numbers_;  // by id
  unsigned bits_ = 0;              // slots_ holds 2^bits_
};

// The pairs a cell grid found (QvCellGrid::FindPairs), kept apart from the grid so that its
// memory can go before the pairs are used.
class QvGridPairs {
 public:
  // yield(earlier, later) for each pair, by the places of its points in the points given, in
  // the order of the spatial hash FindPairs describes.
  template <class Yield>
  void ForEach(Yield&& yield) const {
    std::vector<uint64_t> group;  // rank << 32 | ~earlier
    for (std::size_t begin = 0, end; begin < found_.size(); begin = end) {
      const auto later = uint32_t(found_[begin] >> 32);
      for (end = begin + 1; end < found_.size() && uint32_t(found_[end] >> 32) == later;) ++end;
      if (end - begin == 1) {
        yield(uint32_t(found_[begin]), later);
        continue;
      }
      group.clear();
      for (std::size_t k = begin; k < end; ++k) {
        const auto earlier = uint32_t(found_[k]);
        group.push_back(uint64_t(QvCellBitsRank(cellBits_[later], cellBits_[earlier])) << 32 |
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

 private:
  template <class Point>
  friend class QvCellGrid;

  std::vector<uint64_t> found_;     // later << 32 | earlier, by the later point
  std::vector<uint16_t> cellBits_;  // each point's hash cell (QvCellBits), by its place
};

// Points with float coordinates x, y and z (finite; whatever else the caller keeps beside
// them) filed in the columns of a QvColumnFrame, each column's points sorted by z.
template <class Point>
class QvCellGrid {
 public:
  // width: the search width, no less than the largest distance a caller looks for.
  QvCellGrid(std::vector<Point> points, double width) : width_(width), frame_(width) {
    const auto n = uint32_t(points.size());
    // Each point's column and halves, and the columns' sizes.
    std::vector<uint32_t> columnOf, next;
    std::vector<uint8_t> sidesOf;
    columnOf.reserve(n);
    sidesOf.reserve(n);
    for (const Point& p : points) {
      const int64_t hx = frame_.HalfColumn(p.x), hy = frame_.HalfColumn(p.y);
      const uint32_t c = table_.Add(QvColumnFrame::Column(hx >> 1, hy >> 1));
      if (c == next.size()) next.push_back(0);
      ++next[c];
      columnOf.push_back(c);
      sidesOf.push_back(uint8_t((hx & 1) | (hy & 1) << 1));
    }
    start_.assign(next.size() + 1, 0);
    for (uint32_t c = 0; c < next.size(); ++c) {
      start_[c + 1] = start_[c] + next[c];
      next[c] = start_[c];
    }
    filed_.resize(n);
    places_.resize(n);
    sides_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t at = next[columnOf[i]]++;
      filed_[at] = points[i];
      places_[at] = i;
      sides_[at] = sidesOf[i];
    }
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
  // searched only as far as its points' largest extent allows. FindPairs finds them for
  // QvGridPairs::ForEach to hand out.
  template <class Near, class Extent, class Yield>
  void ForEachPair(Near&& near, Extent&& extent, double orderFactor,
                   QvCellRounding orderRounding, Yield&& yield) const {
    FindPairs(near, extent, orderFactor, orderRounding).ForEach(yield);
  }

  template <class Near, class Extent>
  QvGridPairs FindPairs(Near&& near, Extent&& extent, double orderFactor,
                        QvCellRounding orderRounding) const {
    QvGridPairs pairs;
    // The pairs by their positions p << 32 | q, each candidate written and kept only when
    // near: most fail, and a branch on the answer would be hard to foretell. Room for a whole
    // window is made before it is read.
    std::vector<uint64_t>& found = pairs.found_;
    found.resize(filed_.size() + filed_.size() / 4 + 16);
    std::size_t count = 0;
    const auto room = [&](std::size_t window) {
      if (found.size() - count < window) found.resize(std::max(2 * found.size(), count + window));
    };
    const Point* const filed = filed_.data();
    const uint32_t columns = table_.Size();
    uint32_t longest = 0;
    std::vector<double> largest(columns);  // each column's largest extent
    for (uint32_t c = 0; c < columns; ++c) {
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
    for (uint32_t c = 0; c < columns; ++c) {
      const uint32_t begin = start_[c], end = start_[c + 1];
      room(end - begin);
      for (uint32_t p = begin; p < end; ++p) {
        const Point& a = filed[p];
        const auto high = float(double(a.z) + reach(extent(a), c));
        uint64_t* const out = found.data();
        for (uint32_t q = p + 1; q < end && filed[q].z <= high; ++q) {
          out[count] = uint64_t(p) << 32 | q;
          count += bool(near(a, filed[q]));
        }
        room(end - begin);
      }
      uint32_t mineSize[4];
      Facing(begin, end, mineOf, mineSize);
      for (int k = 0; k < 4; ++k) {
        if (mineSize[k] == 0) continue;
        const uint32_t t = table_.Find(
            table_.Number(c) + uint64_t(QvColumnFrame::Step(kAhead[k].dx, kAhead[k].dy)));
        if (t == QvColumnTable::kNone) continue;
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
        room(there);
        for (uint32_t m = 0; m < mineSize[k]; ++m) {
          const uint32_t p = mineOf[k][m];
          const Point& a = filed[p];
          const auto low = float(double(a.z) - back);
          const auto high = float(double(a.z) + reach(extent(a), t));
          while (from < there && filed[theirs[from]].z < low) ++from;
          uint64_t* const out = found.data();
          for (uint32_t i = from; i < there && filed[theirs[i]].z <= high; ++i) {
            out[count] = uint64_t(p) << 32 | theirs[i];
            count += bool(near(a, filed[theirs[i]]));
          }
          room(there);
        }
      }
    }
    // Positions to places, earlier first without a branch: which comes first is a coin toss.
    found.resize(count);
    for (uint64_t& pair : found) {
      const uint32_t a = places_[pair >> 32], b = places_[uint32_t(pair)];
      const uint32_t earlier = b < a ? b : a;
      pair = uint64_t(a ^ b ^ earlier) << 32 | earlier;
    }
    const auto n = uint32_t(filed_.size());
    pairs.cellBits_.resize(n);
    for (uint32_t p = 0; p < n; ++p)
      pairs.cellBits_[places_[p]] =
          QvCellBits(QvCellOf(filed_[p].x, filed_[p].y, filed_[p].z, orderFactor, orderRounding));
    std::vector<uint64_t> spare;
    QvSortByKeyBits(found, spare, 32, QvBitsBelow(n));
    return pairs;
  }

  // visit(point) for every point within one width in z of (x, y, z) in the columns whose
  // halves lie within one width of (x, y) along x and y (four columns), the columns in
  // ascending x, then y, each from its lowest z up.
  template <class Visit>
  void ForEachNear(float x, float y, float z, Visit&& visit) const {
    const int64_t hx = frame_.HalfColumn(x), hy = frame_.HalfColumn(y);
    // The column and the one on the side of the half the point lies in.
    const int64_t fromX = (hx >> 1) - 1 + (hx & 1), fromY = (hy >> 1) - 1 + (hy & 1);
    const double low = double(z) - width_, high = double(z) + width_;
    for (int64_t cx = fromX; cx <= fromX + 1; ++cx)
      for (int64_t cy = fromY; cy <= fromY + 1; ++cy) {
        const uint32_t c = table_.Find(QvColumnFrame::Column(cx, cy));
        if (c == QvColumnTable::kNone) continue;
        const auto end = filed_.begin() + start_[c + 1];
        auto at = std::lower_bound(filed_.begin() + start_[c], end, low,
                                   [](const Point& p, double v) { return double(p.z) < v; });
        for (; at != end && double(at->z) <= high; ++at) visit(*at);
      }
  }

 private:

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

  // Each column by z, stably: the z values and positions of its points spread by a counting
  // sort over four times as many steps of z as it holds, each then moved past the few of its
  // step above it, and the points put in that order.
  void SortColumnsByZ() {
    uint32_t longest = 0;
    for (uint32_t c = 0; c + 1 < start_.size(); ++c)
      longest = std::max(longest, start_[c + 1] - start_[c]);
    struct ZAt {
      float z;
      uint32_t at;  // its position in the column
    };
    std::vector<uint32_t> count(4 * std::size_t(longest) + 1), step(longest);
    std::vector<ZAt> byZ(longest);
    std::vector<Point> points(longest);
    std::vector<uint32_t> places(longest);
    std::vector<uint8_t> sides(longest);
    for (uint32_t c = 0; c + 1 < start_.size(); ++c) {
      const uint32_t begin = start_[c], size = start_[c + 1] - begin;
      const Point* const column = filed_.data() + begin;
      float low = HUGE_VALF, high = -HUGE_VALF;
      bool sorted = true;
      for (uint32_t k = 0; k < size; ++k) {
        sorted = sorted && (k == 0 || !(column[k].z < column[k - 1].z));
        low = std::min(low, column[k].z);
        high = std::max(high, column[k].z);
      }
      if (sorted) continue;
      const uint32_t steps = 4 * size;
      const double scale = double(steps - 1) / (double(high) - double(low));
      std::fill(count.begin(), count.begin() + steps + 1, 0u);
      for (uint32_t k = 0; k < size; ++k) {
        step[k] = std::min(steps - 1, uint32_t((double(column[k].z) - low) * scale));
        ++count[step[k] + 1];
      }
      for (uint32_t s = 0; s < steps; ++s) count[s + 1] += count[s];
      for (uint32_t k = 0; k < size; ++k) byZ[count[step[k]]++] = ZAt{column[k].z, k};
      for (uint32_t k = 1; k < size; ++k) {
        const ZAt item = byZ[k];
        uint32_t at = k;
        for (; at > 0 && item.z < byZ[at - 1].z; --at) byZ[at] = byZ[at - 1];
        byZ[at] = item;
      }
      for (uint32_t k = 0; k < size; ++k) {
        points[k] = column[byZ[k].at];
        places[k] = places_[begin + byZ[k].at];
        sides[k] = sides_[begin + byZ[k].at];
      }
      std::copy(points.begin(), points.begin() + size, filed_.begin() + begin);
      std::copy(places.begin(), places.begin() + size, places_.begin() + begin);
      std::copy(sides.begin(), sides.begin() + size, sides_.begin() + begin);
    }
  }

  double width_;
  QvColumnFrame frame_;
  QvColumnTable table_;
  std::vector<Point> filed_;      // the points by column, each column by z
  std::vector<uint32_t> places_;  // beside filed_: each point's place in the points given
  std::vector<uint8_t> sides_;    // beside filed_: bit 0 its upper half along x, bit 1 along y
  std::vector<uint32_t> start_;   // where each column's run of filed_ begins, closed by the size
};

}  // namespace QvChem

#endif
