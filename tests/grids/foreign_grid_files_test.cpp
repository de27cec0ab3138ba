#include "grids/foreign_grid_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "grids/ccp4_map.h"
#include "grids/grid_conversion.h"
#include "grids/grid_files.h"
#include "tests/support/piece_stream.h"
#include "tests/support/warnings.h"

namespace {

using QvPlatform::qvisstream;
using QvPlatform::qvosstream;
using QvSystem::QvScalarGrid;
using QvSystem::QvVornGrid;
using QvTest::Warnings;

bool ReadAs(const std::string& bytes, QvVornGrid& grid, int format) {
  qvisstream in;
  in.openstring(bytes);
  return QvSystem::QvReadGridFile(in, grid, format);
}

// The same through a stream that cannot tell its size (as a pipe), in pieces of 7 bytes.
bool ReadUnsized(const std::string& bytes, QvVornGrid& grid, int format) {
  QvTest::PieceStream in(bytes, 7);
  return QvSystem::QvReadGridFile(in, grid, format);
}

void ExpectSameValues(const QvVornGrid& a, const QvVornGrid& b) {
  ASSERT_EQ(a.GetSize(), b.GetSize());
  EXPECT_EQ(a.GetXMid(), b.GetXMid());
  EXPECT_EQ(a.GetSpacing(), b.GetSpacing());
  EXPECT_EQ(0, std::memcmp(a.GetFloatValues(), b.GetFloatValues(), a.GetSize() * 4));
}

std::string WriteAs(const QvVornGrid& grid, int format) {
  qvosstream out;
  EXPECT_TRUE(QvSystem::QvWriteGridFile(out, grid, format));
  return out.GetString();
}

// ---- CCP4

// A little-endian mode-2 map of the given counts and axis order, values 0, 1, 2, ...
std::string Ccp4(int nc, int nr, int ns, int intervals[3], const int axes[3], int mode = 2,
                 int nsymbt = 0, float amin = 0, float amax = 0) {
  int32_t words[256] = {};
  words[0] = nc, words[1] = nr, words[2] = ns, words[3] = mode;
  words[7] = intervals[0], words[8] = intervals[1], words[9] = intervals[2];
  const float cell[6] = {10, 10, 10, 90, 90, 90};
  std::memcpy(&words[10], cell, 24);
  words[16] = axes[0], words[17] = axes[1], words[18] = axes[2];
  std::memcpy(&words[19], &amin, 4);
  std::memcpy(&words[20], &amax, 4);
  words[22] = 1;
  words[23] = nsymbt;
  std::string bytes(reinterpret_cast<const char*>(words), 1024);
  bytes += std::string(static_cast<std::size_t>(nsymbt), 'S');
  for (int i = 0; i < nc * nr * ns; ++i) {
    if (mode == 2) {
      const float v = static_cast<float>(i);
      bytes.append(reinterpret_cast<const char*>(&v), 4);
    } else {
      bytes.push_back(static_cast<char>(i - 128));
    }
  }
  return bytes;
}

std::string Reversed(std::string bytes) {
  for (std::size_t at = 0; at + 4 <= 224; at += 4) std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
  for (std::size_t at = 1024; at + 4 <= bytes.size(); at += 4)
    std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
  return bytes;
}

TEST(Ccp4MapTest, WholeCellsArePaddedAndAxesReordered) {
  int cellIntervals[3] = {10, 10, 10};
  const int xyz[3] = {1, 2, 3};
  QvVornGrid grid;
  ASSERT_TRUE(ReadAs(Ccp4(10, 10, 10, cellIntervals, xyz), grid, QvSystem::QvGridFileType::CCP4));
  EXPECT_EQ(grid.GetXDim(), 11u);
  EXPECT_EQ(grid.GetTitle(), "ccp4 map");
  EXPECT_EQ(grid.GetPeriodicFlags(), 7u);
  const float* v = grid.GetFloatValues();
  EXPECT_EQ(v[10], v[0]);                 // the last x plane repeats the first
  EXPECT_EQ(v[11 * 11 * 10 + 3], v[3]);   // and the last z plane
  int wide[3] = {20, 10, 10};
  QvVornGrid half;
  ASSERT_TRUE(ReadAs(Ccp4(10, 10, 10, wide, xyz), half, QvSystem::QvGridFileType::CCP4));
  EXPECT_EQ(half.GetXDim(), 10u);
  EXPECT_EQ(half.GetYDim(), 11u);

  // Columns along Z, rows along X, sections along Y: the grid is reordered x fastest.
  int none[3] = {50, 50, 50};
  const int zxy[3] = {3, 1, 2};
  QvVornGrid turned;
  ASSERT_TRUE(ReadAs(Ccp4(2, 3, 4, none, zxy), turned, QvSystem::QvGridFileType::CCP4));
  EXPECT_EQ(turned.GetXDim(), 3u);
  EXPECT_EQ(turned.GetYDim(), 4u);
  EXPECT_EQ(turned.GetZDim(), 2u);
  // File value c + 2 (r + 3 s) sits at x = r, y = s, z = c.
  EXPECT_EQ(turned.GetFloatValues()[1 + 3 * (2 + 4 * 1)], static_cast<float>(1 + 2 * (1 + 3 * 2)));

  // Byte-reversed files read the same; so does a map after 100 bytes of symmetry records.
  QvVornGrid reversed, symmetry;
  ASSERT_TRUE(ReadAs(Reversed(Ccp4(2, 3, 4, none, zxy)), reversed, QvSystem::QvGridFileType::CCP4));
  EXPECT_EQ(0, std::memcmp(reversed.GetFloatValues(), turned.GetFloatValues(), 24 * 4));
  ASSERT_TRUE(ReadAs(Ccp4(2, 3, 4, none, zxy, 2, 100), symmetry, QvSystem::QvGridFileType::CCP4));
  EXPECT_EQ(0, std::memcmp(symmetry.GetFloatValues(), turned.GetFloatValues(), 24 * 4));
}

TEST(Ccp4MapTest, ModeZeroScalesBytes) {
  int none[3] = {50, 50, 50};
  const int xyz[3] = {1, 2, 3};
  QvVornGrid grid;
  ASSERT_TRUE(ReadAs(Ccp4(256, 1, 1, none, xyz, 0, 0, 0.0f, 255.0f), grid,
                     QvSystem::QvGridFileType::CCP4));
  const float* v = grid.GetFloatValues();
  EXPECT_EQ(v[0], 0.0f);                         // byte -128
  EXPECT_NEAR(v[128], 128 * 0.9996f, 1e-3);      // byte 0
  EXPECT_NEAR(v[255], 255 * 0.9996f, 1e-3);      // byte 127
}

TEST(Ccp4MapTest, DamagedMapsFail) {
  int none[3] = {50, 50, 50};
  const int xyz[3] = {1, 2, 3}, twice[3] = {1, 1, 3};
  const std::string good = Ccp4(2, 3, 4, none, xyz);
  QvVornGrid grid;
  for (std::size_t cut : {std::size_t{0}, std::size_t{500}, good.size() - 1})
    EXPECT_FALSE(Warnings([&] {
                   ReadAs(good.substr(0, cut), grid, QvSystem::QvGridFileType::CCP4);
                 }).empty());
  EXPECT_FALSE(ReadAs(Ccp4(2, 3, 4, none, twice), grid, QvSystem::QvGridFileType::CCP4));
  EXPECT_FALSE(ReadAs(Ccp4(2, 3, 4, none, xyz, 1), grid, QvSystem::QvGridFileType::CCP4));
  EXPECT_NE(Warnings([&] {
              ReadAs(Ccp4(0, 3, 4, none, xyz), grid, QvSystem::QvGridFileType::CCP4);
            }).find("Invalid CCP4 grid dimensions: 0 3 4"),
            std::string::npos);
}

// Start indices whose ranges leave the indices a grid can place are refused before anything is
// read; ranges within them place the grid at the centre of the range.
TEST(Ccp4MapTest, StartIndicesOutOfRangeAreRefused) {
  int none[3] = {50, 50, 50}, whole[3] = {2, 2, 2};
  const int xyz[3] = {1, 2, 3}, zxy[3] = {3, 1, 2};
  auto withStarts = [](std::string bytes, int32_t c, int32_t r, int32_t s) {
    const int32_t starts[3] = {c, r, s};
    std::memcpy(&bytes[16], starts, 12);
    return bytes;
  };
  const int32_t limit = 1 << 24;
  struct Case {
    int32_t c, r, s;
    int* intervals;
    const int* axes;
    const char* warning;  // null: the map reads
  } cases[] = {
      {INT_MAX - 1, 0, 0, none, xyz,
       "CCP4 map indices out of range along X: start 2147483646 with 2 points"},
      {0, INT_MAX, 0, none, xyz,
       "CCP4 map indices out of range along Y: start 2147483647 with 2 points"},
      {0, 0, INT_MIN, none, xyz,
       "CCP4 map indices out of range along Z: start -2147483648 with 2 points"},
      {INT_MAX - 1, 0, 0, none, zxy,
       "CCP4 map indices out of range along Z: start 2147483646 with 2 points"},
      {limit - 2, 0, 0, none, xyz, nullptr},
      {-limit, 0, 0, none, xyz, nullptr},
      // A whole cell gains the repeated boundary index, one past the last.
      {limit - 2, 0, 0, whole, xyz,
       "CCP4 map indices out of range along X: start 16777214 with 2 points"},
  };
  for (const Case& c : cases) {
    const std::string map = withStarts(Ccp4(2, 2, 2, c.intervals, c.axes), c.c, c.r, c.s);
    QvVornGrid grid;
    const std::string warnings = Warnings([&] {
      EXPECT_EQ(ReadAs(map, grid, QvSystem::QvGridFileType::CCP4), c.warning == nullptr);
    });
    if (c.warning == nullptr)
      EXPECT_EQ(warnings, "");
    else
      EXPECT_EQ(warnings, "Warning: " + std::string(c.warning) +
                              "\nWarning: Problem reading CCP4 grid file\n");
  }
  // Cell 10 over 50 intervals: spacing 0.2 and the identity matrix, so the x midpoint is
  // 0.1 (start + end - 1) = 0.1 (-5 + -3 - 1).
  QvVornGrid negative;
  ASSERT_TRUE(ReadAs(withStarts(Ccp4(2, 2, 2, none, xyz), -5, 0, 0), negative,
                     QvSystem::QvGridFileType::CCP4));
  EXPECT_FLOAT_EQ(negative.GetXMid(), -0.9f);
  EXPECT_FLOAT_EQ(negative.GetYMid(), 0.1f);
}

// A map cut short, or read from a stream that cannot tell its size, never allocates more than
// the input brings; good maps read the same either way.
TEST(Ccp4MapTest, MapsFromStreamsOfUnknownSize) {
  int none[3] = {50, 50, 50}, whole[3] = {2, 3, 4};
  const int xyz[3] = {1, 2, 3}, zxy[3] = {3, 1, 2};
  for (int* intervals : {none, whole})
    for (const int* axes : {xyz, zxy}) {
      const std::string map = Ccp4(2, 3, 4, intervals, axes);
      QvVornGrid sized, unsized;
      ASSERT_TRUE(ReadAs(map, sized, QvSystem::QvGridFileType::CCP4));
      ASSERT_TRUE(ReadUnsized(map, unsized, QvSystem::QvGridFileType::CCP4));
      ExpectSameValues(sized, unsized);
    }
  // 1,000 x 1,000 x 1,000 values announced, 8 bytes of them present.
  std::string cut = Ccp4(2, 2, 2, none, xyz).substr(0, 1032);
  const int32_t counts[3] = {1000, 1000, 1000};
  std::memcpy(&cut[0], counts, 12);
  for (auto read : {ReadAs, ReadUnsized}) {
    QvVornGrid grid;
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(read(cut, grid, QvSystem::QvGridFileType::CCP4)); }),
              "Warning: CCP4 map ends before its 1000 x 1000 x 1000 values\n"
              "Warning: Problem reading CCP4 grid file\n");
    EXPECT_EQ(grid.GetSize(), 1u);
  }
}

