/*
 * Checks in-memory compression and decompression with the gz and zstd methods: round trips, empty
 * and damaged input, output limits, use from several threads, and exchange with the zstd
 * command-line tool. Sample text is generated the same way on each run, so results can be compared
 * byte for byte. Decompress gathers the success flag, the output and the printed messages
 * together, because a failed call may still leave partial output worth checking.
 */
#include "foundation/compression.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "foundation/error_handler.h"
#include "tests/support/peer_tools.h"
#include "tests/support/temp_paths.h"

using QvPlatform::QvCompressBuffer;
using QvPlatform::QvDecompressBuffer;

using QvTest::HaveCommand;
using QvTest::ReadFile;
using QvTest::RunShell;
using QvTest::TempFile;

namespace {

// Builds repeatable text of exactly the requested size; the last line is cut by resize. With seed
// 1 the first lines are "0 CCO atom 0" and "56132 CCO atom 1". The unsigned product wraps around,
// which is well defined, and other seeds change the leading numbers.
std::string SampleText(size_t bytes, unsigned seed = 1) {
  std::string text;
  for (unsigned i = 0; text.size() < bytes; ++i)
    text += std::to_string((i * 2654435761u * seed) % 100003) + " CCO atom " +
            std::to_string(i % 64) + "\n";
  text.resize(bytes);
  return text;
}

// Decompresses and captures what was printed on the standard error stream.
struct Result {
  bool ok;
  std::string bytes;
  std::string messages;
};

Result Decompress(const std::string& data, const char* method,
                  uint64_t limit = std::numeric_limits<uint64_t>::max()) {
  // Errors must not be fatal here, or a failing decode could end the process before its result is
  // examined.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  testing::internal::CaptureStderr();
  Result r;
  r.ok = QvDecompressBuffer(r.bytes, data.data(), data.size(), method, limit);
  r.messages = testing::internal::GetCapturedStderr();
  return r;
}

std::string Compress(const std::string& plain, const char* method) {
  std::string out;
  EXPECT_TRUE(QvCompressBuffer(out, plain.data(), plain.size(), method));
  return out;
}

}  // namespace

TEST(Compression, RoundTrip) {
  for (const char* method : {"gz", "zstd"}) {
    // A zstd block holds at most 131072 bytes of content, so 131073 is the smallest size that
    // needs a second one.
    for (size_t size : {size_t(0), size_t(1), size_t(131072), size_t(131073), size_t(1000003)}) {
      SCOPED_TRACE(std::string(method) + " " + std::to_string(size));
      const std::string plain = SampleText(size);
      const std::string packed = Compress(plain, method);
      // For tiny inputs the header and trailer outweigh any saving, so the ratio is checked on
      // large ones.
      if (size > 1000) {
        EXPECT_LT(packed.size(), plain.size() / 2);
      }
      Result back = Decompress(packed, method);
      EXPECT_TRUE(back.ok);
      EXPECT_EQ(back.bytes, plain);
      EXPECT_EQ(back.messages, "");
    }
  }
}

TEST(Compression, EmptyInputs) {
  std::string gz = Compress("", "gz");
  // An empty gzip file is a 10-byte header, 2 bytes of empty deflate data and an 8-byte trailer.
  EXPECT_EQ(gz.size(), 20u);
  std::string zstd = Compress("", "zstd");
  EXPECT_GE(zstd.size(), 6u);  // a complete frame: magic, frame header, last empty block
  EXPECT_TRUE(Decompress(zstd, "zstd").ok);
  EXPECT_EQ(Decompress(zstd, "zstd").bytes, "");
  std::string out = "kept";
  EXPECT_TRUE(QvDecompressBuffer(out, "", 0, "zstd"));
  EXPECT_EQ(out, "kept");  // appended to
}

TEST(Compression, UnknownMethodEmptiesOutput) {
  // Method names are case-sensitive, and a null name is refused like an unknown one. Unlike a
  // successful call, which appends, the refusal clears what the output held.
  for (const char* method : {"lz4", "GZ", "", static_cast<const char*>(nullptr)}) {
    std::string out = "old";
    EXPECT_FALSE(QvCompressBuffer(out, "abc", 3, method));
    EXPECT_EQ(out, "");
    out = "old";
    EXPECT_FALSE(QvDecompressBuffer(out, "abc", 3, method));
    EXPECT_EQ(out, "");
  }
}

// Input without a gzip header is returned unchanged and counts as success, so a true result for gz
// does not prove that the data was compressed. The zstd method rejects such input.
TEST(Compression, GzPassesPlainBytes) {
  const std::string plain = "not compressed at all\n";
  Result back = Decompress(plain, "gz");
  EXPECT_TRUE(back.ok);
  EXPECT_EQ(back.bytes, plain);
}

