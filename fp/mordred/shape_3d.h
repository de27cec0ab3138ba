// The 3D shape group: geometrical (diameter, radius, shape and Petitjean) and gravitational
// indices, principal moments of inertia and the plane-of-best-fit distance.

#ifndef QV_FP_MORDRED_SHAPE_3D_H
#define QV_FP_MORDRED_SHAPE_3D_H

#include <array>
#include <optional>

#include "fp/descriptors/compute_context.h"
#include "fp/mordred/geometry_3d.h"

namespace QvFP {

struct GeometricalIndexValues {
  double diameter = 0.0;
  double radius = 0.0;
  std::optional<double> shape_index;      // absent for a zero radius
  std::optional<double> petitjean_index;  // absent for a zero diameter
};

// GRAV, GRAVH, GRAVp, GRAVHp; each absent when a pair it sums coincides.
struct GravitationalIndexValues {
  std::optional<double> grav, grav_h, grav_p, grav_hp;
};

std::optional<GeometricalIndexValues> geometrical_index_values(const Geometry3D& all);
GravitationalIndexValues gravitational_index_values(const Geometry3D& heavy, const Geometry3D& all);
// Largest first (MOMI-X, MOMI-Y, MOMI-Z); absent without mass or when the solver fails.
std::optional<std::array<double, 3>> principal_moments_of_inertia(const Geometry3D& all);
// 0.0 for 3 atoms or fewer.
std::optional<double> plane_of_best_fit_distance(const Geometry3D& all);

void set_geometrical_index_columns(RequestGatedBuilder& builder, const GeometricalIndexValues& values);
void set_gravitational_index_columns(RequestGatedBuilder& builder,
                                     const GravitationalIndexValues& values);
void set_moment_of_inertia_columns(RequestGatedBuilder& builder,
                                   const std::array<double, 3>& moments);

}  // namespace QvFP

#endif
