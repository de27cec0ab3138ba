/*
 * Exercises the file, string and wrapper streams against real files in temporary paths. The input
 * tests follow the buffer through fill, read, skip and seek, with tell and size checked along the
 * way. The output tests show when bytes reach the file: on flush or FlushAndClose, or when another
 * file is opened over the stream, but not on a plain close. The rest covers the standard streams,
 * removal of files, positioned reads and the current time.
 */
#include "foundation/file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include "tests/support/temp_paths.h"

using QvPlatform::qvifstream;
using QvPlatform::qviofstream;
using QvPlatform::qvisstream;
using QvPlatform::qviwrapperstream;
using QvPlatform::qvofstream;
using QvPlatform::qvosstream;
using QvPlatform::qvowrapperstream;

using QvTest::ReadFile;
using QvTest::TempFile;
using QvTest::TempPath;
using QvTest::WriteFile;

namespace {

// Evaluated during this file's dynamic initialisation, which may run before that of the
// file defining the standard streams: they must already be usable.
const bool standardErrorReadyAtStart =
    QvPlatform::qverr.Available() == QvPlatform::qvstream::BufferSize &&
    !QvPlatform::qverr.IsAtEnd() && QvPlatform::qvout.write("", 0) == 0;

std::string PatternBytes(size_t n) {
  std::string data(n, '\0');
  // The product repeats every 256 bytes; adding i / 256 shifts each block by one, so byte 0 is 0
  // and byte 256 is 1. Neighbouring blocks therefore differ, and a mix-up between them shows.
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return data;
}

}  // namespace

TEST(FileStream, StandardStreamsExistDuringStaticInitialisation) {
  // The check ran before main; its stored result is reported here, inside a running test.
  EXPECT_TRUE(standardErrorReadyAtStart);
}

TEST(FileStream, StandardErrorWritesReachDescriptor2) {
  testing::internal::CaptureStderr();
  QvPlatform::qverr << "text " << 42 << QvPlatform::qvendl;
  QvPlatform::qverr.write("raw", 3);
  // The last three bytes have no line end, so they are flushed before the captured text is
  // collected.
  QvPlatform::qverr.flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "text 42\nraw");
}

TEST(FileStream, MissingFile) {
  qvifstream in;
  EXPECT_FALSE(in.reopen(TempPath("does-not-exist").c_str()));
  EXPECT_FALSE(in.fill());
  EXPECT_EQ(in.get(), -1);
  EXPECT_EQ(in.size(), 0u);
}

TEST(FileStream, ReadsInWholeBuffersAndReportsZeroAfterTheEnd) {
  const TempFile scratch("100k");
  const std::string& path = scratch.Path();
  const std::string data = PatternBytes(100000);
  WriteFile(path, data);
  qvifstream in;
  ASSERT_TRUE(in.reopen(path.c_str()));
  EXPECT_EQ(in.size(), 100000u);
  ASSERT_TRUE(in.fill());
  // The file fills one buffer of 65536 bytes and leaves 100000 - 65536 = 34464 for the second
  // fill.
  EXPECT_EQ(in.Available(), 65536u);
  std::string got;
  EXPECT_EQ(in.read(got, 65536), 65536u);
  ASSERT_TRUE(in.fill());
  EXPECT_EQ(in.Available(), 34464u);
  std::string rest;
  EXPECT_EQ(in.read(rest, 34464), 34464u);
  EXPECT_EQ(got + rest, data);
  EXPECT_EQ(in.tell(), 100000);
  EXPECT_FALSE(in.fill());
  // The fill that finds no more data sets the position back to 0, so a caller who needs the final
  // position has to ask before it.
  EXPECT_EQ(in.tell(), 0);
  EXPECT_TRUE(in.IsEndOfData());
}

TEST(FileStream, SizeAndSeek) {
  const TempFile scratch("seek");
  const std::string& path = scratch.Path();
  const std::string data = PatternBytes(150000);
  WriteFile(path, data);
  qvifstream in;
  ASSERT_TRUE(in.reopen(path.c_str()));
  // 70001 lies beyond the first 65536 bytes, so the skip has to cross into a second buffer.
  ASSERT_TRUE(in.skip(70001));
  EXPECT_EQ(in.size(), 150000u);
  EXPECT_EQ(in.tell(), 70001);
  EXPECT_EQ(in.get(), static_cast<unsigned char>(data[70001]));

  // The size itself is not a valid target: the last position that can be sought is 149999, the
  // last byte.
  EXPECT_FALSE(in.seek(150000));
  ASSERT_TRUE(in.seek(149999));
  EXPECT_EQ(in.get(), static_cast<unsigned char>(data[149999]));
  EXPECT_EQ(in.get(), -1);
  // Having hit the end does not stick: a seek back makes the stream readable again.
  ASSERT_TRUE(in.seek(5));
  EXPECT_EQ(in.tell(), 5);
  EXPECT_EQ(in.get(), static_cast<unsigned char>(data[5]));

  // Asking the size at the end must not rewind the stream.
  in.skip(1 << 20);
  // The skip asked for 1048576 bytes, far more than the file has, so the stream stands at its end
  // here.
  EXPECT_EQ(in.size(), 150000u);
  EXPECT_EQ(in.get(), -1);
}

