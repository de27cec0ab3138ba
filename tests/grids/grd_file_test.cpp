#include "grids/grd_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "grids/grid_files.h"
#include "tests/support/piece_stream.h"
#include "tests/support/temp_paths.h"
#include "tests/support/warnings.h"
#include "tests/test_source_folder.h"

namespace {

using QvSystem::QvScalarGrid;
using QvSystem::QvVornGrid;
using QvTest::Warnings;

std::string WriteGrd(const QvVornGrid& grid) {
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvSystem::QvWriteGRD(out, grid));
  return out.GetString();
}

bool ReadGrd(const std::string& bytes, QvVornGrid& grid) {
  QvPlatform::qvisstream in;
  in.openstring(bytes);
  return QvSystem::QvReadGRD(in, grid);
}

// A skewed, periodic grid with two float sets, two int sets and every field set.
QvVornGrid FullGrid() {
  QvVornGrid grid;
  grid.SetDimensions(3, 2, 4);
  grid.SetMid(1.5f, -2.0f, 0.25f);
  grid.SetUnitCell(6, 4, 8, 80, 95, 110, 3, 2, 4);
  grid.SetNumFloatValues(2);
  grid.SetNumIntValues(2);
  for (unsigned i = 0; i < 48; ++i) {
    grid.GetFloatGrid().GetValues()[i] = 0.5f * static_cast<float>(i) - 3.0f;
    grid.GetIntGrid().GetValues()[i] = static_cast<int>(i) * 7 - 100;
  }
  grid.SetPeriodicZ();
  grid.SetSpaceGroup(19);
  grid.SetGridType(QvSystem::QvGridType::DifferenceMap);
  grid.SetTitle("map title   ");
  return grid;
}

void ExpectSameGrid(const QvVornGrid& a, const QvVornGrid& b) {
  EXPECT_EQ(a.GetTitle(), b.GetTitle());
  EXPECT_EQ(a.GetXDim(), b.GetXDim());
  EXPECT_EQ(a.GetZDim(), b.GetZDim());
  EXPECT_EQ(a.GetXMid(), b.GetXMid());
  EXPECT_EQ(a.GetZMid(), b.GetZMid());
  EXPECT_EQ(a.GetSpacing(), b.GetSpacing());
  EXPECT_EQ(a.GetPeriodicFlags(), b.GetPeriodicFlags());
  EXPECT_EQ(a.GetNumFloatValues(), b.GetNumFloatValues());
  EXPECT_EQ(a.GetNumIntValues(), b.GetNumIntValues());
  const std::size_t n = a.GetSize() * a.GetNumFloatValues();
  EXPECT_EQ(0, std::memcmp(a.GetFloatGrid().GetValues(), b.GetFloatGrid().GetValues(), n * 4));
  EXPECT_EQ(0, std::memcmp(a.GetIntGrid().GetValues(), b.GetIntGrid().GetValues(),
                           a.GetSize() * a.GetNumIntValues() * 4));
  float ma[9], mb[9];
  ASSERT_EQ(a.GetMatrix(ma), b.GetMatrix(mb));
  EXPECT_EQ(0, std::memcmp(ma, mb, sizeof ma));
  float ca[6], cb[6];
  a.GetUnitCell(ca[0], ca[1], ca[2], ca[3], ca[4], ca[5]);
  b.GetUnitCell(cb[0], cb[1], cb[2], cb[3], cb[4], cb[5]);
  EXPECT_EQ(0, std::memcmp(ca, cb, sizeof ca));
  EXPECT_EQ(a.GetSpaceGroup(), b.GetSpaceGroup());
  EXPECT_EQ(a.GetGridType(), b.GetGridType());
}

TEST(GrdFileTest, RoundTripKeepsEveryField) {
  const QvVornGrid grid = FullGrid();
  const std::string bytes = WriteGrd(grid);
  QvVornGrid back;
  ASSERT_TRUE(ReadGrd(bytes, back));
  EXPECT_EQ(back.GetTitle(), "map title");  // trailing blanks go
  QvVornGrid expected = FullGrid();
  expected.SetTitle("map title");
  ExpectSameGrid(expected, back);
  // The z count is stored negated: periodic.
  std::int32_t zCount;
  std::memcpy(&zCount, bytes.data() + 4 + 80 + 4 * 8 + 4 * 5, 4);
  EXPECT_EQ(zCount, -4);
}

