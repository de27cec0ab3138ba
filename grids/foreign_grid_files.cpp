#include "grids/foreign_grid_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error_handler.h"
#include "foundation/string_utils.h"
#include "grids/ccp4_map.h"
#include "grids/grid_files.h"
#include "grids/grid_text.h"
#include "grids/stream_bounds.h"
#include "records/record_framing.h"

namespace QvSystem {

namespace {

using QvPlatform::qvistream;
using QvPlatform::qvostream;

// ---- phimap records: big-endian markers and reals

uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

bool PutBig32(qvostream& out, uint32_t v) {
  const uint32_t big = Swap32(v);  // the host is little-endian
  return out.write(&big, 4) == 4;
}

bool PutTextRecord(qvostream& out, const std::string& text) {
  return PutBig32(out, static_cast<uint32_t>(text.size())) &&
         out.write(text.data(), text.size()) == text.size() &&
         PutBig32(out, static_cast<uint32_t>(text.size()));
}

// A marker of the expected length in either byte order.
bool ReadMarker(qvistream& in, uint32_t expected) {
  uint32_t marker;
  if (in.read(&marker, 4) != 4) return false;
  return marker == expected || Swap32(marker) == expected;
}

bool ReadTextRecord(qvistream& in, std::size_t expected) {
  const std::string text = QvReadPhimapText(in);
  return text.size() == expected;
}

}  // namespace

bool QvWritePhimap(qvostream& out, const float* values, float scale, const float centre[3]) {
  bool ok = PutTextRecord(out, "now starting phimap ") &&
            PutTextRecord(out, "potential Phimap written from within Grasp" + std::string(28, ' '));
  ok = ok && PutBig32(out, kQvPhimapPoints * 4);
  std::vector<uint32_t> big(kQvPhimapPoints);
  std::memcpy(big.data(), values, kQvPhimapPoints * 4);
  for (uint32_t& v : big) v = Swap32(v);
  ok = ok && out.write(big.data(), kQvPhimapPoints * 4) == kQvPhimapPoints * 4;
  ok = ok && PutBig32(out, kQvPhimapPoints * 4) && PutTextRecord(out, " end of phimap  ");
  ok = ok && PutBig32(out, 16);
  const float tail[4] = {scale, centre[0], centre[1], centre[2]};
  for (float v : tail) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    ok = ok && PutBig32(out, bits);
  }
  return ok && PutBig32(out, 16);
}

std::string QvReadPhimapText(qvistream& in) {
  int length = 0;
  for (int i = 0; i < 4; ++i) {
    const int byte = in.get();
    if (byte < 0) return std::string();
    if (length == 0 && byte != 0) length = byte;
  }
  if (length >= 128) {
    QvErrorHandler::Warning("Invalid line length in Grasp grid file");
    return std::string();
  }
  std::string text;
  if (in.read(text, static_cast<uint64_t>(length)) != static_cast<uint64_t>(length)) return {};
  uint32_t trailer;
  if (in.read(&trailer, 4) != 4) return {};
  return text;
}

// Every record must be there with its markers: a cut or foreign file is refused rather than
// read into a cube of stale values.
bool QvReadPhimap(qvistream& in, float* values, float& scale, float centre[3]) {
  if (!ReadTextRecord(in, 20) || !ReadTextRecord(in, 70)) return false;
  if (!ReadMarker(in, kQvPhimapPoints * 4)) return false;
  if (!QvBReadSwapped32(in, values, kQvPhimapPoints * 4, true)) return false;
  if (!ReadMarker(in, kQvPhimapPoints * 4) || !ReadTextRecord(in, 16)) return false;
  if (!ReadMarker(in, 16)) return false;
  float tail[4];
  if (!QvBReadSwapped32(in, tail, 16, true) || !ReadMarker(in, 16)) return false;
  scale = tail[0];
  std::copy_n(tail + 1, 3, centre);
  return true;
}

// ---- Ascii grids

bool QvWriteAsciiGrid(qvostream& out, const QvFixedGrid<float>& grid) {
  std::string text = "Title: " + grid.GetTitle() + "\n";
  text += "Mid: " + QvGridPad(QvGridFixed6(grid.GetXMid()), 12) + " " +
          QvGridPad(QvGridFixed6(grid.GetYMid()), 12) + " " +
          QvGridPad(QvGridFixed6(grid.GetZMid()), 12) + "\n";
  text += "Dim: " + QvGridPad(std::to_string(grid.GetXDim()), 6) + " " +
          QvGridPad(std::to_string(grid.GetYDim()), 6) + " " +
          QvGridPad(std::to_string(grid.GetZDim()), 6) + "\n";
  text += "Spacing: " + QvGridPad(QvGridFixed6(grid.GetSpacing()), 12) + "\nValues:\n";
  bool ok = out.write(text.data(), text.size()) == text.size();
  const float* values = grid.GetValues();
  std::string line;
  for (unsigned i = 0; ok && values != nullptr && i < grid.GetSize(); ++i) {
    line = QvGridPad(QvGridScientific6(values[i]), -12);
    line.push_back('\n');
    ok = out.write(line.data(), line.size()) == line.size();
  }
  return ok && out.flush();
}

