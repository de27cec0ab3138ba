/*
 * Moves grids between streams and memory, picking the per-format reader or writer from a format
 * number. A skewed grid goes straight through QvReadGridFile and QvWriteGridFile by way of the
 * Vorn grid it holds. A scalar grid is read as a skewed one and then regularised, and it is
 * written through a skewed wrapper except for CCP4. GRASP output is first resampled onto a cube of
 * 65 points a side. Failures come back as false, and a failed read is also reported as a warning.
 */
#include "grids/grid_files.h"

#include <algorithm>  // std::max
#include <climits>
#include <new>  // allocation failures are caught when reading
#include <stdexcept>

#include "foundation/error_handler.h"
#include "grids/ccp4_map.h"
#include "grids/foreign_grid_files.h"
#include "grids/grd_file.h"
#include "grids/grid_conversion.h"

namespace QvSystem {

const char* QvGetGridFileTypeName(int format) {
  switch (format) {
    case QvGridFileType::GRASP: return "GRASP Grid";
    case QvGridFileType::GRD: return "Trelvan Grid";
    case QvGridFileType::CCP4: return "CCP4 Map";
    case QvGridFileType::XPLOR: return "XPLOR Map";
    case QvGridFileType::Ascii: return "Ascii Grid";
    default: return "UNDEFINED";
  }
}

int QvCheckSignedGridSize(int x, int y, int z) {
  // A negative count is no size; the readers name the bad counts themselves.
  if (x < 0 || y < 0 || z < 0) return 0;
  // Dividing INT_MAX tests the product without forming it, because signed overflow is undefined.
  // For 2000 x 2000 x 600, x * y is 4000000 and INT_MAX / 4000000 is 536; 600 is more than that,
  // so the second test returns 0. The comparisons with zero keep both divisors from being zero.
  if (x != 0 && y != 0 && x > INT_MAX / y) {
    QvErrorHandler::Warning("Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(x), static_cast<unsigned long>(y));
    return 0;
  }
  const int p = x * y;
  if (p != 0 && z != 0 && p > INT_MAX / z) {
    QvErrorHandler::Warning("Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(p), static_cast<unsigned long>(z));
    return 0;
  }
  return p * z;
}

namespace {

// Expects a format that QvReadGridFile has already accepted, since the default case hands whatever
// is left to the Ascii reader. A false result can leave grid changed: the GRASP case clears it
// before reading.
bool ReadFormat(QvPlatform::qvistream& in, QvVornGrid& grid, int format) {
  switch (format) {
    case QvGridFileType::GRASP: {
      grid.Clear();
      float scale = 0.0f, centre[3] = {0, 0, 0};
      // SetDimensions has to succeed before there are values for QvReadPhimap to fill, and scale
      // and centre are known only after that read. The spacing is the reciprocal of the scale, so
      // a scale of 2 gives a spacing of 0.5.
      return grid.SetDimensions(65, 65, 65) &&
             QvReadPhimap(in, grid.GetFloatGrid().GetValues(), scale, centre) &&
             grid.SetSpacing(1.0f / scale) && grid.SetMid(centre[0], centre[1], centre[2]);
    }
    case QvGridFileType::GRD: return QvReadGRD(in, grid);
    case QvGridFileType::CCP4: return QvReadCCP4(in, grid);
    case QvGridFileType::XPLOR: return QvReadXPLOR(in, grid);
    default: return QvReadAsciiGrid(in, grid);
  }
}

}  // namespace

// Data errors are warnings, never errors: an error may be fatal under the handler's setting,
// and a bad format number from a caller must not end the process.
bool QvReadGridFile(QvPlatform::qvistream& in, QvVornGrid& grid, int format) {
  const char* failure = nullptr;
  // Choosing the message first also filters the format: an unknown number returns here, before
  // ReadFormat can touch the grid or the stream.
  switch (format) {
    case QvGridFileType::GRASP: failure = "Problem reading Grasp grid file"; break;
    case QvGridFileType::GRD: failure = "Problem reading GRD grid file"; break;
    case QvGridFileType::CCP4: failure = "Problem reading CCP4 grid file"; break;
    case QvGridFileType::XPLOR: failure = "Problem reading XPLOR grid file"; break;
    case QvGridFileType::Ascii: failure = "Problem reading Ascii grid file"; break;
    default:
      QvErrorHandler::Warning("File does not contain a readable grid file");
      return false;
  }
  bool ok = false;
  // The readers check declared counts against the input before allocating, but a grid that
  // the input really holds may still not fit in memory: that is a failed read, not the end of
  // the process.
  try {
    ok = ReadFormat(in, grid, format);
  } catch (const std::bad_alloc&) {
    // ok is still false at this point, so the format's own failure message follows this warning.
    QvErrorHandler::Warning("Unable to allocate enough memory to read the grid file");
  } catch (const std::length_error&) {
    QvErrorHandler::Warning("Unable to allocate enough memory to read the grid file");
  }
  if (!ok) QvErrorHandler::Warning(failure);
  return ok;
}

bool QvWriteGridFile(QvPlatform::qvostream& out, const QvVornGrid& grid, int format) {
  switch (format) {
    case QvGridFileType::GRASP: {
      QvVornGrid cube;
      // No bytes reach the stream unless the cube could be made. The scale written below is the
      // reciprocal of its spacing, which ReadFormat turns back on input.
      if (!QvMakeGraspGrid(cube, grid)) return false;
      const float centre[3] = {cube.GetXMid(), cube.GetYMid(), cube.GetZMid()};
      return QvWritePhimap(out, cube.GetFloatValues(), 1.0f / cube.GetSpacing(), centre);
    }
    case QvGridFileType::GRD:
      return QvWriteGRD(out, grid);
    case QvGridFileType::CCP4:
      return QvWriteCCP4Map(out, grid);
    case QvGridFileType::Ascii:
      return QvWriteAsciiGrid(out, *grid.GetFloatGrid().GetGrid(0));
    default:  // XPLOR is read only
      QvErrorHandler::Warning(std::string("Error: ") + QvGetGridFileTypeName(format) +
                              " is not a writeable grid file format");
      return false;
  }
}

// Reads directly into the Vorn grid behind grid, so a failed read may leave it altered, unlike the
// scalar overload.
bool QvReadGrid(QvPlatform::qvistream& in, QvSkewGrid& grid, int format) {
  try {
    return QvReadGridFile(in, grid.GetGridHandle().Grid(), format);
  } catch (const std::bad_alloc&) {
    QvErrorHandler::Warning("Unable to allocate enough memory to read QvSkewGrid.");
    return false;
  }
}

bool QvReadGrid(QvPlatform::qvistream& in, QvScalarGrid& grid, int format) {
  try {
    QvSkewGrid skew;
    if (!QvReadGrid(in, skew, format)) return false;
    // The conversion assigns its destination even when it fails, so it works on a local grid and
    // the caller's is replaced only on success.
    QvScalarGrid result;
    if (!QvSkewGridToScalarGrid(result, skew)) {
      QvErrorHandler::Warning("Unable to resample the grid read from the file onto a regular grid");
      return false;
    }
    grid = result;
    return true;
  } catch (const std::bad_alloc&) {
    QvErrorHandler::Warning("Unable to allocate enough memory to read QvScalarGrid.");
    return false;
  }
}

bool QvWriteGrid(QvPlatform::qvostream& out, const QvSkewGrid& grid, int format) {
  return QvWriteGridFile(out, grid.GetGridHandle().Grid(), format);
}

bool QvWriteGrid(QvPlatform::qvostream& out, const QvScalarGrid& grid, int format) {
  // CCP4 takes regular grids directly, without a skewed grid on the way.
  if (format == QvGridFileType::CCP4) return QvWriteCCP4Map(out, grid);
  const QvSkewGrid skew(grid);
  return QvWriteGridFile(out, skew.GetGridHandle().Grid(), format);
}

// The spacing argument matters only when source is not regular; a regular one is copied at the
// spacing it has.
bool QvSkewGridToScalarGrid(QvScalarGrid& dest, const QvSkewGrid& source, float spacing) {
  const int type = source.GetGridType();
  bool ok = true;
  if (source.IsRegular()) {
    dest = *source.GetFloatGrid();
  } else {
    QvVornGrid regular;
    ok = QvRegularizeGrid(regular, source.GetGridHandle().Grid(), spacing);
    dest = *regular.GetFloatGrid().GetGrid(0);
  }
  // Data and type go on after the assignments above, which replace dest as a whole.
  dest.CopyDataFrom(source.GetGridHandle().Grid());
  dest.SetGridType(type);
  return ok;
}

bool QvResampleScalarGrid(QvScalarGrid& target, const QvScalarGrid& source) {
  const int type = source.GetGridType();
  const QvVornGrid from(source);
  // Starts from target because its geometry fixes the sample points, and because points outside
  // source keep the values they had.
  QvVornGrid onto(target);
  const bool ok = QvResampleGrid(onto, from);
  target = *onto.GetFloatGrid().GetGrid(0);
  target.SetGridType(type);
  target.CopyDataFrom(source);
  return ok;
}

bool QvMakeGraspGrid(QvVornGrid& cube, const QvVornGrid& source) {
  cube = QvVornGrid();
  float mid[3];
  source.GetMid(mid[0], mid[1], mid[2]);
  cube.SetMid(mid[0], mid[1], mid[2]);
  if (!cube.SetDimensions(65, 65, 65)) return false;
  const unsigned longest = std::max({source.GetXDim(), source.GetYDim(), source.GetZDim()});
  float spacing = source.GetSpacing();
  // The factor is 1/65: a longest axis of 130 points at spacing 0.5 gives 130 * 0.5 / 65, about
  // 1.0. A source of 65 points or fewer keeps its spacing, and the cube may then reach past it.
  if (longest > 65) spacing = static_cast<float>(longest) * spacing * 0.015384615f;
  // Must be set before the resampling, since midpoint, dimensions and spacing together place the
  // cube's points.
  cube.SetSpacing(spacing);
  // A source that cannot be sampled must not be written as an all-zero cube.
  if (!QvResampleGrid(cube, source)) return false;
  return cube.HasFloatValues();
}

}  // namespace QvSystem
