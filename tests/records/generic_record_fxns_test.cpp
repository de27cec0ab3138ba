/*
 * Tests the binary record functions: a collecting writer that frames its members' output as one
 * record, the streams that let it do so in place, a group reader that takes a body as a run of
 * records, and a writer for unknown data kept from reading. The expected bytes show the framing: a
 * tag, a length, then the body. Nested records are compared with ones built separately by Framed.
 * FixedWriter and NoteReader supply members whose output and failures are known in advance.
 */
#include "records/generic_record_fxns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/compression.h"
#include "foundation/container.h"
#include "record_test_util.h"

namespace {

using namespace QvSystem;
using QvRecordTest::ByteStream;
using QvRecordTest::Hex;
using QvRecordTest::ToHex;

// Writes a fixed record, or fails.
class FixedWriter : public QvWriteFxn<QvContainer> {
 public:
  FixedWriter(std::string bytes, bool ok) : bytes_(std::move(bytes)), ok_(ok) {}
  const char* GetTag() const override { return "fixed"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvContainer>(); }
  FixedWriter* CreateCopy() const override { return new FixedWriter(*this); }
  // The bytes go out even when the result is false, so a failing member leaves partial output that
  // the collecting writer has to take back.
  bool Write(QvPlatform::qvostream& out, const QvContainer&, QvBinaryIOHandlerBase&) override {
    out.write(bytes_);
    return ok_;
  }

 private:
  std::string bytes_;
  bool ok_;
};

// Write is not const, so it runs on a copy of the prototype, which also shows that the copy
// carries the added members. The output goes to a string stream, not a QvBBodyStream.
std::string Collected(const QvCollectWriteFxn<QvContainer>& prototype, bool expected = true) {
  std::unique_ptr<QvCollectWriteFxn<QvContainer>> writer(prototype.CreateCopy());
  QvBinaryIOHandler handler;
  QvPlatform::qvosstream out;
  EXPECT_EQ(writer->Write(out, QvContainer(), handler), expected);
  return out.GetString();
}

TEST(CollectWriter, OneRecordOfWhatTheMembersWrite) {
  QvCollectWriteFxn<QvContainer> writer("QvContainer");
  EXPECT_EQ(Collected(writer), "");  // no members, no bytes, no record
  writer.AddWriter(FixedWriter("", true));
  EXPECT_EQ(Collected(writer), "");
  writer.AddWriter(FixedWriter(Hex("19 81") + "t", true));
  writer.AddWriter(FixedWriter(Hex("1A 81") + "u", true));
  // 35 is the tag and 86 the length, with the high bit set on a one-byte length: 80 + 6 for the
  // six bytes that follow. The empty first member adds nothing.
  EXPECT_EQ(ToHex(Collected(writer)), "35 86 19 81 74 1A 81 75");

  // A failing member stops the others and nothing of the record is written.
  writer.AddWriter(FixedWriter("x", false));
  writer.AddWriter(FixedWriter("never", true));
  EXPECT_EQ(Collected(writer, false), "");
}

// The length in the record must be that of the compressed body, since a reader uses it to find the
// record's end.
TEST(CollectWriter, CompressedBodies) {
  const std::string body(3000, 'r');
  for (const char* method : {"gz", "zstd"}) {
    SCOPED_TRACE(method);
    QvCollectWriteFxn<QvContainer> writer("zQvMCMolBase", true, method);
    writer.AddWriter(FixedWriter(body, true));
    const std::string record = Collected(writer);
    ASSERT_EQ(record[0], 34);  // "zQvMCMolBase"
    ByteStream in(record.substr(1));
    const uint64_t length = QvBReadDataLength(in, kQvBMaxRecordLength);
    // The whole record is one tag byte, the length field and the body; the field's own size varies
    // with the value it holds.
    EXPECT_EQ(length + 1 + QvBDataLengthSize(static_cast<uint32_t>(length)), record.size());
    // 3000 equal bytes shrink far below this limit, so a body stored uncompressed would fail here.
    EXPECT_LT(length, 200u);
    std::string plain;
    const std::string compressed = record.substr(record.size() - length);
    ASSERT_TRUE(QvPlatform::QvDecompressBuffer(plain, compressed.data(), compressed.size(), method));
    EXPECT_EQ(plain, body);
  }
  // A method that is not supported makes the write fail without leaving a tag or length behind.
  QvCollectWriteFxn<QvContainer> unknown("zQvMCMolBase", true, "lz4");
  unknown.AddWriter(FixedWriter("abc", true));
  EXPECT_EQ(Collected(unknown, false), "");
}

// A record built by hand: tag, length, body.
std::string Framed(const char* tag, const std::string& body) {
  QvPlatform::qvosstream out;
  QvBWriteTag(out, tag);
  QvBWriteDataLength(out, static_cast<uint32_t>(body.size()));
  out.write(body);
  return out.GetString();
}

// Copies the bytes out, so the result does not change with later writes to the stream.
std::string Contents(const QvBBodyStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Size());
}

