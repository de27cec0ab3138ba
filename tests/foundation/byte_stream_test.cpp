#include "foundation/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/piece_stream.h"

using QvPlatform::qvisstream;
using QvPlatform::qvosstream;
using QvTest::PieceStream;
using namespace std::string_literals;

namespace {

std::vector<std::string> Lines(const std::string& bytes) {
  qvisstream in;
  in.openstring(bytes);
  std::vector<std::string> lines;
  std::string line;
  while (in.getline(line)) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(ByteStream, LineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\nb\rc\r\r\rd", {"a", "b", "c", "d"}},
      {"a\r\n\nb", {"a", "", "b"}},             // one line feed only after the CRs
      {"x\ty\001\014z\0w\n"s, {"x\tyzw"}},      // tab kept, other control bytes dropped
      {"\xc3\xa9t\xc3\xa9\n", {"\xc3\xa9t\xc3\xa9"}},  // bytes 128..255 kept
      {"", {}},
      {"\n", {""}},
      {"last", {"last"}},
      // Long runs, read eight bytes at a time: control bytes, tabs and bytes 128..159 inside.
      {"0123456789abcdefghij\tklmnopqrstu\001vwxyz0123456789\r\nABCDEFGH\x80\x9f\xa0IJKLMNOPQRSTUV\n",
       {"0123456789abcdefghij\tklmnopqrstuvwxyz0123456789", "ABCDEFGH\x80\x9f\xa0IJKLMNOPQRSTUV"}},
      {"\t\t\t\t\t\t\t\t\t12345678\037\n", {"\t\t\t\t\t\t\t\t\t12345678"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Lines(c.bytes), c.lines);
    // The same lines when every refill brings a single byte.
    PieceStream pieces(c.bytes, 1);
    std::vector<std::string> got;
    std::string line;
    while (pieces.getline(line)) got.push_back(line);
    EXPECT_EQ(got, c.lines);
  }
}

TEST(ByteStream, GetlineCapacityCutsAndSkipsRest) {
  qvisstream in;
  in.openstring(std::string("abcdef\nxy\na\x01" "b\r\n"));
  char line[4];
  // The count is the length of the text kept, without the dropped control byte.
  ASSERT_TRUE(in.getline(line, sizeof line));
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(in.GetLastCount(), 3u);
  ASSERT_TRUE(in.getline(line, sizeof line));
  EXPECT_STREQ(line, "xy");
  EXPECT_EQ(in.GetLastCount(), 2u);
  ASSERT_TRUE(in.getline(line, sizeof line));
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(in.GetLastCount(), 2u);
  EXPECT_FALSE(in.getline(line, sizeof line));
  EXPECT_STREQ(line, "");
  EXPECT_FALSE(in.getline(line, 0));
}

TEST(ByteStream, SkipAndSkipline) {
  qvisstream in;
  in.openstring(std::string("0123456789\nnext\r\nlast"));
  EXPECT_TRUE(in.skip(0));
  EXPECT_FALSE(in.skip(-1));
  EXPECT_TRUE(in.skip(3));
  EXPECT_EQ(in.get(), '3');
  EXPECT_TRUE(in.skipline());
  EXPECT_TRUE(in.skipline());
  EXPECT_EQ(in.tell(), 17);
  EXPECT_FALSE(in.skip(100));  // consumes what was left
  EXPECT_EQ(in.get(), -1);
  EXPECT_FALSE(in.skipline());
}

TEST(ByteStream, PeekRefillsWithoutConsuming) {
  PieceStream in("abc", 1);
  EXPECT_EQ(in.peek(), 'a');  // the first piece is only fetched here
  EXPECT_EQ(in.peek(), 'a');
  EXPECT_EQ(in.get(), 'a');
  EXPECT_EQ(in.peek(), 'b');  // across a refill
  EXPECT_EQ(in.get(), 'b');
  EXPECT_EQ(in.get(), 'c');
  EXPECT_EQ(in.peek(), -1);
  EXPECT_EQ(in.get(), -1);
}

// Reads served from the buffer and reads that refill it give the same bytes and counts.
TEST(ByteStream, ReadsInsideAndAcrossTheBuffer) {
  const std::string data = "0123456789abcdefghij";
  for (size_t piece : {1, 4, 5, 64}) {
    SCOPED_TRACE(piece);
    PieceStream in(data, piece);
    char out[16] = {};
    EXPECT_EQ(in.read(out, 0), 0u);
    EXPECT_EQ(in.GetLastCount(), 0u);
    EXPECT_EQ(in.get(), '0');
    EXPECT_EQ(in.read(out, 3), 3u);
    EXPECT_EQ(std::string(out, 3), "123");
    EXPECT_EQ(in.GetLastCount(), 3u);
    EXPECT_EQ(in.read(out, 7), 7u);  // across refills for the small pieces
    EXPECT_EQ(std::string(out, 7), "456789a");
    // In-place decoding sees what is buffered and consumes part of it.
    ASSERT_EQ(in.peek(), 'b');
    ASSERT_GE(in.Available(), 1u);
    EXPECT_EQ(in.Buffered()[0], 'b');
    in.Consume(1);
    EXPECT_EQ(in.get(), 'c');
    EXPECT_EQ(in.read(out, 16), 7u);  // fewer only when the source runs out
    EXPECT_EQ(std::string(out, 7), "defghij");
    EXPECT_EQ(in.GetLastCount(), 7u);
    EXPECT_EQ(in.get(), -1);
    EXPECT_EQ(in.read(out, 1), 0u);
  }
}

// Writes and puts that fit the buffer and those that flush it keep every byte in order; bytes
// laid out in place count as one write.
TEST(ByteStream, WritesInsideAndAcrossTheBuffer) {
  qvosstream out;
  std::string expected;
  const std::string chunk = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t k = 0; k < 8000; ++k) {
    const std::string piece = chunk.substr(0, 1 + k % chunk.size());
    EXPECT_EQ(out.write(piece), piece.size());
    expected += piece;
    out.put(static_cast<unsigned char>('A' + k % 26));
    expected += static_cast<char>('A' + k % 26);
    if (out.Available() >= 3) {
      std::memcpy(out.Room(), "<|>", 3);
      out.Commit(3);
      EXPECT_EQ(out.GetLastCount(), 3u);
      expected += "<|>";
    }
  }
  ASSERT_GT(expected.size(), 2 * qvosstream::BufferSize);
  EXPECT_EQ(out.write(nullptr, 4), 0u);
  EXPECT_EQ(out.write("x", 0), 0u);
  EXPECT_EQ(out.GetString(), expected);
}

TEST(ByteStream, NumericExtraction) {
  struct Case {
    const char* text;
    int asInt;
    short asShort;
    long asLong;
    unsigned long asULong;
    double asDouble;
  };
  const Case cases[] = {
      {"42", 42, 42, 42, 42, 42.0},
      {"-17x", -17, -17, -17, 4294967279ul, -17.0},  // stops at the first non-digit
      {"99999999999", 0, 0, 0, 0, 99999999999.0},     // out of 32-bit range gives 0
      {"70000", 70000, 4464, 70000, 70000, 70000.0},  // short keeps the low 16 bits
      {"2147483647", 2147483647, -1, 2147483647, 2147483647, 2147483647.0},
      {"3000000000", 0, 0, 0, 0, 3e9},                // long is 32-bit, like int
      {"abc", 0, 0, 0, 0, 0.0},
      {"1e999", 1, 1, 1, 1, 0.0},                     // double out of range gives 0
      {"2.5e1", 2, 2, 2, 2, 25.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = std::string(c.text) + " " + c.text + " " + c.text + " " + c.text + " " +
                       c.text;
    qvisstream in;
    in.openstring(text);
    int i = -1;
    short s = -1;
    long l = -1;
    unsigned long ul = 1;
    double d = -1;
    in >> i >> s >> l >> ul >> d;
    EXPECT_EQ(i, c.asInt);
    EXPECT_EQ(s, c.asShort);
    EXPECT_EQ(l, c.asLong);
    EXPECT_EQ(ul, c.asULong);
    EXPECT_DOUBLE_EQ(d, c.asDouble);
  }
}

TEST(ByteStream, LeadingSpaceEndsAnEmptyWord) {
  qvisstream in;
  in.openstring(std::string(" 42"));
  int value = -1;
  in >> value;
  EXPECT_EQ(value, 0);
  in >> value;
  EXPECT_EQ(value, 42);
  in >> value;  // nothing left
  EXPECT_EQ(value, 0);
}

TEST(ByteStream, OverlongWordSkipsRestOfLine) {
  std::string text(70000, '7');
  text += " 12\n5";
  qvisstream in;
  in.openstring(text);
  double huge = 1;
  int next = 0;
  in >> huge >> next;
  EXPECT_EQ(huge, 0.0);  // 65,535 digits: out of range
  EXPECT_EQ(next, 5);    // " 12" went with the rest of the line
}

TEST(ByteStream, CharBoolAndRest) {
  qvosstream out;
  out << true << false << 'x';
  qvisstream in;
  in.openstring(out.GetString() + "tail");
  bool t = false, f = true;
  char c = 0;
  std::string rest;
  in >> t >> f >> c >> rest;
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(rest, "tail");
  EXPECT_EQ(in.GetLastCount(), 4u);
  unsigned char past = 0;
  bool b = true;
  in >> past >> b;
  EXPECT_EQ(past, 255);
  EXPECT_FALSE(b);
}

TEST(ByteStream, FormattedOutput) {
  qvosstream out;
  out << 1.5 << '|' << 0.1f << '|' << static_cast<short>(-5) << '|'
      << 18446744073709551615ull << '|' << -7 << '|' << 7u << '|' << -9l << '|'
      << static_cast<unsigned short>(65535) << QvPlatform::qvends << QvPlatform::qvendl;
  EXPECT_EQ(out.GetString(),
            std::string("1.500000|0.100000|-5|18446744073709551615|-7|7|-9|65535\0\n", 57));
}

TEST(ByteStream, StringInsertionStopsAtZeroWriteDoesNot) {
  const std::string bytes("ab\0cd", 5);
  qvosstream a;
  a << bytes;
  EXPECT_EQ(a.GetString(), "ab");
  qvosstream b;
  EXPECT_EQ(b.write(bytes), 5u);
  EXPECT_EQ(b.GetString(), bytes);
  qvosstream c;
  c << static_cast<const char*>(nullptr);
  EXPECT_EQ(c.write(nullptr, 3), 0u);
  EXPECT_EQ(c.GetString(), "");
}

TEST(ByteStream, StringOutputKeepsLargeDataInOrder) {
  std::string data(200000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 9));
  qvosstream out;
  out.write(data.data(), 70000);
  out.write(data.data() + 70000, data.size() - 70000);
  EXPECT_EQ(out.tell(), 200000);
  EXPECT_EQ(out.GetString(), data);
  EXPECT_EQ(out.GetString(), data);  // may be asked again
  out.clear();
  EXPECT_EQ(out.tell(), 0);
  out << "again";
  EXPECT_EQ(out.GetString(), "again");
}

TEST(ByteStream, StringInput) {
  qvisstream in;
  EXPECT_FALSE(in.openstring(nullptr, 5, false));
  EXPECT_FALSE(in.openstring("abc", 0, false));
  EXPECT_EQ(in.get(), -1);
  const char text[] = "hello world";
  ASSERT_TRUE(in.openstring(text, 11, false));
  char got[4];
  EXPECT_EQ(in.read(got, 3), 3u);
  EXPECT_EQ(in.tell(), 3);
  EXPECT_EQ(in.GetCachedSize(), 11u);
  ASSERT_TRUE(in.openstring(text, 11, true));  // a copy of its own
  std::string rest;
  EXPECT_EQ(in.read(rest, 100), 11u);
  EXPECT_EQ(rest, "hello world");
  EXPECT_TRUE(in.IsEndOfData());
}

TEST(ByteStream, StreamToStreamCopy) {
  std::string data(10000, 'q');
  data[9999] = 'z';
  PieceStream in(data, 777);
  qvosstream out;
  out << in;
  EXPECT_EQ(out.GetString(), data);
}

TEST(ByteStream, PlainOutputCountsAndDrops) {
  QvPlatform::qvostream sink;
  std::string data(100000, 'x');
  EXPECT_EQ(sink.write(data), data.size());
  EXPECT_EQ(sink.tell(), 100000);
  EXPECT_FALSE(sink.open("name"));
  sink.FlushAndClose();
  EXPECT_TRUE(sink.IsAtEnd());
  EXPECT_EQ(sink.write(data), 0u);  // closed: no room
}

TEST(ByteStream, BigEndianBlocks) {
  const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  qvisstream in;
  in.openstring(bytes, sizeof bytes, false);
  uint32_t words[2] = {0, 0};
  EXPECT_EQ(QvSystem::QvReadBigEndianBlock(in, words, 4, 2), 4);
  EXPECT_EQ(words[0], 0x01020304u);
  EXPECT_EQ(words[1], 0x05060708u);

  qvosstream out;
  const uint64_t wide = 0x0102030405060708ull;
  const uint16_t narrow = 0xA1B2;
  EXPECT_EQ(QvSystem::QvWriteBigEndianBlock(out, &wide, 8, 1), 8u);
  EXPECT_EQ(QvSystem::QvWriteBigEndianBlock(out, &narrow, 2, 1), 2u);
  EXPECT_EQ(QvSystem::QvWriteBigEndianBlock(out, nullptr, 2, 1), 0u);
  EXPECT_EQ(wide, 0x0102030405060708ull);  // the source is left alone
  EXPECT_EQ(out.GetString(), std::string("\1\2\3\4\5\6\7\x08\xA1\xB2", 10));

  qvisstream back;
  const std::string written = out.GetString();
  back.openstring(written);
  uint64_t wideBack = 0;
  uint16_t narrowBack = 0;
  QvSystem::QvReadBigEndianBlock(back, &wideBack, 8, 1);
  QvSystem::QvReadBigEndianBlock(back, &narrowBack, 2, 1);
  EXPECT_EQ(wideBack, wide);
  EXPECT_EQ(narrowBack, narrow);
  EXPECT_LT(QvSystem::QvReadBigEndianBlock(back, &narrowBack, 2, 1), 2);  // short data
}

TEST(ByteStream, BigEndianOddSizeIsReportedAndUnswapped) {
  const unsigned char bytes[] = {1, 2, 3};
  qvisstream in;
  in.openstring(bytes, sizeof bytes, false);
  unsigned char got[3] = {0, 0, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(QvSystem::QvReadBigEndianBlock(in, got, 3, 3), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: undefined block size - 3\n");
  EXPECT_EQ(std::memcmp(got, bytes, 3), 0);
}

TEST(ByteStream, CopyingAnOutputStreamCopiesItsBufferedBytes) {
  qvosstream original;
  original << "flushed";
  original.flush();
  original << " buffered";
  qvosstream copy(original);
  copy << " more";
  EXPECT_EQ(copy.GetString(), "flushed buffered more");
  EXPECT_EQ(original.GetString(), "flushed buffered");
}

// Streams made with new come from the page arena and go back to it through the base class,
// each at its own size: an input and an output stream alive together never overlap, and a
// freed stream's storage serves the next one.
TEST(ByteStream, StreamsMadeWithNewAreFreedThroughTheirBase) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<QvPlatform::qvistream> in(new qvisstream);
    std::unique_ptr<QvPlatform::qvostream> out(new qvosstream);
    auto& text = static_cast<qvisstream&>(*in);
    ASSERT_TRUE(text.openstring("first line\nsecond\n"));
    std::string line;
    ASSERT_TRUE(in->getline(line));
    out->write(line.data(), line.size());
    in.reset();
    std::unique_ptr<QvPlatform::qvistream> next(new qvisstream);
    EXPECT_EQ(static_cast<qvosstream&>(*out).GetString(), "first line");
  }
}
