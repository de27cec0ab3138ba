// Cross-check of the GRASP, Ascii and XPLOR formats with independent numpy code: numpy reads
// our phimap and Ascii files; numpy writes formatted and binary XPLOR maps that we read.
// Skipped without numpy.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/file_stream.h"
#include "grids/foreign_grid_files.h"
#include "grids/grid_files.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test works in its own scratch folder, and the Python script is the judge: a test passes
// files by path and reads the verdict from the script's exit status. The helpers rely on SetUp
// having filled folder_.
class ForeignGridNumpyTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
      GTEST_SKIP() << "numpy is not available";
    // The process id keeps two runs of this binary at the same time from sharing, and deleting,
    // one folder.
    folder_ = fs::path(testing::TempDir()) / ("foreign_numpy-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a skip in SetUp, when folder_ is still empty; the
    // error_code overload then reports instead of throwing.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // Returns the status of std::system, so 0 means the script ran and succeeded. The arguments pass
  // through a shell: callers put each path in single quotes, and no path may contain one.
  int Run(const std::string& args) {
    const fs::path script = QvTest::TestSourceFolder(__FILE__) / "foreign_grid_numpy_check.py";
    return std::system(("/usr/bin/python3 '" + script.string() + "' " + args).c_str());
  }
  std::string Path(const char* name) { return (folder_ / name).string(); }
  fs::path folder_;
};

// n counts floats, not bytes. The temporary stream closes at the end of the statement, so the file
// is complete before the script opens it.
void WriteRaw(const std::string& path, const float* values, std::size_t n) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(values), n * 4);
}

// Floats the file does not supply stay 0.0f from the vector's initialisation.
std::vector<float> ReadRaw(const std::string& path, std::size_t n) {
  std::vector<float> values(n);
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(values.data()), n * 4);
  return values;
}

TEST_F(ForeignGridNumpyTest, NumpyReadsOurPhimapAndAsciiFiles) {
  std::mt19937 random(9);
  std::normal_distribution<float> value(0.0f, 3.0f);
  std::vector<float> cube(QvSystem::kQvPhimapPoints);
  for (float& v : cube) v = value(random);
  {
    // The block ends the stream's life before the script opens the file.
    QvPlatform::qvofstream out;
    ASSERT_TRUE(out.open(Path("map.phi").c_str()));
    const float centre[3] = {1, 2, 3};
    ASSERT_TRUE(QvSystem::QvWritePhimap(out, cube.data(), 2.0f, centre));
  }
  WriteRaw(Path("map.f32"), cube.data(), cube.size());
  EXPECT_EQ(Run("grasp '" + Path("map.phi") + "' '" + Path("map.f32") + "'"), 0);

  // Three different counts, 504 points in all, so that swapped axes cannot go unnoticed.
  QvSystem::QvScalarGrid grid(9, 8, 7, 0, 0, 0, 0.5f, "ascii", nullptr);
  for (unsigned i = 0; i < grid.GetSize(); ++i) grid.GetValues()[i] = value(random);
  {
    QvPlatform::qvofstream out;
    ASSERT_TRUE(out.open(Path("grid.txt").c_str()));
    ASSERT_TRUE(QvSystem::QvWriteGrid(out, grid, QvSystem::QvGridFileType::Ascii));
  }
  WriteRaw(Path("grid.f32"), grid.GetValues(), grid.GetSize());
  EXPECT_EQ(Run("ascii '" + Path("grid.txt") + "' '" + Path("grid.f32") + "'"), 0);
}

TEST_F(ForeignGridNumpyTest, NumpyXplorMapsReadToTheirValues) {
  ASSERT_EQ(Run("xplor '" + folder_.string() + "'"), 0);
  const std::vector<float> exact = ReadRaw(Path("map.f32"), 7 * 6 * 5);
  const std::vector<float> rounded = ReadRaw(Path("map.rounded.f32"), 7 * 6 * 5);
  struct Case {
    const char* file;
    const std::vector<float>* values;
  };
  // The formatted map is held against the rounded values and the binary one against the exact
  // values, so both can be compared without a tolerance.
  for (const Case& c : {Case{"map.xplor", &rounded}, Case{"map.bxplor", &exact}}) {
    SCOPED_TRACE(c.file);
    QvPlatform::qvifstream in;
    ASSERT_TRUE(in.open(Path(c.file).c_str()));
    QvSystem::QvVornGrid grid;
    ASSERT_TRUE(QvSystem::QvReadGridFile(in, grid, QvSystem::QvGridFileType::XPLOR));
    ASSERT_EQ(grid.GetSize(), 7u * 6u * 5u);  // intervals 30, 40, 50: no whole cell
    EXPECT_EQ(grid.GetTitle(), "xplor");
    float a, b, cc, alpha, beta, gamma;
    grid.GetUnitCell(a, b, cc, alpha, beta, gamma);
    EXPECT_EQ(beta, 100.0f);
    for (std::size_t i = 0; i < c.values->size(); ++i)
      EXPECT_EQ(grid.GetFloatValues()[i], (*c.values)[i]) << i;
  }
}

}  // namespace