// Every payload of a byte-reversed file (item 2 state 2) is reversed on reading.
TEST(GrdFileTest, ReversedFileReadsTheSame) {
  QvVornGrid grid = FullGrid();
  const std::string host = WriteGrd(grid);
  // Rebuild the file with item 2's state word 2 and every 4-byte payload unit reversed.
  std::string reversed = host;
  auto swapAt = [&](std::size_t at) { std::reverse(reversed.begin() + at, reversed.begin() + at + 4); };
  std::size_t at = 4 + 80;  // item 2
  const std::int32_t two = 2;
  std::memcpy(&reversed[at], &two, 4);
  at += 4;
  swapAt(at);
  at += 4;
  // Items 3 to 11: state word, then 1 (or 9, N) payload units.
  const std::size_t payloads[] = {1, 1, 1, 1, 1, 1, 24, 24, 9};
  for (std::size_t units : payloads) {
    at += 4;
    for (std::size_t u = 0; u < units; ++u, at += 4) swapAt(at);
  }
  for (; at < reversed.size(); at += 4) swapAt(at);  // items 12 to 19
  QvVornGrid back;
  ASSERT_TRUE(ReadGrd(reversed, back));
  grid.SetTitle("map title");
  ExpectSameGrid(grid, back);

  // A state word 2 in item 1 alone switches nothing.
  std::string titleOnly = host;
  std::memcpy(&titleOnly[0], &two, 4);
  QvVornGrid same;
  ASSERT_TRUE(ReadGrd(titleOnly, same));
  ExpectSameGrid(grid, same);
}

TEST(GrdFileTest, DamagedFilesFailWithTheirMessages) {
  const std::string good = WriteGrd(FullGrid());
  std::string corrupt = good;
  const std::int32_t three = 3;
  std::memcpy(&corrupt[0], &three, 4);
  QvVornGrid grid;
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(ReadGrd(corrupt, grid)); }),
            "Warning: Corrupt state read from GRD file: 3\n");
  // Every cut before item 16 fails quietly; cut after item 15 it reads.
  const std::size_t afterItem15 = good.size() - 4 * 11;
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{90}, std::size_t{200},
                          afterItem15 - 1}) {
    QvVornGrid partial;
    EXPECT_FALSE(ReadGrd(good.substr(0, cut), partial)) << cut;
  }
  QvVornGrid shortFile;
  ASSERT_TRUE(ReadGrd(good.substr(0, afterItem15), shortFile));
  EXPECT_EQ(shortFile.GetSpaceGroup(), 0);
  EXPECT_EQ(shortFile.GetGridType(), 0);
  // Bad dimensions for a present value set.
  std::string badCounts = good;
  const std::int32_t zero = 0;
  std::memcpy(&badCounts[4 + 80 + 8 * 4 + 4 * 1], &zero, 4);  // the x count
  QvVornGrid bad;
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(ReadGrd(badCounts, bad)); }),
            "Warning: Attempting to read a grid with bad dimensions: 0 x 2 x 4\n");
}