TEST(Ccp4MapTest, RegularGridsAreWrittenOnOddLattices) {
  std::vector<float> values(20 * 21 * 22, 1.0f);
  const QvScalarGrid scalar(20, 21, 22, 0, 0, 0, 0.5f, "", values.data());
  qvosstream out;
  ASSERT_TRUE(QvSystem::QvWriteGrid(out, scalar, QvSystem::QvGridFileType::CCP4));
  const std::string bytes = out.GetString();
  int32_t words[56];
  std::memcpy(words, bytes.data(), sizeof words);
  EXPECT_EQ(std::vector<int32_t>(words, words + 3), (std::vector<int32_t>{21, 21, 23}));
  EXPECT_EQ(std::vector<int32_t>(words + 7, words + 10), (std::vector<int32_t>{42, 42, 46}));
  EXPECT_EQ(words[22], 146);
  EXPECT_EQ(bytes.substr(52 * 4, 4), "MAP ");
  EXPECT_EQ(bytes.size(), 1024u + 21u * 21u * 23u * 4u);

  QvScalarGrid sigma = scalar;
  sigma.AddData("qv_no_norm", 1);
  sigma.AddData("SIGMA", 2.5f);
  qvosstream scaled;
  ASSERT_TRUE(QvSystem::QvWriteGrid(scaled, sigma, QvSystem::QvGridFileType::CCP4));
  float first;
  std::memcpy(&first, scaled.GetString().data() + 1024 + 4 * (21 * 21 * 11 + 21 * 10 + 10), 4);
  EXPECT_FLOAT_EQ(first, 2.5f);
  sigma.SetData("SIGMA", 0.0f);
  qvosstream none;
  EXPECT_NE(Warnings([&] {
              EXPECT_FALSE(QvSystem::QvWriteGrid(none, sigma, QvSystem::QvGridFileType::CCP4));
            }).find("cached SIGMA value is 0.0"),
            std::string::npos);
  EXPECT_EQ(none.GetString().size(), 0u);
}

