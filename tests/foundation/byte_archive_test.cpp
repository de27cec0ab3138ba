/*
 * The tests fix the exact bytes of a small archive format and the behaviour of its reader on
 * damaged input. A writer appends values without type marks, so a reader must ask for them in the
 * same order. Integers are compact, doubles take eight bytes, and strings, byte arrays and named
 * blocks carry a compact integer as their length. Failed reads show up in three ways: a default
 * value with a null or error flag, the reader's truncated state, or std::length_error for an
 * impossible length.
 */
#include "foundation/byte_archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

using QvSystem::QvArchiveReader;
using QvSystem::QvArchiveWriter;
using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(ByteArchive, CompactIntegersEncodeExactlyAndRoundTrip) {
  struct Case { int64_t value; Bytes bytes; };
  // Values 0 to 127 are a single byte. Others start with 0x80 plus the number of data bytes,
  // followed by the value in two's complement, lowest byte first. 1000 is 0x03E8, hence 82 E8 03.
  // The top data bit is the sign, which is why 128 and 255 need an extra 00 byte.
  const Case cases[] = {
      {0, {0x00}},
      {5, {0x05}},
      {127, {0x7F}},
      {128, {0x82, 0x80, 0x00}},  // 81 80 would read back as -128
      {255, {0x82, 0xFF, 0x00}},
      {256, {0x82, 0x00, 0x01}},
      {1000, {0x82, 0xE8, 0x03}},
      {-1, {0x81, 0xFF}},
      {-127, {0x81, 0x81}},
      {-128, {0x82, 0x80, 0xFF}},  // one byte longer than needed; still read back
      {-129, {0x82, 0x7F, 0xFF}},
      {-1000, {0x82, 0x18, 0xFC}},
      {32768, {0x83, 0x00, 0x80, 0x00}},
      {std::numeric_limits<int64_t>::max(),
       {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {std::numeric_limits<int64_t>::min(),
       {0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    QvArchiveWriter writer;
    writer.WriteInt64(c.value);
    EXPECT_EQ(writer.GetData(), c.bytes);

    QvArchiveReader reader(writer.GetData());
    // The flag starts out true so that the check below proves the reader clears it.
    bool null = true;
    EXPECT_EQ(reader.ReadInt64(null), c.value);
    EXPECT_FALSE(null);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.IsTruncated());
  }
}

TEST(ByteArchive, IntegerWritersWidenBySignedness) {
  QvArchiveWriter writer;
  writer.WriteInt(-1);
  // Widened as unsigned this is 4294967295, whose four bytes FF would read back as -1. A fifth
  // byte 00 keeps it positive, hence the lead byte 85.
  writer.WriteUInt(0xFFFFFFFFu);
  writer.WriteInt64(size_t{300});
  const int64_t value = 7;
  writer.WriteInt64(&value);
  // A null pointer is written as the single byte 80, the same as WriteNull, and reads back as 0
  // with the flag set. The flag is what separates it from a stored 0.
  writer.WriteInt64(static_cast<const int64_t*>(nullptr));
  writer.WriteNull();
  EXPECT_EQ(writer.GetData(),
            (Bytes{0x81, 0xFF, 0x85, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x82, 0x2C, 0x01, 0x07,
                   0x80, 0x80}));

  QvArchiveReader reader(writer.GetData());
  EXPECT_EQ(reader.ReadInt64(), -1);
  EXPECT_EQ(reader.ReadInt64(), 4294967295);
  EXPECT_EQ(reader.ReadInt64(), 300);
  EXPECT_EQ(reader.ReadInt64(), 7);
  bool null = false;
  EXPECT_EQ(reader.ReadInt64(null), 0);
  EXPECT_TRUE(null);
  EXPECT_EQ(reader.ReadInt64(null), 0);
  EXPECT_TRUE(null);
}

TEST(ByteArchive, NullAndInvalidLengthBytes) {
  // 89 would announce nine data bytes, more than an int64 can hold. Just that byte is skipped, so
  // the next read finds the 05. Such a bad lead byte reads as null but does not count as
  // truncation, since nothing is missing.
  const Bytes bytes{0x80, 0x89, 0x05, 0xFF};
  QvArchiveReader reader(bytes);
  bool null = false;
  EXPECT_EQ(reader.ReadInt64(null), 0);
  EXPECT_TRUE(null);
  EXPECT_EQ(reader.ReadInt64(null), 0);  // 89: only the lead byte is consumed
  EXPECT_TRUE(null);
  EXPECT_EQ(reader.ReadInt64(null), 5);
  EXPECT_FALSE(null);
  EXPECT_EQ(reader.ReadInt64(null), 0);
  EXPECT_TRUE(null);
  EXPECT_FALSE(reader.IsTruncated());
}

TEST(ByteArchive, BoolsAndDoubles) {
  QvArchiveWriter writer;
  writer.WriteBool(true);
  writer.WriteBool(false);
  writer.WriteDouble(1.0);
  writer.WriteDouble(-0.0);
  writer.WriteDouble(std::numeric_limits<double>::denorm_min());
  writer.WriteDouble(std::numeric_limits<double>::infinity());
  writer.WriteDouble(std::numeric_limits<double>::quiet_NaN());
  const Bytes& data = writer.GetData();
  // Two bools of one byte and five doubles of eight give 42 bytes; neither kind has a length or
  // lead byte.
  ASSERT_EQ(data.size(), 2u + 5 * 8);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 10),
            (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}));

  QvArchiveReader reader(data);
  EXPECT_TRUE(reader.ReadBool());
  EXPECT_FALSE(reader.ReadBool());
  EXPECT_EQ(reader.ReadDouble(), 1.0);
  // -0.0 compares equal to 0.0, and a NaN is unequal even to itself, so these two need signbit and
  // isnan instead of a comparison.
  EXPECT_TRUE(std::signbit(reader.ReadDouble()));
  EXPECT_EQ(reader.ReadDouble(), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(reader.ReadDouble(), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(reader.ReadDouble()));
  EXPECT_TRUE(reader.AtEnd());

  // 80 is the null mark and reads as false, like 00; the other values here read as true, not just
  // 01.
  const Bytes boolBytes{0x00, 0x80, 0x01, 0x02, 0xFF};
  QvArchiveReader boolReader(boolBytes);
  const bool expected[] = {false, false, true, true, true};
  for (bool value : expected) EXPECT_EQ(boolReader.ReadBool(), value);
}

TEST(ByteArchive, StringsBytesAndRaw) {
  QvArchiveWriter writer;
  writer.WriteString("");
  writer.WriteString("abc");
  writer.WriteBytes({0x00, 0xFF});
  // Raw bytes get no length in front, unlike the two bytes written before them, so the reader has
  // to be told how many to take.
  writer.WriteRaw({0x10, 0x20});
  writer.WriteString(std::string(200, 'x'));
  const Bytes& data = writer.GetData();
  // The eleven bytes end with the lead byte of the last string's length: 200 does not fit in one
  // byte and is stored as 82 C8 00.
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 11),
            (Bytes{0x00, 0x03, 'a', 'b', 'c', 0x02, 0x00, 0xFF, 0x10, 0x20, 0x82}));

  QvArchiveReader reader(data);
  bool error = true;
  EXPECT_EQ(reader.ReadString(0, error), "");
  EXPECT_FALSE(error);
  EXPECT_EQ(reader.ReadString(), "abc");
  bool null = true;
  EXPECT_EQ(reader.ReadBytes(null), (Bytes{0x00, 0xFF}));
  EXPECT_FALSE(null);
  EXPECT_EQ(reader.ReadRaw(2), (Bytes{0x10, 0x20}));
  EXPECT_EQ(reader.ReadString(), std::string(200, 'x'));
  EXPECT_TRUE(reader.AtEnd());

  Bytes plain;
  // The static form appends to a buffer the caller owns, with the same length prefix.
  QvArchiveWriter::WriteString(plain, "hi");
  EXPECT_EQ(plain, (Bytes{0x02, 'h', 'i'}));
}