TEST(FileStream, WriteReadBackAndDelete) {
  const TempFile scratch("written \xc3\xa9\xe2\x82\xac.txt");  // non-ASCII name
  const std::string& path = scratch.Path();
  const std::string data = PatternBytes(200000);
  {
    // The inner block destroys the stream before the file is read back, so by then all 200000
    // bytes and the last line have to be in the file.
    qvofstream out;
    ASSERT_TRUE(out.reopen(path.c_str()));
    EXPECT_EQ(out.write(data), data.size());
    out << "end" << QvPlatform::qvendl;
  }
  EXPECT_EQ(ReadFile(path), data + "end\n");
  qvifstream in;
  ASSERT_TRUE(in.reopen(path.c_str()));
  std::string all;
  in >> all;
  EXPECT_EQ(all, data + "end\n");
  EXPECT_TRUE(in.close());
  EXPECT_TRUE(QvPlatform::QvRemoveFile(path));
  // The file is already gone, so a second removal reports failure, as does a null name.
  EXPECT_FALSE(QvPlatform::QvDeleteFile(path.c_str()));
  EXPECT_FALSE(QvPlatform::QvDeleteFile(nullptr));
}

TEST(FileStream, OutputWithoutDescriptorFails) {
  qvofstream out;
  EXPECT_FALSE(out.reopen(nullptr));
  EXPECT_TRUE(out.IsAtEnd());
  // Without a descriptor the write takes nothing and says so, rather than keeping bytes that could
  // never be written.
  EXPECT_EQ(out.write("abc", 3), 0u);
  EXPECT_FALSE(out.reopen((TempPath("no-such-dir") + "/x").c_str()));
}

TEST(FileStream, StandardDescriptorsAreNeverClosed) {
  {
    qvofstream out(1);
    qvofstream err(2);
    out.close();
    err.close();
  }
  // fcntl returns -1 for a closed descriptor. The test program still prints through 1 and 2, so
  // neither close nor the destructors may give them up.
  EXPECT_NE(fcntl(1, F_GETFD), -1);
  EXPECT_NE(fcntl(2, F_GETFD), -1);
  EXPECT_FALSE(QvPlatform::qvin.close());
  EXPECT_FALSE(QvPlatform::qvin.seek(0));
  EXPECT_EQ(QvPlatform::qvin.size(), 0u);
}

TEST(FileStream, PositionedReadOfAWrittenFile) {
  const TempFile scratch("io");
  const std::string& path = scratch.Path();
  qviofstream io;
  ASSERT_TRUE(io.reopen(path.c_str()));
  io << "0123456789";
  // Brings the digits out of the buffer and into the file, where the positioned read finds them.
  io.flush();
  char got[8] = {};
  EXPECT_EQ(io.ReadAt(got, 4, 3), 4);
  EXPECT_EQ(std::string(got, 4), "3456");
  // From offset 7 of ten bytes just "789" is left, so the count is 3 although 8 were asked for.
  EXPECT_EQ(io.ReadAt(got, 8, 7), 3);  // short at the end of the file
  io << "abc";  // a positioned read leaves the write position alone
  io.FlushAndClose();
  EXPECT_EQ(ReadFile(path), "0123456789abc");
  // A closed stream gives -1 with errno set, which a caller can tell from a short read.
  EXPECT_EQ(io.ReadAt(got, 4, 0), -1);
  EXPECT_EQ(errno, EBADF);
}

// open after FlushAndClose or close, and open over a stream still open, start afresh: the new
// file gets every byte written after it, the old one keeps what was written before.
template <class Stream>
void CheckOutputStreamReuse() {
  const TempFile firstFile("reuse-1");
  const std::string& first = firstFile.Path();
  const TempFile secondFile("reuse-2");
  const std::string& second = secondFile.Path();
  Stream out;
  ASSERT_TRUE(out.open(first.c_str()));
  out << "one";
  out.FlushAndClose();
  ASSERT_TRUE(out.open(second.c_str()));
  EXPECT_FALSE(out.IsAtEnd());
  EXPECT_EQ(out.write("two", 3), 3u);
  // The position starts over with each file: 3 for "two", not 6 with the "one" before it.
  EXPECT_EQ(out.tell(), 3);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(ReadFile(second), "two");
  out << "+";
  out.close();
  EXPECT_EQ(ReadFile(second), "two");  // close alone drops what is buffered
  ASSERT_TRUE(out.open(first.c_str()));
  out << "three";
  ASSERT_TRUE(out.open(second.c_str()));  // still open: "three" goes to the first file
  out << "four";
  out.FlushAndClose();
  // Not "onethree": opening an existing file for output empties it first. The second file likewise
  // loses its "two".
  EXPECT_EQ(ReadFile(first), "three");
  EXPECT_EQ(ReadFile(second), "four");
}

