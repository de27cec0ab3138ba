#include "grids/grd_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>   // the title is formatted with "%-78s"
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error_handler.h"
#include "grids/grid_files.h"
#include "grids/stream_bounds.h"
#include "records/record_framing.h"

namespace QvSystem {

namespace {

using QvPlatform::qvistream;
using QvPlatform::qvostream;

void WriteInt(qvostream& out, std::int32_t value) { out.write(&value, 4); }
void WriteReal(qvostream& out, float value) { out.write(&value, 4); }
void WriteItem(qvostream& out, bool present, float value) {
  WriteInt(out, present ? 1 : 0);
  if (present) WriteReal(out, value);
}

// Reads item by item, reversing payloads once item 2 has said the file is byte-reversed.
class GrdReader {
 public:
  explicit GrdReader(qvistream& in) : in_(in) {}

  bool State(std::int32_t& state) {
    if (!QvBReadSwapped32(in_, &state, 4, false)) return false;
    if (state < 0 || state > 2) {
      QvErrorHandler::Warning("Corrupt state read from GRD file: %i", state);
      return false;
    }
    return true;
  }
  template <class T>
  bool Value(T& value) {
    return QvBReadSwapped32(in_, &value, 4, swap_);
  }
  // count values of 4 bytes into dest. When the input's size is known the count is checked
  // against what remains before dest is sized; otherwise the values arrive in bounded chunks,
  // so a damaged count never allocates more than the input holds.
  template <class T, class Sizer>
  bool Values(std::uint64_t count, Sizer&& sizeDest) {
    const std::uint64_t remaining = QvRemainingBytes(in_);
    if (remaining != UINT64_MAX) {
      if (count > remaining / 4) return false;
      T* dest = sizeDest();
      return dest != nullptr && QvBReadSwapped32(in_, dest, count * 4, swap_);
    }
    constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
    std::vector<T> staged;
    while (staged.size() < count) {
      const std::uint64_t take = std::min<std::uint64_t>(kChunk, count - staged.size());
      const std::size_t at = staged.size();
      staged.resize(at + take);
      if (!QvBReadSwapped32(in_, staged.data() + at, take * 4, swap_)) return false;
    }
    T* dest = sizeDest();
    if (dest == nullptr) return false;
    std::memcpy(dest, staged.data(), count * 4);
    return true;
  }
  void SetSwap(bool swap) { swap_ = swap; }
  bool AtEnd() { return in_.peek() < 0; }

