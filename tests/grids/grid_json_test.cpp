/*
 * Checks how scalar and skewed grids are written as JSON text and read back, including the exact
 * text, the rounding, the warnings for bad documents and the handlers used for grids nested in
 * other objects. Expected strings are compared character by character, so a change in member order
 * or number format shows up here. The last test hands the text to a Python script, which compares
 * it with the raw floats and so does not depend on the reader tested above.
 */
#include "grids/grid_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include "foundation/container.h"
#include "tests/support/temp_paths.h"
#include "tests/support/warnings.h"
#include "tests/test_source_folder.h"

namespace {

using QvSystem::QvScalarGrid;
using QvSystem::QvSkewGrid;
using QvTest::Warnings;

// An empty title and the default grid type are left out, while the members shown are written even
// at their defaults.
TEST(GridJSONTest, DefaultScalarGridText) {
  EXPECT_EQ(QvSystem::QvScalarGridToJSON(QvScalarGrid(), 0),
            R"({"type":"grid","version":"0.91","center":[0.0,0.0,0.0],"dimensions":[1,1,1],)"
            R"("resolution":0.5,"values":[0.0]})");
}

TEST(GridJSONTest, MemberOrderRoundingAndEscaping) {
  const float values[2] = {0.123456789f, 2.5e-9f};
  QvScalarGrid grid(2, 1, 1, 1.234567f, 0, 0, 0.5f, "a<b>", values);
  grid.SetGridType(QvSystem::QvGridType::Electrostatic);
  const std::string text = QvSystem::QvScalarGridToJSON(grid, QvSystem::kQvJSONEscapeAngleBrackets);
  // The values are rounded to eight decimals, which turns 2.5e-9 into 0.0, and the centre is
  // rounded more coarsely. The brackets become entities because of the flag; with flags 0 they
  // stay as they are.
  EXPECT_EQ(text,
            R"({"type":"grid","version":"0.91","title":"a&lt;b&gt;","gridtype":"Electrostatic",)"
            R"("center":[1.23457,0.0,0.0],"dimensions":[2,1,1],"resolution":0.5,)"
            R"("values":[0.12345679,0.0]})");
  EXPECT_NE(QvSystem::QvScalarGridToJSON(grid, 0).find(R"("title":"a<b>")"), std::string::npos);

  QvSkewGrid skew(grid);
  skew.SetUnitCell(10, 20, 30, 90, 90, 120, 2, 1, 1);
  const std::string skewText = QvSystem::QvSkewGridToJSON(skew, 0);
  // Finding the text at position 0 makes this a prefix check: the cell must come right after the
  // version and ahead of the title.
  EXPECT_EQ(skewText.find(R"({"type":"grid","version":"0.91","unitcell":[10.0,20.0,30.0,90.0,90.0,120.0],"title")"),
            0u);
}

TEST(GridJSONTest, RoundTripsKeepValuesNaNAndData) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[4] = {1.5f, nan, -3.25f, 1e-3f};
  QvScalarGrid grid(2, 2, 1, 0.5f, 1, 2, 0.25f, "t", values);
  // This datum has the same name as the grid's own title member, so it is written as _title and
  // gets its plain name back on reading. Otherwise the two would collide in one JSON object.
  grid.AddData("title", std::string("data title"));
  grid.AddData("count", 7);
  const std::string text = QvSystem::QvScalarGridToJSON(grid);
  EXPECT_NE(text.find(R"("_title":"data title")"), std::string::npos);
  QvScalarGrid back;
  ASSERT_TRUE(QvSystem::QvReadScalarGridJSON(back, text));
  EXPECT_EQ(back.GetTitle(), "t");
  EXPECT_EQ(back.GetSize(), 4u);
  EXPECT_EQ(back.GetValues()[0], 1.5f);
  EXPECT_TRUE(std::isnan(back.GetValues()[1]));
  EXPECT_EQ(back.GetValues()[3], 1e-3f);
  EXPECT_EQ(back.GetData<int>(QvSystem::QvGetTag("count")), 7);
  EXPECT_EQ(back.GetData<std::string>(QvSystem::QvGetTag("title")), "data title");

