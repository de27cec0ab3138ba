/*
 * Checks the grid header record from both ends. A small grid with settable fields is written to
 * memory, and the bytes are compared with a fixed layout of tag, length, flags, dimensions,
 * midpoint, spacing and title. The body cut out of that record then goes back through the reader,
 * so the writer and the reader are held to the same layout. Hand-made bodies cover the other byte
 * order and input that ends early.
 */
#include "records/grid_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "record_test_util.h"

namespace {

using namespace QvSystem;
using QvRecordTest::ByteStream;
using QvRecordTest::Hex;
using QvRecordTest::ToHex;

// A grid with the getters of the grid base, as the grid classes have them.
struct TestGrid {
  uint32_t x = 10, y = 20, z = 30;
  float mid[3] = {1.5f, -2.0f, 0.25f};
  float spacing = 0.5f;
  bool midSet = true, spacingSet = true;
  std::string title;

  uint32_t GetXDim() const { return x; }
  uint32_t GetYDim() const { return y; }
  uint32_t GetZDim() const { return z; }
  float GetXMid() const { return mid[0]; }
  float GetYMid() const { return mid[1]; }
  float GetZMid() const { return mid[2]; }
  float GetSpacing() const { return spacing; }
  // One switch answers for the three axes, so their flag bits 1, 2 and 4 come and go together;
  // spacing adds 8 and a title 16.
  bool IsXMidSet() const { return midSet; }
  bool IsYMidSet() const { return midSet; }
  bool IsZMidSet() const { return midSet; }
  bool IsSpacingSet() const { return spacingSet; }
  bool HasTitle() const { return !title.empty(); }
  void GetTitle(std::string& out) const { out = title; }
};

std::string Written(const TestGrid& grid) {
  QvPlatform::qvosstream out;
  // ASSERT_TRUE returns without a value, which a function returning a string cannot do.
  EXPECT_TRUE(QvBWriteGridBase(out, grid));
  return out.GetString();
}

TEST(GridHeader, RecordLayout) {
  struct Case { const char* why; TestGrid grid; unsigned flags; std::size_t body; };
  TestGrid titled;
  titled.title = "maps!";
  TestGrid unset;
  unset.midSet = false;
  const Case cases[] = {
      {"midpoint and spacing set", TestGrid(), 15, 32},
      {"a title of 5 characters", titled, 31, 37},
      {"midpoint never set", unset, 8, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string record = Written(c.grid);
    ASSERT_EQ(record.substr(0, 12), Hex("00 8A") + "QvGridBase");
    // Both body sizes are below 128, so the length fits in the low seven bits: 32 gives A0 and 37
    // gives A5.
    ASSERT_EQ(static_cast<unsigned char>(record[12]), 0x80 | c.body);
    const std::string body = record.substr(13);
    ASSERT_EQ(body.size(), c.body);
    EXPECT_EQ(ToHex(body.substr(0, 15)), "01 3F " + ToHex(std::string(1, char(c.flags))) +
                                             " 0A 00 00 00 14 00 00 00 1E 00 00 00");
    float mid[3];
    // Offset 15 is 2 leading bytes, 1 flag byte and three 4-byte dimensions; copying avoids a
    // misaligned float read.
    std::memcpy(mid, body.data() + 15, sizeof mid);  // written whether or not set
    EXPECT_EQ(mid[1], -2.0f);
    if (c.grid.title.empty()) {
      EXPECT_EQ(static_cast<unsigned char>(body.back()), 0x80);
    } else {
      // The title's length byte sits at 31, after four floats from offset 15, so 5 characters make
      // 31 + 1 + 5 = 37 bytes.
      EXPECT_EQ(body.substr(31), Hex("85") + "maps!");
    }

    ByteStream in(body);
    QvGridHeader header;
    ASSERT_EQ(QvBReadGridHeader(in, body.size(), header), QvBReturn::Success);
    EXPECT_EQ(header.zDim, 30u);
    EXPECT_EQ(header.zMid, 0.25f);
    EXPECT_EQ(header.spacing, 0.5f);
    EXPECT_EQ(header.flags, c.flags);
    EXPECT_EQ(header.title, c.grid.title);
  }
}

TEST(GridHeader, ReadingForeignAndBrokenHeaders) {
  // Big-endian integers and floats, a title with a zero byte.
  const std::string foreign = Hex("00 21 10 00 00 00 02 00 00 00 03 00 00 00 04 3F C0 00 00 "
                                  "00 00 00 00 00 00 00 00 40 00 00 00 84") + std::string("ab\0c", 4);
  ByteStream in(foreign);
  QvGridHeader header;
  ASSERT_EQ(QvBReadGridHeader(in, foreign.size(), header), QvBReturn::Success);
  EXPECT_EQ(header.xDim, 2u);
  EXPECT_EQ(header.zDim, 4u);
  // The flag byte is 10, the title bit alone, yet midpoint and spacing are still read from their
  // places.
  EXPECT_EQ(header.xMid, 1.5f);
  EXPECT_EQ(header.spacing, 2.0f);
  EXPECT_EQ(header.title, "ab");

  struct Case { std::string body; QvBReturn result; };
  const Case cases[] = {
      {Hex("01 3F"), QvBReturn::EndOfFile},
      {Hex("01 3F 0F"), QvBReturn::EndOfFile},
      {Hex("01 3F 0F 0A 00 00 00"), QvBReturn::IncorrectSize},
      {foreign.substr(0, foreign.size() - 1), QvBReturn::IncorrectSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.body));
    ByteStream broken(c.body);
    QvGridHeader ignored;
    // The size passed is 64 for each body, more than any of them holds, so it is the stream that
    // runs out.
    EXPECT_EQ(QvBReadGridHeader(broken, 64, ignored), c.result);
  }
}

}  // namespace
