// The "QvGridBase" record that every grid record carries first: point counts, midpoint,
// spacing and title, with flags telling which of them were set on the grid.

#ifndef QV_RECORDS_GRID_HEADER_H
#define QV_RECORDS_GRID_HEADER_H

#include <cstdint>
#include <string>

#include "foundation/byte_stream.h"
#include "records/record_framing.h"

namespace QvSystem {

// Flags byte of the record.
namespace QvGridHeaderFlag {
enum : unsigned char { XMid = 1, YMid = 2, ZMid = 4, Spacing = 8, Title = 16 };
}

struct QvGridHeader {
  uint32_t xDim = 0, yDim = 0, zDim = 0;
  float xMid = 0, yMid = 0, zMid = 0;
  float spacing = 0;
  unsigned char flags = 0;
  std::string title;
};

// Writes one "QvGridBase" record; true. The values are written whether or not their flags
// are set.
bool QvBWriteGridHeader(QvPlatform::qvostream& out, const QvGridHeader& header);

// The header of any grid with the grid-base getters (GetXDim ... GetSpacing, IsXMidSet ...
// IsSpacingSet, HasTitle, GetTitle).
template <class Grid>
QvGridHeader QvGridHeaderOf(const Grid& grid) {
  QvGridHeader header;
  header.xDim = grid.GetXDim();
  header.yDim = grid.GetYDim();
  header.zDim = grid.GetZDim();
  header.xMid = grid.GetXMid();
  header.yMid = grid.GetYMid();
  header.zMid = grid.GetZMid();
  header.spacing = grid.GetSpacing();
  header.flags = (grid.IsXMidSet() ? QvGridHeaderFlag::XMid : 0) |
                 (grid.IsYMidSet() ? QvGridHeaderFlag::YMid : 0) |
                 (grid.IsZMidSet() ? QvGridHeaderFlag::ZMid : 0) |
                 (grid.IsSpacingSet() ? QvGridHeaderFlag::Spacing : 0) |
                 (grid.HasTitle() ? QvGridHeaderFlag::Title : 0);
  grid.GetTitle(header.title);
  return header;
}

template <class Grid>
bool QvBWriteGridBase(QvPlatform::qvostream& out, const Grid& grid) {
  return QvBWriteGridHeader(out, QvGridHeaderOf(grid));
}

// Reads a "QvGridBase" body of length bytes: 8 when the flag, mark or flags byte is missing
// or the body ends after them, 4 for short numbers or title, else 0. Values written in the
// other byte order are turned; the title is the text before its first zero byte.
QvBReturn QvBReadGridHeader(QvPlatform::qvistream& in, uint64_t length, QvGridHeader& header);

}  // namespace QvSystem

#endif