TEST(Compression, DamagedDataFails) {
  const std::string plain = SampleText(300000);
  const std::string gz = Compress(plain, "gz");
  const std::string zstd = Compress(plain, "zstd");
  std::string badCrc = gz;
  // The gzip trailer is 4 bytes of CRC followed by 4 bytes of length, so the sixth byte from the
  // end lies inside the CRC.
  badCrc[badCrc.size() - 6] ^= 1;
  // Frames carry no checksum, so only structural damage can be seen: here the first block's
  // type becomes the reserved one (magic 4 bytes, frame header 2, then the block header).
  std::string badZstd = zstd;
  // Bit 0 of the block header marks the last block and bits 1 and 2 hold the type; setting both
  // gives type 3, the reserved one.
  badZstd[6] |= 0x06;
  struct Case {
    const char* why;
    std::string data;
    const char* method;
  };
  // Some cases decode the whole text before the fault shows, such as the missing last trailer byte
  // or the garbage after a complete frame. They must still report failure.
  const Case cases[] = {
      {"gz cut short", gz.substr(0, gz.size() - 100), "gz"},
      {"gz crc", badCrc, "gz"},
      {"gz trailer cut", gz.substr(0, gz.size() - 1), "gz"},
      {"zstd cut short", zstd.substr(0, zstd.size() - 100), "zstd"},
      {"zstd cut at the end", zstd.substr(0, zstd.size() - 1), "zstd"},
      {"zstd reserved block type", badZstd, "zstd"},
      {"zstd frame then garbage", zstd + "garbage", "zstd"},
      {"not zstd", plain.substr(0, 100), "zstd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Result back = Decompress(c.data, c.method);
    EXPECT_FALSE(back.ok);
    EXPECT_NE(back.messages.find("Warning: QvDecompressBuffer: "), std::string::npos)
        << back.messages;
    EXPECT_LE(back.bytes.size(), plain.size());
  }
}

TEST(Compression, OutputLimit) {
  const std::string plain(5000000, 'a');  // a small bomb: 5 MB from a few kilobytes
  for (const char* method : {"gz", "zstd"}) {
    SCOPED_TRACE(method);
    const std::string packed = Compress(plain, method);
    Result capped = Decompress(packed, method, 100000);
    EXPECT_FALSE(capped.ok);
    // Output stops exactly at the limit and the part already decoded is kept. A limit equal to the
    // full size succeeds, so the bound is inclusive.
    EXPECT_EQ(capped.bytes.size(), 100000u);
    EXPECT_NE(capped.messages.find("exceeds the limit of 100000 bytes"), std::string::npos);
    Result exact = Decompress(packed, method, plain.size());
    EXPECT_TRUE(exact.ok);
    EXPECT_EQ(exact.bytes.size(), plain.size());
  }
}

TEST(Compression, ThreadsCompressIndependently) {
  std::string results[4], plains[4];
  bool ok[4] = {};
  std::thread workers[4];
  for (int t = 0; t < 4; ++t) {
    plains[t] = SampleText(400000 + t * 1000, t + 1);
    // The index is captured by value because the loop goes on changing its own t while the workers
    // run. Each worker writes just its own array elements, so no lock is needed.
    workers[t] = std::thread([&, t] {
      for (int round = 0; round < 3; ++round) {
        std::string packed, back;
        ok[t] = QvCompressBuffer(packed, plains[t].data(), plains[t].size(), "zstd") &&
                QvDecompressBuffer(back, packed.data(), packed.size(), "zstd") && back == plains[t];
        if (!ok[t]) return;
        results[t] = packed;
      }
    });
  }
  // The joins must come before the results are read, and before the arrays the workers refer to go
  // out of scope.
  for (auto& w : workers) w.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_TRUE(ok[t]);
    EXPECT_EQ(results[t], Compress(plains[t], "zstd"));  // the same frame as on this thread
  }
}

// ---------------------------------------------------------------- the zstd tool

TEST(Compression, OurZstdFramesDecodeWithZstd) {
  if (!HaveCommand("zstd")) GTEST_SKIP() << "zstd not installed";
  for (size_t size : {size_t(0), size_t(10), size_t(2000000)}) {
    SCOPED_TRACE(size);
    const std::string plain = SampleText(size);
    const TempFile packed("ours.zst", Compress(plain, "zstd")), unpacked("ours.zst.out");
    ASSERT_EQ(RunShell("zstd -q -d -c '" + packed.Path() + "' > '" + unpacked.Path() + "'"), 0);
    EXPECT_EQ(ReadFile(unpacked.Path()), plain);
  }
}

TEST(Compression, DecodesFramesFromZstd) {
  if (!HaveCommand("zstd")) GTEST_SKIP() << "zstd not installed";
  const std::string a = SampleText(700000, 3), b = SampleText(50000, 5);
  const TempFile pa("a.txt", a), pb("b.txt", b), za("a.txt.zst"), zb("b.txt.zst");
  ASSERT_EQ(RunShell("zstd -q -19 --check -c '" + pa.Path() + "' > '" + za.Path() + "'"), 0);
  ASSERT_EQ(RunShell("zstd -q -3 -c '" + pb.Path() + "' > '" + zb.Path() + "'"), 0);
  const std::string fa = ReadFile(za.Path()), fb = ReadFile(zb.Path());

  Result one = Decompress(fa, "zstd");
  EXPECT_TRUE(one.ok);
  EXPECT_EQ(one.bytes, a);
  // Two frames back to back decode as one stream, giving both texts in order.
  Result two = Decompress(fa + fb, "zstd");
  EXPECT_TRUE(two.ok);
  EXPECT_EQ(two.bytes, a + b);
  // This replaces half of the 4-byte checksum that --check puts at the end of the frame. The
  // compressed content is intact, so the failure has to come from comparing checksums.
  Result corrupt = Decompress(fa.substr(0, fa.size() - 2) + "\x55\x55", "zstd");  // bad checksum
  EXPECT_FALSE(corrupt.ok);
}
