#include "chem/structure/cell_grid.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <array>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using QvChem::QvCellGrid;
using QvChem::QvCellRounding;

struct Point {
  float x, y, z;
};

double Distance(const Point& a, const Point& b) {
  return std::sqrt(std::pow(double(a.x) - b.x, 2) + std::pow(double(a.y) - b.y, 2) +
                   std::pow(double(a.z) - b.z, 2));
}

std::vector<Point> Cloud(unsigned n, double low, double high, unsigned seed, bool onLattice) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(low, high);
  std::vector<Point> points;
  for (unsigned i = 0; i < n; ++i) {
    Point p{float(coordinate(random)), float(coordinate(random)), float(coordinate(random))};
    // Coordinates on a coarse lattice put points on cell edges and many at one z.
    if (onLattice) p = {std::round(p.x), std::round(p.y), std::round(p.z)};
    points.push_back(p);
  }
  return points;
}

// The pairs as a spatial hash makes them: the points filed one by one in a map of cells, each
// tested against the points filed before it in the 27 cells around its own, cells in offset
// order (dx, dy, dz; dx outermost), each cell's points from the last filed back.
std::vector<std::pair<uint32_t, uint32_t>> HashPairs(const std::vector<Point>& points,
                                                     double orderFactor, QvCellRounding rounding,
                                                     double reach) {
  std::map<std::array<int64_t, 3>, std::vector<uint32_t>> cells;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t i = 0; i < points.size(); ++i) {
    const auto cell =
        QvChem::QvCellOf(points[i].x, points[i].y, points[i].z, orderFactor, rounding);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const auto found = cells.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
          if (found == cells.end()) continue;
          for (auto j = found->second.rbegin(); j != found->second.rend(); ++j)
            if (Distance(points[*j], points[i]) < reach) pairs.push_back({*j, i});
        }
    cells[cell].push_back(i);
  }
  return pairs;
}

TEST(CellGridTest, PairsComeAsAHashFilingThePointsOneByOneMeetsThem) {
  struct Case {
    const char* why;
    unsigned n;
    double low, high;  // the coordinates' range
    bool onLattice;
    double width, reach;  // of the columns, and the distance below which a pair is near
    double orderFactor;
    QvCellRounding rounding;
  };
  const Case cases[] = {
      {"connectivity: narrow columns, 4.43 cells toward zero around the origin", 3000, -15, 15,
       false, 2.5, 2.4, 1 / 4.43, QvCellRounding::TowardZero},
      {"neighbour lists: columns as wide as the cells, rounded down", 3000, -12, 12, false, 1.5,
       1.5, 1 / 1.5, QvCellRounding::Down},
      {"points on cell edges and sharing z", 2500, -10, 10, true, 2.0, 2.0, 1 / 2.0,
       QvCellRounding::Down},
      {"far from the origin", 2000, 1e4, 1e4 + 25, false, 2.5, 2.4, 1 / 4.43,
       QvCellRounding::TowardZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<Point> points = Cloud(c.n, c.low, c.high, c.n, c.onLattice);
    const QvCellGrid<Point> grid(points, c.width);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    grid.ForEachPair([&](const Point& a, const Point& b) { return Distance(a, b) < c.reach; },
                     [&](const Point&) { return c.reach / 2; }, c.orderFactor, c.rounding,
                     [&](uint32_t earlier, uint32_t later) { pairs.push_back({earlier, later}); });
    const auto expected = HashPairs(points, c.orderFactor, c.rounding, c.reach);
    EXPECT_GT(expected.size(), c.n / 2);
    EXPECT_EQ(pairs, expected);
  }
}

// Coordinates past the frame's outermost columns share them; the columns next to those are
// looked up from their numbers, which must not overflow.
TEST(CellGridTest, PointsAtTheFloatLimitsShareTheOutermostColumns) {
  const float edges[] = {-FLT_MAX, -1e30f, -1.917f, 1e30f, FLT_MAX};
  std::vector<Point> points;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> z(0.0f, 4.0f);
  for (float x : edges)
    for (float y : edges)
      for (int k = 0; k < 3; ++k) points.push_back({x, y, z(random)});
  const double reach = 2.4;
  for (QvCellRounding rounding : {QvCellRounding::TowardZero, QvCellRounding::Down}) {
    const QvCellGrid<Point> grid(points, 2.5);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    grid.ForEachPair([&](const Point& a, const Point& b) { return Distance(a, b) < reach; },
                     [&](const Point&) { return reach / 2; }, 1 / 4.43, rounding,
                     [&](uint32_t earlier, uint32_t later) { pairs.push_back({earlier, later}); });
    const auto expected = HashPairs(points, 1 / 4.43, rounding, reach);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(pairs, expected);
  }
}

TEST(CellGridTest, NearVisitsEveryPointWithinTheWidthOnce) {
  const std::vector<Point> points = Cloud(2000, -10, 10, 5, false);
  const double width = 1.7;
  const QvCellGrid<Point> grid(points, width);
  for (const Point& query : Cloud(200, -12, 12, 6, false)) {
    std::set<const Point*> visited;
    grid.ForEachNear(query.x, query.y, query.z, [&](const Point& p) {
      EXPECT_TRUE(visited.insert(&p).second) << "visited twice";
    });
    std::size_t within = 0, found = 0;
    for (const Point& p : points)
      if (Distance(p, query) <= width) ++within;
    for (const Point* p : visited)
      if (Distance(*p, query) <= width) ++found;
    EXPECT_EQ(found, within);
  }
}

}  // namespace
