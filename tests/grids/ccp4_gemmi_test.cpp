// Cross-check of the CCP4 reader and writer with gemmi on real maps: the model densities of
// two structures of rdkit-data (a hexagonal and an orthorhombic cell, with symmetry records),
// written by gemmi and read here, then written here and read by gemmi. Skipped without gemmi.
//
// Expected differences: a map covering a whole cell reads here with the repeated boundary
// plane along each axis (one more point per axis) and all periodic flags set.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/file_stream.h"
#include "grids/ccp4_map.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

const char kData[] = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

TEST(Ccp4GemmiTest, GemmiMapsReadHereAndOursReadByGemmi) {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "ccp4_gemmi_reference.py";
  const QvTest::TempFolder scratch("ccp4_gemmi");
  const fs::path& folder = scratch.Path();
  const std::string listing = (folder / "listing.txt").string();
  std::string command = "/usr/bin/python3 '" + script.string() + "' make '" + folder.string() + "'";
  for (const char* pdb : {"5dpv.pdb", "6c83.pdb"}) command += std::string(" '") + kData + pdb + "'";
  command += " > '" + listing + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "gemmi or the structures are not available";

  std::ifstream list(listing);
  std::string line;
  int maps = 0;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string name;
    int n[3], group;
    float cell[6];
    fields >> name >> n[0] >> n[1] >> n[2] >> cell[0] >> cell[1] >> cell[2] >> cell[3] >> cell[4] >>
        cell[5] >> group;
    SCOPED_TRACE(name);
    ++maps;
    QvPlatform::qvifstream in;
    ASSERT_TRUE(in.open((folder / (name + ".ccp4")).c_str()));
    QvSystem::QvVornGrid grid;
    ASSERT_TRUE(QvSystem::QvReadCCP4(in, grid));
    EXPECT_EQ(grid.GetXDim(), static_cast<unsigned>(n[0] + 1));
    EXPECT_EQ(grid.GetYDim(), static_cast<unsigned>(n[1] + 1));
    EXPECT_EQ(grid.GetZDim(), static_cast<unsigned>(n[2] + 1));
    EXPECT_EQ(grid.GetSpaceGroup(), group);
    float a, b, c, alpha, beta, gamma;
    grid.GetUnitCell(a, b, c, alpha, beta, gamma);
    EXPECT_FLOAT_EQ(a, cell[0]);
    EXPECT_FLOAT_EQ(c, cell[2]);
    EXPECT_FLOAT_EQ(gamma, cell[5]);
    const std::size_t total = static_cast<std::size_t>(n[0]) * n[1] * n[2];
    std::vector<float> raw(total);
    std::ifstream(folder / (name + ".f32"), std::ios::binary)
        .read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(total * 4));
    std::size_t differing = 0;
    const float* v = grid.GetFloatValues();
    const std::size_t gx = grid.GetXDim(), gy = grid.GetYDim();
    for (std::size_t k = 0; k < grid.GetZDim(); ++k)
      for (std::size_t j = 0; j < gy; ++j)
        for (std::size_t i = 0; i < gx; ++i) {
          const float want = raw[i % n[0] + n[0] * (j % n[1] + n[1] * (k % n[2]))];
          if (std::memcmp(&want, &v[i + gx * (j + gy * k)], 4) != 0) ++differing;
        }
    EXPECT_EQ(differing, 0u);

    // Ours, read by gemmi: header words and every value bit for bit.
    const fs::path ours = folder / (name + "-ours.ccp4"), oursRaw = folder / (name + "-ours.f32");
    {
      QvPlatform::qvofstream out;
      ASSERT_TRUE(out.open(ours.c_str()));
      ASSERT_TRUE(QvSystem::QvWriteCCP4Map(out, grid));
    }
    std::ofstream(oursRaw, std::ios::binary)
        .write(reinterpret_cast<const char*>(v), static_cast<std::streamsize>(grid.GetSize() * 4));
    const std::string check = "/usr/bin/python3 '" + script.string() + "' check '" + ours.string() +
                              "' '" + oursRaw.string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
  EXPECT_EQ(maps, 2);
}

}  // namespace