bool QvParseAsciiGrid(qvistream& in, QvGrid<float>& grid) {
  std::string line;
  std::vector<std::string> tokens;
  auto header = [&](const char* keyword, std::size_t count, const char* failure) {
    tokens.clear();
    if (!in.getline(line)) line.clear();
    QvTokenize(tokens, line, " \t\n", true);
    const bool ok = !tokens.empty() && tokens[0] == keyword &&
                    (count == 0 ? true : tokens.size() == count);
    if (!ok) QvErrorHandler::Warning(failure);
    return ok;
  };
  if (!header("Title:", 0, "Problem reading Title: line in Ascii grid")) return false;
  if (tokens.size() > 1) {
    std::string title = tokens[1];
    for (std::size_t i = 2; i < tokens.size(); ++i) title += " " + tokens[i];
    grid.SetTitle(title);
  }
  // A header value the grid refuses fails the read: the counts below index the values.
  if (!header("Mid:", 4, "Problem reading Mid: line in Ascii grid")) return false;
  float mid[3];
  for (int a = 0; a < 3; ++a) QvGridTextToFloat(tokens[1 + a], mid[a]);
  if (!grid.SetMid(mid[0], mid[1], mid[2])) {
    QvErrorHandler::Warning("Problem reading Mid: line in Ascii grid");
    return false;
  }
  if (!header("Dim:", 4, "Problem reading Dim: line in Ascii grid")) return false;
  unsigned dims[3];
  for (int a = 0; a < 3; ++a) QvStringToUInt(tokens[1 + a], dims[a], 10);
  // Counts the grid refuses (0, or a product beyond 32 bits after its size warning) fail here;
  // the values are only sized once it is known that they can arrive.
  const unsigned total = QvCheckGridSize(dims[0], dims[1], dims[2]);
  if (total == 0) {
    QvErrorHandler::Warning("Problem reading Dim: line in Ascii grid");
    return false;
  }
  if (!header("Spacing:", 2, "Problem reading Spacing: line in Ascii grid")) return false;
  float spacing;
  QvGridTextToFloat(tokens[1], spacing);
  if (!grid.SetSpacing(spacing)) {
    QvErrorHandler::Warning("Problem reading Spacing: line in Ascii grid");
    return false;
  }
  if (!header("Values:", 1, "Problem reading Values: line in Ascii grid")) return false;

  // One value per line; a line that does not convert leaves its value as it was.
  auto next = [&](unsigned found, float& value) {
    if (!in.getline(line)) {
      QvErrorHandler::Warning("Reached early end-of-file.");
      QvErrorHandler::Warning("Expected grid size: %u, found: %u", total, found);
      return false;
    }
    float read;
    if (QvGridTextToFloat(line, read))
      value = read;
    else
      QvErrorHandler::Warning("Could not read floating point value from the text '%s'",
                              line.c_str());
    return true;
  };
  // Every value line takes at least one byte. When the input is known to hold that many, the
  // values go straight into the grid; otherwise they are gathered as they arrive, so a count
  // the input does not hold never allocates more than the input brings.
  const std::uint64_t remaining = QvRemainingBytes(in);
  if (remaining != UINT64_MAX && total <= remaining) {
    if (!grid.SetDimensions(dims[0], dims[1], dims[2])) return false;
    float* values = grid.GetValues();
    for (unsigned n = 0; n < total; ++n)
      if (!next(n, values[n])) return false;
    return true;
  }
  std::vector<float> arrived;
  for (unsigned n = 0; n < total; ++n) {
    float value = 0.0f;
    if (!next(n, value)) return false;
    arrived.push_back(value);
  }
  if (!grid.SetDimensions(dims[0], dims[1], dims[2])) return false;
  std::copy(arrived.begin(), arrived.end(), grid.GetValues());
  return true;
}

