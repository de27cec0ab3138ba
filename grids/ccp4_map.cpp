/*
 * Converts between CCP4 map streams and grids. Reading decodes and checks the header, then either
 * reads rows straight into the grid or gathers the values and passes them through
 * QvSetGridFromMap; both routes set the cell and midpoint in PlaceMapGeometry. Writing first fills
 * a QvCCP4Map from a skewed or a regular grid, with QvWriteCCP4 supplying values and statistics,
 * and then sends it out with Write. The AMIN, AMAX, AMEAN and ARMS entries stored by the reader
 * are the ones QvWriteCCP4 looks for later.
 */
#include "grids/ccp4_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/error_handler.h"
#include "grids/grid_conversion.h"
#include "grids/grid_files.h"
#include "grids/stream_bounds.h"
#include "records/record_framing.h"

namespace QvSystem {

namespace {

using QvPlatform::qvistream;
using QvPlatform::qvostream;

// A first header word of larger magnitude than this marks the file as having the other byte order:
// a count of 100 read the wrong way round is 1677721600.
constexpr int32_t kByteOrderLimit = 131072;

// Nearest integer, halves toward zero.
int32_t RoundHalfTowardZero(double x) {
  // Both branches move x half a unit toward zero before rounding outward: 2.5 gives ceil(2.0) = 2,
  // -2.5 gives -2, and 2.6 gives ceil(2.1) = 3.
  return static_cast<int32_t>(x > 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5));
}

// Callers test HasData for the name first.
float GetFloatDatum(const QvBase& grid, const char* name) {
  return grid.GetData<float>(QvGetTag(name));
}

}  // namespace

namespace {

// The cell, the midpoint of the index range mapped through it, and periodic axes.
bool PlaceMapGeometry(QvVornGrid& grid, const float cell[6], unsigned na, unsigned nb,
                      unsigned nc, const int32_t start[3], const int32_t end[3]) {
  // A cell the grid refuses (zero or non-finite lengths, zero intervals) has no placement.
  if (!grid.SetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], na, nb, nc)) {
    QvErrorHandler::Warning(
        "Unable to place the map: unit cell %g %g %g %g %g %g with intervals %u %u %u is not "
        "valid",
        static_cast<double>(cell[0]), static_cast<double>(cell[1]), static_cast<double>(cell[2]),
        static_cast<double>(cell[3]), static_cast<double>(cell[4]), static_cast<double>(cell[5]),
        na, nb, nc);
    return false;
  }
  // Read back only after SetUnitCell has succeeded, so the midpoint is worked out with this map's
  // axes.
  float m[9];
  grid.GetMatrix(m);
  const float s = grid.GetSpacing();
  float mid[3];
  for (int k = 0; k < 3; ++k) {
    float sum = 0.0f;
    for (int j = 0; j < 3; ++j)
      sum += m[3 * k + j] * static_cast<float>(int64_t{start[j]} + end[j] - 1);
    // The end index is exclusive, so start + end - 1 is twice the middle index, and halving the
    // spacing makes up for it: start 0 and end 5 give 4, which is index 2. The index sum is taken
    // in 64 bits so that it cannot overflow.
    mid[k] = s / 2 * sum;
  }
  if (!grid.SetMid(mid[0], mid[1], mid[2])) {
    QvErrorHandler::Warning("Unable to place the map: its midpoint is not finite");
    return false;
  }
  grid.SetPeriodic(true);
  return true;
}

}  // namespace

// A larger row length moves nearly every value, so the result is built in a second array and
// swapped in at the end. When false is returned, values is unchanged.
bool QvPadPeriodicValues(int32_t ox, int32_t oy, int32_t oz, int32_t nx, int32_t ny, int32_t nz,
                         std::vector<float>& values) {
  const int n = QvCheckSignedGridSize(nx, ny, nz);
  if (n <= 0 || ox <= 0 || oy <= 0 || oz <= 0) return false;
  // The old counts must describe data that is really there, as the loop reads up to the last old
  // point.
  if (static_cast<std::size_t>(ox) * oy * oz > values.size()) return false;
  std::vector<float> padded(static_cast<std::size_t>(n));
  for (int32_t k = 0; k < nz; ++k)
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i) {
        // The remainder wraps an index past the old count: with ox = 4 and nx = 5, i = 4 reads
        // column 0 again.
        const int32_t si = i % ox, sj = j % oy, sk = k % oz;
        padded[static_cast<std::size_t>(i) + static_cast<std::size_t>(nx) * (j + static_cast<std::size_t>(ny) * k)] =
            values[static_cast<std::size_t>(si) + static_cast<std::size_t>(ox) * (sj + static_cast<std::size_t>(oy) * sk)];
      }
  values.swap(padded);
  return true;
}

