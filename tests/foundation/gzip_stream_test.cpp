/*
 * Compresses and decompresses data through the gzip streams and compares the results with known
 * bytes, with the source text and with what the gzip and Python tools make of them. Most tests
 * send text through Compress into a string, alter or join the members, and pass them to
 * Decompress, which gathers the output, the damage flag and the warnings in a Decoded. The file
 * tests hand heap-allocated file streams to the gzip streams instead. A member is complete only
 * once its writer is finished or destroyed, so that must happen before the sink is read.
 */
#include "foundation/gzip_stream.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include "tests/support/peer_tools.h"
#include "tests/support/temp_paths.h"

using QvPlatform::qvifstream;
using QvPlatform::qvigzstream;
using QvPlatform::qvisstream;
using QvPlatform::qvofstream;
using QvPlatform::qvogzstream;
using QvPlatform::qvosstream;

using QvTest::HaveCommand;
using QvTest::ReadFile;
using QvTest::RunShell;
using QvTest::TempFile;

namespace {

// Text that compresses like a molecule file: repeated records with varying numbers.
std::string SampleText(size_t bytes) {
  // Whole records are added until the size is reached and the text is then cut to exactly that
  // size, so it may end in the middle of a line. Record 2, for example, holds 2.1234 and 5831,
  // because 15838 % 10007 is 5831.
  std::string text;
  for (unsigned i = 0; text.size() < bytes; ++i) {
    text += "  " + std::to_string(i % 997) + ".1234 " + std::to_string((i * 7919) % 10007) +
            " C   0  0\n";
    if (i % 50 == 49) text += "$$$$\n";
  }
  text.resize(bytes);
  return text;
}

std::string Compress(const std::string& plain) {
  qvosstream sink;
  {
    // The flag is false because the sink is a local that the gzip stream must not delete. The
    // inner scope destroys the writer first, which puts out the last data and the trailer; without
    // it GetString would return an incomplete member.
    qvogzstream gz(&sink, false);
    gz.write(plain);
  }
  return sink.GetString();
}

struct Decoded {
  std::string bytes;
  bool damaged;
  std::string messages;
};

// Reads everything in one extraction. The damage flag is taken after the read, since damage in a
// trailer shows only once the data before it has been consumed.
Decoded Decompress(const std::string& data) {
  qvisstream source;
  source.openstring(data);
  qvigzstream gz(&source, false);
  testing::internal::CaptureStderr();
  Decoded result;
  gz >> result.bytes;
  result.messages = testing::internal::GetCapturedStderr();
  result.damaged = gz.IsDamaged();
  return result;
}

// Low byte first, as gzip stores its trailer: 70000 is 0x00011170 and becomes 70 11 01 00.
std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A header followed by its CRC-16 (the low half of the CRC-32 of the header bytes).
std::string WithHeaderCrc(const std::string& header) {
  return header + Le32(Crc(header)).substr(0, 2);
}

}  // namespace

TEST(GzipStream, MemberLayout) {
  const std::string member = Compress("abc");
  // A ten-byte header and an eight-byte trailer are the least a member can hold; the substr calls
  // below rely on it.
  ASSERT_GE(member.size(), 18u);
  // The explicit length is needed because the literal contains zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(member.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\0\x0b", 10));
  EXPECT_EQ(member.substr(member.size() - 8), Le32(Crc("abc")) + Le32(3));

  const std::string empty = Compress("");
  // Ten header bytes, two for an empty deflate stream and eight for the trailer.
  EXPECT_EQ(empty.size(), 20u);
  EXPECT_EQ(Decompress(empty).bytes, "");
  EXPECT_FALSE(Decompress(empty).damaged);

  const std::string big = Compress(std::string(70000, 'x'));
  EXPECT_EQ(big.substr(big.size() - 4), std::string("\x70\x11\x01\x00", 4));
}

TEST(GzipStream, RoundTrip) {
  // The sizes sit on both sides of 65536 as well as on it, so that an error of one byte at that
  // boundary shows.
  for (size_t size : {size_t(1), size_t(16384), size_t(65535), size_t(65536), size_t(65537),
                      size_t(300001)}) {
    SCOPED_TRACE(size);
    const std::string plain = SampleText(size);
    Decoded back = Decompress(Compress(plain));
    EXPECT_EQ(back.bytes, plain);
    EXPECT_FALSE(back.damaged);
    EXPECT_EQ(back.messages, "");
  }
}