// Hostile counts never allocate more than the input holds.
TEST(GrdFileTest, HugeCountsInATinyFileAllocateNothing) {
  std::string bytes;
  auto put = [&](std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
  put(0);                                  // no title
  put(0), put(0), put(0), put(0);          // no midpoint, no spacing
  put(1), put(46340), put(1), put(46340), put(1), put(1);  // 2,147,395,600 points
  put(1);                                                   // whose values never come
  put(0x11223344);
  QvVornGrid grid;
  EXPECT_FALSE(ReadGrd(bytes, grid));
  EXPECT_EQ(grid.GetSize(), 1u);

  // Further sets announced without value set 0: refused, never written past its one point.
  bytes.clear();
  put(0), put(0), put(0), put(0), put(0);
  put(1), put(4), put(1), put(4), put(1), put(4);
  put(0), put(0), put(0);             // no value sets 0, no matrix
  put(1), put(1000), put(1), put(1);  // 1,000 float sets of 64 points
  bytes.append(std::string(999 * 64 * 4, '\0'));
  QvVornGrid flat;
  EXPECT_FALSE(ReadGrd(bytes, flat));
  EXPECT_EQ(flat.GetFloatGrid().GetNumValues(), 1u);
}

// Counts whose negation or product does not fit 32 bits are bad counts, named as such.
TEST(GrdFileTest, CountsAtTheSignedLimits) {
  auto file = [](std::int32_t x, std::int32_t y, std::int32_t z, bool floats) {
    std::string bytes;
    auto put = [&](std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    put(0), put(0), put(0), put(0), put(0);  // no title, midpoint or spacing
    put(1), put(x), put(1), put(y), put(1), put(z);
    put(floats ? 1 : 0);
    if (!floats) put(1);  // integer values only: the counts are not made positive
    return bytes + std::string(64, '\0');
  };
  struct Case {
    std::int32_t x, y, z;
    bool floats;
    const char* warnings;
  } cases[] = {
      {INT_MIN, 2, 2, true, "Attempting to read a grid with bad dimensions: -2147483648 x 2 x 2"},
      {2, 2, INT_MIN, true, "Attempting to read a grid with bad dimensions: 2 x 2 x -2147483648"},
      {-2, INT_MIN, 1, false,
       "Attempting to read a grid with bad dimensions: -2 x -2147483648 x 1"},
      {-65536, -65536, 1, false,
       "Attempting to read a grid with bad dimensions: -65536 x -65536 x 1"},
      {65536, 65536, 1, true,
       "Grid dimensions too large for memory size: 65536 x 65536\nWarning: Attempting to read a "
       "grid with bad dimensions: 65536 x 65536 x 1"},
  };
  for (const Case& c : cases) {
    QvVornGrid grid;
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(ReadGrd(file(c.x, c.y, c.z, c.floats), grid)); }),
              "Warning: " + std::string(c.warnings) + "\n")
        << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(grid.GetSize(), 1u);
  }
  EXPECT_EQ(QvSystem::QvCheckSignedGridSize(2, 3, 4), 24);
  EXPECT_EQ(QvSystem::QvCheckSignedGridSize(INT_MIN, -1, 1), 0);
  EXPECT_EQ(QvSystem::QvCheckSignedGridSize(0, INT_MAX, INT_MAX), 0);
}

// A stream that cannot tell its size gets the values in bounded steps and the same grid.
TEST(GrdFileTest, StreamsOfUnknownSize) {
  const std::string bytes = WriteGrd(FullGrid());
  QvVornGrid sized, unsized;
  ASSERT_TRUE(ReadGrd(bytes, sized));
  QvTest::PieceStream in(bytes, 7);
  ASSERT_TRUE(QvSystem::QvReadGRD(in, unsized));
  ExpectSameGrid(sized, unsized);
}

TEST(GrdFileTest, TitlesAreCutTo78Characters) {
  QvVornGrid grid;
  grid.SetTitle(std::string(79, 'x'));
  QvVornGrid back;
  ASSERT_TRUE(ReadGrd(WriteGrd(grid), back));
  EXPECT_EQ(back.GetTitle(), std::string(78, 'x'));
  // A NUL inside the payload ends the title, and the white space before it goes as the
  // writer's padding would: the title written back reads the same.
  std::string bytes = WriteGrd(grid);
  bytes.replace(4, 8, std::string("ab\v\0zz \t", 8));
  QvVornGrid cut;
  ASSERT_TRUE(ReadGrd(bytes, cut));
  EXPECT_EQ(cut.GetTitle(), "ab");
  QvVornGrid again;
  ASSERT_TRUE(ReadGrd(WriteGrd(cut), again));
  EXPECT_EQ(WriteGrd(again), WriteGrd(cut));
  // A one-point grid writes no values and reads back as a cleared grid.
  EXPECT_FALSE(back.HasFloatValues());
  EXPECT_EQ(back.GetSize(), 1u);
}