// The end is exclusive, so start equal to end is an empty range and passes; callers that need
// points must check the count themselves.
bool QvMapIndicesInRange(int64_t start, int64_t end) {
  return start >= -kQvMaxMapIndex && start <= end && end <= kQvMaxMapIndex;
}

// Both end and values are changed for the caller: a full-cell axis raises its end by one, and the
// padded array replaces the values. The cell is placed last, from the final index range.
bool QvSetGridFromMap(QvVornGrid& grid, std::vector<float>& values, const float cell[6],
                      unsigned na, unsigned nb, unsigned nc, int32_t end[3],
                      const int32_t start[3], unsigned fullCell) {
  int32_t counts[3];
  for (int a = 0; a < 3; ++a) {
    // The padded end of a whole cell must stay in range too.
    if (!QvMapIndicesInRange(start[a], int64_t{end[a]} + ((fullCell >> a) & 1u))) return false;
    // The range check above keeps this difference within 32 bits.
    counts[a] = end[a] - start[a];
  }
  // Bit a of fullCell stands for axis a, so 5 pads x and z and leaves y alone.
  if (fullCell & 7u) {
    int32_t padded[3];
    for (int a = 0; a < 3; ++a) padded[a] = counts[a] + ((fullCell >> a) & 1u ? 1 : 0);
    if (!QvPadPeriodicValues(counts[0], counts[1], counts[2], padded[0], padded[1], padded[2],
                             values))
      return false;
    // The ends grow along with the values, or the midpoint would be off by half a step: 0 to 4
    // becomes 0 to 5, whose middle is index 2 instead of 1.5.
    for (int a = 0; a < 3; ++a)
      if ((fullCell >> a) & 1u) ++end[a];
    std::copy_n(padded, 3, counts);
  }
  if (counts[0] < 1 || counts[1] < 1 || counts[2] < 1) return false;
  if (!grid.SetDimensions(counts[0], counts[1], counts[2])) return false;
  // The copy below takes as many values as the grid holds, so a shorter array is refused.
  if (values.size() < grid.GetSize()) return false;
  std::copy_n(values.data(), grid.GetSize(), grid.GetFloatGrid().GetValues());
  return PlaceMapGeometry(grid, cell, na, nb, nc, start, end);
}

