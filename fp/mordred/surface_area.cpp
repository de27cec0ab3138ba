#include "fp/mordred/surface_area.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "fp/mordred/atomic_properties.h"

namespace QvFP {

namespace {

constexpr double kFourPi = 12.566370614359172;

// The distinct directions of unit_sphere_points with the number of times each is stored: the
// two copies of an edge midpoint are the same sum of the same two points, bit for bit, so a
// point counted with its multiplicity gives the area the full set gives, in half the tests.
struct WeightedPoints {
  std::vector<SpherePoint> points;
  std::vector<unsigned> multiplicity;
};

const WeightedPoints& DistinctSpherePoints() {
  static const WeightedPoints distinct = [] {
    std::vector<SpherePoint> sorted = unit_sphere_points();
    std::sort(sorted.begin(), sorted.end());
    WeightedPoints result;
    for (const SpherePoint& p : sorted) {
      if (!result.points.empty() && result.points.back() == p) {
        ++result.multiplicity.back();
        continue;
      }
      result.points.push_back(p);
      result.multiplicity.push_back(1);
    }
    return result;
  }();
  return distinct;
}

// Atoms sorted by the cell of a cubic grid whose edge is the largest neighbour distance, so
// that every neighbour of an atom lies in its own cell or one of the 26 around it.
class NeighbourGrid {
 public:
  NeighbourGrid(const Geometry3D& g, double edge) : edge_(edge) {
    entries_.reserve(g.Size());
    for (std::size_t i = 0; i < g.Size(); ++i)
      entries_.push_back({CellOf(g.atoms[i]), static_cast<std::uint32_t>(i)});
    std::sort(entries_.begin(), entries_.end());
  }

  // Calls visit(j) for every atom in the 27 cells around atom i, i itself included.
  template <class Visit>
  void ForEachNear(const Geometry3DAtom& atom, Visit&& visit) const {
    const Cell centre = CellOf(atom);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const Cell cell{std::get<0>(centre) + dx, std::get<1>(centre) + dy,
                          std::get<2>(centre) + dz};
          auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{cell, 0});
          for (; it != entries_.end() && it->cell == cell; ++it) visit(it->atom);
        }
  }

 private:
  using Cell = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  struct Entry {
    Cell cell;
    std::uint32_t atom;
    bool operator<(const Entry& other) const {
      return cell != other.cell ? cell < other.cell : atom < other.atom;
    }
  };

  // Far-out coordinates share the outermost cells: the grid only narrows the search, the
  // distance test decides.
  std::int64_t Index(double coordinate) const {
    constexpr double kLimit = 1e15;
    return static_cast<std::int64_t>(std::clamp(std::floor(coordinate / edge_), -kLimit, kLimit));
  }
  Cell CellOf(const Geometry3DAtom& a) const { return {Index(a.x), Index(a.y), Index(a.z)}; }

  double edge_;
  std::vector<Entry> entries_;
};

}  // namespace

void normalize_points_from(std::vector<SpherePoint>& points, std::size_t start) {
  for (std::size_t i = start; i < points.size(); ++i) {
    SpherePoint& p = points[i];
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (length == 0.0) continue;
    for (double& c : p) c /= length;
  }
}

const std::vector<SpherePoint>& unit_sphere_points() {
  static const std::vector<SpherePoint> points = [] {
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<SpherePoint> p = {
        {-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0}, {0, -1, phi}, {0, 1, phi},
        {0, -1, -phi}, {0, 1, -phi}, {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1},
    };
    normalize_points_from(p, 0);
    using Face = std::array<std::size_t, 3>;
    std::vector<Face> faces = {
        {0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
        {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1},
    };
    const auto sum = [&](std::size_t a, std::size_t b) {
      return SpherePoint{p[a][0] + p[b][0], p[a][1] + p[b][1], p[a][2] + p[b][2]};
    };
    for (int pass = 0; pass < 4; ++pass) {
      const std::size_t first = p.size(), f = faces.size();
      p.reserve(first + 3 * f);
      for (const Face& face : faces) p.push_back(sum(face[0], face[1]));
      for (const Face& face : faces) p.push_back(sum(face[1], face[2]));
      for (const Face& face : faces) p.push_back(sum(face[0], face[2]));
      normalize_points_from(p, first);
      std::vector<Face> next;
      next.reserve(4 * f);
      for (std::size_t k = 0; k < f; ++k) {
        const std::size_t a = faces[k][0], b = faces[k][1], c = faces[k][2];
        const std::size_t ab = first + k, bc = first + f + k, ac = first + 2 * f + k;
        next.push_back({a, ab, ac});
        next.push_back({b, ab, bc});
        next.push_back({c, ac, bc});
        next.push_back({ab, ac, bc});
      }
      faces = std::move(next);
    }
    return p;
  }();
  return points;
}

std::optional<std::vector<double>> atomic_surface_areas(const Geometry3D* geometry) {
  if (!geometry) return std::nullopt;
  const Geometry3D& g = *geometry;
  const std::size_t n = g.Size();
  std::vector<double> radius(n);
  double largest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Geometry3DAtom& a = g.atoms[i];
    const std::optional<double> vdw =
        a.atomic_number < 0 ? std::nullopt : element_vdw_radius(static_cast<unsigned>(a.atomic_number));
    if (!vdw || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z))
      return std::nullopt;
    radius[i] = *vdw + kSolventProbeRadius;
    largest = std::max(largest, radius[i]);
  }

  const WeightedPoints& sphere = DistinctSpherePoints();
  const double totalPoints = static_cast<double>(unit_sphere_points().size());
  const NeighbourGrid grid(g, 2.0 * largest);
  std::vector<std::pair<double, std::uint32_t>> neighbours;
  std::vector<std::uint32_t> open;  // positions of the points no neighbour has buried yet
  open.reserve(sphere.points.size());
  std::vector<double> areas(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Geometry3DAtom& a = g.atoms[i];
    const double ri = radius[i];
    neighbours.clear();
    grid.ForEachNear(a, [&](std::uint32_t j) {
      if (j == i) return;
      const double d = g.Distance(i, j);
      if (d <= ri + radius[j]) neighbours.push_back({d, j});
    });
    std::sort(neighbours.begin(), neighbours.end());
    const double full = kFourPi * ri * ri;
    if (neighbours.empty()) {
      areas[i] = full;
      continue;
    }
    open.resize(sphere.points.size());
    for (std::size_t k = 0; k < open.size(); ++k) open[k] = static_cast<std::uint32_t>(k);
    for (const auto& [distance, j] : neighbours) {
      // |R_i u + r_i - r_j|^2 <= R_j^2 rearranged as u . (r_j - r_i) >= limit: the same test
      // in exact arithmetic, and exact for coincident centres, whose points all lie on the
      // other sphere and would otherwise be kept or buried by rounding.
      const Geometry3DAtom& b = g.atoms[j];
      const double vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
      const double limit = (ri * ri + distance * distance - radius[j] * radius[j]) / (2.0 * ri);
      std::size_t kept = 0;
      for (const std::uint32_t k : open) {
        const SpherePoint& u = sphere.points[k];
        if (u[0] * vx + u[1] * vy + u[2] * vz < limit) open[kept++] = k;
      }
      open.resize(kept);
      if (open.empty()) break;
    }
    unsigned accessible = 0;
    for (const std::uint32_t k : open) accessible += sphere.multiplicity[k];
    areas[i] = full * accessible / totalPoints;
  }
  return areas;
}

}  // namespace QvFP