// Members writing through a nested collecting writer: bodies of 1-, 2- and 3-byte lengths, one
// beyond the stream's own 64 KiB, and an inner writer that writes nothing.
TEST(CollectWriter, BodiesFramedInPlaceEqualBodiesFramedApart) {
  const std::string small(100, 's'), large(70000, 'L');
  QvCollectWriteFxn<QvContainer> inner("QvBase");
  inner.AddWriter(FixedWriter(small, true));
  inner.AddWriter(FixedWriter(large, true));
  // Its only member writes no bytes, so no "QvGroup" record may appear between the inner record
  // and "z"; the expected string has none.
  QvCollectWriteFxn<QvContainer> empty("QvGroup");
  empty.AddWriter(FixedWriter("", true));
  QvCollectWriteFxn<QvContainer> outer("QvContainer");
  outer.AddWriter(FixedWriter("a", true));
  outer.AddWriter(inner);
  outer.AddWriter(empty);
  outer.AddWriter(FixedWriter("z", true));
  const std::string expected = Framed("QvContainer", "a" + Framed("QvBase", small + large) + "z");

  EXPECT_EQ(Collected(outer), expected);  // into a stream of another kind
  QvBinaryIOHandler handler;
  // The empty prefix starts the record at the front of the stream. The other leaves 6 bytes before
  // 65536, so the stream has to grow while the outer record is still open.
  for (const std::string& prefix : {std::string(), std::string(65530, 'p')}) {
    SCOPED_TRACE(prefix.size());
    QvBBodyStreamLease lease;
    QvBBodyStream& stream = lease.Get();
    stream.write(prefix);
    EXPECT_TRUE(outer.Write(stream, QvContainer(), handler));
    // Compares inside EXPECT_TRUE so that a mismatch does not print tens of kilobytes.
    EXPECT_TRUE(Contents(stream) == prefix + expected);
  }
}

// A failure deep inside takes back every byte of the records around it, and only those.
TEST(CollectWriter, AFailureTakesBackOnlyItsOwnRecords) {
  QvCollectWriteFxn<QvContainer> inner("QvBase");
  // This member succeeds, so 300 bytes of the inner record and the outer "a" are already in the
  // stream when the next member fails.
  inner.AddWriter(FixedWriter(std::string(300, 'i'), true));
  inner.AddWriter(FixedWriter("x", false));
  QvCollectWriteFxn<QvContainer> outer("QvContainer");
  outer.AddWriter(FixedWriter("a", true));
  outer.AddWriter(inner);
  QvBinaryIOHandler handler;
  QvBBodyStreamLease lease;
  QvBBodyStream& stream = lease.Get();
  // Written before the outer record begins, so the rollback must stop right after these bytes.
  stream.write(std::string("kept"));
  EXPECT_FALSE(outer.Write(stream, QvContainer(), handler));
  EXPECT_EQ(Contents(stream), "kept");
  EXPECT_EQ(Collected(outer, false), "");
}

// The room left for the length follows the writer's estimate; a body whose length takes more
// or fewer bytes than the estimate's is moved, so the bytes are those of a record framed apart
// whatever the estimate. Bodies of 1-, 2-, 3- and 4-byte lengths, each with estimates of every
// length class, after a prefix that puts the body across the stream's own 64 KiB.
TEST(RecordInPlace, AnyEstimateGivesTheRecordFramedApart) {
  for (const size_t size : {size_t{1}, size_t{100}, size_t{200}, size_t{20000}, size_t{70000},
                            size_t{3} << 20}) {
    const std::string body(size, 'b');
    // 127 and 128, and 16383 and 16384, lie on either side of the points where the length field
    // grows by a byte. Estimates both too small and too large are thus tried, moving the body in
    // either direction.
    for (const uint64_t expected : {0ull, 1ull, 127ull, 128ull, 16383ull, 16384ull, 70000ull,
                                    3ull << 20, 1ull << 30}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(expected) + " expected");
      QvBBodyStreamLease lease;
      QvBBodyStream& stream = lease.Get();
      // Leaves 536 bytes before 65536, so the bodies of 20000 bytes and more run past that point.
      stream.write(std::string(65000, 'p'));
      QvBRecordInPlace record(stream, "QvBase", expected);
      stream.write(body);
      // End comes after the whole body, because only then is the real length known and the
      // reserved room corrected.
      ASSERT_TRUE(record.End());
      EXPECT_TRUE(Contents(stream) == std::string(65000, 'p') + Framed("QvBase", body));
      // Shows that the write position follows the body after any move, so the next record would
      // start right behind this one.
      stream.write(std::string("z"));
      EXPECT_EQ(Contents(stream).back(), 'z');
    }
  }
}

