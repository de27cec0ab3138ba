// Solvent-accessible surface area of every atom by the dot-surface method: 5,112 points of a
// subdivided icosahedron on each probe-expanded sphere, counted when no neighbouring sphere
// buries them.

#ifndef QV_FP_MORDRED_SURFACE_AREA_H
#define QV_FP_MORDRED_SURFACE_AREA_H

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "fp/mordred/geometry_3d.h"

namespace QvFP {

inline constexpr double kSolventProbeRadius = 1.4;

using SpherePoint = std::array<double, 3>;

// Built once per process: 12 + 60 + 240 + 960 + 3,840 points, 2,562 distinct directions, every
// edge midpoint stored once for each face beside it.
const std::vector<SpherePoint>& unit_sphere_points();
// Scales points[start...] to unit length; a zero point stays as it is.
void normalize_points_from(std::vector<SpherePoint>& points, std::size_t start);

// One area per atom (Å² for coordinates in Å), in geometry order. Absent without a geometry,
// for an element outside the radius table (atomic number 0, 104 and above) or for a
// coordinate that is not finite.
std::optional<std::vector<double>> atomic_surface_areas(const Geometry3D* geometry);

}  // namespace QvFP

#endif