TEST(FileStream, OutputStreamsReopenedAfterClosingWriteTheNewFile) {
  CheckOutputStreamReuse<qvofstream>();
  CheckOutputStreamReuse<qviofstream>();
  // The read-back stream reads what it wrote to its new file.
  const TempFile scratch("reuse-io");
  const std::string& path = scratch.Path();
  qviofstream io;
  ASSERT_TRUE(io.open(path.c_str()));
  // Closes without having written anything; the same path must still open again and take new
  // bytes.
  io.FlushAndClose();
  ASSERT_TRUE(io.open(path.c_str()));
  io << "abcdef";
  io.flush();
  char got[3] = {};
  EXPECT_EQ(io.ReadAt(got, 3, 2), 3);
  EXPECT_EQ(std::string(got, 3), "cde");
  io.FlushAndClose();
}

TEST(FileStream, InputStreamOpenedAfterClosingReadsOnlyTheNewFile) {
  const TempFile firstFile("reread-1");
  const std::string& first = firstFile.Path();
  const TempFile secondFile("reread-2");
  const std::string& second = secondFile.Path();
  WriteFile(first, "0123456789");
  WriteFile(second, "abc");
  qvifstream in;
  ASSERT_TRUE(in.open(first.c_str()));
  // Reading one byte buffers the whole short file, so "123456789" is left over and must not turn
  // up in what is read from the second one.
  EXPECT_EQ(in.get(), '0');  // the rest of the first file is buffered
  ASSERT_TRUE(in.close());
  ASSERT_TRUE(in.open(second.c_str()));
  EXPECT_EQ(in.tell(), 0);
  std::string all;
  in >> all;
  EXPECT_EQ(all, "abc");
  EXPECT_EQ(in.size(), 3u);
  // Over a file still open, likewise.
  ASSERT_TRUE(in.open(first.c_str()));
  EXPECT_EQ(in.get(), '0');
  ASSERT_TRUE(in.open(second.c_str()));
  EXPECT_EQ(in.get(), 'a');
  // Counted from the start of the new file, without the byte read from the first.
  EXPECT_EQ(in.tell(), 1);
  in.close();
}

TEST(FileStream, InputWrapperPassesBytesAndSize) {
  auto* inner = new qvisstream;
  inner->openstring(PatternBytes(100000));
  // Passing true hands inner over to the wrapper, which is why the test never deletes it. The
  // tests below pass false, as their inner streams live on the stack.
  qviwrapperstream wrapper(inner, true);
  EXPECT_EQ(wrapper.size(), 100000u);
  std::string first;
  EXPECT_EQ(wrapper.read(first, 10), 10u);
  EXPECT_EQ(first, PatternBytes(10));
  // Ten bytes remain from here to the end of the 100000, and they are what the next read must
  // return.
  ASSERT_TRUE(wrapper.seek(99990));
  EXPECT_EQ(wrapper.tell(), 99990);
  std::string last;
  wrapper >> last;
  EXPECT_EQ(last, PatternBytes(100000).substr(99990));
  EXPECT_TRUE(wrapper.close());
  EXPECT_EQ(wrapper.get(), -1);
}

TEST(FileStream, WrapperOverAnEmptyStreamStaysAtEnd) {
  qvisstream empty;
  qviwrapperstream wrapper(&empty, false);
  EXPECT_TRUE(wrapper.IsAtEnd());
  EXPECT_EQ(wrapper.get(), -1);
}

TEST(FileStream, OutputWrapperWritesThrough) {
  qvosstream sink;
  {
    qvowrapperstream wrapper(&sink, false);
    wrapper << "abc" << 12;
    // Bytes gather in the wrapper's buffer until flush moves them on to the sink.
    EXPECT_TRUE(wrapper.flush());
    EXPECT_EQ(sink.GetString(), "abc12");
    wrapper << "more";
  }
  // Release does not write bytes still in the wrapper's own buffer: Finish is where a
  // subclass does that.
  EXPECT_EQ(sink.GetString(), "abc12");
}

TEST(FileStream, CurrentTime) {
  std::tm now{};
  ASSERT_TRUE(QvPlatform::QvCurrentTime(now));
  // tm_year counts from 1900, so 124 stands for 2024; tm_mon runs from 0 to 11.
  EXPECT_GE(now.tm_year, 124);
  EXPECT_LE(now.tm_mon, 11);
}