// The header is checked in full before the grid is touched. After Clear a failure can still
// follow, so on false the caller must not rely on the grid's former contents.
bool QvReadCCP4(qvistream& in, QvVornGrid& grid) {
  unsigned char header[1024];
  if (in.read(header, 1024) != 1024) return false;  // a cut header is no map
  int32_t words[256];
  std::memcpy(words, header, 1024);
  int32_t nc = words[0];
  // A swapped count can come out negative: 200 becomes -939524096. The magnitude is taken in 64
  // bits because the lowest 32-bit value has no positive counterpart.
  const bool swap = (nc < 0 ? -static_cast<int64_t>(nc) : nc) > kByteOrderLimit;
  if (swap) QvBSwapElements(words, 224, 4);  // words 1 to 56
  float reals[256];
  // The same 56 words seen as floats. This must follow the swap, and entries from 56 on stay
  // unset.
  std::memcpy(reals, words, 224);
  // Read again, since the first reading may have been in the wrong byte order.
  nc = words[0];
  const int32_t nr = words[1], ns = words[2], mode = words[3];
  const int32_t startIdx[3] = {words[4], words[5], words[6]};
  const int32_t intervals[3] = {words[7], words[8], words[9]};
  const float cell[6] = {reals[10], reals[11], reals[12], reals[13], reals[14], reals[15]};
  // Entry f is the cell axis (1 x, 2 y, 3 z) along which file axis f runs. Counts and start
  // indices come in file order, while the intervals are in cell order.
  const int32_t axes[3] = {words[16], words[17], words[18]};
  const float amin = reals[19], amax = reals[20], amean = reals[21];
  const int32_t ispg = words[22], nsymbt = words[23];
  const float arms = reals[54];
  if (mode != 0 && mode != 2) {
    QvErrorHandler::Warning("Unsupported CCP4 map mode: %i", mode);
    return false;
  }
  // The axes must be a permutation, because they index n, start and end below: 1 1 3 would leave
  // the y entries unset.
  if (axes[0] < 1 || axes[0] > 3 || axes[1] < 1 || axes[1] > 3 || axes[2] < 1 || axes[2] > 3 ||
      axes[0] == axes[1] || axes[0] == axes[2] || axes[1] == axes[2]) {
    QvErrorHandler::Warning("Invalid CCP4 axis order: %i %i %i", axes[0], axes[1], axes[2]);
    return false;
  }
  // NSYMBT counts bytes in the standard (and as other readers take it); the symmetry records
  // are skipped whole.
  if (nsymbt < 0 || !in.skip(nsymbt)) {
    QvErrorHandler::Warning("CCP4 map symmetry records of %i bytes run past the end of the file",
                            nsymbt);
    return false;
  }
  if (nc < 1 || nr < 1 || ns < 1) {
    QvErrorHandler::Warning("Invalid CCP4 grid dimensions: %i %i %i", nc, nr, ns);
    return false;
  }
  const int total = QvCheckSignedGridSize(nc, nr, ns);
  if (total <= 0) return false;
  // The intervals are later passed as unsigned, where -1 would turn into 4294967295.
  if (intervals[0] < 0 || intervals[1] < 0 || intervals[2] < 0) {
    QvErrorHandler::Warning("Invalid CCP4 cell intervals: %i %i %i", intervals[0], intervals[1],
                            intervals[2]);
    return false;
  }

  int32_t start[3], end[3];
  int32_t n[3];
  // Puts the counts into cell order: axes 3 1 2 send nc to z, nr to x and ns to y.
  n[axes[0] - 1] = nc;
  n[axes[1] - 1] = nr;
  n[axes[2] - 1] = ns;
  // A bit is set where the block has as many points as the cell has intervals. Such a block stops
  // one step short of the next cell's first point, which is then added as a repeated plane.
  unsigned fullCell = 0;
  for (int a = 0; a < 3; ++a)
    if (intervals[a] == n[a]) fullCell |= 1u << a;
  // Start indices far out (near the 32-bit limits, where start + count overflows) cannot be
  // placed: every index, the repeated boundary of a whole cell included, must be in range.
  const char* names = "XYZ";
  for (int f = 0; f < 3; ++f) {
    const int a = axes[f] - 1;
    const int64_t last = int64_t{startIdx[f]} + n[a] + ((fullCell >> a) & 1u);
    if (!QvMapIndicesInRange(startIdx[f], last)) {
      QvErrorHandler::Warning("CCP4 map indices out of range along %c: start %i with %i points",
                              names[a], startIdx[f], n[a]);
      return false;
    }
    start[a] = startIdx[f];
    end[a] = startIdx[f] + n[a];
  }
  auto cut = [&] {
    QvErrorHandler::Warning("CCP4 map ends before its %i x %i x %i values", nc, nr, ns);
    return false;
  };
  // Called only once the values and geometry are in place. The statistics are the header's own and
  // are not recomputed from the values.
  auto finish = [&] {
    grid.SetTitle("ccp4 map");
    grid.SetSpaceGroup(ispg);
    grid.SetData("AMEAN", amean);
    grid.SetData("AMIN", amin);
    grid.SetData("AMAX", amax);
    grid.SetData("ARMS", arms);
    return true;
  };

  // The common case, real values in grid order from a file of known size: rows go straight
  // into the grid, with the repeated boundary planes of whole cells copied in afterwards.
  const uint64_t remaining = QvRemainingBytes(in);
  if (mode == 2 && axes[0] == 1 && axes[1] == 2 && axes[2] == 3 && remaining != UINT64_MAX) {
    // Tested before Clear, so a file known to be short leaves the grid as it was.
    if (static_cast<uint64_t>(total) * 4 > remaining) return cut();
    const int32_t dx = nc + (fullCell & 1u ? 1 : 0), dy = nr + (fullCell & 2u ? 1 : 0),
                  dz = ns + (fullCell & 4u ? 1 : 0);
    grid.Clear();
    if (QvCheckSignedGridSize(dx, dy, dz) <= 0 || !grid.SetDimensions(dx, dy, dz)) return false;
    float* v = grid.GetFloatGrid().GetValues();
    const std::size_t plane = static_cast<std::size_t>(dx) * dy;
    for (int32_t z = 0; z < ns; ++z)
      for (int32_t y = 0; y < nr; ++y) {
        // Rows lie dx apart, not nc, which leaves room for the repeated point at the end of each
        // row.
        float* row = v + z * plane + static_cast<std::size_t>(y) * dx;
        if (!QvBReadSwapped32(in, row, static_cast<uint64_t>(nc) * 4, swap)) return cut();
        if (dx > nc) row[nc] = row[0];
      }
    // The order x, y, z matters: each copy takes in the points repeated before it, so edges and
    // corners get filled too. A whole cell of 4 x 4 x 4 ends as 5 x 5 x 5 with no gap.
    if (dy > nr)
      for (int32_t z = 0; z < ns; ++z)
        std::copy_n(v + z * plane, dx, v + z * plane + static_cast<std::size_t>(nr) * dx);
    if (dz > ns) std::copy_n(v, plane, v + static_cast<std::size_t>(ns) * plane);
    for (int a = 0; a < 3; ++a)
      if ((fullCell >> a) & 1u) ++end[a];
    if (!PlaceMapGeometry(grid, cell, intervals[0], intervals[1], intervals[2], start, end))
      return false;
    return finish();
  }

  // Otherwise the file's values are read as they arrive (so a cut file never allocates the
  // whole map), then placed x fastest: column c lies along cell axis MAPC, and so on.
  const std::size_t width = mode == 2 ? 4 : 1;
  if (remaining != UINT64_MAX && static_cast<uint64_t>(total) * width > remaining) return cut();
  std::vector<unsigned char> raw;
  if (!QvBReadBytes(in, static_cast<uint64_t>(total) * width, raw)) return cut();
  std::size_t stride[3];
  const std::size_t gridStride[3] = {1, static_cast<std::size_t>(n[0]),
                                     static_cast<std::size_t>(n[0]) * n[1]};
  // Gives the step in the grid for one step along each file axis. With 10 x 20 x 30 points in x,
  // y, z the grid steps are 1, 10 and 200, so axes 3 1 2 give 200, 1 and 10.
  for (int f = 0; f < 3; ++f) stride[f] = gridStride[axes[f] - 1];
  std::vector<float> values(static_cast<std::size_t>(total));
  const float scale = (amax - amin) * 0.00392f;
  std::size_t at = 0;
  for (int32_t s = 0; s < ns; ++s)
    for (int32_t r = 0; r < nr; ++r)
      for (int32_t c = 0; c < nc; ++c, ++at) {
        float v;
        if (mode == 2) {
          std::memcpy(&v, raw.data() + 4 * at, 4);
          if (swap) QvBSwapElements(&v, 4, 4);
        } else {
          // Signed bytes are shifted to 0 to 255 before scaling: -128 gives amin, and 127 gives
          // amin plus 0.9996 of the range.
          v = amin + scale * static_cast<float>(static_cast<signed char>(raw[at]) + 128);
        }
        values[c * stride[0] + r * stride[1] + s * stride[2]] = v;
      }
  // Swapping with an empty vector releases the memory before the grid allocates its own; clear()
  // would keep the capacity.
  std::vector<unsigned char>().swap(raw);
  grid.Clear();
  if (!QvSetGridFromMap(grid, values, cell, intervals[0], intervals[1], intervals[2], end, start,
                        fullCell))
    return false;
  return finish();
}