bool QvMatchVornGridGeometry(QvVornGrid& grid, const QvGridBase& other) {
  if (grid.GetXDim() == other.GetXDim() && grid.GetYDim() == other.GetYDim() &&
      grid.GetZDim() == other.GetZDim() && grid.GetXMid() == other.GetXMid() &&
      grid.GetYMid() == other.GetYMid() && grid.GetZMid() == other.GetZMid() &&
      grid.GetSpacing() == other.GetSpacing())
    return true;
  return grid.SetSpacing(other.GetSpacing()) &&
         grid.SetDimensions(other.GetXDim(), other.GetYDim(), other.GetZDim()) &&
         grid.SetMid(other.GetXMid(), other.GetYMid(), other.GetZMid());
}

bool QvReadAsciiGrid(qvistream& in, QvVornGrid& grid) {
  QvGrid<float> parsed;
  const bool ok = QvParseAsciiGrid(in, parsed);
  if (!QvMatchVornGridGeometry(grid, parsed)) return false;
  grid.SetTitle(parsed.GetTitle());
  QvCopyGridValues<float>(*grid.GetFloatGrid().GetGrid(0), parsed);
  return ok;
}

// ---- XPLOR maps

int QvCountNumbers(const std::string& text) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    // A token counts when it starts like a number: a digit, or a sign or point before one.
    std::size_t k = i;
    while (k < j && k < i + 2 && (text[k] == '-' || text[k] == '+' || text[k] == '.')) ++k;
    if (k < j && std::isdigit(static_cast<unsigned char>(text[k]))) ++count;
    i = j;
  }
  return count;
}

namespace {

// The leading integer of a line, as "%d" reads it.
bool LeadingInt(const std::string& line, std::size_t& at, long& value) {
  while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
  std::size_t begin = at;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
  const std::size_t digits = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  if (at == digits) {
    at = begin;
    return false;
  }
  value = std::strtol(line.c_str() + begin, nullptr, 10);
  return true;
}

const char* const kOrders[] = {"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"};

// Lines of an in-memory text, with the stream's line rule (LF, CR or CR LF).
class Lines {
 public:
  explicit Lines(const std::string& text) { in_.openstring(text.data(), text.size(), false); }
  bool Next(std::string& line) { return in_.getline(line); }
  QvPlatform::qvisstream& Stream() { return in_; }