// A scalar grid through GRD comes back bit for bit, for every spacing and count: the stored
// identity of its default cell must not be recomputed into a resampling.
TEST(GrdFileTest, ScalarGridsComeBackUnresampled) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> spacingOf(0.05f, 3.0f);
  std::vector<std::pair<float, unsigned>> pairs = {{0.333f, 49}, {0.1f, 3}, {0.7f, 97}};
  for (int i = 0; i < 300; ++i) pairs.push_back({spacingOf(random), 2 + random() % 120});
  int resampled = 0;
  for (const auto& [spacing, n] : pairs) {
    std::vector<float> values(n * 2 * 2);
    for (std::size_t v = 0; v < values.size(); ++v) values[v] = static_cast<float>(v) + 0.5f;
    const QvScalarGrid scalar(n, 2, 2, 0.1f, 0.2f, 0.3f, spacing, "", values.data());
    QvPlatform::qvosstream out;
    ASSERT_TRUE(QvSystem::QvWriteGrid(out, scalar, QvSystem::QvGridFileType::GRD));
    QvPlatform::qvisstream in;
    in.openstring(out.GetString());
    QvScalarGrid back;
    ASSERT_TRUE(QvSystem::QvReadGrid(in, back, QvSystem::QvGridFileType::GRD));
    const bool same = back.GetSize() == scalar.GetSize() &&
                      back.GetSpacing() == scalar.GetSpacing() &&
                      back.GetXMid() == scalar.GetXMid() &&
                      std::memcmp(back.GetValues(), values.data(), values.size() * 4) == 0;
    resampled += same ? 0 : 1;
    EXPECT_TRUE(same) << "spacing " << spacing << " count " << n;
  }
  EXPECT_EQ(resampled, 0);
}

// An independent numpy decoder reads every item as the writer meant it.
TEST(GrdFileTest, NumpyDecoderAgrees) {
  namespace fs = std::filesystem;
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
    GTEST_SKIP() << "numpy is not available";
  const QvVornGrid grid = FullGrid();
  const QvTest::TempFile grd("numpy_check.grd", WriteGrd(grid)), truth("numpy_check.truth");
  std::ofstream text(truth.Path());
  auto hex = [&](const char* key, const void* data, std::size_t words) {
    text << key;
    const auto* w = static_cast<const std::uint32_t*>(data);
    for (std::size_t i = 0; i < words; ++i) text << ' ' << std::hex << w[i] << std::dec;
    text << '\n';
  };
  const float mids[3] = {grid.GetXMid(), grid.GetYMid(), grid.GetZMid()};
  const float spacing = grid.GetSpacing();
  text << "title " << grid.GetTitle().substr(0, grid.GetTitle().find_last_not_of(' ') + 1) << '\n';
  hex("xmid", &mids[0], 1);
  hex("zmid", &mids[2], 1);
  hex("spacing", &spacing, 1);
  text << "counts 3 2 -4\nsets 2 2\n";
  hex("float0", grid.GetFloatGrid().GetValues(), 24);
  hex("floatrest", grid.GetFloatGrid().GetValues() + 24, 24);
  hex("intrest", grid.GetIntGrid().GetValues() + 24, 24);
  float m[9], cell[6];
  grid.GetMatrix(m);
  grid.GetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  hex("matrix", m, 9);
  hex("cell", cell, 6);
  const std::int32_t group = 19, type = QvSystem::QvGridType::DifferenceMap;
  hex("spacegroup", &group, 1);
  hex("gridtype", &type, 1);
  text.close();
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "grd_numpy_check.py";
  const std::string command =
      "/usr/bin/python3 '" + script.string() + "' '" + grd.Path() + "' '" + truth.Path() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(GridFilesTest, DispatchRefusesUnknownFormats) {
  QvPlatform::qvisstream in;
  in.openstring(std::string("abc"));
  QvSystem::QvSkewGrid grid;
  for (int format : {0, 6})
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(QvSystem::QvReadGrid(in, grid, format)); }),
              "Warning: File does not contain a readable grid file\n");
  QvPlatform::qvosstream out;
  EXPECT_EQ(Warnings([&] {
              EXPECT_FALSE(QvSystem::QvWriteGrid(out, grid, QvSystem::QvGridFileType::XPLOR));
            }),
            "Warning: Error: XPLOR Map is not a writeable grid file format\n");
  for (int format : {0, 7})
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(QvSystem::QvWriteGrid(out, grid, format)); }),
              "Warning: Error: UNDEFINED is not a writeable grid file format\n");
  EXPECT_STREQ(QvSystem::QvGetGridFileTypeName(2), "Trelvan Grid");
}

