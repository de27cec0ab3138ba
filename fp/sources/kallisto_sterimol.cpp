/*
 * Measures how far a set of atom spheres reaches along and around the axis between two atoms.
 * KallistoSterimol builds the usable form of a molecule, derives one radius per atom and hands
 * both to sterimol_parameters. That function turns the frame so that the axis lies on +x, takes
 * the reach along it, then scans a full turn in the y-z plane for the smallest and largest reach.
 * Nothing is kept between calls.
 */
#include "fp/sources/kallisto_sterimol.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fp/sources/kallisto_d4.h"
#include "fp/sources/kallisto_molecule.h"

namespace QvFP {

namespace {

constexpr int kScanAngles = 360;
constexpr double kScanStep = 0.01750190893364787;  // 2 pi / 359: both ends of the turn

}  // namespace

std::array<double, 3> sterimol_parameters(const std::vector<std::array<double, 3>>& coordinates,
                                          const std::vector<double>& radii, std::size_t a,
                                          std::size_t b) {
  const std::size_t n = coordinates.size();
  const std::array<double, 3> origin = coordinates[a];
  const std::array<double, 3> axis = {coordinates[b][0] - origin[0], coordinates[b][1] - origin[1],
                                      coordinates[b][2] - origin[2]};
  const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  // Written as a negated comparison so that a NaN length, from a NaN coordinate, also ends here
  // instead of being divided by.
  if (!(length > 0.0)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};  // no axis
  }
  const double ux = axis[0] / length, uy = axis[1] / length, uz = axis[2] / length;

  // The quaternion that turns u onto +x; along -x the half-way axis degenerates.
  double qw = 1.0 + ux, qx = 0.0, qy = uz, qz = -uy;
  // Here qw is almost 0 and uy and uz vanish too, so normalizing would divide by about 0. An axis
  // perpendicular to u gives a half turn instead: for u = (-1, 0, 0) the quaternion is (0, 0, 1,
  // 0), so m00 = -1 and u lands on +x.
  if (1.0 + ux < 1e-6) {
    const double t = std::sqrt(ux * ux + uy * uy);
    if (t >= 1e-6) {
      qx = uy;
      qy = -ux;
      qz = 0.0;
    }
  }
  const double norm = std::sqrt(qw * qw + qx * qx + qy * qy + qz * qz);
  qw /= norm;
  qx /= norm;
  qy /= norm;
  qz /= norm;
  const double m00 = 1 - 2 * (qy * qy + qz * qz), m01 = 2 * (qx * qy - qw * qz),
               m02 = 2 * (qx * qz + qw * qy);
  const double m10 = 2 * (qx * qy + qw * qz), m11 = 1 - 2 * (qx * qx + qz * qz),
               m12 = 2 * (qy * qz - qw * qx);
  const double m20 = 2 * (qx * qz - qw * qy), m21 = 2 * (qy * qz + qw * qx),
               m22 = 1 - 2 * (qx * qx + qy * qy);

  std::vector<double> ty(n), tz(n);
  double tbx = 0, tby = 0, tbz = 0;
  double along = -std::numeric_limits<double>::infinity();
  std::vector<double> tx(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double vx = coordinates[i][0] - origin[0], vy = coordinates[i][1] - origin[1],
                 vz = coordinates[i][2] - origin[2];
    tx[i] = m00 * vx + m01 * vy + m02 * vz;
    ty[i] = m10 * vx + m11 * vy + m12 * vz;
    tz[i] = m20 * vx + m21 * vy + m22 * vz;
    if (i == b) {
      tbx = tx[i];
      tby = ty[i];
      tbz = tz[i];
    }
  }
  const double tbLength = std::sqrt(tbx * tbx + tby * tby + tbz * tbz);
  const double ex = tbx / tbLength, ey = tby / tbLength, ez = tbz / tbLength;
  // Both axis atoms take part, so L is at least the a-b distance plus the radius of b: 2.0 apart
  // with a radius of 3.0 gives 5.0 or more.
  for (std::size_t i = 0; i < n; ++i)
    along = std::max(along, ex * tx[i] + ey * ty[i] + ez * tz[i] + radii[i]);

  // Scan the atoms farthest-reaching first: once the best value of an angle is at least the
  // largest reach sqrt(y^2 + z^2) + r of the atoms left, none of them can raise it. The maximum
  // is exact, so the order does not change the result.
  std::vector<std::size_t> order(n);
  std::vector<double> reach(n);
  for (std::size_t i = 0; i < n; ++i) {
    order[i] = i;
    reach[i] = std::sqrt(ty[i] * ty[i] + tz[i] * tz[i]) + radii[i];
  }
  std::sort(order.begin(), order.end(),
            [&](std::size_t x, std::size_t y) { return reach[x] > reach[y]; });
  std::vector<double> sy(n), sz(n), sr(n), sreach(n);
  for (std::size_t k = 0; k < n; ++k) {
    sy[k] = ty[order[k]];
    sz[k] = tz[order[k]];
    sr[k] = radii[order[k]];
    sreach[k] = reach[order[k]];
  }
  double b1 = std::numeric_limits<double>::infinity();
  double b5 = -std::numeric_limits<double>::infinity();
  // For each direction the envelope ends at the largest projection plus radius; B1 is the smallest
  // of these maxima and B5 the largest. With an axis atom of radius 1.5 and another atom at y = 2,
  // z = 0 of radius 1, angle 0 gives 3 and the far side 1.5, so B5 = 3 and B1 = 1.5.
  for (int l = 0; l < kScanAngles; ++l) {
    const double theta = l * kScanStep;
    const double c = std::cos(theta), s = std::sin(theta);
    double best = -std::numeric_limits<double>::infinity();
    // The margin covers rounding of the projection against the computed reach.
    for (std::size_t k = 0; k < n && best < sreach[k] + 1e-9; ++k)
      best = std::max(best, c * sy[k] + s * sz[k] + sr[k]);
    b1 = std::min(b1, best);
    b5 = std::max(b5, best);
  }
  return {along, b1, b5};
}

std::optional<std::array<double, 3>> KallistoSterimol(const QvChem::QvMolBase& mol, std::size_t a,
                                                      std::size_t b) {
  KallistoMolecule form = build_kallisto_molecule(mol, 0);
  if (!form.usable || a >= form.atomic_numbers.size() || b >= form.atomic_numbers.size() ||
      a == b)
    return std::nullopt;
  const std::vector<double> radii = van_der_waals_radii_from_polarizabilities(form, "rahm");
  // sterimol_parameters reads a radius for every coordinate, so an empty list must not reach it.
  if (radii.empty()) return std::nullopt;
  return sterimol_parameters(form.coordinates, radii, a, b);
}

}  // namespace QvFP