// A lease taken while another is held gets a different stream, so nested writers do not mix their
// bytes. Once both are released, the next lease gets the outer one's stream again, emptied of its
// 200000 bytes.
TEST(BodyStream, LeasesNestAndStartEmpty) {
  QvBBodyStream* first = nullptr;
  {
    QvBBodyStreamLease outer;
    first = &outer.Get();
    outer.Get().write(std::string(200000, 'o'));
    {
      QvBBodyStreamLease inner;
      EXPECT_NE(&inner.Get(), first);
      EXPECT_EQ(inner.Get().Size(), 0u);
    }
    EXPECT_EQ(outer.Get().Size(), 200000u);
  }
  QvBBodyStreamLease again;
  EXPECT_EQ(&again.Get(), first);
  EXPECT_EQ(again.Get().Size(), 0u);
  EXPECT_TRUE(again.Get().Reserve(100000));
  // Claim adds three bytes to the stream and leaves filling them to the caller. The final "abcd"
  // shows that Reserve only made room and that "d" follows the claimed bytes.
  unsigned char* at = again.Get().Claim(3);
  ASSERT_NE(at, nullptr);
  at[0] = 'a', at[1] = 'b', at[2] = 'c';
  again.Get().write(std::string("d"));
  EXPECT_EQ(Contents(again.Get()), "abcd");
}

// Reads a record's body as text into an entry, so the group reader's loop is visible.
class NoteReader : public QvReadFxn<QvBase> {
 public:
  const char* GetTag() const override { return "note"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvBase>(); }
  NoteReader* CreateCopy() const override { return new NoteReader(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvBase& object, uint64_t length,
                 QvBinaryIOHandlerBase&) override {
    std::string text;
    in.read(text, length);
    // Gives the tests a body that makes a reader fail in the middle of a group, before anything is
    // added.
    if (text == "stop") return QvBReturn::CorruptHeader;
    object.AddData<std::string>("note", text);
    return QvBReturn::Success;
  }
};

// In the bodies, 00 introduces a tag given by name: 84 is the name's length, 4, then comes "note",
// and 81 announces one byte of data. The last case claims 5 bytes where one remains, so reading
// its length fails.
TEST(GroupReader, ReadsTheBodyAsARunOfRecords) {
  QvBinaryIOHandler handler;
  handler.AddReader(NoteReader());
  handler.AddReader(QvGroupReadFxn<QvContainer, QvBase>("QvBase"));
  struct Case { std::string body; QvBReturn result; unsigned notes; unsigned held; };
  const Case cases[] = {
      {Hex("00 84") + "note" + Hex("81") + "a" + Hex("00 84") + "note" + Hex("81") + "b",
       QvBReturn::Success, 2, 0},
      {Hex("00 84") + "note" + Hex("84") + "stop" + Hex("00 84") + "note" + Hex("81") + "b",
       QvBReturn::CorruptHeader, 0, 0},  // the first non-zero result ends the loop
      {Hex("19 81") + "t", QvBReturn::Success, 0, 1},  // unknown inside: kept on the object
      {Hex("19 85") + "t", QvBReturn::ReadLengthFailed, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.body));
    QvPlatform::qvosstream record;
    QvBWriteTag(record, "QvBase");
    QvBWriteDataLength(record, static_cast<uint32_t>(c.body.size()));
    record.write(c.body);
    ByteStream in(record.GetString());
    QvContainer object;
    // Reads the outer tag and length, then hands the body to the group reader registered for
    // "QvBase".
    EXPECT_EQ(QvBReadObject(in, object, handler), c.result);
    unsigned notes = 0, held = 0;
    if (object.GetImpl()) {
      for (const QvBaseData* entry : object.GetImpl()->GetEntries()) {
        // Counts by tag: notes come from NoteReader, while held counts records that had no reader
        // and were kept as unknown data.
        notes += entry->GetTag() == QvGetTag("note");
        held += entry->GetTag() == QvUnknownQvBDataTag();
      }
    }
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(held, c.held);
  }
  // A body shorter than its length.
  ByteStream cut(Hex("1F 85 00 84"));
  QvContainer object;
  QvGroupReadFxn<QvContainer, QvBase> group("QvBase");
  // Skips the tag byte 1F and the length byte 85, as Read expects to start at the body. Two bytes
  // remain of the five announced.
  cut.get();
  cut.get();
  EXPECT_EQ(group.Read(cut, object, 5, handler), QvBReturn::IncorrectSize);
}

TEST(UnknownDataWriter, WritesBackOnlyItsKindsRecords) {
  QvContainer object;
  // The first and third entries belong to QvContainer and are written; the second belongs to
  // QvHeader and is skipped. A tag number of 25 is written as the single byte 19, whereas 0 means
  // there is no number, so "Named" is spelled out after 00 85.
  QvAddUnknownQvBData(QvUnknownQvBData({1, 2}, QvGetTypeId<QvContainer>(), "QvMolTitle", 25), object);
  QvAddUnknownQvBData(QvUnknownQvBData({3}, QvGetTypeId<QvHeader>(), "Other", 0), object);
  QvAddUnknownQvBData(QvUnknownQvBData({4}, QvGetTypeId<QvContainer>(), "Named", 0), object);
  QvBinaryIOHandler handler;
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvUnknownDataWriteFxn<QvContainer>().Write(out, object, handler));
  EXPECT_EQ(ToHex(out.GetString()), ToHex(Hex("19 82 01 02 00 85") + "Named" + Hex("81 04")));
}

}  // namespace
