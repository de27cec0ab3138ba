// Cross-check of the unit-cell matrices against gemmi and of the trilinear samplers against
// scipy.ndimage.map_coordinates(order=1), on random grids and on gemmi's model density of a
// real structure. References come from grid_scipy_reference.py; skipped without scipy/gemmi.
//
// Known differences: points on or outside the source's faces are left untouched here and
// interpolated by scipy, so only interior points are compared; the periodic regularisation
// wraps with period n - 1 (scipy's mode='wrap'), not n ('grid-wrap').

#include <gtest/gtest.h>
#include <unistd.h>  // getpid: one reference folder per test process

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "grids/grid_conversion.h"
#include "tests/support/peer_tools.h"
#include "tests/test_source_folder.h"

namespace {

using QvTest::kPython;

namespace fs = std::filesystem;

const char kStructures[] = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

// One line of index.txt. A "cell" line fills just kind and cell; the other kinds fill name, n and
// points, and load the three arrays from files named after the case.
struct Case {
  std::string kind, name;
  int n[3] = {0, 0, 0};
  std::size_t points = 0;
  std::vector<float> values, xyz;
  std::vector<double> expected;
  std::vector<double> cell;  // a b c alpha beta gamma na nb nc, then gemmi's 9 entries
};

// Reads exactly count elements in the machine's own byte order. A missing or short file puts the
// stream in a failed state and gives an empty vector, so a partly filled array is not returned;
// bytes beyond count go unnoticed.
template <class T>
std::vector<T> ReadRaw(const fs::path& path, std::size_t count) {
  std::vector<T> data(count);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(count * sizeof(T)));
  if (!in) data.clear();
  return data;
}

// The references are computed once for the whole suite and kept in static members that the tests
// only read. An empty cases_ is the sign that no references could be made, and SetUp turns it into
// a skip.
class GridScipyTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::path script = fs::current_path() / "grid_scipy_reference.py";
    if (!fs::exists(script)) script = QvTest::TestSourceFolder(__FILE__) / "grid_scipy_reference.py";
    folder_ = fs::path(testing::TempDir()) / ("grid_scipy-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::string command = std::string(kPython) + " '" + script.string() + "' '" + folder_.string() + "'";
    for (const char* pdb : {"5dpv.pdb", "5dt0.pdb", "6c83.pdb"})
      if (fs::exists(fs::path(kStructures) / pdb))
        command += " '" + (fs::path(kStructures) / pdb).string() + "'";
    command += " 2>/dev/null";
    // A nonzero exit leaves cases_ empty, which skips the tests instead of failing them; the
    // script's own error text has gone to /dev/null.
    if (std::system(command.c_str()) != 0) return;
    std::ifstream index(folder_ / "index.txt");
    std::string line;
    while (std::getline(index, line)) {
      std::istringstream fields(line);
      Case c;
      fields >> c.kind;
      if (c.kind == "cell") {
        double v;
        while (fields >> v) c.cell.push_back(v);
      } else {
        fields >> c.name >> c.n[0] >> c.n[1] >> c.n[2] >> c.points;
        // The cast comes first so that the whole product is computed in size_t rather than int.
        const std::size_t size = static_cast<std::size_t>(c.n[0]) * c.n[1] * c.n[2];
        c.values = ReadRaw<float>(folder_ / (c.name + ".values"), size);
        c.xyz = ReadRaw<float>(folder_ / (c.name + ".points"), 3 * c.points);
        c.expected = ReadRaw<double>(folder_ / (c.name + ".expected"), c.points);
      }
      cases_.push_back(std::move(c));
    }
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void SetUp() override {
    if (cases_.empty()) GTEST_SKIP() << "scipy, numpy or gemmi is not available";
  }

  // The pointers lead into cases_ and stay valid because that vector is filled before the first
  // test and not changed afterwards.
  static std::vector<const Case*> Cases(const std::string& kind) {
    std::vector<const Case*> found;
    for (const Case& c : cases_)
      if (c.kind == kind) found.push_back(&c);
    return found;
  }

  static inline fs::path folder_;
  static inline std::vector<Case> cases_;
};

// A grid at spacing 1 whose first point is the origin, so index and Cartesian units agree.
QvSystem::QvVornGrid IndexAlignedGrid(const Case& c) {
  QvSystem::QvVornGrid grid;
  grid.SetDimensions(c.n[0], c.n[1], c.n[2]);
  grid.SetSpacing(1.0f);
  // With n = 5 the middle is 2, and two steps of 1 on either side put the first point at 0 and the
  // last at 4.
  grid.SetMid(0.5f * static_cast<float>(c.n[0] - 1), 0.5f * static_cast<float>(c.n[1] - 1),
              0.5f * static_cast<float>(c.n[2] - 1));
  grid.GetFloatGrid().SetValues(0, c.values.data(), static_cast<unsigned>(c.values.size()));
  return grid;
}

struct Differences {
  double largest = 0, typical = 0, scale = 0;
};

// Needs at least one expected value, because back() has no meaning on an empty vector, and at
// least as many values behind actual. typical is the upper median: expected {1, -4} against actual
// {1, -3.5} gives sorted differences {0, 0.5}, so largest and typical are both 0.5 and scale is 4.
Differences Compare(const std::vector<double>& expected, const float* actual) {
  std::vector<double> diffs;
  Differences d;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    diffs.push_back(std::fabs(expected[i] - actual[i]));
    d.scale = std::max(d.scale, std::fabs(expected[i]));
  }
  std::sort(diffs.begin(), diffs.end());
  d.largest = diffs.back();
  d.typical = diffs[diffs.size() / 2];
  return d;
}

