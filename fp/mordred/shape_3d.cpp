/*
 * Turns 3D coordinates into shape descriptors and writes them as columns. The group entry point
 * takes two atom sets from the artifacts, one with all atoms and one with heavy atoms, passes them
 * to four independent calculations, and stores the results only after all four have run. Failure
 * travels as an empty optional, so a degenerate input drops its own columns and leaves the others
 * in place. Only the gravitational sums use the heavy set; the remaining descriptors use all
 * atoms.
 */
#include "fp/mordred/shape_3d.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "fp/descriptors/symmetric_eigen.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// Sum over unordered pairs of m_i m_j / d_ij^2, over all pairs or the bonded ones only;
// absent when a summed pair coincides.
std::optional<double> GravitationalSum(const Geometry3D& g, bool bondedOnly) {
  const std::size_t n = g.Size();
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      if (bondedOnly && !g.Bonded(i, j)) continue;
      const double d = g.Distance(i, j);
      // One coincident pair would divide by zero, so the whole sum is given up. In bonded mode the
      // check comes after the bond filter, so coincident atoms without a bond do not matter.
      if (d == 0.0) return std::nullopt;
      sum += g.atoms[i].mass * g.atoms[j].mass / (d * d);
    }
  return sum;
}

// An absent value makes no call to the builder, so callers can pass optionals straight through.
void SetIf(RequestGatedBuilder& builder, const char* name, const std::optional<double>& value) {
  if (value) builder.SetFloat(name, *value);
}

}  // namespace

// Each atom's eccentricity is its distance to the farthest atom; the diameter is the largest of
// these and the radius the smallest. Atoms on a line at 0, 1 and 3 have eccentricities 3, 2 and 3,
// giving shape index (3 - 2) / 2 = 0.5 and Petitjean index 1/3.
std::optional<GeometricalIndexValues> geometrical_index_values(const Geometry3D& all) {
  const std::size_t n = all.Size();
  if (n == 0) return std::nullopt;
  GeometricalIndexValues values;
  // Infinity lets the first atom set the minimum. The empty case has already returned, so it
  // cannot reach the result.
  values.radius = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    double eccentricity = 0.0;
    for (std::size_t j = 0; j < n; ++j) eccentricity = std::max(eccentricity, all.Distance(j, i));
    values.diameter = std::max(values.diameter, eccentricity);
    values.radius = std::min(values.radius, eccentricity);
  }
  // A single atom has radius and diameter 0, so both ratios stay absent.
  if (values.radius != 0.0) values.shape_index = (values.diameter - values.radius) / values.radius;
  if (values.diameter != 0.0)
    values.petitjean_index = (values.diameter - values.radius) / values.diameter;
  return values;
}

GravitationalIndexValues gravitational_index_values(const Geometry3D& heavy, const Geometry3D& all) {
  // The order must follow the member order grav, grav_h, grav_p, grav_hp, because the braces fill
  // by position.
  return {GravitationalSum(heavy, false), GravitationalSum(all, false), GravitationalSum(heavy, true),
          GravitationalSum(all, true)};
}

// Builds the inertia tensor about the centre of mass and takes its eigenvalues. Two atoms of mass
// 1 at x = -1 and x = 1 give the diagonal 0, 2, 2, returned as 2, 2, 0.
std::optional<std::array<double, 3>> principal_moments_of_inertia(const Geometry3D& all) {
  if (all.Size() == 0) return std::nullopt;
  double mass = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
  for (const Geometry3DAtom& a : all.atoms) {
    mass += a.mass;
    cx += a.mass * a.x;
    cy += a.mass * a.y;
    cz += a.mass * a.z;
  }
  // The centre of mass divides by this total.
  if (mass == 0.0) return std::nullopt;
  cx /= mass;
  cy /= mass;
  cz /= mass;
  std::vector<double> tensor(9, 0.0);
  for (const Geometry3DAtom& a : all.atoms) {
    const double d[3] = {a.x - cx, a.y - cy, a.z - cz};
    const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        tensor[r * 3 + c] += r == c ? a.mass * (squared - d[r] * d[r]) : -a.mass * d[r] * d[c];
  }
  const SymmetricEigenResult eigen = symmetric_eigen_decomposition(std::move(tensor), 3);
  if (!eigen.converged || eigen.eigenvalues.size() != 3) return std::nullopt;
  std::array<double, 3> moments = {eigen.eigenvalues[0], eigen.eigenvalues[1], eigen.eigenvalues[2]};
  // Sorting here fixes which moment becomes X, Y and Z, whatever order the solver returns.
  std::sort(moments.begin(), moments.end(), std::greater<double>());
  return moments;
}