// The map's counts must be set beforehand, as they give the number of values read from source.
// Without sigma scaling, values stays empty and Values() falls back on source, so that array must
// live until the map is written.
bool QvWriteCCP4(const QvBase& grid, QvCCP4Map& map, const float* source) {
  const std::size_t n = static_cast<std::size_t>(map.nc) * map.nr * map.ns;
  map.values.clear();
  map.source = source;
  if (grid.HasData("qv_no_norm") && grid.HasData("SIGMA")) {
    const float sigma = GetFloatDatum(grid, "SIGMA");
    if (sigma == 0.0f || std::isnan(sigma)) {
      QvErrorHandler::Warning(
          "QvWriteCCP4: cached SIGMA value is 0.0, grid values will be zero, failing...");
      return false;
    }
    QvErrorHandler::Verbose("Unnormalizing by sigma %1.19f", static_cast<double>(sigma));
    // Scaling is done on a copy, so the caller's array keeps its normalized values.
    map.values.assign(source, source + n);
    for (float& v : map.values) v *= sigma;
  }
  // The four statistics are used only as a set; if one is absent, all four come from the branch
  // below.
  if (grid.HasData("ARMS") && grid.HasData("AMEAN") && grid.HasData("AMIN") &&
      grid.HasData("AMAX")) {
    map.arms = GetFloatDatum(grid, "ARMS");
    map.amin = GetFloatDatum(grid, "AMIN");
    map.amax = GetFloatDatum(grid, "AMAX");
    map.amean = GetFloatDatum(grid, "AMEAN");
  } else {
    // Values() is the scaled copy when there is one, so the extremes match what gets written. ARMS
    // and AMEAN are fixed numbers here, not computed.
    const float* v = map.Values();
    const auto [lo, hi] = std::minmax_element(v, v + n);
    // With no values the iterators point at the end and must not be dereferenced.
    map.amin = n == 0 ? 0.0f : *lo;
    map.amax = n == 0 ? 0.0f : *hi;
    map.arms = 1.0f;
    map.amean = 0.0f;
  }
  return true;
}

