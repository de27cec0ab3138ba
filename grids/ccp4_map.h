// CCP4 maps: a 1024-byte header of 256 words, symmetry records, then the map values section by
// section. Read into Vorn grids (modes 0 and 2, either byte order, any axis order) and written
// as little-endian mode 2 maps; also the placement of a map block into a grid that the XPLOR
// reader shares.

#ifndef QV_GRIDS_CCP4_MAP_H
#define QV_GRIDS_CCP4_MAP_H

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "grids/vorn_grid.h"

namespace QvSystem {

// A map being written: the header words in file order and the values in file order.
struct QvCCP4Map {
  int32_t nc = 0, nr = 0, ns = 0, mode = 2;
  int32_t ncstart = 0, nrstart = 0, nsstart = 0;
  int32_t nx = 0, ny = 0, nz = 0;
  float cell[6] = {0, 0, 0, 90, 90, 90};
  int32_t mapc = 1, mapr = 2, maps = 3;
  float amin = 0, amax = 0, amean = 0;
  int32_t ispg = 0;
  float arms = 1.0f;
  // The values in file order: an owned copy when they had to change (scaled by sigma or
  // resampled), else the grid's own array, which must outlive Write.
  std::vector<float> values;
  const float* source = nullptr;

  const float* Values() const { return values.empty() ? source : values.data(); }

  void Reset() { *this = QvCCP4Map(); }
  // False for a skewed grid with a cell and space group but no values, or when resampling
  // the grid onto the map's lattice fails.
  bool SetFromVornGrid(const QvVornGrid& grid);
  bool SetFromRegularGrid(const QvScalarGrid& grid);
  // Little-endian words, blank labels, no symmetry records, then the values; false when the
  // stream takes fewer bytes.
  bool Write(QvPlatform::qvostream& out) const;
};

bool QvReadCCP4(QvPlatform::qvistream& in, QvVornGrid& grid);
bool QvWriteCCP4Map(QvPlatform::qvostream& out, const QvVornGrid& grid);
bool QvWriteCCP4Map(QvPlatform::qvostream& out, const QvScalarGrid& grid);
// Copies the source values into the map (multiplied by "SIGMA" when the grid carries
// "qv_no_norm" and "SIGMA") and sets AMIN, AMAX, AMEAN and ARMS.
bool QvWriteCCP4(const QvBase& grid, QvCCP4Map& map, const float* source);

// The largest index magnitude a map may place along an axis: the largest count a grid axis
// takes, and where float coordinates still tell neighbouring points apart.
constexpr int64_t kQvMaxMapIndex = int64_t{1} << 24;
// -kQvMaxMapIndex <= start <= end <= kQvMaxMapIndex.
bool QvMapIndicesInRange(int64_t start, int64_t end);

// Places a block of map values (x fastest) covering index ranges [start, end) of a cell with
// intervals na, nb, nc. Axes flagged full-cell (1 x, 2 y, 4 z) get the repeated boundary
// plane. The grid becomes periodic along all three axes. False for index ranges out of range
// (with the padded end) and cells the grid refuses (with a warning).
bool QvSetGridFromMap(QvVornGrid& grid, std::vector<float>& values, const float cell[6],
                      unsigned na, unsigned nb, unsigned nc, int32_t end[3],
                      const int32_t start[3], unsigned fullCell);
// Grows the x-fastest array from the old to the new counts with the periodic image of index 0.
bool QvPadPeriodicValues(int32_t ox, int32_t oy, int32_t oz, int32_t nx, int32_t ny, int32_t nz,
                         std::vector<float>& values);

}  // namespace QvSystem

#endif  // QV_GRIDS_CCP4_MAP_H
