// GRD, the system's own binary grid file: a sequence of items, most led by a 32-bit state word
// (0 absent, 1 present, 2 present in the other byte order), storing a whole Vorn grid.

#ifndef QV_GRIDS_GRD_FILE_H
#define QV_GRIDS_GRD_FILE_H

#include "foundation/byte_stream.h"
#include "grids/vorn_grid.h"

namespace QvSystem {

// Writes every item in the host's byte order; true.
bool QvWriteGRD(QvPlatform::qvostream& out, const QvVornGrid& grid);
// Clears the grid and reads one file. Value counts are checked against the bytes the input
// still holds before anything is allocated for them.
bool QvReadGRD(QvPlatform::qvistream& in, QvVornGrid& grid);

}  // namespace QvSystem

#endif  // QV_GRIDS_GRD_FILE_H