  // A skewed grid keeps its cell; its intervals become its counts, and its spacing follows.
  QvSkewGrid skew(grid);
  // The intervals 8, 12 and 16 do not survive the trip. The point counts 2, 2 and 1 replace them,
  // which makes the steps 2, 3 and 8.
  ASSERT_TRUE(skew.SetUnitCell(4, 6, 8, 80, 95, 100, 8, 12, 16));
  QvSkewGrid skewBack;
  ASSERT_TRUE(QvSystem::QvReadSkewGridJSON(skewBack, QvSystem::QvSkewGridToJSON(skew)));
  float cell[6];
  skewBack.GetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  EXPECT_EQ(std::vector<float>(cell, cell + 6), (std::vector<float>{4, 6, 8, 80, 95, 100}));
  unsigned na, nb, nc;
  skewBack.GetGridHandle().Grid().GetIntervals(na, nb, nc);
  EXPECT_EQ(na, 2u);
  EXPECT_EQ(skewBack.GetSpacing(), 2.0f);  // the smallest step: min(4 / 2, 6 / 2, 8 / 1)

  // A skewed grid without a cell writes zeros there and reads back without one.
  QvSkewGrid plain, plainBack;
  EXPECT_TRUE(QvSystem::QvReadSkewGridJSON(plainBack, QvSystem::QvSkewGridToJSON(plain)));
  EXPECT_FALSE(plainBack.GetGridHandle().Grid().HasUnitCell());

  // A one-point skewed grid still writes its value and reads back.
  QvSkewGrid point;
  point.SetUnitCell(1, 1, 1, 90, 90, 90, 1, 1, 1);
  QvSkewGrid pointBack;
  EXPECT_TRUE(QvSystem::QvReadSkewGridJSON(pointBack, QvSystem::QvSkewGridToJSON(point)));
}

TEST(GridJSONTest, BadDocumentsAndTheirMessages) {
  const std::string head = R"({"type":"grid","version":"0.91",)";
  struct Case {
    std::string text;
    const char* printed;
  };
  // Each case expects exactly one message, even where a second rule is broken: with dimensions
  // [2.0,2,2] the values are too few as well, but reading has already stopped. The decimal point
  // alone makes 2.0 unacceptable. In the last two cases 65535 * 65535 = 4294836225 still fits in
  // 32 bits and is compared with the array length, while 65536 * 65536 = 2^32 does not fit and
  // fails earlier.
  const Case cases[] = {
      {head + R"("center":[0,0,0],"dimensions":[2,2,2],"resolution":1,"values":[1,2,3,4,5,6,7]})",
       "Warning: grid.values must be an array of size 8, got 7 instead\n"},
      {head + R"("center":[0,0,0],"dimensions":[2.0,2,2],"resolution":1,"values":[1]})",
       "Warning: grid.dimensions[0] must be an unsigned integer\n"},
      {head + R"("center":[0,"x",0],"dimensions":[1,1,1],"resolution":1,"values":[1]})",
       "Warning: grid.center[1] must be a number\n"},
      {head + R"("center":[0,0,0],"dimensions":[2,2],"resolution":1,"values":[1]})",
       "Warning: grid.dimensions must be an array of size 3\n"},
      {R"({"type":"mol","version":"0.91"})", "Warning: JSON: Top level document must be \"type\":\"grid\"\n"},
      {head + R"("unitcell":[1,1,1,90,90,90]})",
       "Warning: JSON: Object not a scalargrid, has a unitcell key\n"},
      // A tiny document cannot make a huge allocation: the product is checked first.
      {head + R"("center":[0,0,0],"dimensions":[65535,65535,1],"resolution":1,"values":[1]})",
       "Warning: grid.values must be an array of size 4294836225, got 1 instead\n"},
      {head + R"("center":[0,0,0],"dimensions":[65536,65536,1],"resolution":1,"values":[1]})",
       "Warning: Grid dimensions too large for memory size: 65536 x 65536\n"},
  };
  for (const Case& c : cases) {
    // A fresh grid per case keeps one document from influencing the next.
    QvScalarGrid grid;
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(QvSystem::QvReadScalarGridJSON(grid, c.text)); }),
              c.printed)
        << c.text;
  }
}

TEST(GridJSONTest, VersionsAndGridTypeNames) {
  auto doc = [](const char* version, const char* type) {
    return std::string(R"({"type":"grid","version":")") + version + R"(","gridtype":")" + type +
           R"(","center":[0,0,0],"dimensions":[1,1,1],"resolution":1,"values":[1]})";
  };
  // One grid serves the whole test. Versions 0, 0.5 and 0.91 are accepted, and 1.0 is refused with
  // a warning.
  QvScalarGrid grid;
  EXPECT_TRUE(QvSystem::QvReadScalarGridJSON(grid, doc("0.5", "Torp")));
  EXPECT_EQ(grid.GetGridType(), QvSystem::QvGridType::Torp);
  EXPECT_TRUE(QvSystem::QvReadScalarGridJSON(grid, doc("0", "ET")));
  EXPECT_FALSE(Warnings([&] {
                 EXPECT_FALSE(QvSystem::QvReadScalarGridJSON(grid, doc("1.0", "ET")));
               }).empty());
  // Type names are case-sensitive. An unknown one costs a warning but not the read, and the type
  // becomes Generic although this grid held Torp earlier.
  EXPECT_EQ(Warnings([&] {
              EXPECT_TRUE(QvSystem::QvReadScalarGridJSON(grid, doc("0.91", "electrostatic")));
            }),
            "Warning: JSON: decodeGridType: electrostatic is not a valid value, ignored\n");
  EXPECT_EQ(grid.GetGridType(), QvSystem::QvGridType::Generic);
  // Writing is just as lenient: a number without a name is written as Generic, with a warning.
  EXPECT_EQ(Warnings([] { EXPECT_EQ(QvSystem::encodeGridType(9), "Generic"); }),
            "Warning: JSON: encodeGridType: 9 is not a valid value, ignored\n");
}