TEST(Ccp4MapTest, MapsReadAndWrittenBackKeepCellGroupAndStatistics) {
  int cellIntervals[3] = {4, 4, 4};
  const int xyz[3] = {1, 2, 3};
  QvVornGrid grid;
  ASSERT_TRUE(ReadAs(Ccp4(4, 4, 4, cellIntervals, xyz, 2, 0, -1.0f, 9.0f), grid,
                     QvSystem::QvGridFileType::CCP4));
  QvVornGrid back;
  ASSERT_TRUE(ReadAs(WriteAs(grid, QvSystem::QvGridFileType::CCP4), back, QvSystem::QvGridFileType::CCP4));
  EXPECT_EQ(back.GetSize(), grid.GetSize());  // 5 points with 4 intervals: not padded again
  EXPECT_EQ(back.GetSpaceGroup(), 1);
  EXPECT_EQ(back.GetData<float>(QvSystem::QvGetTag("AMAX")), 9.0f);
  EXPECT_EQ(0, std::memcmp(back.GetFloatValues(), grid.GetFloatValues(), grid.GetSize() * 4));
}

// ---- GRASP phimap

TEST(PhimapTest, RoundTripAndRecordMarkers) {
  QvScalarGrid scalar(65, 65, 65, 1, 2, 3, 0.5f, "t", nullptr);
  for (unsigned i = 0; i < scalar.GetSize(); ++i)  // a linear field: resampling keeps it
    scalar.GetValues()[i] = static_cast<float>(i % 65 + 2 * (i / 65 % 65) + 3 * (i / 4225));
  const QvVornGrid grid(scalar);
  const std::string bytes = WriteAs(grid, QvSystem::QvGridFileType::GRASP);
  EXPECT_EQ(bytes.size(), 20u + 8 + 70 + 8 + 1098500 + 8 + 16 + 8 + 16 + 8);
  QvVornGrid back;
  ASSERT_TRUE(ReadAs(bytes, back, QvSystem::QvGridFileType::GRASP));
  EXPECT_EQ(back.GetSpacing(), 0.5f);
  EXPECT_EQ(back.GetYMid(), 2.0f);
  EXPECT_FALSE(back.HasTitle());
  // Through the dispatch the grid is resampled onto the cube (pulled by 0.99999 at its faces).
  for (unsigned i = 0; i < scalar.GetSize(); i += 997)
    EXPECT_NEAR(back.GetFloatValues()[i], scalar.GetValues()[i], 1e-2);
  // The file itself carries the values exactly.
  qvosstream direct;
  const float centre[3] = {1, 2, 3};
  ASSERT_TRUE(QvSystem::QvWritePhimap(direct, scalar.GetValues(), 2.0f, centre));
  std::vector<float> values(QvSystem::kQvPhimapPoints);
  float scale = 0, readCentre[3];
  qvisstream in;
  in.openstring(direct.GetString());
  ASSERT_TRUE(QvSystem::QvReadPhimap(in, values.data(), scale, readCentre));
  EXPECT_EQ(scale, 2.0f);
  EXPECT_EQ(0, std::memcmp(values.data(), scalar.GetValues(), QvSystem::kQvPhimapPoints * 4));
  // Markers in the other byte order are accepted; a cut file or a wrong marker is refused.
  std::string little = bytes;
  std::reverse(little.begin(), little.begin() + 4);
  EXPECT_TRUE(ReadAs(little, back, QvSystem::QvGridFileType::GRASP));
  EXPECT_FALSE(Warnings([&] {
                 EXPECT_FALSE(ReadAs(bytes.substr(0, bytes.size() - 3), back,
                                     QvSystem::QvGridFileType::GRASP));
               }).empty());
  std::string badMarker = bytes;
  badMarker[4 + 20 + 4 + 3] = 71;  // record 2's leading marker (70, big-endian)
  EXPECT_FALSE(Warnings([&] {
                 EXPECT_FALSE(ReadAs(badMarker, back, QvSystem::QvGridFileType::GRASP));
               }).empty());
}