TEST(ByteArchive, NullStringsAndMaximumLength) {
  QvArchiveWriter writer;
  writer.WriteNull();
  writer.WriteNull();
  writer.WriteString("hello");
  writer.WriteString("hello");
  QvArchiveReader reader(writer.GetData());
  bool error = false;
  EXPECT_EQ(reader.ReadString(0, error), "");
  EXPECT_TRUE(error);
  bool null = false;
  EXPECT_TRUE(reader.ReadBytes(null).empty());
  EXPECT_TRUE(null);
  // Too long for the maximum: refused without consuming the text.
  EXPECT_EQ(reader.ReadString(4, error), "");
  EXPECT_TRUE(error);
  // The refused string's length is consumed but its 5 text bytes remain, followed by 6 bytes for
  // the second string. The caller has to skip the text, as the raw read below does, before the
  // next value can be read.
  EXPECT_EQ(reader.GetRemaining(), 5u + 6u);
  EXPECT_EQ(reader.ReadRaw(5), FromText("hello"));
  // The maximum is inclusive: a text of 5 passes a limit of 5.
  EXPECT_EQ(reader.ReadString(5, error), "hello");
  EXPECT_FALSE(error);
}

TEST(ByteArchive, LengthsBeyondTheBuffer) {
  QvArchiveWriter writer;
  // The length field promises 1000 bytes but only 10 follow, so trusting it would read far past
  // the buffer.
  writer.WriteInt64(int64_t{1000});
  writer.WriteRaw(Bytes(10, 'a'));
  const Bytes& data = writer.GetData();
  {
    QvArchiveReader reader(data);
    EXPECT_THROW(reader.ReadBytes(), std::length_error);
    EXPECT_EQ(reader.GetRemaining(), 10u);  // left after the length field
  }
  {
    QvArchiveReader reader(data);
    EXPECT_THROW(reader.ReadString(), std::length_error);
  }
  {
    QvArchiveReader reader(data);
    bool error = false;
    // 1000 is above the maximum of 100, so this form reports the failure through the flag and does
    // not throw.
    EXPECT_EQ(reader.ReadString(100, error), "");
    EXPECT_TRUE(error);
  }
  // 81 FF is the length -1, which must be rejected before it can turn into a huge unsigned size.
  const Bytes negative{0x81, 0xFF, 'a'};
  QvArchiveReader negativeReader(negative);
  EXPECT_THROW(negativeReader.ReadBytes(), std::length_error);
}