// The best plane passes through the centroid, and its normal is the direction of least scatter;
// the result is the mean absolute distance to it. Atoms at (1, 1, 0.5), (-1, -1, 0.5), (1, -1,
// -0.5) and (-1, 1, -0.5) scatter 4, 4 and 1 along x, y and z, so the normal is z and the result
// 0.5.
std::optional<double> plane_of_best_fit_distance(const Geometry3D& all) {
  const std::size_t n = all.Size();
  // Three points always lie in one plane, so no fit is needed.
  if (n <= 3) return 0.0;
  double cx = 0.0, cy = 0.0, cz = 0.0;
  for (const Geometry3DAtom& a : all.atoms) {
    cx += a.x;
    cy += a.y;
    cz += a.z;
  }
  // This centroid is unweighted, unlike the centre of mass used for the moments.
  cx /= static_cast<double>(n);
  cy /= static_cast<double>(n);
  cz /= static_cast<double>(n);
  std::vector<double> scatter(9, 0.0);
  for (const Geometry3DAtom& a : all.atoms) {
    const double d[3] = {a.x - cx, a.y - cy, a.z - cz};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) scatter[r * 3 + c] += d[r] * d[c];
  }
  const SymmetricEigenResult eigen = symmetric_eigen_decomposition(std::move(scatter), 3);
  if (!eigen.converged || eigen.eigenvalues.size() != 3) return std::nullopt;
  std::size_t smallest = 0;
  for (std::size_t k = 1; k < 3; ++k)
    if (eigen.eigenvalues[k] < eigen.eigenvalues[smallest]) smallest = k;
  // Eigenvectors are read as columns of a row-major matrix: component r of vector k is at r * 3 +
  // k.
  const double v[3] = {eigen.eigenvectors[0 * 3 + smallest], eigen.eigenvectors[1 * 3 + smallest],
                       eigen.eigenvectors[2 * 3 + smallest]};
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0) return 0.0;
  double sum = 0.0;
  for (const Geometry3DAtom& a : all.atoms)
    sum += std::fabs((a.x - cx) * v[0] + (a.y - cy) * v[1] + (a.z - cz) * v[2]) / length;
  return sum / static_cast<double>(n);
}

void set_geometrical_index_columns(RequestGatedBuilder& builder, const GeometricalIndexValues& values) {
  builder.SetFloat("GeomDiameter", values.diameter);
  builder.SetFloat("GeomRadius", values.radius);
  SetIf(builder, "GeomShapeIndex", values.shape_index);
  SetIf(builder, "GeomPetitjeanIndex", values.petitjean_index);
}

void set_gravitational_index_columns(RequestGatedBuilder& builder,
                                     const GravitationalIndexValues& values) {
  SetIf(builder, "GRAV", values.grav);
  SetIf(builder, "GRAVH", values.grav_h);
  SetIf(builder, "GRAVp", values.grav_p);
  SetIf(builder, "GRAVHp", values.grav_hp);
}

void set_moment_of_inertia_columns(RequestGatedBuilder& builder,
                                   const std::array<double, 3>& moments) {
  builder.SetFloat("MOMI-X", moments[0]);
  builder.SetFloat("MOMI-Y", moments[1]);
  builder.SetFloat("MOMI-Z", moments[2]);
}

void compute_shape_3d_group(const QvChem::QvMolBase&, ComputeContext&,
                            MordredGroupArtifacts& artifacts, const ColumnRequest&,
                            RequestGatedBuilder& builder) {
  // Without a geometry no column of this group is set.
  if (!artifacts.geometry) return;
  const Geometry3D& all = artifacts.geometry->first;
  const Geometry3D& heavy = artifacts.geometry->second;
  const std::optional<GeometricalIndexValues> geometrical = geometrical_index_values(all);
  const GravitationalIndexValues gravitational = gravitational_index_values(heavy, all);
  const std::optional<std::array<double, 3>> moments = principal_moments_of_inertia(all);
  const std::optional<double> pbf = plane_of_best_fit_distance(all);
  if (geometrical) set_geometrical_index_columns(builder, *geometrical);
  set_gravitational_index_columns(builder, gravitational);
  if (moments) set_moment_of_inertia_columns(builder, *moments);
  if (pbf) builder.SetFloat("PBF", *pbf);
}

}  // namespace QvFP
