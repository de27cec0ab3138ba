// Grid files: the format enumeration and names, the read and write entry points for scalar
// and skewed grids, and the dispatch to the per-format readers and writers. The caller always
// names the format; nothing is guessed from names or content. Streams are neither opened nor
// closed here.

#ifndef QV_GRIDS_GRID_FILES_H
#define QV_GRIDS_GRID_FILES_H

#include "foundation/byte_stream.h"
#include "grids/skew_grid.h"

namespace QvSystem {

namespace QvGridFileType {
enum : int { Undefined = 0, GRASP = 1, GRD = 2, CCP4 = 3, XPLOR = 4, Ascii = 5 };
}

// "GRASP Grid", "Trelvan Grid", "CCP4 Map", "XPLOR Map", "Ascii Grid"; "UNDEFINED" otherwise.
const char* QvGetGridFileTypeName(int format);

bool QvReadGrid(QvPlatform::qvistream& in, QvSkewGrid& grid, int format);
// Reads into a temporary, so the caller's grid is untouched when the file read fails.
bool QvReadGrid(QvPlatform::qvistream& in, QvScalarGrid& grid, int format);
bool QvWriteGrid(QvPlatform::qvostream& out, const QvSkewGrid& grid, int format);
bool QvWriteGrid(QvPlatform::qvostream& out, const QvScalarGrid& grid, int format);

bool QvReadGridFile(QvPlatform::qvistream& in, QvVornGrid& grid, int format);
bool QvWriteGridFile(QvPlatform::qvostream& out, const QvVornGrid& grid, int format);

// A regular grid keeps its values as they are; a skewed one is regularised (spacing 0: its
// own). The source's generic data and grid type go onto dest in both cases.
bool QvSkewGridToScalarGrid(QvScalarGrid& dest, const QvSkewGrid& source, float spacing = 0.0f);
// Samples source at target's points; target gets source's grid type and generic data.
bool QvResampleScalarGrid(QvScalarGrid& target, const QvScalarGrid& source);
// x * y * z, or 0 after the size warning when the product exceeds the signed 32-bit range.
int QvCheckSignedGridSize(int x, int y, int z);

// The 65-point cube a phimap file holds, covering source's longest axis; false when the cube
// cannot be made or holds no values.
bool QvMakeGraspGrid(QvVornGrid& cube, const QvVornGrid& source);

}  // namespace QvSystem

#endif  // QV_GRIDS_GRID_FILES_H