// ---- Ascii

TEST(AsciiGridTest, RoundTripAndLineFormats) {
  const float values[8] = {1, -0.25f, 3.14159274f, 0, 5, 6, 7, 8};
  QvScalarGrid scalar(2, 2, 2, 1.5f, -2, 0.125f, 0.75f, "two  blanks", values);
  const QvVornGrid grid(scalar);
  const std::string text = WriteAs(grid, QvSystem::QvGridFileType::Ascii);
  EXPECT_EQ(text.substr(0, text.find("Values:")),
            "Title: two  blanks\nMid:     1.500000    -2.000000     0.125000\n"
            "Dim:      2      2      2\nSpacing:     0.750000\n");
  EXPECT_NE(text.find("Values:\n1.000000e+00\n-2.500000e-01\n3.141593e+00\n"), std::string::npos);
  QvVornGrid back;
  ASSERT_TRUE(ReadAs(text, back, QvSystem::QvGridFileType::Ascii));
  EXPECT_EQ(back.GetTitle(), "two blanks");
  EXPECT_EQ(back.GetSize(), 8u);
  EXPECT_FLOAT_EQ(back.GetFloatValues()[2], 3.141593f);

  // A comma-decimal locale changes neither the text nor the values read back.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(WriteAs(grid, QvSystem::QvGridFileType::Ascii), text);
    QvVornGrid again;
    EXPECT_TRUE(ReadAs(text, again, QvSystem::QvGridFileType::Ascii));
    EXPECT_FLOAT_EQ(again.GetFloatValues()[1], -0.25f);
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(AsciiGridTest, DamagedFiles) {
  const std::string head = "Title: t\nMid: 0 0 0\nDim: 2 2 2\nSpacing: 1\nValues:\n";
  QvVornGrid grid;
  EXPECT_EQ(Warnings([&] {
              EXPECT_FALSE(ReadAs(head + "1\n2\n3\n4\n5\n", grid, QvSystem::QvGridFileType::Ascii));
            }),
            "Warning: Reached early end-of-file.\nWarning: Expected grid size: 8, found: 5\n"
            "Warning: Problem reading Ascii grid file\n");
  EXPECT_EQ(Warnings([&] {
              EXPECT_TRUE(ReadAs(head + "1\nabc\n3\n4\n5\n6\n7\n8\n", grid,
                                 QvSystem::QvGridFileType::Ascii));
            }),
            "Warning: Could not read floating point value from the text 'abc'\n");
  EXPECT_EQ(grid.GetFloatValues()[1], 0.0f);
  const char* bad[] = {"Title: t\nMid: 0 0 0 0\n", "title: t\n", "Title: t\nMid: 0 0 0\nDim: 0 2 2\n"};
  for (const char* text : bad) {
    QvVornGrid damaged;
    EXPECT_FALSE(Warnings([&] {
                   EXPECT_FALSE(ReadAs(text, damaged, QvSystem::QvGridFileType::Ascii));
                 }).empty())
        << text;
  }
  // A Dim line the grid refuses fails before any value is stored.
  QvVornGrid huge;
  EXPECT_FALSE(Warnings([&] {
                 ReadAs("Title: t\nMid: 0 0 0\nDim: 65536 65536 2\nSpacing: 1\nValues:\n1\n", huge,
                        QvSystem::QvGridFileType::Ascii);
               }).empty());
  EXPECT_EQ(huge.GetSize(), 1u);
}

// A Dim line beyond what the input holds fails with the early-end messages after the values
// that are there, never sizing the grid for the rest.
TEST(AsciiGridTest, CountsBeyondTheInput) {
  const std::string tiny = "Title: t\nMid: 0 0 0\nDim: 800 800 800\nSpacing: 1\nValues:\n1\n2\n";
  for (auto read : {ReadAs, ReadUnsized}) {
    QvVornGrid grid;
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(read(tiny, grid, QvSystem::QvGridFileType::Ascii)); }),
              "Warning: Reached early end-of-file.\nWarning: Expected grid size: 512000000, "
              "found: 2\nWarning: Problem reading Ascii grid file\n");
    EXPECT_EQ(grid.GetSize(), 1u);
  }
  // A good grid reads the same from a stream of unknown size, unconvertible lines included.
  const std::string good =
      "Title: t\nMid: 0 0 0\nDim: 3 1 2\nSpacing: 0.5\nValues:\n1\n2\nx\n4\n5\n6\n";
  QvVornGrid sized, unsized;
  Warnings([&] {
    ASSERT_TRUE(ReadAs(good, sized, QvSystem::QvGridFileType::Ascii));
    ASSERT_TRUE(ReadUnsized(good, unsized, QvSystem::QvGridFileType::Ascii));
  });
  ExpectSameValues(sized, unsized);
  EXPECT_EQ(unsized.GetFloatValues()[2], 0.0f);
  EXPECT_EQ(unsized.GetFloatValues()[5], 6.0f);
  // Header values the grid refuses name their line.
  for (const auto& [bad, line] : {std::pair{"Dim: 0 2 2\nSpacing: 1\n", "Dim:"},
                                  std::pair{"Dim: 2 2 2\nSpacing: 0\n", "Spacing:"}}) {
    QvVornGrid grid;
    const std::string text = "Title: t\nMid: 0 0 0\n" + std::string(bad) + "Values:\n";
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(ReadAs(text, grid, QvSystem::QvGridFileType::Ascii)); }),
              "Warning: Problem reading " + std::string(line) +
                  " line in Ascii grid\n"
                  "Warning: Problem reading Ascii grid file\n");
  }
}