 private:
  qvistream& in_;
  bool swap_ = false;
};

std::int64_t CheckedPoints(std::int32_t x, std::int32_t y, std::int32_t z) {
  const int n = QvCheckSignedGridSize(x, y, z);
  if (n < 1 || x < 1 || y < 1 || z < 1) {
    QvErrorHandler::Warning("Attempting to read a grid with bad dimensions: %i x %i x %i", x, y,
                            z);
    return 0;
  }
  return n;
}

bool IsZeroOrNaN(float value) { return value == 0.0f || std::isnan(value); }

// Value sets 1 to sets - 1 of one kind. They need value set 0 sized to the same points: a
// file that stores further sets without the first cannot make the reader write past them.
template <class T>
bool ReadFurtherSets(GrdReader& reader, QvVornGrid& grid, QvMultiGrid<T>& multi,
                     std::int32_t sets, bool (QvVornGrid::*setCount)(unsigned),
                     const std::int32_t* counts) {
  if (sets <= 0) return false;
  if (sets == 1) return (grid.*setCount)(1);
  const std::int64_t points = CheckedPoints(counts[0], counts[1], counts[2]);
  if (points < 1 || static_cast<std::int64_t>(multi.GetSize()) != points) return false;
  const std::uint64_t extra = static_cast<std::uint64_t>(sets - 1) * points;
  return reader.Values<T>(extra, [&]() -> T* {
    if (!(grid.*setCount)(static_cast<unsigned>(sets))) return nullptr;
    return multi.GetValues() + points;
  });
}

}  // namespace

bool QvWriteGRD(qvostream& out, const QvVornGrid& grid) {
  const QvMultiGrid<float>& floats = grid.GetFloatGrid();
  const QvMultiGrid<int>& ints = grid.GetIntGrid();
  // 1: the title, cut to 79 characters, "%-78s", NUL-padded to 80 bytes.
  WriteInt(out, grid.HasTitle() ? 1 : 0);
  if (grid.HasTitle()) {
    char payload[80] = {};
    std::snprintf(payload, sizeof payload, "%-78s", grid.GetTitle().substr(0, 79).c_str());
    out.write(payload, 80);
  }
  // 2 to 5: midpoint and spacing, when they were set.
  WriteItem(out, floats.IsXMidSet(), floats.GetXMid());
  WriteItem(out, floats.IsYMidSet(), floats.GetYMid());
  WriteItem(out, floats.IsZMidSet(), floats.GetZMid());
  WriteItem(out, floats.IsSpacingSet(), floats.GetSpacing());
  // 6 to 8: counts, negated along periodic axes.
  const unsigned periodic = grid.GetPeriodicFlags();
  const unsigned dims[3] = {grid.GetXDim(), grid.GetYDim(), grid.GetZDim()};
  for (int a = 0; a < 3; ++a) {
    const std::int32_t n = static_cast<std::int32_t>(dims[a]);
    WriteInt(out, 1);
    WriteInt(out, (periodic & (1u << a)) ? -n : n);
  }
  const std::uint64_t points = grid.GetSize();
  // 9, 10: value set 0 of each kind.
  WriteInt(out, grid.HasFloatValues() ? 1 : 0);
  if (grid.HasFloatValues()) out.write(floats.GetValues(), points * 4);
  WriteInt(out, grid.HasIntValues() ? 1 : 0);
  if (grid.HasIntValues()) out.write(ints.GetValues(), points * 4);
  // 11: the cell matrix.
  float matrix[9];
  const bool hasMatrix = grid.GetMatrix(matrix);
  WriteInt(out, hasMatrix ? 1 : 0);
  if (hasMatrix) out.write(matrix, sizeof matrix);
  // 12, 13: the numbers of value sets, with a state word of their own.
  const std::int32_t n = static_cast<std::int32_t>(grid.GetNumFloatValues());
  const std::int32_t m = static_cast<std::int32_t>(grid.GetNumIntValues());
  WriteInt(out, n >= 1 ? 1 : 0);
  WriteInt(out, n);
  WriteInt(out, m >= 1 ? 1 : 0);
  WriteInt(out, m);
  // 14, 15: the further value sets.
  for (std::int32_t set = 1; set < n; ++set) out.write(floats.GetValues() + set * points, points * 4);
  for (std::int32_t set = 1; set < m; ++set) out.write(ints.GetValues() + set * points, points * 4);
  // 16 to 19: cell, intervals, space group, grid type.
  float cell[6];
  grid.GetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  out.write(cell, sizeof cell);
  unsigned intervals[3];
  grid.GetIntervals(intervals[0], intervals[1], intervals[2]);
  out.write(intervals, sizeof intervals);
  WriteInt(out, grid.GetSpaceGroup());
  WriteInt(out, grid.GetGridType());
  return true;
}

bool QvReadGRD(qvistream& in, QvVornGrid& grid) {
  grid.Clear();
  GrdReader reader(in);
  QvMultiGrid<float>& floats = grid.GetFloatGrid();
  QvMultiGrid<int>& ints = grid.GetIntGrid();
  std::int32_t state = 0;

  // 1: title; trailing white space is looked for in the first 78 bytes only.
  if (!reader.State(state)) return false;
  if (state != 0) {
    char payload[80] = {};
    if (in.read(payload, 80) != 80) return false;
    auto isBlank = [](char c) { return c != '\0' && std::strchr(" \t\f\v\n\r", c) != nullptr; };
    int last = -1;
    for (int i = 0; i < 78; ++i)
      if (!isBlank(payload[i])) last = i;
    if (last >= 0) std::memset(payload + last + 1, 0, 80 - (last + 1));
    // A NUL inside the payload ends the title early; white space before it goes too, as the
    // writer's padding would take it on the next read.
    std::size_t length = ::strnlen(payload, 80);
    if (last >= 0 && length <= static_cast<std::size_t>(last))
      while (length > 0 && isBlank(payload[length - 1])) --length;
    grid.SetTitle(std::string(payload, length));
  }
  // 2 to 5: midpoint (item 2 decides the byte order) and spacing.
  // A switch rather than an array of member pointers: the sanitizer's bounds check misreads
  // indexing into arrays of pointers to virtual members.
  auto setMid = [](QvGridBase& g, int axis, float v) {
    switch (axis) {
      case 0: return g.SetXMid(v);
      case 1: return g.SetYMid(v);
      default: return g.SetZMid(v);
    }
  };
  for (int a = 0; a < 3; ++a) {
    if (!reader.State(state)) return false;
    if (a == 0) reader.SetSwap(state == 2);
    if (state == 0) continue;
    float value;
    if (!reader.Value(value)) return false;
    if (!setMid(ints, a, value) || !setMid(floats, a, value)) return false;
  }
  if (!reader.State(state)) return false;
  if (state != 0) {
    float spacing;
    if (!reader.Value(spacing)) return false;
    if (!ints.SetSpacing(spacing) || !floats.SetSpacing(spacing)) return false;
  }
  // 6 to 8: counts.
  std::int32_t counts[3] = {0, 0, 0};
  for (std::int32_t& count : counts) {
    if (!reader.State(state)) return false;
    if (state != 0 && !reader.Value(count)) return false;
  }
  // 9: float value set 0; negative counts mark periodic axes.
  if (!reader.State(state)) return false;
  if (state != 0) {
    // The most negative count has no positive counterpart: it is a bad count, not a
    // periodic one.
    if (counts[0] == INT32_MIN || counts[1] == INT32_MIN || counts[2] == INT32_MIN) {
      QvErrorHandler::Warning("Attempting to read a grid with bad dimensions: %i x %i x %i",
                              counts[0], counts[1], counts[2]);
      return false;
    }
    if (counts[0] < 0) counts[0] = -counts[0], grid.SetPeriodicX();
    if (counts[1] < 0) counts[1] = -counts[1], grid.SetPeriodicY();
    if (counts[2] < 0) counts[2] = -counts[2], grid.SetPeriodicZ();
    const std::int64_t points = CheckedPoints(counts[0], counts[1], counts[2]);
    if (points < 1) return false;
    const bool ok = reader.Values<float>(static_cast<std::uint64_t>(points), [&]() -> float* {
      return floats.SetDimensions(counts[0], counts[1], counts[2]) ? floats.GetValues() : nullptr;
    });
    if (!ok) return false;
  }
  // 10: integer value set 0.
  if (!reader.State(state)) return false;
  if (state != 0) {
    const std::int64_t points = CheckedPoints(counts[0], counts[1], counts[2]);
    if (points < 1) return false;
    const bool ok = reader.Values<int>(static_cast<std::uint64_t>(points), [&]() -> int* {
      return ints.SetDimensions(counts[0], counts[1], counts[2]) ? ints.GetValues() : nullptr;
    });
    if (!ok) return false;
  }
  // 11: cell matrix.
  if (!reader.State(state)) return false;
  if (state != 0) {
    float matrix[9];
    for (float& entry : matrix)
      if (!reader.Value(entry)) return false;
    grid.SetHasUnitCell(true);
    grid.SetMatrix(matrix);
  }
  // 12, 13: numbers of value sets (their state words are not checked).
  std::int32_t words[4];
  for (std::int32_t& word : words)
    if (!reader.Value(word)) return false;
  const std::int32_t n = words[1], m = words[3];
  // 14, 15: further value sets, only into grids sized for them.
  if (!ReadFurtherSets<float>(reader, grid, floats, n, &QvVornGrid::SetNumFloatValues, counts) ||
      !ReadFurtherSets<int>(reader, grid, ints, m, &QvVornGrid::SetNumIntValues, counts))
    return false;
  // 16 to 19 are optional.
  if (reader.AtEnd()) return true;
  float cell[6];
  for (float& value : cell)
    if (!reader.Value(value)) return false;
  std::uint32_t intervals[3];
  for (std::uint32_t& value : intervals)
    if (!reader.Value(value)) return false;
  bool allSet = intervals[0] != 0 && intervals[1] != 0 && intervals[2] != 0;
  for (float value : cell) allSet = allSet && !IsZeroOrNaN(value);
  if (allSet) {
    // The default cell of a regular grid (identity matrix, right angles, lengths of counts x
    // spacing) keeps its stored matrix and spacing: recomputing them can round the diagonal
    // off 1 and the spacing by an ulp, and the grid would then be resampled on the way back
    // to a scalar grid although nothing about it is skewed.
    float stored[9];
    const bool hadMatrix = grid.GetMatrix(stored);
    const float spacing = floats.GetSpacing();
    const bool identity = hadMatrix && stored[0] == 1 && stored[4] == 1 && stored[8] == 1 &&
                          stored[1] == 0 && stored[2] == 0 && stored[3] == 0 && stored[5] == 0 &&
                          stored[6] == 0 && stored[7] == 0;
    const bool defaultCell =
        identity && cell[3] == 90 && cell[4] == 90 && cell[5] == 90 &&
        cell[0] == static_cast<float>(intervals[0]) * spacing &&
        cell[1] == static_cast<float>(intervals[1]) * spacing &&
        cell[2] == static_cast<float>(intervals[2]) * spacing;
    grid.SetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], intervals[0],
                     intervals[1], intervals[2]);
    if (defaultCell) {
      grid.SetMatrix(stored);
      ints.SetSpacing(spacing);
      floats.SetSpacing(spacing);
    }
  }
  std::int32_t spaceGroup = 0, gridType = 0;
  if (!reader.Value(spaceGroup)) return false;
  if (spaceGroup != 0) grid.SetSpaceGroup(spaceGroup);
  if (!reader.Value(gridType)) return false;
  if (gridType != 0) grid.SetGridType(gridType);
  return true;
}

}  // namespace QvSystem