TEST_F(GridScipyTest, InterpolationAtInteriorPointsMatchesMapCoordinates) {
  const auto cases = Cases("interpolate");
  ASSERT_FALSE(cases.empty());
  for (const Case* c : cases) {
    SCOPED_TRACE(c->name);
    const QvSystem::QvVornGrid grid = IndexAlignedGrid(*c);
    // The -1 fill makes a point that the sampler leaves untouched show up as a difference rather
    // than as a plausible 0.
    std::vector<float> out(c->points, -1.0f);
    QvSystem::QvInterpolatePoints(c->xyz.data(), static_cast<unsigned>(c->points), out.data(),
                                  QvSystem::QvMakeGridSampling(grid));
    const Differences d = Compare(c->expected, out.data());
    std::cout << "[ interpolate " << c->name << " ] " << c->points << " points, largest "
              << d.largest / d.scale << ", median " << d.typical / d.scale << " (relative)\n";
    EXPECT_LE(d.largest, 1e-6 * d.scale);
  }
}

TEST_F(GridScipyTest, PeriodicRegularisationIsScipyWrap) {
  const auto wrap = Cases("periodic");
  const auto other = Cases("periodic_other");
  ASSERT_EQ(wrap.size(), 1u);
  const Case& c = *wrap[0];
  QvSystem::QvVornGrid source = IndexAlignedGrid(c);
  // Edges of n units cut into n intervals at right angles give a step of 1, which agrees with the
  // spacing the grid already has.
  ASSERT_TRUE(source.SetUnitCell(static_cast<float>(c.n[0]), static_cast<float>(c.n[1]),
                                 static_cast<float>(c.n[2]), 90, 90, 90, c.n[0], c.n[1], c.n[2]));
  source.SetPeriodic(true);
  QvSystem::QvVornGrid dest;
  ASSERT_TRUE(QvSystem::QvRegularizeGrid(dest, source));
  // Compare reads one value from the raw pointer for each reference, so the sizes have to agree
  // first.
  ASSERT_EQ(dest.GetSize(), c.points);
  const Differences d = Compare(c.expected, dest.GetFloatValues());
  std::cout << "[ periodic ] largest " << d.largest << ", median " << d.typical << "\n";
  EXPECT_LE(d.largest, 1e-5 * d.scale);
  // A control: the same result has to miss the other reference by more than 0.01, otherwise this
  // data could not tell the two conventions apart.
  EXPECT_GT(Compare(other[0]->expected, dest.GetFloatValues()).largest, 0.01);
}

TEST_F(GridScipyTest, RegularToRegularResamplingMatchesMapCoordinates) {
  const auto cases = Cases("resample");
  ASSERT_EQ(cases.size(), 1u);
  const Case& c = *cases[0];
  const QvSystem::QvVornGrid source = IndexAlignedGrid(c);
  // The destination of the reference: 40^3 points from 3.25 at spacing 0.7.
  QvSystem::QvVornGrid dest;
  dest.SetDimensions(40, 40, 40);
  dest.SetSpacing(0.7f);
  // Half the width is 0.7 * 39 / 2 = 13.65, so the middle is 16.9 and the points run from 3.25 to
  // 30.55 on each axis.
  const float mid = 3.25f + 0.7f * 39.0f * 0.5f;
  dest.SetMid(mid, mid, mid);
  ASSERT_TRUE(QvSystem::QvResampleGrid(dest, source));
  const Differences d = Compare(c.expected, dest.GetFloatValues());
  std::cout << "[ resample ] " << c.points << " points, largest " << d.largest << ", median "
            << d.typical << "\n";
  // Positions are float running sums, so they drift by a few ulps over a row.
  EXPECT_LE(d.largest, 1e-4 * d.scale);
}

TEST_F(GridScipyTest, UnitCellMatricesAreGemmisOrthogonalisationInSpacingUnits) {
  const auto cells = Cases("cell");
  ASSERT_GE(cells.size(), 10u);
  double largest = 0;
  for (const Case* c : cells) {
    const std::vector<double>& v = c->cell;
    QvSystem::QvVornGrid grid;
    ASSERT_TRUE(grid.SetUnitCell(static_cast<float>(v[0]), static_cast<float>(v[1]),
                                 static_cast<float>(v[2]), static_cast<float>(v[3]),
                                 static_cast<float>(v[4]), static_cast<float>(v[5]),
                                 static_cast<unsigned>(v[6]), static_cast<unsigned>(v[7]),
                                 static_cast<unsigned>(v[8])));
    float m[9];
    grid.GetMatrix(m);
    const double s = grid.GetSpacing();
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) {
        // Column col of gemmi's matrix is a whole cell edge; dividing by that edge's interval
        // count gives one grid step, and dividing by s expresses the step in spacings. For b = 30,
        // gamma = 120, 60 intervals and spacing 0.5, the x entry is -15 / (60 * 0.5) = -0.5.
        const double expected = v[9 + 3 * r + col] / (v[6 + col] * s);
        largest = std::max(largest, std::fabs(expected - m[3 * r + col]));
        EXPECT_NEAR(m[3 * r + col], expected, 2e-6 * std::max(1.0, std::fabs(expected)))
            << "cell " << v[0] << " " << v[3] << " entry " << r << "," << col;
      }
  }
  std::cout << "[ cells ] " << cells.size() << " cells, largest matrix difference " << largest
            << "\n";
}

}  // namespace
