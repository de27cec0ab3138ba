#include "grids/grid_conversion.h"

#include <algorithm>  // std::fill_n, std::max, std::min
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/error_handler.h"
#include "foundation/non_finite.h"
#include "foundation/number_text.h"

namespace QvSystem {

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The largest regular grid a regularisation makes: kMaxExpansion points for each source point
// (16 times finer along each axis), and never less than kMinExpansionLimit points in all.
constexpr std::uint64_t kMaxExpansion = 4096;
constexpr std::uint64_t kMinExpansionLimit = std::uint64_t{1} << 24;

// First and last point and span of one axis, in the float order the stored grids rely on.
struct Axis {
  float first, last, span;
};

Axis MakeAxis(float mid, int n, float spacing) {
  const float half = static_cast<float>(n - 1) * spacing * 0.5f;
  Axis axis{mid - half, mid + half, 0.0f};
  axis.span = axis.last - axis.first;
  return axis;
}

// Blends a + (b - a) f along x, then y, then z over the eight values at `base`.
float BlendXYZ(const float* v, std::size_t base, std::size_t sx, std::size_t sy, float fx,
               float fy, float fz) {
  const float v000 = v[base], v100 = v[base + 1];
  const float v010 = v[base + sx], v110 = v[base + sx + 1];
  const float v001 = v[base + sy], v101 = v[base + sy + 1];
  const float v011 = v[base + sx + sy], v111 = v[base + sx + sy + 1];
  const float c00 = v000 + (v100 - v000) * fx;
  const float c10 = v010 + (v110 - v010) * fx;
  const float c01 = v001 + (v101 - v001) * fx;
  const float c11 = v011 + (v111 - v011) * fx;
  const float c0 = c00 + (c10 - c00) * fy;
  const float c1 = c01 + (c11 - c01) * fy;
  return c0 + (c1 - c0) * fz;
}

// The signed-size checks of the regularisation, with its overflow warning naming `which`.
bool CheckSignedCounts(int x, int y, int z, const char* which) {
  bool fits = x > 0 && y > 0 && z > 0;
  if (fits && x > INT_MAX / y) {
    QvErrorHandler::Warning("Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(x), static_cast<unsigned long>(y));
    fits = false;
  } else if (fits && x * y > INT_MAX / z) {
    QvErrorHandler::Warning("Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(x * y), static_cast<unsigned long>(z));
    fits = false;
  }
  if (!fits)
    QvErrorHandler::Warning(
        "Unable to regularize grid due to %s grid signed integer overflow: %i x %i x %i", which,
        x, y, z);
  return fits;
}

// The source checks of the regularisation: counts whose product fits the signed index
// arithmetic (with its warnings) and a span above 0 along every axis. A float midpoint far from
// the origin can swallow a tiny spacing, leaving a span of 0 however many points there are.
bool SourceCanBeSampled(const int sn[3], const float smid[3], float ss) {
  if (!CheckSignedCounts(sn[0], sn[1], sn[2], "input")) return false;
  for (int a = 0; a < 3; ++a) {
    const Axis axis = MakeAxis(smid[a], sn[a], ss);
    if (!(axis.span > 0.0f) || axis.span / ss == 0.0f) return false;
  }
  return true;
}

// Counts above INT_MAX cannot be sampled with the signed index arithmetic.
int SignedCount(unsigned n) { return n > static_cast<unsigned>(INT_MAX) ? -1 : static_cast<int>(n); }

// e modulo span in [0, span), through double precision.
float Remainder(float e, float span) {
  double r = std::fmod(static_cast<double>(e), static_cast<double>(span));
  if (r < 0.0) r += span;
  const float f = static_cast<float>(r);
  return f >= 0.0f && f < span ? f : 0.0f;  // a remainder that rounds up to span is 0
}

// Whole spans taken away one at a time before a position is wrapped in one step.
constexpr int kWrapSteps = 64;

// Brings e into [0, span) by whole spans; false for a non-finite e and when a step no longer
// changes e, so no such position reaches an integer conversion. The spans are subtracted one
// by one (the float recipe of the conversions) for the few that a position normally lies
// away; one many spans away (a near-singular cell maps points far out) is brought in by a
// remainder, so the cost never grows with the distance.
bool WrapIntoSpan(float& e, float span) {
  if (!std::isfinite(e)) return false;
  for (int steps = 0; e >= span; ++steps) {
    const float next = e - span;
    if (next == e) return false;
    if (steps == kWrapSteps) {
      e = Remainder(e, span);
      return true;
    }
    e = next;
  }
  for (int steps = 0; e < 0.0f; ++steps) {
    const float next = e + span;
    if (next == e) return false;
    if (steps == kWrapSteps) {
      e = Remainder(e, span);
      return true;
    }
    e = next;
  }
  return true;
}

}  // namespace

bool QvIsNearZero(float x) { return !(std::fabs(static_cast<double>(x)) > 1e-20); }

QvGridSampling QvMakeGridSampling(const QvVornGrid& grid) {
  const QvMultiGrid<float>& floats = grid.GetFloatGrid();
  QvGridSampling sampling;
  sampling.writable = grid.GetFloatValues();
  sampling.values = sampling.writable;
  sampling.mid[0] = floats.GetXMid();
  sampling.mid[1] = floats.GetYMid();
  sampling.mid[2] = floats.GetZMid();
  sampling.dims[0] = SignedCount(floats.GetXDim());
  sampling.dims[1] = SignedCount(floats.GetYDim());
  sampling.dims[2] = SignedCount(floats.GetZDim());
  sampling.spacing = floats.GetSpacing();
  sampling.invSpacing = floats.GetInvSpacing();
  return sampling;
}

bool QvRegularizeGrid(QvVornGrid& dest, const QvVornGrid& source, float spacing) {
  if (!source.HasUnitCell() &&
      (spacing == 0.0f || spacing == source.GetFloatGrid().GetSpacing())) {
    dest = source;
    return true;
  }
  float centre[3] = {0.0f, 0.0f, 0.0f}, extent[3] = {0.0f, 0.0f, 0.0f};
  QvGetSkewGridBox(source, centre, extent);
  return QvResampleToRegular(dest, source, centre, extent, spacing,
                             source.GetPeriodicFlags() != 0);
}

void QvGetSkewGridBox(const QvVornGrid& grid, float* centre, float* extent) {
  if (centre == nullptr || extent == nullptr) return;
  if (!grid.HasUnitCell()) {
    if (grid.IsSpacingSet()) {
      const float spacing = grid.GetSpacing();
      extent[0] = static_cast<float>(grid.GetXDim()) * spacing;
      extent[1] = static_cast<float>(grid.GetYDim()) * spacing;
      extent[2] = static_cast<float>(grid.GetZDim()) * spacing;
    }
    centre[0] = grid.GetXMid();
    centre[1] = grid.GetYMid();
    centre[2] = grid.GetZMid();
    return;
  }
  unsigned n[3];
  grid.GetDimensions(n[0], n[1], n[2]);
  if (n[0] == 0 || n[1] == 0 || n[2] == 0) return;
  float lo[3], hi[3];
  bool first = true;
  const float spacing = grid.GetSpacing();
  for (unsigned k : {0u, n[2] - 1})
    for (unsigned j : {0u, n[1] - 1})
      for (unsigned i : {0u, n[0] - 1}) {
        float p[3];
        grid.ElementToSpatialCoord(i + j * n[0] + k * n[0] * n[1], p[0], p[1], p[2]);
        for (int a = 0; a < 3; ++a) {
          const float v = p[a] + spacing;  // shifted by one spacing, not widened
          lo[a] = first ? v : std::min(lo[a], v);
          hi[a] = first ? v : std::max(hi[a], v);
        }
        first = false;
      }
  for (int a = 0; a < 3; ++a) {
    extent[a] = hi[a] - lo[a];
    centre[a] = hi[a] - extent[a] * 0.5f;
  }
}

bool QvMakeDimensionFromExtent(unsigned& count, float extent, float spacing) {
  const float v = (extent + 0.00001f) / spacing + 1.0f;
  constexpr std::int64_t kMax = 16777216;
  // Non-finite values truncate to the most negative integer, as the hardware conversion does.
  const std::int64_t n = !std::isfinite(v) ? INT64_MIN
                         : v >= 9.2e18f    ? INT64_MAX
                         : v <= -9.2e18f   ? INT64_MIN
                                           : static_cast<std::int64_t>(v);
  const char* relation = nullptr;
  std::int64_t limit = 0;
  if (n > kMax) {
    relation = " is greater than the maximum allowed";
    limit = kMax;
  } else if (n < 0) {
    relation = " is less than the minimum allowed";
  }
  if (relation != nullptr) {
    const std::string text = "(float)" + QvFloatToString(v, 'f', 6) + relation + "(unsigned int)" +
                             std::to_string(limit) +
                             " when performing conversions between integers and floating point "
                             "types";
    QvErrorHandler::Warning("Unable to make dimension from extent because of %s", text.c_str());
    return false;
  }
  count = static_cast<unsigned>(n);
  return true;
}

bool QvResampleToRegular(QvVornGrid& dest, const QvVornGrid& source, const float* centre,
                         const float* extent, float spacing, bool periodic) {
  if (&dest == &source) return false;  // clearing dest would destroy the values to sample
  float m[9];
  if (!source.GetMatrix(m)) std::copy_n(kIdentity, 9, m);
  const QvMultiGrid<float>& sourceFloats = source.GetFloatGrid();
  if (spacing == 0.0f) spacing = sourceFloats.GetSpacing();
  const int sn[3] = {SignedCount(sourceFloats.GetXDim()), SignedCount(sourceFloats.GetYDim()),
                     SignedCount(sourceFloats.GetZDim())};
  const float smid[3] = {sourceFloats.GetXMid(), sourceFloats.GetYMid(), sourceFloats.GetZMid()};
  const float sourceSpacing = sourceFloats.GetSpacing();
  const float* values = source.GetLastFloatValues();

  dest.Clear();
  if (centre == nullptr || extent == nullptr || spacing == 0.0f) return false;
  // A source the values step would refuse fails before the destination is sized: its point
  // count follows from the box, not from the source, and may be vast.
  if (!SourceCanBeSampled(sn, smid, sourceSpacing)) return false;
  QvMultiGrid<float>& floats = dest.GetFloatGrid();
  QvMultiGrid<int>& ints = dest.GetIntGrid();
  if (!floats.SetSpacing(spacing) || !ints.SetSpacing(spacing)) return false;
  if (!floats.SetMid(centre[0], centre[1], centre[2]) ||
      !ints.SetMid(centre[0], centre[1], centre[2]))
    return false;
  unsigned n[3];
  for (int a = 0; a < 3; ++a)
    if (!QvMakeDimensionFromExtent(n[a], extent[a], spacing)) return false;
  // A covering grid far finer than its source holds nothing the source does not, and a few
  // map points under a lopsided cell (one axis sampled thousands of times finer than another)
  // would ask for hundreds of millions: beyond a floor, at most kMaxExpansion points a source
  // point.
  const std::uint64_t points = std::uint64_t{n[0]} * n[1] * n[2];
  const std::uint64_t sourcePoints = static_cast<std::uint64_t>(sn[0]) * sn[1] * sn[2];
  if (points > std::max(kMinExpansionLimit, kMaxExpansion * sourcePoints)) {
    QvErrorHandler::Warning(
        "Unable to regularize grid: %u x %u x %u points are too many for a source of %i x %i x "
        "%i points",
        n[0], n[1], n[2], sn[0], sn[1], sn[2]);
    return false;
  }
  if (!floats.SetDimensions(n[0], n[1], n[2]) || !ints.SetDimensions(n[0], n[1], n[2]))
    return false;

  const bool ok = QvRegularizeValues(dest, periodic, values, smid, sn[0], sn[1], sn[2],
                                     sourceSpacing, m);
  dest.SetTitle(source.GetTitle());
  return ok;
}

bool QvRegularizeValues(QvVornGrid& dest, bool periodic, const float* sv, const float* smid,
                        int snx, int sny, int snz, float ss, const float* m) {
  if (!CheckSignedCounts(snx, sny, snz, "input")) return false;
  unsigned nxu, nyu, nzu;
  dest.GetDimensions(nxu, nyu, nzu);
  if (static_cast<std::uint64_t>(nxu) * nyu * nzu <= 1) return false;
  const QvMultiGrid<float>& floats = dest.GetFloatGrid();
  const float ds = floats.GetSpacing();
  const float dmid[3] = {floats.GetXMid(), floats.GetYMid(), floats.GetZMid()};
  const int nx = SignedCount(nxu), ny = SignedCount(nyu), nz = SignedCount(nzu);
  if (!CheckSignedCounts(nx, ny, nz, "output")) return false;
  float dfirst[3];
  const int dn[3] = {nx, ny, nz};
  for (int a = 0; a < 3; ++a) dfirst[a] = dmid[a] - static_cast<float>(dn[a] - 1) * ds * 0.5f;

  // Every output value starts at 0; rows are cleared one at a time below, while in cache,
  // rather than in a separate pass over the whole grid.
  float* out = dest.GetLastFloatValues();
  const std::size_t total = static_cast<std::size_t>(nx) * ny * nz;
  auto fail = [&] {  // a refused conversion leaves all zeros, as if cleared up front
    std::fill_n(out, total, 0.0f);
    return false;
  };

  QvGridSampling source;
  source.values = sv;
  source.spacing = ss;
  source.invSpacing = 1.0f / ss;
  const int sn[3] = {snx, sny, snz};
  Axis axes[3];
  for (int a = 0; a < 3; ++a) {
    source.mid[a] = smid[a];
    source.dims[a] = sn[a];
    axes[a] = MakeAxis(smid[a], sn[a], ss);
    if (!(axes[a].span > 0.0f) || axes[a].span / ss == 0.0f) return fail();
  }

  float step[3] = {0.0f, 0.0f, 0.0f};
  if (periodic) {
    float pts[6] = {0.0f, 0.0f, 0.0f, ds, 0.0f, 0.0f};
    QvInverseTransformPoints(pts, 2, m, smid);
    for (int a = 0; a < 3; ++a) step[a] = (pts[3 + a] - pts[a]) / ss;
  }

  std::vector<float> row(periodic ? 3 : 3 * static_cast<std::size_t>(nx));
  const std::size_t sx = static_cast<std::size_t>(snx);
  const std::size_t sxy = sx * static_cast<std::size_t>(sny);
  float z = dfirst[2];
  for (int k = 0; k < nz; ++k, z += ds) {
    float y = dfirst[1];
    for (int j = 0; j < ny; ++j, y += ds) {
      float* rowOut = out + (static_cast<std::size_t>(k) * ny + j) * nx;
      std::fill_n(rowOut, nx, 0.0f);
      if (!periodic) {
        float x = dfirst[0];
        for (int i = 0; i < nx; ++i, x += ds) {
          row[3 * i] = x;
          row[3 * i + 1] = y;
          row[3 * i + 2] = z;
        }
        QvInverseTransformPoints(row.data(), static_cast<unsigned>(nx), m, smid);
        QvInterpolatePoints(row.data(), static_cast<unsigned>(nx), rowOut, source);
        continue;
      }
      float p[3] = {dfirst[0], y, z};
      QvInverseTransformPoints(p, 1, m, smid);
      float e[3];
      for (int a = 0; a < 3; ++a) {
        e[a] = p[a] - axes[a].first;
        if (!WrapIntoSpan(e[a], axes[a].span)) return fail();
        e[a] *= source.invSpacing;
      }
      for (int i = 0; i < nx; ++i) {
        int idx[3];
        float f[3];
        for (int a = 0; a < 3; ++a) {
          // The last source point stands for the first: the period is n - 1 points. Floor, not
          // truncation, so positions stepping below 0 wrap instead of extrapolating; any step
          // size is brought back into range.
          const float period = static_cast<float>(sn[a] - 1);
          if (e[a] >= period || e[a] < 0.0f) {
            if (!WrapIntoSpan(e[a], period)) return fail();
          }
          idx[a] = static_cast<int>(e[a]);
          if (idx[a] > sn[a] - 2) idx[a] = sn[a] - 2;  // e rounded up to the period
          f[a] = e[a] - static_cast<float>(idx[a]);
        }
        const std::size_t base = static_cast<std::size_t>(idx[0]) + idx[1] * sx + idx[2] * sxy;
        rowOut[i] = BlendXYZ(sv, base, sx, sxy, f[0], f[1], f[2]);
        for (int a = 0; a < 3; ++a) e[a] += step[a];
      }
    }
  }
  return true;
}

bool QvInverseTransformPoints(float* points, unsigned n, const float* m, const float* centre) {
  const float c00 = m[4] * m[8] - m[5] * m[7];
  const float c01 = m[5] * m[6] - m[3] * m[8];
  const float c02 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (det == 0.0f) return false;
  const float inv = 1.0f / det;
  const float r[9] = {c00 * inv,
                      (m[2] * m[7] - m[1] * m[8]) * inv,
                      (m[1] * m[5] - m[2] * m[4]) * inv,
                      c01 * inv,
                      (m[0] * m[8] - m[2] * m[6]) * inv,
                      (m[2] * m[3] - m[0] * m[5]) * inv,
                      c02 * inv,
                      (m[1] * m[6] - m[0] * m[7]) * inv,
                      (m[0] * m[4] - m[1] * m[3]) * inv};
  return QvTransformPoints(points, n, r, centre);
}

void QvInterpolatePoints(const float* points, unsigned n, float* output,
                         const QvGridSampling& source) {
  Axis axes[3];
  float upper[3];
  for (int a = 0; a < 3; ++a) {
    axes[a] = MakeAxis(source.mid[a], source.dims[a], source.spacing);
    const float u = axes[a].span * source.invSpacing;
    upper[a] = axes[a].last - (u - std::trunc(u)) * 0.5f;
  }
  const std::size_t sx = static_cast<std::size_t>(source.dims[0]);
  const std::size_t sxy = sx * static_cast<std::size_t>(source.dims[1]);
  for (unsigned p = 0; p < n; ++p) {
    const float* point = points + 3 * static_cast<std::size_t>(p);
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && point[a] > axes[a].first && point[a] < upper[a];
    if (!inside) continue;  // NaN positions fail the comparisons too
    int idx[3];
    float f[3];
    for (int a = 0; a < 3; ++a) {
      const float pos = (point[a] - axes[a].first) * source.invSpacing;
      idx[a] = static_cast<int>(pos);
      f[a] = pos - static_cast<float>(idx[a]);
      if (idx[a] > source.dims[a] - 2) idx[a] = source.dims[a] - 2;
    }
    const std::size_t base = static_cast<std::size_t>(idx[0]) + idx[1] * sx + idx[2] * sxy;
    output[p] = BlendXYZ(source.values, base, sx, sxy, f[0], f[1], f[2]);
  }
}

bool QvResampleGrid(QvVornGrid& dest, const QvVornGrid& source) {
  if (!source.HasFloatValues()) return false;
  const QvGridSampling s = QvMakeGridSampling(source);
  const QvGridSampling d = QvMakeGridSampling(dest);
  if (s.values == nullptr || d.writable == nullptr) return false;
  QvResampleRegularValues(s, d);
  dest.CopyDataFrom(source);
  return true;
}

void QvResampleRegularValues(const QvGridSampling& s, const QvGridSampling& d) {
  Axis sa[3], da[3];
  float ds = d.spacing;
  for (int a = 0; a < 3; ++a) {
    sa[a] = MakeAxis(s.mid[a], s.dims[a], s.spacing);
    da[a] = MakeAxis(d.mid[a], d.dims[a], ds);
  }
  // Points on a shared face would fall just outside the source: pull the destination's
  // samples once towards its midpoint.
  bool sharedFace = false;
  for (int a = 0; a < 3 && !sharedFace; ++a) sharedFace = QvIsNearZero(da[a].last - sa[a].last);
  for (int a = 0; a < 3 && !sharedFace; ++a) sharedFace = QvIsNearZero(da[a].first - sa[a].first);
  if (sharedFace) {
    ds *= 0.99999f;
    for (int a = 0; a < 3; ++a) da[a] = MakeAxis(d.mid[a], d.dims[a], ds);
  }
  for (int a = 0; a < 3; ++a)
    if (da[a].last < sa[a].first || da[a].first > sa[a].last) return;

  const float invDs = 1.0f / ds;
  int start[3], end[3];
  for (int a = 0; a < 3; ++a) {
    start[a] = sa[a].first > da[a].first
                   ? static_cast<int>((sa[a].first - da[a].first) * invDs) + 1
                   : 0;
    end[a] = da[a].last > sa[a].last
                 ? d.dims[a] - static_cast<int>((da[a].last - sa[a].last) * invDs) - 1
                 : d.dims[a];
    start[a] = std::max(start[a], 0);
    end[a] = std::min(end[a], d.dims[a]);
  }
  const float stride = ds * s.invSpacing;
  const std::size_t sx = static_cast<std::size_t>(s.dims[0]);
  const std::size_t sxy = sx * static_cast<std::size_t>(s.dims[1]);
  const std::size_t dx = static_cast<std::size_t>(d.dims[0]);
  const std::size_t dxy = dx * static_cast<std::size_t>(d.dims[1]);
  float* out = d.writable;
  if (out == nullptr) return;
  auto startPos = [&](int a) {
    return (static_cast<float>(start[a]) * ds + da[a].first - sa[a].first) * s.invSpacing;
  };
  float pz = startPos(2);
  for (int k = start[2]; k < end[2]; ++k, pz += stride) {
    // Positions are compared as floats first, so a huge one never reaches the conversion;
    // (-1, 0) truncates to 0 and blends as the plain truncation would.
    if (!(pz > -1.0f) || pz >= static_cast<float>(s.dims[2] - 1)) continue;
    const int iz = static_cast<int>(pz);
    if (iz >= s.dims[2] - 1) continue;
    const float fz = pz - static_cast<float>(iz);
    float py = startPos(1);
    for (int j = start[1]; j < end[1]; ++j, py += stride) {
      if (!(py > -1.0f) || py >= static_cast<float>(s.dims[1] - 1)) continue;
      const int iy = static_cast<int>(py);
      if (iy >= s.dims[1] - 1) continue;
      const float fy = py - static_cast<float>(iy);
      const float w00 = (1.0f - fy) * (1.0f - fz), w10 = fy * (1.0f - fz);
      const float w01 = (1.0f - fy) * fz, w11 = fy * fz;
      const std::size_t rowBase = static_cast<std::size_t>(iy) * sx + iz * sxy;
      float* rowOut = out + static_cast<std::size_t>(k) * dxy + static_cast<std::size_t>(j) * dx;
      float px = startPos(0);
      for (int i = start[0]; i < end[0]; ++i, px += stride) {
        if (!(px > -1.0f) || px >= static_cast<float>(s.dims[0] - 1)) continue;
        const int ix = static_cast<int>(px);
        if (ix >= s.dims[0] - 1) continue;
        const float fx = px - static_cast<float>(ix);
        const float* v = s.values + rowBase + ix;
        const float lower = v[0] * w00 + v[sx] * w10 + v[sxy] * w01 + v[sx + sxy] * w11;
        const float upperV = v[1] * w00 + v[sx + 1] * w10 + v[sxy + 1] * w01 + v[sx + sxy + 1] * w11;
        rowOut[i] = fx * upperV + (1.0f - fx) * lower;
      }
    }
  }
}

}  // namespace QvSystem