TEST(GzipStream, LinesThroughFiles) {
  const TempFile scratch("lines.gz");
  const std::string& path = scratch.Path();
  const std::string plain = SampleText(200000);
  {
    // With the flag true the gzip stream takes over the file stream, so the test never deletes it.
    // Leaving the block finishes the member and closes the file before it is opened for reading.
    auto* file = new qvofstream;
    ASSERT_TRUE(file->reopen(path.c_str()));
    qvogzstream gz(file, true);
    gz << plain;
    // On the writing side size() counts the bytes put in, not the compressed bytes.
    EXPECT_EQ(gz.size(), plain.size());
  }
  auto* file = new qvifstream;
  ASSERT_TRUE(file->reopen(path.c_str()));
  qvigzstream gz(file, true);
  std::string line, joined;
  while (gz.getline(line)) joined += line + "\n";
  // getline drops the line ends and the loop puts one after each line, so a sample cut in mid-line
  // comes back with one newline more than it had.
  EXPECT_EQ(joined, plain.back() == '\n' ? plain : plain + "\n");
}

TEST(GzipStream, PlainInputPassesThrough) {
  // Only both magic bytes together make the input gzip data. A lone 0x1f, or 0x1f followed by a
  // different byte, must come out unchanged, including the bytes already looked at.
  for (const std::string& plain : {std::string("x"), std::string("\x1f"), SampleText(100000),
                                  std::string("\x1f\x8a rest")}) {
    Decoded back = Decompress(plain);
    EXPECT_EQ(back.bytes, plain);
    EXPECT_FALSE(back.damaged);
  }
}

// Bytes after the last member that start no member end the data there, with a warning and
// the stream marked damaged; they are never handed on as if they were plain data.
TEST(GzipStream, ConcatenatedMembersAndTrailingBytes) {
  const std::string a = SampleText(70000), b = "second member\n";
  EXPECT_EQ(Decompress(Compress(a) + Compress(b)).bytes, a + b);
  // An empty member yields no bytes, which must not be taken for the end of the input.
  EXPECT_EQ(Decompress(Compress(a) + Compress("") + Compress(b)).bytes, a + b);
  // Zero padding and a lone first magic byte count as trailing bytes too.
  for (const std::string& tail : {std::string("tail"), std::string("t"), std::string(5000, '\0'),
                                  std::string("\x1f") }) {
    SCOPED_TRACE(tail.size());
    Decoded back = Decompress(Compress(a) + Compress(b) + tail);
    EXPECT_EQ(back.bytes, a + b);
    EXPECT_TRUE(back.damaged);
    EXPECT_EQ(back.messages, "Warning: qvigzstream trailing bytes after the gzip data ignored\n");
  }
  EXPECT_EQ(Decompress(Compress(b)).messages, "");
}

TEST(GzipStream, DamagedDataIsReported) {
  const std::string plain = SampleText(100000);
  const std::string good = Compress(plain);
  const size_t n = good.size();
  // XOR with a nonzero constant changes the byte whatever it held, so each flip is real damage.
  auto flip = [&](size_t at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x55);
    return bad;
  };
  struct Case {
    const char* why;
    std::string data;
    const char* message;
  };
  // The offsets follow the member layout: byte 2 is the method, byte 3 the flags, n - 8 the first
  // CRC byte and n - 1 the top byte of the length. Flipping the latter leaves the CRC right, so
  // only the length check can fail. The last case keeps a full first member and 40 bytes of the
  // second: its header and 30 bytes of deflate data.
  const Case cases[] = {
      {"crc mismatch", flip(n - 8), "Warning: qvigzstream crc error\n"},
      {"length mismatch", flip(n - 1), "Warning: qvigzstream length error\n"},
      {"cut in the trailer", good.substr(0, n - 3),
       "Warning: qvigzstream trailer error: unexpected end of input\n"},
      {"cut in the deflate data", good.substr(0, n / 2),
       "Warning: qvigzstream fill error: unexpected end of input\n"},
      {"cut in the header", good.substr(0, 5), "Warning: qvigzstream header error: unexpected end of input\n"},
      {"magic only", good.substr(0, 2), "Warning: qvigzstream header error: unexpected end of input\n"},
      {"reserved flag", good.substr(0, 3) + "\x20" + good.substr(4), "Warning: qvigzstream header error\n"},
      {"method not deflate", good.substr(0, 2) + "\x07" + good.substr(3),
       "Warning: qvigzstream header error\n"},
      {"second member cut", good + good.substr(0, 40),
       "Warning: qvigzstream fill error: unexpected end of input\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Decoded back = Decompress(c.data);
    EXPECT_TRUE(back.damaged);
    EXPECT_EQ(back.messages, c.message);
    EXPECT_LE(back.bytes.size(), 2 * plain.size());
    // What was decoded before the damage must be a true prefix of the text. The comparison stops
    // at one text length because the case with two members yields more than that.
    EXPECT_EQ(back.bytes.substr(0, std::min(back.bytes.size(), plain.size())),
              plain.substr(0, std::min(back.bytes.size(), plain.size())));
  }
  // Corrupt deflate data: zlib's own message, and the data ends.
  std::string corrupt = good;
  // Starting at 20 leaves the ten-byte header intact, so the failure comes from inflating.
  for (size_t i = 20; i < 60; ++i) corrupt[i] = '\xff';
  Decoded back = Decompress(corrupt);
  EXPECT_TRUE(back.damaged);
  // rfind with position 0 tests for a prefix; the rest of the message is left open because zlib
  // words it.
  EXPECT_EQ(back.messages.rfind("Warning: qvigzstream fill error: ", 0), 0u) << back.messages;
}

