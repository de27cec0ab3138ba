// Resampling between lattices: regularising a grid with a unit cell (or at another spacing)
// onto a regular box that covers it, and sampling one regular grid at the points of another.
// Both interpolate trilinearly; the float recipes are fixed so results repeat bit for bit.

#ifndef QV_GRIDS_GRID_CONVERSION_H
#define QV_GRIDS_GRID_CONVERSION_H

#include "grids/vorn_grid.h"

namespace QvSystem {

// A regular grid as the samplers see it: values x fastest, midpoint, counts and spacing.
struct QvGridSampling {
  const float* values = nullptr;
  float* writable = nullptr;  // the same values, when this grid is a destination
  float mid[3] = {0.0f, 0.0f, 0.0f};
  int dims[3] = {0, 0, 0};
  float spacing = 0.0f;
  float invSpacing = 0.0f;
};
// The float set 0 of a Vorn grid's float multi-grid; values null without float values.
QvGridSampling QvMakeGridSampling(const QvVornGrid& grid);

// A regular grid covering source (spacing 0: the source's). A source without unit cell at its
// own spacing is copied unchanged. A covering grid of more than 2^24 points and more than 4096
// points per source point is refused with a warning. After a failure dest is cleared or partly
// set up.
bool QvRegularizeGrid(QvVornGrid& dest, const QvVornGrid& source, float spacing = 0.0f);
// Samples source's float set 0 at dest's points and copies source's generic data to dest;
// points outside the source keep their values. False when either has no float values.
bool QvResampleGrid(QvVornGrid& dest, const QvVornGrid& source);
// Centre and extent of the Cartesian box of a grid's points (shifted by one spacing for a grid
// with a unit cell). Outputs that cannot be computed keep the caller's values.
void QvGetSkewGridBox(const QvVornGrid& grid, float* centre, float* extent);
bool QvResampleToRegular(QvVornGrid& dest, const QvVornGrid& source, const float* centre,
                         const float* extent, float spacing, bool periodic);
// The point count for an extent at a spacing, (extent + 0.00001) / spacing + 1 truncated;
// false with a warning beyond 2^24 or below 0.
bool QvMakeDimensionFromExtent(unsigned& count, float extent, float spacing);
bool QvRegularizeValues(QvVornGrid& dest, bool periodic, const float* sourceValues,
                        const float* sourceMid, int snx, int sny, int snz, float sourceSpacing,
                        const float* matrix);
// p' = M^-1 (p - c) + c; false with the points unchanged when M is singular.
bool QvInverseTransformPoints(float* points, unsigned n, const float* matrix,
                              const float* centre);
// Writes the trilinear value at every point strictly inside the source's point box; other
// outputs keep their values.
void QvInterpolatePoints(const float* points, unsigned n, float* output,
                         const QvGridSampling& source);
// Samples source at the destination's points (writing through dest.values).
void QvResampleRegularValues(const QvGridSampling& source, const QvGridSampling& dest);
// |x| <= 1e-20 in double, NaN included.
bool QvIsNearZero(float x);

}  // namespace QvSystem

#endif  // QV_GRIDS_GRID_CONVERSION_H