TEST(ByteArchive, NamedBlocks) {
  QvArchiveWriter empty("meta");
  QvArchiveWriter parent("record.v1");
  // An empty block is normally left out altogether, name included. The third argument forces it
  // in, as the name followed by length 0.
  QvArchiveWriter::WriteBlock(empty, parent);
  EXPECT_TRUE(parent.GetData().empty());
  QvArchiveWriter::WriteBlock(empty, parent, true);
  EXPECT_EQ(parent.GetData(), (Bytes{0x04, 'm', 'e', 't', 'a', 0x00}));

  QvArchiveWriter version("version");
  version.WriteInt(1);
  QvArchiveWriter::WriteBlock(version, parent);
  Bytes outer;
  QvArchiveWriter::WriteBlock(parent, outer);

  // Blocks need no reading call of their own: each is a string for the name and a byte array for
  // the content. Nested blocks are read by a new reader over that content.
  QvArchiveReader reader(outer);
  EXPECT_EQ(reader.ReadString(), "record.v1");
  const Bytes inner = reader.ReadBytes();
  EXPECT_TRUE(reader.AtEnd());
  QvArchiveReader innerReader(inner);
  EXPECT_EQ(innerReader.ReadString(), "meta");
  EXPECT_TRUE(innerReader.ReadBytes().empty());
  EXPECT_EQ(innerReader.ReadString(), "version");
  EXPECT_EQ(innerReader.ReadBytes(), (Bytes{0x01}));
  EXPECT_TRUE(innerReader.AtEnd());

  // The parent holds 6 bytes for the meta block and 10 for the version block: 1 + 7 for the name,
  // 1 for the length and 1 for the data. Taking the data leaves the writer empty.
  EXPECT_EQ(parent.TakeData().size(), 6u + 10u);
  EXPECT_TRUE(parent.GetData().empty());
}

