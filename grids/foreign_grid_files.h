// The text and Fortran-record grid formats: GRASP phimap files (a 65-point cube, big-endian
// records), Ascii grid files (keyword lines, one value per line) and XPLOR maps (formatted or
// binary, read only).

#ifndef QV_GRIDS_FOREIGN_GRID_FILES_H
#define QV_GRIDS_FOREIGN_GRID_FILES_H

#include <string>

#include "foundation/byte_stream.h"
#include "grids/vorn_grid.h"

namespace QvSystem {

constexpr unsigned kQvPhimapPoints = 65u * 65u * 65u;

// Writes the five records; false when the stream takes fewer bytes.
bool QvWritePhimap(QvPlatform::qvostream& out, const float* values, float scale,
                   const float centre[3]);
// Reads the five records; false for a cut file or record markers of the wrong lengths (in
// either byte order).
bool QvReadPhimap(QvPlatform::qvistream& in, float* values, float& scale, float centre[3]);
// One text record; empty after the warning for a length of 128 or more.
std::string QvReadPhimapText(QvPlatform::qvistream& in);

bool QvWriteAsciiGrid(QvPlatform::qvostream& out, const QvFixedGrid<float>& grid);
// Parses into a float grid; values go only within its size.
bool QvParseAsciiGrid(QvPlatform::qvistream& in, QvGrid<float>& grid);
bool QvReadAsciiGrid(QvPlatform::qvistream& in, QvVornGrid& grid);
bool QvMatchVornGridGeometry(QvVornGrid& grid, const QvGridBase& other);

bool QvReadXPLOR(QvPlatform::qvistream& in, QvVornGrid& grid);
// Tokens beginning with a digit, each running to the next blank.
int QvCountNumbers(const std::string& text);

}  // namespace QvSystem

#endif  // QV_GRIDS_FOREIGN_GRID_FILES_H