// A grid without a cell or space group is first regularized and written through
// SetFromRegularGrid. Otherwise the grid's own points, intervals and cell go into the header
// unchanged, and only the start indices have to be worked out.
bool QvCCP4Map::SetFromVornGrid(const QvVornGrid& grid) {
  Reset();
  if (!grid.HasUnitCell() || grid.GetSpaceGroup() == 0) {
    QvVornGrid regular;
    if (!QvRegularizeGrid(regular, grid)) return false;
    QvScalarGrid scalar(*regular.GetFloatGrid().GetGrid(0));
    // The data entries come from the original grid, because QvWriteCCP4 looks there for sigma and
    // the statistics.
    scalar.CopyDataFrom(grid);
    return SetFromRegularGrid(scalar);
  }
  nc = static_cast<int32_t>(grid.GetXDim());
  nr = static_cast<int32_t>(grid.GetYDim());
  ns = static_cast<int32_t>(grid.GetZDim());
  unsigned intervals[3];
  grid.GetIntervals(intervals[0], intervals[1], intervals[2]);
  nx = static_cast<int32_t>(intervals[0]);
  ny = static_cast<int32_t>(intervals[1]);
  nz = static_cast<int32_t>(intervals[2]);
  grid.GetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  ispg = grid.GetSpaceGroup();
  // Element 0 is the block's first point, so its position yields the start indices. Position is
  // spacing times matrix times index, hence index is the inverse matrix times position over
  // spacing.
  float p[3];
  grid.ElementToSpatialCoord(0, p[0], p[1], p[2]);
  float mf[9];
  grid.GetMatrix(mf);
  double m[9];
  for (int i = 0; i < 9; ++i) m[i] = mf[i];
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  // A matrix without volume has no inverse.
  if (det == 0.0) return false;
  const double inv[9] = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                         (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                         (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                         (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                         (m[0] * m[4] - m[1] * m[3]) / det};
  const double s = grid.GetSpacing();
  const double q[3] = {p[0] / s, p[1] / s, p[2] / s};
  int32_t* starts[3] = {&ncstart, &nrstart, &nsstart};
  // Rounding absorbs float error in the position: 2.9999 must become 3, where a plain cast would
  // give 2.
  for (int k = 0; k < 3; ++k)
    *starts[k] = RoundHalfTowardZero(inv[3 * k] * q[0] + inv[3 * k + 1] * q[1] + inv[3 * k + 2] * q[2]);
  const float* gridValues = grid.GetFloatValues();
  if (gridValues == nullptr) return false;
  return QvWriteCCP4(grid, *this, gridValues);
}

// Resamples the grid onto a right-angled lattice whose points are whole multiples of the spacing,
// since the header can only hold integer start indices. The map ends up owning its values.
bool QvCCP4Map::SetFromRegularGrid(const QvScalarGrid& grid) {
  Reset();
  const float s = grid.GetSpacing();
  nc = static_cast<int32_t>(grid.GetXDim() | 1u);  // odd: an even count gains a point
  nr = static_cast<int32_t>(grid.GetYDim() | 1u);
  ns = static_cast<int32_t>(grid.GetZDim() | 1u);
  // With twice as many intervals as points, the block never counts as a whole cell, so reading it
  // back adds no repeated planes.
  nx = 2 * nc;
  ny = 2 * nr;
  nz = 2 * ns;
  ispg = 146;
  cell[3] = cell[4] = cell[5] = 90.0f;
  float mid[3] = {0.0f, 0.0f, 0.0f};
  if (grid.IsXMidSet() && grid.IsYMidSet() && grid.IsZMidSet())
    mid[0] = grid.GetXMid(), mid[1] = grid.GetYMid(), mid[2] = grid.GetZMid();
  // Moves the midpoint to the nearest lattice point: 1.3 at spacing 0.5 is 2.6 steps, rounded to
  // 3, giving 1.5. Together with the odd counts this makes the first point a whole index as well.
  for (float& m : mid) m = static_cast<float>(RoundHalfTowardZero(m / s)) * s;
  QvScalarGrid lattice(nc, nr, ns, mid[0], mid[1], mid[2], s, grid.GetTitle(), nullptr);
  if (!QvResampleScalarGrid(lattice, grid)) return false;  // never an all-zero map as success
  const int32_t counts[3] = {nc, nr, ns};
  int32_t* starts[3] = {&ncstart, &nrstart, &nsstart};
  // The first point lies (count - 1) / 2 steps before the midpoint: 1.5 with 5 points at spacing
  // 0.5 starts at 0.5, index 1.
  for (int a = 0; a < 3; ++a)
    *starts[a] = RoundHalfTowardZero((mid[a] - static_cast<float>(counts[a] - 1) / 2 * s) / s);
  cell[0] = static_cast<float>(nx) * s;
  cell[1] = static_cast<float>(ny) * s;
  cell[2] = static_cast<float>(nz) * s;
  if (!QvWriteCCP4(grid, *this, lattice.GetValues())) return false;
  // Without sigma scaling the map still points into the local lattice, so the values are copied
  // before it is destroyed.
  if (values.empty()) values.assign(source, source + static_cast<std::size_t>(nc) * nr * ns);
  source = nullptr;  // the lattice goes out of scope here
  return true;
}

// Needs a map filled by one of the Set methods. Header words not assigned below stay zero.
bool QvCCP4Map::Write(qvostream& out) const {
  int32_t words[256] = {};
  words[0] = nc, words[1] = nr, words[2] = ns, words[3] = mode;
  words[4] = ncstart, words[5] = nrstart, words[6] = nsstart;
  words[7] = nx, words[8] = ny, words[9] = nz;
  // The bit patterns are copied; assigning a float to an integer word would convert and truncate
  // it.
  for (int i = 0; i < 6; ++i) std::memcpy(&words[10 + i], &cell[i], 4);
  words[16] = mapc, words[17] = mapr, words[18] = maps;
  std::memcpy(&words[19], &amin, 4);
  std::memcpy(&words[20], &amax, 4);
  std::memcpy(&words[21], &amean, 4);
  words[22] = ispg;
  std::memcpy(&words[52], "MAP ", 4);
  const unsigned char stamp[4] = {0x44, 0x41, 0x00, 0x00};
  std::memcpy(&words[53], stamp, 4);
  std::memcpy(&words[54], &arms, 4);
  std::memset(&words[56], ' ', 800);  // ten blank labels
  if (out.write(words, 1024) != 1024) return false;
  // Computed in 64 bits: 1024 points along each axis already make 4294967296 bytes. A map with no
  // values skips the second write.
  const uint64_t bytes = static_cast<uint64_t>(nc) * nr * ns * 4;
  if (bytes && out.write(Values(), bytes) != bytes) return false;
  return out.flush();
}

// The map may borrow the grid's array, which is fine because both last until Write returns. If
// filling the map fails, nothing goes to the stream.
bool QvWriteCCP4Map(qvostream& out, const QvVornGrid& grid) {
  QvCCP4Map map;
  return map.SetFromVornGrid(grid) && map.Write(out);
}

bool QvWriteCCP4Map(qvostream& out, const QvScalarGrid& grid) {
  QvCCP4Map map;
  return map.SetFromRegularGrid(grid) && map.Write(out);
}

}  // namespace QvSystem