// ---- XPLOR

std::string Field(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%12.5E", static_cast<double>(v));
  return text;
}

// A formatted map over x 0..4, y 0..3, z 0..2 in the given order, value = file position.
std::string Xplor(const char* order, int na, int nb, int nc) {
  std::string text = "\n       2 !NTITLE\n title one\n title two\n";
  char line[128];
  std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d%8d\n", na, 0, 4, nb, 0, 3, nc, 0, 2);
  text += line;
  text += Field(10) + Field(12) + Field(14) + Field(90) + Field(90) + Field(90) + "\n";
  text += std::string(order) + "\n";
  const int counts[3] = {5, 4, 3};
  const int slow = order[0] - 'X', middle = order[1] - 'X', fast = order[2] - 'X';
  int value = 0;
  for (int s = 0; s < counts[slow]; ++s) {
    std::snprintf(line, sizeof line, "%8d\n", s);
    text += line;
    int onLine = 0;
    for (int m = 0; m < counts[middle]; ++m)
      for (int f = 0; f < counts[fast]; ++f) {
        text += Field(static_cast<float>(value++));
        if (++onLine == 6) text += "\n", onLine = 0;
      }
    if (onLine) text += "\n";
  }
  return text + "   -9999\n  0.0 1.0\n";
}

TEST(XplorMapTest, FormattedMapsInBothOrders) {
  QvVornGrid zyx;
  ASSERT_TRUE(ReadAs(Xplor("ZYX", 20, 20, 20), zyx, QvSystem::QvGridFileType::XPLOR));
  EXPECT_EQ(zyx.GetXDim(), 5u);
  EXPECT_EQ(zyx.GetTitle(), "xplor");
  EXPECT_EQ(zyx.GetPeriodicFlags(), 7u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(zyx.GetFloatValues()[i], static_cast<float>(i));
  QvVornGrid xyz;
  ASSERT_TRUE(ReadAs(Xplor("XYZ", 20, 20, 20), xyz, QvSystem::QvGridFileType::XPLOR));
  EXPECT_EQ(xyz.GetFloatValues()[1 + 5 * 0 + 20 * 0], 12.0f);  // x = 1 is the 12th file value
  EXPECT_EQ(xyz.GetFloatValues()[20], 1.0f);                   // z varies fastest in the file
  QvVornGrid whole;
  ASSERT_TRUE(ReadAs(Xplor("ZYX", 5, 4, 3), whole, QvSystem::QvGridFileType::XPLOR));
  EXPECT_EQ(whole.GetSize(), 6u * 5u * 4u);
  EXPECT_EQ(whole.GetFloatValues()[5], whole.GetFloatValues()[0]);
}

TEST(XplorMapTest, FieldsWithoutBlanksAndDamage) {
  std::string joined = Xplor("ZYX", 20, 20, 20);
  // The first value line, written without blanks between fields.
  EXPECT_EQ(QvSystem::QvCountNumbers("-0.12345E+01-0.23456E+01"), 1);
  EXPECT_EQ(QvSystem::QvCountNumbers("-1.5 -2.5 !NTITLE"), 2);
  QvVornGrid grid;
  EXPECT_FALSE(Warnings([&] {
                 EXPECT_FALSE(ReadAs(joined.substr(0, joined.size() / 2), grid,
                                     QvSystem::QvGridFileType::XPLOR));
               }).empty());
  std::string noOrder = joined;
  noOrder.replace(noOrder.find("ZYX"), 3, "QQQ");
  EXPECT_NE(Warnings([&] {
              ReadAs(noOrder, grid, QvSystem::QvGridFileType::XPLOR);
            }).find("Could not find the ordering specification"),
            std::string::npos);
}

// Sections announced beyond what the text holds are refused before the value array is made.
TEST(XplorMapTest, CountsBeyondTheText) {
  const std::string good = Xplor("ZYX", 20, 20, 20);
  for (int n : {800, 1100}) {
    std::string huge = good;
    char line[128];
    std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d%8d", 20, 0, n - 1, 20, 0, n - 1, 20,
                  0, n - 1);
    huge.replace(huge.find("      20       0       4"), 72, line);
    QvVornGrid grid;
    const std::string warnings =
        Warnings([&] { EXPECT_FALSE(ReadAs(huge, grid, QvSystem::QvGridFileType::XPLOR)); });
    const std::string expected = "Warning: XPLOR map of " + std::to_string(n) + " x " +
                                 std::to_string(n) + " x " + std::to_string(n) +
                                 " values is longer than the ";
    EXPECT_EQ(warnings.substr(0, expected.size()), expected);
    EXPECT_EQ(grid.GetSize(), 1u);
  }
  // A good map reads the same from a stream of unknown size.
  QvVornGrid sized, unsized;
  ASSERT_TRUE(ReadAs(good, sized, QvSystem::QvGridFileType::XPLOR));
  ASSERT_TRUE(ReadUnsized(good, unsized, QvSystem::QvGridFileType::XPLOR));
  ExpectSameValues(sized, unsized);
  // Index ranges out of range, and negative intervals, are named.
  std::string far = good;
  far.replace(far.find("      20       0       4"), 24, "      20 2147483600 2147483647");
  std::string clamped = good;  // beyond the long range: strtol stops at its largest value
  clamped.replace(clamped.find("      20       0       4"), 24, "      20 0 99999999999999999999");
  std::string negative = good;
  negative.replace(negative.find("      20       0       4"), 8, "      -3");
  for (const auto& [text, warning] :
       {std::pair{far, "XPLOR map indices out of range along X: 2147483600 to 2147483647"},
        std::pair{clamped, "XPLOR map indices out of range along X: 0 to 9223372036854775807"},
        std::pair{negative, "Invalid XPLOR cell intervals: -3 20 20"}}) {
    QvVornGrid grid;
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(ReadAs(text, grid, QvSystem::QvGridFileType::XPLOR)); }),
              "Warning: " + std::string(warning) + "\nWarning: Problem reading XPLOR grid file\n");
  }
}