// A stream whose source runs out of memory, as a grid the input really holds but memory does
// not would: the dispatch reports a failed read, and the process goes on.
class ExhaustedStream : public QvPlatform::qvistream {
 public:
  ExhaustedStream() { atEnd = false; }
  bool open(const char*) override { return false; }
  bool close() override { return true; }
  bool fill() override { throw std::bad_alloc(); }
};

TEST(GridFilesTest, AllocationFailuresAreFailedReads) {
  for (int format : {QvSystem::QvGridFileType::GRASP, QvSystem::QvGridFileType::GRD,
                     QvSystem::QvGridFileType::CCP4, QvSystem::QvGridFileType::XPLOR,
                     QvSystem::QvGridFileType::Ascii}) {
    ExhaustedStream in;
    QvVornGrid grid;
    const std::string warnings =
        Warnings([&] { EXPECT_FALSE(QvSystem::QvReadGridFile(in, grid, format)); });
    EXPECT_EQ(warnings.rfind("Warning: Unable to allocate enough memory to read the grid file\n"
                             "Warning: Problem reading ",
                             0),
              0u)
        << warnings;
  }
}

TEST(GridFilesTest, SkewedGridsConvertByCopyOrByResampling) {
  QvSystem::QvSkewGrid regular;
  regular.SetDimensions(3, 3, 3);
  regular.SetUnitCell(1.5f, 1.5f, 1.5f, 90, 90, 90, 3, 3, 3);
  std::vector<float> values(27, 2.0f);
  regular.SetValues(values.data(), 27);
  regular.GetGridHandle().Grid().AddData("origin", 5);
  regular.SetGridType(QvSystem::QvGridType::Torp);
  QvScalarGrid plain;
  ASSERT_TRUE(QvSystem::QvSkewGridToScalarGrid(plain, regular));
  EXPECT_EQ(plain.GetSize(), 27u);
  EXPECT_EQ(plain.GetGridType(), QvSystem::QvGridType::Torp);
  EXPECT_TRUE(plain.HasData("origin"));

  QvSystem::QvSkewGrid skewed(regular);
  skewed.SetUnitCell(1.5f, 1.5f, 1.5f, 90, 90, 60, 3, 3, 3);
  QvScalarGrid resampled;
  ASSERT_TRUE(QvSystem::QvSkewGridToScalarGrid(resampled, skewed));
  EXPECT_NE(resampled.GetSize(), 27u);  // the covering box of a leaning cell is larger
}

TEST(GridFilesTest, GraspCubeCoversTheLongestAxis) {
  QvVornGrid wide(QvScalarGrid(100, 40, 40, 0, 0, 0, 0.5f, "", nullptr));
  wide.GetFloatGrid().GetValues()[0] = 1.0f;
  QvVornGrid cube;
  ASSERT_TRUE(QvSystem::QvMakeGraspGrid(cube, wide));
  EXPECT_EQ(cube.GetSize(), 65u * 65u * 65u);
  EXPECT_EQ(cube.GetSpacing(), 100.0f * 0.5f * 0.015384615f);
  QvVornGrid small(QvScalarGrid(60, 60, 60, 0, 0, 0, 0.5f, "", nullptr));
  ASSERT_TRUE(QvSystem::QvMakeGraspGrid(cube, small));
  EXPECT_EQ(cube.GetSpacing(), 0.5f);
}

}  // namespace