// Grids inside the generic data of other objects go through the registered handlers.
TEST(GridJSONTest, NestedGridsAndVectors) {
  const std::string scalar =
      R"({"type":"grid","version":"0.91","center":[0,0,0],"dimensions":[1,1,1],"resolution":1,"values":[1]})";
  const std::string skew =
      R"({"type":"grid","version":"0.91","unitcell":[1,1,1,90,90,90],"center":[0,0,0],"dimensions":[1,1,1],"resolution":1,"values":[2]})";
  QvSystem::QvJSONDocument document;
  // One skewed grid among the three is enough to turn the whole list into skewed grids; the scalar
  // ones are converted and the order is kept.
  ASSERT_TRUE(document.Parse("[" + scalar + "," + skew + "," + scalar + "]").ok);
  QvSystem::QvContainer target;
  auto& handler = QvSystem::QvGetSkewGridJSONHandler();
  ASSERT_TRUE(handler.VRead(target, "grids", document.Root(), false));
  const auto& three =
      target.GetData<std::vector<QvSkewGrid>>(QvSystem::QvGetTag("grids"));
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1].GetGridHandle().Grid().GetFloatGrid().GetValues()[0], 2.0f);

  QvSystem::QvJSONDocument two;
  ASSERT_TRUE(two.Parse("[" + scalar + "," + scalar + "]").ok);
  // Without a skewed grid the list stays scalar. The last argument of VRead decides the storage:
  // false gives one entry holding a vector, true gives one entry per grid under the same key.
  QvSystem::QvContainer joined, separate;
  ASSERT_TRUE(handler.VRead(joined, "g", two.Root(), false));
  EXPECT_EQ(joined.GetData<std::vector<QvScalarGrid>>(QvSystem::QvGetTag("g")).size(), 2u);
  ASSERT_TRUE(handler.VRead(separate, "g", two.Root(), true));
  EXPECT_EQ(separate.GetImpl()->GetEntries().size(), 2u);

  EXPECT_EQ(Warnings([&] {
              // Both kinds carry the type "grid", so that name leads to the skewed handler, which
              // tells them apart. The scalar handler must not be asked to read directly.
              EXPECT_FALSE(QvSystem::QvGetScalarGridJSONHandler().Read(target, "k", two.Root()));
            }),
            "Warning: JSON: Internal error, scalargrid Read handler called\n");
  EXPECT_EQ(QvSystem::QvGetJSONHandler("grid"), &handler);
}

// Python's json reads what we write; every value is within the rounding, NaN kept.
TEST(GridJSONTest, PythonReadsTheValues) {
  // The comparison needs another program, so a machine without numpy skips the test instead of
  // failing it.
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
    GTEST_SKIP() << "numpy is not available";
  // The seed is fixed, but the standard leaves the numbers of normal_distribution to the library.
  // The reference floats are therefore written out from this run and not kept in a stored file.
  std::mt19937 random(11);
  std::normal_distribution<float> value(0.0f, 50.0f);
  std::vector<float> values(20 * 30 * 40);
  for (float& v : values) v = value(random);
  values[17] = std::numeric_limits<float>::quiet_NaN();
  // Smaller than the eighth decimal, so this value is written as zero and exercises the rounding
  // limit.
  values[99] = 1e-9f;
  const QvScalarGrid grid(20, 30, 40, 1, 2, 3, 0.375f, "", values.data());
  const QvTest::TempFile json("grid.json", QvSystem::QvScalarGridToJSON(grid));
  const QvTest::TempFile raw(
      "grid.f32", std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4));
  const std::string command =
      "/usr/bin/python3 '" +
      (QvTest::TestSourceFolder(__FILE__) / "grid_json_python_check.py").string() + "' '" +
      json.Path() + "' '" + raw.Path() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