// Two points along x of a cell with 400,000,000 intervals along a (and 20 along b and c) read
// as a skewed grid, but its spacing of 2.5e-8 vanishes beside its midpoint along y and z: the
// regular grid it would be resampled onto (some 65 million points) is refused before it is
// sized, and the scalar read says why.
TEST(XplorMapTest, CellsThatCannotBeRegularised) {
  const std::string text = "\n       1 !NTITLE\n t\n400000000 0 1 20 0 0 20 0 0\n" + Field(10) +
                           Field(10) + Field(10) + Field(90) + Field(90) + Field(90) +
                           "\nZYX\n       0\n" + Field(1) + Field(2) + "\n";
  QvVornGrid skewed;
  ASSERT_TRUE(ReadAs(text, skewed, QvSystem::QvGridFileType::XPLOR));
  QvVornGrid regular;
  EXPECT_FALSE(QvSystem::QvRegularizeGrid(regular, skewed));
  EXPECT_EQ(regular.GetSize(), 1u);
  qvisstream in;
  in.openstring(text);
  QvScalarGrid scalar;
  EXPECT_EQ(Warnings([&] {
              EXPECT_FALSE(QvSystem::QvReadGrid(in, scalar, QvSystem::QvGridFileType::XPLOR));
            }),
            "Warning: Unable to resample the grid read from the file onto a regular grid\n");

  // 64,000 intervals along a, 20 along b and c: a 2 x 2 x 2 map whose covering grid at the
  // finest spacing would have 2 x 3200 x 3200 points. Refused; with 8 intervals along a it is
  // resampled as before.
  auto lopsided = [](const char* na) {
    return "\n       1 !NTITLE\n t\n" + std::string(na) + " 0 1 20 0 1 20 0 1\n" + Field(10) +
           Field(10) + Field(10) + Field(90) + Field(90) + Field(90) + "\nZYX\n       0\n" +
           Field(1) + Field(2) + Field(3) + Field(4) + "\n       1\n" + Field(5) + Field(6) +
           Field(7) + Field(8) + "\n";
  };
  QvVornGrid fine;
  ASSERT_TRUE(ReadAs(lopsided("64000"), fine, QvSystem::QvGridFileType::XPLOR));
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(QvSystem::QvRegularizeGrid(regular, fine)); }),
            "Warning: Unable to regularize grid: 2 x 3200 x 3200 points are too many for a "
            "source of 2 x 2 x 2 points\n");
  EXPECT_EQ(regular.GetSize(), 1u);
  QvVornGrid coarse;
  ASSERT_TRUE(ReadAs(lopsided("8"), coarse, QvSystem::QvGridFileType::XPLOR));
  EXPECT_TRUE(QvSystem::QvRegularizeGrid(regular, coarse));
  EXPECT_GT(regular.GetSize(), 8u);
}