TEST(GzipStream, SeekAndSize) {
  const std::string plain = SampleText(200000);
  const std::string member = Compress(plain);
  qvisstream source;
  source.openstring(member);
  qvigzstream gz(&source, false);
  ASSERT_TRUE(gz.skip(1000));
  // Asking for the size in the middle of reading needs the length of all the data, yet the
  // position must still be 1000 afterwards.
  EXPECT_EQ(gz.size(), plain.size());
  EXPECT_EQ(gz.tell(), 1000);
  EXPECT_EQ(gz.get(), static_cast<unsigned char>(plain[1000]));
  ASSERT_TRUE(gz.seek(150000));
  EXPECT_EQ(gz.get(), static_cast<unsigned char>(plain[150000]));
  ASSERT_TRUE(gz.seek(10));  // backwards: decompression starts again
  EXPECT_EQ(gz.tell(), 10);
  std::string rest;
  gz >> rest;
  EXPECT_EQ(rest, plain.substr(10));
  // The end itself is no valid target: the last offset accepted is size - 1. The refused seek must
  // leave the stream usable for the next one.
  EXPECT_FALSE(gz.seek(plain.size()));
  ASSERT_TRUE(gz.seek(plain.size() - 1));
  EXPECT_EQ(gz.get(), static_cast<unsigned char>(plain.back()));
}

TEST(GzipStream, FailingSinkIsReported) {
  qvofstream* full = new qvofstream;
  // On Linux this device opens normally but fails each write for lack of space.
  if (!full->reopen("/dev/full")) {
    // The gzip stream does not own the file stream yet, so this path has to delete it.
    delete full;
    GTEST_SKIP() << "no /dev/full";
  }
  qvogzstream gz(full, true);
  testing::internal::CaptureStderr();
  gz << SampleText(300000);
  // Finishing here, not in the destructor, brings out any late write error while stderr is still
  // captured. However many writes fail, one warning is expected.
  gz.Finish();
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(gz.HasFailed());
  EXPECT_EQ(messages, "Warning: qvogzstream write error\n");
  EXPECT_EQ(gz.write("more", 4), 0u);  // a finished member takes nothing more
}

// ---------------------------------------------------------------- real gzip tools

TEST(GzipStream, OurMembersPassGzip) {
  if (!HaveCommand("gzip")) GTEST_SKIP() << "gzip not installed";
  for (size_t size : {size_t(0), size_t(3), size_t(65536), size_t(500000)}) {
    SCOPED_TRACE(size);
    const std::string plain = SampleText(size);
    const TempFile packed("ours.gz", Compress(plain)), unpacked("ours.gz.out");
    const std::string& path = packed.Path();
    // gzip checks the CRC and length itself, so a mistake shared by our writer and reader cannot
    // hide here.
    EXPECT_EQ(RunShell("gzip -t '" + path + "'"), 0);
    EXPECT_EQ(RunShell("gzip -dc '" + path + "' > '" + unpacked.Path() + "'"), 0);
    EXPECT_EQ(ReadFile(unpacked.Path()), plain);
  }
}