 private:
  QvPlatform::qvisstream in_;
};

struct XplorHeader {
  long na = 0, amin = 0, amax = 0, nb = 0, bmin = 0, bmax = 0, nc = 0, cmin = 0, cmax = 0;
  float cell[6] = {0, 0, 0, 0, 0, 0};
  std::string order;
};

// Sizes, strides and placement shared by both forms.
struct Placement {
  int32_t n[3], first[3], last[3];
  int slow, middle, fast;  // grid axes of the file's axes
  std::size_t total;
};

bool Place(const XplorHeader& h, Placement& p) {
  const long mins[3] = {h.amin, h.bmin, h.cmin}, maxs[3] = {h.amax, h.bmax, h.cmax};
  const char* names = "XYZ";
  const long intervals[3] = {h.na, h.nb, h.nc};
  for (int a = 0; a < 3; ++a) {
    auto outOfRange = [&] {
      QvErrorHandler::Warning("XPLOR map indices out of range along %c: %ld to %ld", names[a],
                              mins[a], maxs[a]);
      return false;
    };
    // The header numbers come from strtol, which clamps at the long range: they are brought
    // within the range of a grid before any arithmetic on them.
    if (mins[a] < -kQvMaxMapIndex || mins[a] > kQvMaxMapIndex || maxs[a] < -kQvMaxMapIndex ||
        maxs[a] > kQvMaxMapIndex)
      return outOfRange();
    const int64_t count = int64_t{maxs[a]} - mins[a] + 1;
    if (count < 0) {
      QvErrorHandler::Warning("Invalid %c dimensions for XPLOR file reading: %ld < %ld", names[a],
                              maxs[a] + 1, mins[a]);
      return false;
    }
    // A whole cell along the axis gains the repeated boundary index.
    const int64_t end = int64_t{maxs[a]} + 1 + (intervals[a] == count ? 1 : 0);
    if (!QvMapIndicesInRange(mins[a], end)) return outOfRange();
    p.first[a] = static_cast<int32_t>(mins[a]);
    p.last[a] = static_cast<int32_t>(maxs[a]);
    p.n[a] = static_cast<int32_t>(count);
  }
  if (h.na < 0 || h.nb < 0 || h.nc < 0 || h.na > INT32_MAX || h.nb > INT32_MAX ||
      h.nc > INT32_MAX) {
    QvErrorHandler::Warning("Invalid XPLOR cell intervals: %ld %ld %ld", h.na, h.nb, h.nc);
    return false;
  }
  if (h.order.size() != 3 ||
      std::find_if(std::begin(kOrders), std::end(kOrders),
                   [&](const char* o) { return h.order == o; }) == std::end(kOrders)) {
    QvErrorHandler::Warning("XPLOR: Axes mode %s is not recognized.", h.order.c_str());
    return false;
  }
  p.slow = h.order[0] - 'X';
  p.middle = h.order[1] - 'X';
  p.fast = h.order[2] - 'X';
  const int total = QvCheckSignedGridSize(p.n[0], p.n[1], p.n[2]);
  if (total <= 0) {
    // An overflow has had its warning; an empty range has not.
    if (p.n[0] == 0 || p.n[1] == 0 || p.n[2] == 0)
      QvErrorHandler::Warning("XPLOR map holds no values: %i x %i x %i", p.n[0], p.n[1], p.n[2]);
    return false;
  }
  p.total = static_cast<std::size_t>(total);
  return true;
}

std::size_t Index(const Placement& p, int32_t s, int32_t m, int32_t f) {
  int32_t idx[3];
  idx[p.slow] = s;
  idx[p.middle] = m;
  idx[p.fast] = f;
  return static_cast<std::size_t>(idx[0]) +
         static_cast<std::size_t>(p.n[0]) * (idx[1] + static_cast<std::size_t>(p.n[1]) * idx[2]);
}

bool Finish(QvVornGrid& grid, const XplorHeader& h, const Placement& p, std::vector<float>& values) {
  unsigned full = 0;
  const long intervals[3] = {h.na, h.nb, h.nc};
  for (int a = 0; a < 3; ++a)
    if (intervals[a] == p.n[a]) full |= 1u << a;
  grid.Clear();
  int32_t end[3] = {p.last[0] + 1, p.last[1] + 1, p.last[2] + 1};
  if (!QvSetGridFromMap(grid, values, h.cell, static_cast<unsigned>(h.na),
                        static_cast<unsigned>(h.nb), static_cast<unsigned>(h.nc), end, p.first,
                        full))
    return false;
  grid.SetTitle("xplor");
  return true;
}

bool ReadFormatted(const std::string& text, QvVornGrid& grid) {
  Lines lines(text);
  std::string line;
  long ntitle = -1;
  while (lines.Next(line)) {
    if (QvCountNumbers(line) == 0) continue;
    std::size_t at = 0;
    if (LeadingInt(line, at, ntitle)) break;
  }
  if (ntitle < 0) {
    QvErrorHandler::Warning("Failed to retrieve number of title lines");
    return false;
  }
  auto noHeader = [](const char* what) {
    QvErrorHandler::Warning("XPLOR map header has no %s", what);
    return false;
  };
  for (long i = 0; i < ntitle; ++i)
    if (!lines.Next(line)) return noHeader("grid line after its title lines");
  XplorHeader h;
  if (!lines.Next(line)) return noHeader("grid line after its title lines");
  long nine[9];
  std::size_t at = 0;
  int got = 0;
  while (got < 9 && LeadingInt(line, at, nine[got])) ++got;
  // Without its nine numbers or its cell the header is undefined: no grid is built on it.
  if (got != 9) return noHeader("line of nine grid numbers");
  h.na = nine[0], h.amin = nine[1], h.amax = nine[2], h.nb = nine[3], h.bmin = nine[4];
  h.bmax = nine[5], h.nc = nine[6], h.cmin = nine[7], h.cmax = nine[8];
  if (!lines.Next(line)) return noHeader("unit cell line");
  if (QvCountNumbers(line) != 6 && line.size() != 72) return noHeader("unit cell line");
  for (int i = 0; i < 6; ++i) {
    const std::size_t from = 12 * static_cast<std::size_t>(i);
    if (from >= line.size() || !QvGridTextToFloat(line.substr(from, 12), h.cell[i]))
      return noHeader("unit cell line");
  }
  bool found = false;
  while (!found && lines.Next(line))
    for (const char* order : kOrders)
      if (line.find(order) != std::string::npos) {
        h.order = order;
        found = true;
        break;
      }
  if (!found) {
    QvErrorHandler::Warning("Could not find the ordering specification");
    return false;
  }
  Placement p;
  if (!Place(h, p)) return false;
  // Each value takes at least one character of what follows, so a count the rest of the text
  // cannot hold is refused before anything is allocated for it.
  const int64_t here = lines.Stream().tell();
  const uint64_t left =
      here >= 0 && static_cast<uint64_t>(here) <= text.size() ? text.size() - here : 0;
  if (p.total > left) {
    QvErrorHandler::Warning(
        "XPLOR map of %i x %i x %i values is longer than the %llu bytes after its header", p.n[0],
        p.n[1], p.n[2], static_cast<unsigned long long>(left));
    return false;
  }
  std::vector<float> values(p.total);
  std::string current;
  std::size_t pos = 0;
  auto field = [&](float& value) {
    if (pos >= current.size()) {
      if (!lines.Next(current)) current.clear();
      pos = 0;
    }
    const std::string text = current.substr(pos, 12);
    pos += 12;
    if (!QvGridTextToFloat(text, value)) {
      QvErrorHandler::Warning("Unable to convert string to number while reading XPLOR file: %s",
                              text.c_str());
      return false;
    }
    return true;
  };
  for (int32_t s = 0; s < p.n[p.slow]; ++s) {
    // The section line: the next line holding a number.
    do {
      if (!lines.Next(line)) {
        QvErrorHandler::Warning("Unable to convert string to number while reading XPLOR file: %s", "");
        return false;
      }
    } while (QvCountNumbers(line) == 0);
    current.clear();
    pos = 0;
    for (int32_t m = 0; m < p.n[p.middle]; ++m)
      for (int32_t f = 0; f < p.n[p.fast]; ++f)
        if (!field(values[Index(p, s, m, f)])) return false;
  }
  return Finish(grid, h, p, values);
}

bool ReadBinary(const std::string& text, QvVornGrid& grid) {
  std::size_t at = 0;
  auto take = [&](void* dest, std::size_t n) {
    if (at + n > text.size()) return false;
    if (dest) std::memcpy(dest, text.data() + at, n);
    at += n;
    return true;
  };
  auto cutHeader = [] {
    QvErrorHandler::Warning("XPLOR map ends within its header");
    return false;
  };
  int32_t ntitle;
  if (!take(nullptr, 4) || !take(&ntitle, 4) || !take(nullptr, 80 * static_cast<std::size_t>(ntitle) + 8))
    return cutHeader();
  int32_t nine[9];
  double cell[6];
  char order[4] = {0, 0, 0, 0};  // the axis text is NUL-terminated here
  if (!take(nine, 36) || !take(nullptr, 8) || !take(cell, 48) || !take(nullptr, 8) ||
      !take(order, 3) || !take(nullptr, 4))
    return cutHeader();
  XplorHeader h;
  h.na = nine[0], h.amin = nine[1], h.amax = nine[2], h.nb = nine[3], h.bmin = nine[4];
  h.bmax = nine[5], h.nc = nine[6], h.cmin = nine[7], h.cmax = nine[8];
  for (int i = 0; i < 6; ++i) h.cell[i] = static_cast<float>(cell[i]);
  h.order = order;
  Placement p;
  if (!Place(h, p)) return false;
  // Each section is its values and 20 bytes of markers and index; a cut file is refused before
  // anything is allocated for it.
  const std::size_t perSection = static_cast<std::size_t>(p.n[p.middle]) * p.n[p.fast] * 8 + 20;
  if ((text.size() - at) / perSection < static_cast<std::size_t>(p.n[p.slow])) {
    QvErrorHandler::Warning(
        "XPLOR map of %i x %i x %i values is longer than the %llu bytes after its header", p.n[0],
        p.n[1], p.n[2], static_cast<unsigned long long>(text.size() - at));
    return false;
  }
  std::vector<float> values(p.total);
  for (int32_t s = 0; s < p.n[p.slow]; ++s) {
    if (!take(nullptr, 16)) return false;
    for (int32_t m = 0; m < p.n[p.middle]; ++m)
      for (int32_t f = 0; f < p.n[p.fast]; ++f) {
        double v;
        if (!take(&v, 8)) return false;
        values[Index(p, s, m, f)] = static_cast<float>(v);
      }
    if (!take(nullptr, 4)) return false;
  }
  return Finish(grid, h, p, values);
}

}  // namespace

bool QvReadXPLOR(qvistream& in, QvVornGrid& grid) {
  // Read whole: the form is sensed from the first bytes, and the formatted reader then starts
  // again from the beginning.
  std::string text;
  std::string chunk;
  while (in.read(chunk, 1u << 20) > 0) text += chunk;
  if (text.size() >= 8) {
    int32_t ntitle;
    std::memcpy(&ntitle, text.data() + 4, 4);
    if (ntitle >= 1 && ntitle <= 100) return ReadBinary(text, grid);
  }
  return ReadFormatted(text, grid);
}

}  // namespace QvSystem