// A cell of nearly 180 degrees between a and b maps the rows of its covering grid (some 670,
// along a long c) millions of spans away from the source along x; their periodic images are
// found in one step each, not by millions of subtractions a row.
TEST(XplorMapTest, NearlyFlatCellsWrapInOneStep) {
  char cell[128];
  std::snprintf(cell, sizeof cell, "%12.5f%12.5f%12.5f%12.5f%12.5f%12.7f", 10.0, 10.0, 2000.0, 90.0,
                90.0, 179.99999);
  std::string text = Xplor("ZYX", 5, 4, 3);
  text.replace(text.find(Field(10)), 72, cell);
  QvVornGrid flat;
  ASSERT_TRUE(ReadAs(text, flat, QvSystem::QvGridFileType::XPLOR));
  QvVornGrid regular;
  ASSERT_TRUE(QvSystem::QvRegularizeGrid(regular, flat));
  const float* v = regular.GetFloatValues();
  for (unsigned i = 0; i < regular.GetSize(); ++i) {
    ASSERT_GE(v[i], 0.0f) << i;  // blends of the map's values 0 to 59
    ASSERT_LE(v[i], 59.0f) << i;
  }
}

TEST(XplorMapTest, BinaryMaps) {
  std::string bytes;
  auto i32 = [&](int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
  auto f64 = [&](double v) { bytes.append(reinterpret_cast<const char*>(&v), 8); };
  i32(160), i32(2), bytes += std::string(160, 'T'), i32(160), i32(36);
  for (int v : {2, 0, 1, 2, 0, 1, 2, 0, 1}) i32(v);
  i32(36), i32(48);
  for (double v : {10.0, 10.0, 10.0, 90.0, 90.0, 90.0}) f64(v);
  i32(48), i32(3);
  bytes += "ZYX";
  i32(3);
  for (int s = 0; s < 2; ++s) {
    i32(4), i32(s), i32(4), i32(32);
    for (int v = 0; v < 4; ++v) f64(10 * s + v);
    i32(32);
  }
  QvVornGrid grid;
  ASSERT_TRUE(ReadAs(bytes, grid, QvSystem::QvGridFileType::XPLOR));
  EXPECT_EQ(grid.GetSize(), 27u);  // one whole cell along each axis: padded to 3 x 3 x 3
  EXPECT_EQ(grid.GetFloatValues()[1 + 3 * 1 + 9 * 1], 13.0f);
  QvVornGrid unsized;
  ASSERT_TRUE(ReadUnsized(bytes, unsized, QvSystem::QvGridFileType::XPLOR));
  ExpectSameValues(grid, unsized);
  // 800 sections of 800 x 800 values announced: refused from the header alone.
  std::string huge = bytes;
  const int32_t last = 799;
  for (int axis = 0; axis < 3; ++axis)
    std::memcpy(&huge[4 + 4 + 160 + 8 + 12 * axis + 8], &last, 4);
  QvVornGrid refused;
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(ReadAs(huge, refused, QvSystem::QvGridFileType::XPLOR)); }),
            "Warning: XPLOR map of 800 x 800 x 800 values is longer than the 104 bytes after "
            "its header\nWarning: Problem reading XPLOR grid file\n");
  EXPECT_EQ(refused.GetSize(), 1u);
}

}  // namespace