// Cutting a valid archive anywhere must give failure values, never a read past the end.
TEST(ByteArchive, TruncatedArchivesFailCleanly) {
  QvArchiveWriter writer;
  // The value needs more than 32 bits, so it takes five data bytes after the lead byte.
  writer.WriteInt64(int64_t{-9000000000});  // bytes 0-5
  writer.WriteDouble(2.5);                   // bytes 6-13
  writer.WriteBool(true);                    // byte 14
  writer.WriteString("abcdef");              // bytes 15-21
  const Bytes& full = writer.GetData();
  ASSERT_EQ(full.size(), 22u);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    // A heap copy of exactly cut bytes, so a sanitizer sees any overrun.
    const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    QvArchiveReader reader(part);
    bool null = false;
    // Each value survives only if the cut lies at or after its last byte: 6 for the integer, 14
    // for the double, 15 for the bool. A value cut short uses up the rest, so the reads after it
    // fail as well.
    EXPECT_EQ(reader.ReadInt64(null), cut >= 6 ? -9000000000 : 0);
    EXPECT_EQ(null, cut < 6);
    EXPECT_EQ(reader.ReadDouble(), cut >= 14 ? 2.5 : 0.0);
    EXPECT_EQ(reader.ReadBool(), cut >= 15);
    // At a cut of 15 the three reads so far are complete, so the reader does not yet count as
    // truncated.
    EXPECT_EQ(reader.IsTruncated(), cut < 15);
    bool error = false;
    if (cut < 16) {
      EXPECT_EQ(reader.ReadString(0, error), "");  // the length itself is missing
      EXPECT_TRUE(error);
      EXPECT_TRUE(reader.AtEnd());
    } else {
      // From 16 on, the length 6 is readable but its text is incomplete, which throws instead of
      // setting the truncated state.
      EXPECT_THROW(reader.ReadString(), std::length_error);
      EXPECT_EQ(reader.GetRemaining(), cut - 16);
      // This asks for one byte more than is left. The failed read must also drop the remainder: at
      // a cut of 18, an 'a' left behind would be read as the integer 97 below.
      EXPECT_TRUE(reader.ReadRaw(cut - 15).empty());
      EXPECT_TRUE(reader.IsTruncated());
    }
    // Reads after the end keep failing quietly.
    EXPECT_EQ(reader.ReadInt64(null), 0);
    EXPECT_TRUE(null);
    EXPECT_TRUE(reader.ReadRaw(1).empty());
  }
  // A multi-byte integer cut inside its data consumes what is left.
  const Bytes shortInt{0x83, 0x01, 0x02};
  QvArchiveReader shortReader(shortInt);
  bool null = false;
  EXPECT_EQ(shortReader.ReadInt64(null), 0);
  EXPECT_TRUE(null);
  EXPECT_TRUE(shortReader.AtEnd());
  EXPECT_TRUE(shortReader.IsTruncated());

  const Bytes nothing;
  QvArchiveReader emptyReader(nothing);
  // A reader over no bytes is at its end from the start; the truncated state is checked only after
  // reads have failed.
  EXPECT_TRUE(emptyReader.AtEnd());
  EXPECT_FALSE(emptyReader.ReadBool());
  bool error = false;
  EXPECT_EQ(emptyReader.ReadString(0, error), "");
  EXPECT_TRUE(error);
  EXPECT_TRUE(emptyReader.IsTruncated());
}

}  // namespace
