/*
 * Pins down the bytes that frame a QVBinary record: a tag, then a length field, then the body.
 * Expected bytes are written as hex, compared with what the writers produce and fed back to the
 * readers. Damaged input has to be reported as false or as a zero length, and some tests also fix
 * the warning text and how far the stream has moved. The last tests cover swapped byte order and
 * reads whose memory follows the data that arrives, not the size claimed.
 */
#include "records/record_framing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "record_test_util.h"
#include "tests/support/warnings.h"

namespace {

using namespace QvSystem;
using QvRecordTest::ByteStream;
using QvRecordTest::Hex;
using QvRecordTest::ToHex;
using QvTest::Warnings;

std::string WrittenLength(uint64_t value) {
  QvPlatform::qvosstream out;
  QvBWriteDataLength(out, value);
  return out.GetString();
}

// A length is written seven bits per byte, lowest first, and the high bit marks the last byte. 300
// is 2 * 128 + 44, so it becomes 2C for the 44 and then 82, the 2 with the high bit set.
TEST(RecordFraming, LengthFieldsHaveOneEncodingAndRoundTrip) {
  struct Case { uint64_t value; const char* bytes; };
  const Case cases[] = {
      {0, "80"},
      {5, "85"},
      {127, "FF"},
      {128, "00 81"},
      {300, "2C 82"},
      {16384, "00 00 81"},
      {0xFFFFFFFFull, "7F 7F 7F 7F 8F"},
      {0x100000000ull, "00 00 00 00 90"},
      {UINT64_MAX, "7F 7F 7F 7F 7F 7F 7F 7F 7F 81"},
      {1ull << 63, "00 00 00 00 00 00 00 00 00 81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToHex(WrittenLength(c.value)), c.bytes);
    // Values that fit 32 bits also go through the narrower overload, which must give the same
    // bytes, and the computed size must match them.
    if (c.value <= UINT32_MAX) {
      QvPlatform::qvosstream out32;
      QvBWriteDataLength(out32, static_cast<uint32_t>(c.value));
      EXPECT_EQ(ToHex(out32.GetString()), c.bytes);
      EXPECT_EQ(QvBDataLengthSize(static_cast<uint32_t>(c.value)), Hex(c.bytes).size());
    }
    ByteStream in(Hex(c.bytes));
    // Starts at 1 so that the zero case shows the value was really stored.
    uint64_t read = 1;
    EXPECT_TRUE(QvBReadDataLength(in, UINT64_MAX, read));
    EXPECT_EQ(read, c.value);
    EXPECT_TRUE(QvBAtEnd(in));
  }
}

// A refused length must still leave the stream at a known place. In the first case none of the
// first ten bytes carries the high bit, so reading stops after the tenth and 85 stays unread.
TEST(RecordFraming, BrokenLengthFieldsReadAsZeroWithAWarning) {
  struct Case { const char* bytes; uint64_t maximum; const char* warning; uint64_t consumed; };
  const Case cases[] = {
      // Ten bytes and none of them the last.
      {"7F 7F 7F 7F 7F 7F 7F 7F 7F 01 85", UINT64_MAX, "data size corrupt in QVBinary file", 10},
      {"8B", 10, "data size corrupt in QVBinary file", 1},  // 11 above the caller's maximum
      {"00 00 00 00 90", kQvBMaxRecordLength, "data size corrupt in QVBinary file", 5},
      {"00 00", UINT64_MAX, "end of file reached in QvBReadDataLength(QvPlatform::qvistream &)", 2},
      {"", UINT64_MAX, "end of file reached in QvBReadDataLength(QvPlatform::qvistream &)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes = Hex(c.bytes);
    ByteStream in(bytes);
    uint64_t value = 1;
    const std::string printed = Warnings([&] { value = QvBReadDataLength(in, c.maximum); });
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(printed, std::string("Warning: ") + c.warning + "\n");
    EXPECT_EQ(static_cast<uint64_t>(in.tell() < 0 ? 0 : in.tell()), c.consumed);
  }
}

// Nine bytes of seven bits fill bits 0 to 62, which leaves the tenth room for bit 63 alone: FF
// there reads the same as 81.
TEST(RecordFraming, TenthLengthByteGivesOnlyBit63) {
  // Its other bits would be shifted past the top of the value; they are dropped, not UB.
  ByteStream in(Hex("7F 7F 7F 7F 7F 7F 7F 7F 7F FF"));
  EXPECT_EQ(QvBReadDataLength(in, UINT64_MAX), UINT64_MAX);
}

std::string WrittenTag(const std::string& name) {
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvBWriteTag(out, name.c_str()));
  return out.GetString();
}

// A predefined name is written as its one-byte code. Another name takes a zero byte, a length
// field and its characters, so QvGridBase with its ten characters starts 00 8A.
TEST(RecordFraming, TagsTakeTheirCodeOrTheNamedForm) {
  EXPECT_EQ(ToHex(WrittenTag("QvMolTitle")), "19");
  EXPECT_EQ(ToHex(WrittenTag("QvBasePOD")), "01");
  EXPECT_EQ(WrittenTag("QvGridBase"), Hex("00 8A") + "QvGridBase");
  EXPECT_EQ(WrittenTag("QvBas"), Hex("00 85") + "QvBas");  // a prefix of a predefined name

  // Names that cannot be written leave the stream untouched.
  for (const std::string& name : {std::string(), std::string(1024, 'x')}) {
    QvPlatform::qvosstream out;
    EXPECT_FALSE(QvBWriteTag(out, name.c_str()));
    EXPECT_EQ(out.GetString(), "");
  }
  QvPlatform::qvosstream out;
  EXPECT_FALSE(QvBWriteTag(out, nullptr));
}

TEST(RecordFraming, EveryPredefinedNameMapsToItsCodeAndBack) {
  unsigned named = 0;
  for (unsigned code = 1; code < 256; ++code) {
    const char* name = QvBTagNameOf(static_cast<unsigned char>(code));
    char buffer[kQvBTagBufferSize];
    std::memset(buffer, 'x', sizeof buffer);
    QvBTagName(static_cast<unsigned char>(code), buffer);
    EXPECT_STREQ(buffer, name);
    if (*name == '\0') {
      // Codes without a name must lie in 2 to 9 or 57 to 255. That is 8 + 199 of the 255 codes,
      // leaving the 48 names counted below.
      EXPECT_TRUE((code >= 2 && code <= 9) || code >= 57) << code;
      EXPECT_EQ(buffer[kQvBTagBufferSize - 1], '\0');  // all zeros, not just the first
      continue;
    }
    ++named;
    EXPECT_EQ(QvBTagCode(name, std::strlen(name)), code) << name;
    EXPECT_TRUE(QvBIsPredefinedTag(name, std::strlen(name)));
  }
  EXPECT_EQ(named, 48u);
  EXPECT_EQ(QvBTagCode("QvBase", 6), 31);
  // The length argument, not the terminator, ends the name: five characters give QvBas, which has
  // no code.
  EXPECT_EQ(QvBTagCode("QvBase", 5), 0);
  EXPECT_EQ(QvBTagCode("qvbase", 6), 0);  // case-sensitive
  EXPECT_EQ(QvBTagCode("QvConfTorsionHalfFloatCompressed", 32), 51);
  EXPECT_FALSE(QvBIsPredefinedTag("QvBase", 0));
}

TEST(RecordFraming, TagsReadBackWithTheirCode) {
  struct Case { const char* bytes; bool ok; const char* name; unsigned code; };
  const Case cases[] = {
      {"19 80", true, "QvMolTitle", 25},
      {"05 80", true, "", 5},              // no name for code 5
      {"00 83 41 62 63 80", true, "Abc", 0},
      {"19", false, "", 25},     // complete, but a length must follow
      {"00 83 41 62 63", false, "", 0},
      {"00 83 41 62", false, "", 0},     // name cut short
      {"00", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ByteStream in(Hex(c.bytes));
    char name[kQvBTagBufferSize] = "junk";
    unsigned char code = 99;
    EXPECT_EQ(QvBReadTagAndCode(in, name, code), c.ok);
    if (c.ok) {
      EXPECT_STREQ(name, c.name);
    }
    // An empty stream gives no code to compare; the other failing cases still set one, such as 25
    // for a lone 19.
    if (*c.bytes != '\0') {
      EXPECT_EQ(code, c.code);
    }
  }
}

TEST(RecordFraming, NamedTagLengthsOutsideOneTo1023AreRefused) {
  for (uint64_t length : {uint64_t{0}, uint64_t{1024}, uint64_t{5000}}) {
    SCOPED_TRACE(length);
    QvPlatform::qvosstream out;
    // Built by hand because QvBWriteTag refuses names of such lengths. One letter more than
    // claimed follows, so the refusal comes from the length and not from a stream that ends early.
    out.put(0);
    QvBWriteDataLength(out, length);
    out.write(std::string(length + 1, 'a'));
    ByteStream in(out.GetString());
    char name[kQvBTagBufferSize];
    bool ok = true;
    const std::string printed = Warnings([&] { ok = QvBReadTag(in, name); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(printed, "Warning: error occurred while reading tag in QVBinary file (len = " +
                           std::to_string(length) + ")\n");
  }

  const std::string longest(1023, 'n');
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvBWriteTag(out, longest.c_str()));
  // A tag with nothing after it fails to read, so a zero length follows to let the longest name
  // succeed.
  QvBWriteDataLength(out, uint32_t{0});
  ByteStream in(out.GetString());
  char name[kQvBTagBufferSize];
  EXPECT_TRUE(QvBReadTag(in, name));
  EXPECT_EQ(name, longest);
}

// The code passed in decides the form: a non-zero code is written as that byte even when the name
// is empty, and 0 forces the named form even for QvMolTitle. A tag read and written back therefore
// keeps its bytes.
TEST(RecordFraming, TagsWrittenBackAsTheyWereRead) {
  struct Case { const char* name; unsigned code; bool ok; const char* bytes; };
  const Case cases[] = {
      {"QvMolTitle", 25, true, "19"},
      {"", 7, true, "07"},
      {"Abc", 0, true, "00 83 41 62 63"},
      {"QvMolTitle", 0, true, "00 8A 51 76 4D 6F 6C 54 69 74 6C 65"},  // named although predefined
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvPlatform::qvosstream out;
    EXPECT_EQ(QvBWriteTag(out, c.name, static_cast<unsigned char>(c.code)), c.ok);
    EXPECT_EQ(ToHex(out.GetString()), c.bytes);
  }
  QvPlatform::qvosstream out;
  EXPECT_FALSE(QvBWriteTag(out, std::string(1024, 'x').c_str(), 0));
  EXPECT_EQ(out.GetString(), "");
}

TEST(RecordFraming, PeekingConsumesNothing) {
  ByteStream in(Hex("19 00 83 41 62 63 80"));
  char name[kQvBTagBufferSize];
  EXPECT_TRUE(QvBPeekTag(in, name));
  EXPECT_STREQ(name, "QvMolTitle");
  EXPECT_TRUE(QvBReadTag(in, name));
  EXPECT_TRUE(QvBPeekTag(in, name));
  EXPECT_STREQ(name, "");  // a named tag's name is not read
  EXPECT_TRUE(QvBReadTag(in, name));
  EXPECT_STREQ(name, "Abc");
  // Takes the length byte 80, which puts the stream at its end, so the next peek has no tag to
  // find.
  in.get();
  EXPECT_FALSE(QvBPeekTag(in, name));
}

TEST(RecordFraming, ReturnCodeNames) {
  const char* names[] = {"Success",       "No Parent Class", "Check Failed",
                         "Stream Failed", "Incorrect Size",  "Continue",
                         "Read Tag Failed", "Corrupt Header", "End of File",
                         "Read Length Failed", "Type Check Failed", "Incorrect Handler Type"};
  for (int code = 0; code < 12; ++code) {
    EXPECT_STREQ(QvBReturnName(static_cast<QvBReturn>(code)), names[code]);
  }
  EXPECT_STREQ(QvBReturnName(static_cast<QvBReturn>(12)), "Unknown QvBReturn Error");
  EXPECT_STREQ(QvBReturnName(static_cast<QvBReturn>(-1)), "Unknown QvBReturn Error");
}

TEST(RecordFraming, ByteOrderMarksAndSwappedReads) {
  EXPECT_FALSE(QvBByteOrderDiffers(1));
  EXPECT_TRUE(QvBByteOrderDiffers(0));
  EXPECT_FALSE(QvBFloatOrderDiffers('?'));
  EXPECT_TRUE(QvBFloatOrderDiffers('!'));
  // 0x101 has to give 0, which flipping the lowest bit would not do: that would leave 0x100.
  EXPECT_EQ(QvBInvertFlag(0x101), 0);
  EXPECT_EQ(QvBInvertFlag(0), 1);

  const std::string bytes = Hex("01 02 03 04 05 06 07 08 09 0A");
  struct Case { int width; bool swap; const char* expected; };
  const Case cases[] = {
      {4, true, "04 03 02 01 08 07 06 05 09 0A"},  // the trailing partial element stays
      {2, true, "02 01 04 03 06 05 08 07 0A 09"},
      {8, true, "08 07 06 05 04 03 02 01 09 0A"},
      {4, false, "01 02 03 04 05 06 07 08 09 0A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ByteStream in(bytes);
    char out[10];
    const bool ok = c.width == 2   ? QvBReadSwapped16(in, out, 10, c.swap)
                    : c.width == 4 ? QvBReadSwapped32(in, out, 10, c.swap)
                                   : QvBReadSwapped64(in, out, 10, c.swap);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ToHex(std::string(out, 10)), c.expected);
  }
  ByteStream shortIn(bytes);
  char out[16];
  EXPECT_FALSE(QvBReadSwapped32(shortIn, out, 12, true));
}

TEST(RecordFraming, BoundedReadsAllocateOnlyWhatArrives) {
  // A length field may claim far more than the stream holds.
  ByteStream in(std::string(20, 'z'));
  std::vector<unsigned char> bytes;
  // The claim is one byte short of 4 GiB, but 20 bytes arrive: the read fails, keeps those 20 and
  // holds at most 128 KiB of memory.
  EXPECT_FALSE(QvBReadBytes(in, 0xFFFFFFFFull, bytes));
  EXPECT_EQ(bytes.size(), 20u);
  EXPECT_LE(bytes.capacity(), 128u * 1024);

  // 300,000 bytes exceed the 131,072 allowed above, so the buffer has to grow past that bound; the
  // t left for the next get shows that nothing beyond the request was taken.
  const std::string big(300000, 'q');
  ByteStream whole(big + "tail");
  EXPECT_TRUE(QvBReadBytes(whole, big.size(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
  EXPECT_EQ(whole.get(), 't');
}

}  // namespace