TEST(GzipStream, ReadsFilesFromGzipAndPython) {
  const std::string plain = SampleText(250000);
  const TempFile plainFile("plain.sdf", plain);
  const std::string& plainPath = plainFile.Path();
  struct Producer {
    const char* tool;
    std::string command;  // writes OUT from IN
  };
  const Producer producers[] = {
      {"gzip", "gzip -c IN > OUT"},        // stores the name and time
      {"gzip", "gzip -n -9 -c IN > OUT"},  // neither
      {"gzip", "gzip -1 -c IN > OUT && gzip -c IN >> OUT"},  // two members
      {"/usr/bin/python3",
       "/usr/bin/python3 -c \"import gzip,sys; d=open(sys.argv[1],'rb').read(); "
       "f=gzip.GzipFile(filename='mol\\xe9.sdf', mode='wb', fileobj=open(sys.argv[2],'wb'), "
       "mtime=1234567890); f.write(d); f.close()\" IN OUT"},
  };
  for (const Producer& p : producers) {
    SCOPED_TRACE(p.command);
    // A missing tool drops only its own cases, not the whole test.
    if (!HaveCommand(p.tool)) continue;
    std::string command = p.command;
    const TempFile outFile("made.gz");
    const std::string& outPath = outFile.Path();
    // Each occurrence is replaced, as the command for two members names both files twice. The
    // search restarts from the front, so the temporary paths must not contain the placeholders
    // themselves.
    for (size_t at; (at = command.find("IN")) != std::string::npos;)
      command.replace(at, 2, "'" + plainPath + "'");
    for (size_t at; (at = command.find("OUT")) != std::string::npos;)
      command.replace(at, 3, "'" + outPath + "'");
    ASSERT_EQ(RunShell(command), 0);
    const std::string made = ReadFile(outPath);
    std::string expected = command.find(">>") != std::string::npos ? plain + plain : plain;
    Decoded back = Decompress(made);
    EXPECT_EQ(back.bytes, expected);
    EXPECT_FALSE(back.damaged);
  }
}

TEST(GzipStream, ReadsOptionalHeaderFields) {
  const std::string plain = SampleText(5000);
  const std::string ours = Compress(plain);
  // Cuts off the ten header bytes and eight trailer bytes, so the same deflate data can follow
  // other headers.
  const std::string deflate = ours.substr(10, ours.size() - 18);
  const std::string trailer = ours.substr(ours.size() - 8);
  // The length 6 covers a subfield: two id bytes, a two-byte length of 2 and two data bytes. The
  // literal is split because a and b are hex digits and would otherwise join the escape before
  // them.
  const std::string extra = std::string("\x06\x00" "ab\x02\x00xy", 8);
  struct Case {
    const char* why;
    std::string header;
  };
  // The flag byte must match the fields that follow: 0x04 is the extra field, 0x08 the name, 0x10
  // the comment and 0x02 the header CRC, so 0x18 is name and comment and 0x1e is all four. The CRC
  // comes last because it covers all header bytes before it.
  const Case cases[] = {
      {"extra field", std::string("\x1f\x8b\x08\x04\0\0\0\0\0\x03", 10) + extra},
      {"name and comment",
       std::string("\x1f\x8b\x08\x18\0\0\0\0\0\x03", 10) + std::string("file.sdf\0a comment\0", 19)},
      {"all fields", WithHeaderCrc(std::string("\x1f\x8b\x08\x1e\x01\x02\x03\x04\x02\x03", 10) +
                                   extra + std::string("n\0c\0", 4))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string member = c.header + deflate + trailer;
    Decoded back = Decompress(member);
    EXPECT_EQ(back.bytes, plain);
    EXPECT_FALSE(back.damaged);
    if (HaveCommand("gzip")) {
      const TempFile packed("fields.gz", member);
      EXPECT_EQ(RunShell("gzip -t '" + packed.Path() + "'"), 0);
    }
  }
}

TEST(GzipStream, EveryCutIsDamageAndNoInputHangs) {
  // Varied records followed by a long run of one letter give the deflate data both short and long
  // matches to damage.
  const std::string plain = SampleText(3000) + std::string(3000, 'z');
  const std::string member = Compress(plain);
  // Every prefix that holds the magic bytes but not the whole member is reported.
  for (size_t cut = 2; cut < member.size(); ++cut) {
    SCOPED_TRACE(cut);
    Decoded back = Decompress(member.substr(0, cut));
    EXPECT_TRUE(back.damaged);
  }
  // Random damage anywhere: the reader always comes back, never with more than was there.
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::string bad = member;
    for (int hits = 0; hits < 3; ++hits) {
      // A fixed seed makes each run damage the same places, so a failure can be repeated.
      seed = seed * 1664525u + 1013904223u;
      bad[seed % bad.size()] = static_cast<char>(seed >> 24);
    }
    Decoded back = Decompress(bad);
    // Undamaged means the hits were in header bytes nobody checks, or in the magic bytes, which
    // makes the whole input plain data.
    if (!back.damaged) {
      EXPECT_TRUE(back.bytes == plain || back.bytes == bad);
    }
  }
}
