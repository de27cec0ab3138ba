#include "records/record_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/container.h"
#include "record_test_util.h"
#include "tests/support/piece_stream.h"
#include "tests/support/warnings.h"

// A record kind that carries no generic data, like a bit vector.
struct PlainRecordKind {
  std::string read;
};
QV_STRUCT_TYPE_NAME(PlainRecordKind)

namespace {

using namespace QvSystem;
using QvRecordTest::ByteStream;
using QvRecordTest::Hex;
using QvRecordTest::ToHex;
using QvTest::PieceStream;
using QvTest::Warnings;

// Reads the body as text into a "body" string entry (or a plain kind's field), so tests see
// which reader ran and what it got.
template <class T>
class TextReader : public QvReadFxn<T> {
 public:
  TextReader(std::string tag, std::string label) : tag_(std::move(tag)), label_(std::move(label)) {}
  const char* GetTag() const override { return tag_.c_str(); }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  TextReader* CreateCopy() const override { return new TextReader(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, T& object, uint64_t length,
                 QvBinaryIOHandlerBase&) override {
    std::string body;
    if (in.read(body, length) != length) return QvBReturn::IncorrectSize;
    if constexpr (std::is_base_of_v<QvBase, T>) {
      object.template AddData<std::string>("body", label_ + ":" + body);
    } else {
      object.read = label_ + ":" + body;
    }
    return QvBReturn::Success;
  }

 private:
  std::string tag_;
  std::string label_;
};

std::vector<const QvUnknownQvBData*> Held(const QvBase& object) {
  std::vector<const QvUnknownQvBData*> held;
  if (object.GetImpl() == nullptr) return held;
  for (const QvBaseData* entry : object.GetImpl()->GetEntries()) {
    if (auto* h = dynamic_cast<const QvBaseDataT<QvUnknownQvBData>*>(entry)) {
      EXPECT_EQ(entry->GetTag(), QvGetTag("QvUnknownQvBData"));
      held.push_back(&h->GetValue());
    }
  }
  return held;
}

TEST(RecordReader, BrokenHeadsGiveTheirCodes) {
  struct Case { const char* bytes; QvBReturn result; const char* why; };
  const Case cases[] = {
      {"", QvBReturn::ReadTagFailed, "empty stream"},
      {"19", QvBReturn::ReadTagFailed, "the stream ends right after a complete tag"},
      {"00 83 41 62 63", QvBReturn::ReadTagFailed, "likewise for a named tag"},
      {"19 00", QvBReturn::EndOfFile, "the stream ends inside the length"},
      {"19 80 19 80 41", QvBReturn::ReadLengthFailed, "a zero length with data after it"},
      {"19 85 41 42", QvBReturn::ReadLengthFailed, "an unknown body cut short"},
      {"19 FF FF FF FF 8F 41 42", QvBReturn::ReadLengthFailed, "a 4 GiB claim in a short stream"},
      {"00 80 80", QvBReturn::ReadTagFailed, "a named tag of length 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvBinaryIOHandler handler;
    ByteStream in(Hex(c.bytes));
    QvContainer object;
    QvBReturn result = QvBReturn::Success;
    Warnings([&] { result = QvBReadObject(in, object, handler); });
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(Held(object).empty());
  }
}

// What one read did: result, warnings, where the stream stands, what the object got.
std::string ReadOutcome(QvPlatform::qvistream& in, QvBinaryIOHandler& handler) {
  QvContainer object;
  QvBReturn result = QvBReturn::Success;
  const std::string warnings = Warnings([&] { result = QvBReadObject(in, object, handler); });
  std::string outcome = std::string(QvBReturnName(result)) + " | " + warnings + " | at " +
                        std::to_string(in.tell()) + " | ";
  if (object.HasData(QvGetTag("body"))) outcome += object.GetData<std::string>(QvGetTag("body"));
  for (const QvUnknownQvBData* held : Held(object)) {
    outcome += " held " + held->GetTagName() + "/" + std::to_string(held->GetCode()) + "/" +
               std::to_string(held->GetBytes().size());
  }
  return outcome;
}

// A head held whole in the buffer is decoded in place; a head split over refills is read
// byte by byte. Both must give the same result, warnings and position for every head.
TEST(RecordReader, HeadsReadAlikeInPlaceAndByteByByte) {
  const std::string longName(40, 'N');
  const std::string name31(31, 'M');
  const std::string cases[] = {
      Hex("19 82") + "hi",                          // predefined code
      Hex("00 83") + "Tag" + Hex("82") + "hi",      // named tag with a reader
      Hex("00 83") + "Tag" + Hex("82") + "hi" + Hex("19 81") + "x",  // more data after it
      Hex("00 83") + "Unk" + Hex("81") + "z",       // named tag without one
      Hex("00 A8") + longName + Hex("81") + "z",    // a name longer than the in-place block
      Hex("00 9F") + name31 + Hex("81") + "z",      // the longest name copied as a block
      Hex("02 81") + "q",                           // a code without a name
      Hex("19 00 81") + std::string(128, 'b'),      // a two-byte length
      Hex("19 00 81") + "short",                    // ... whose body is cut short
      Hex("00 83") + "Tag",                         // the stream ends after a named tag
      Hex("00 83 54 61"),                           // ... inside its name
      Hex("00"),                                    // ... after the named-tag byte
      Hex("00 80 80"),                              // a named tag of length 0
      Hex("00 80 88") + std::string(1030, 'L'),     // a name of 1,024 bytes
      Hex("00 83 00 61 62 81") + "z",               // a name starting with a zero byte
      Hex("19 80 19"),                              // a zero length
      Hex("19 FF FF FF FF 8F 41 42"),               // 4 GiB in a short stream
      Hex("19 FF FF FF FF 9F 41"),                  // above the largest length
      Hex("19 FF FF FF FF FF FF FF FF FF FF 41"),   // a length of more than 10 bytes
      Hex("19 FF FF"),                              // the stream ends inside the length
  };
  QvBinaryIOHandler handler;
  handler.AddReader(TextReader<QvContainer>("Tag", "named"));
  handler.AddReader(TextReader<QvContainer>("QvMolTitle", "title"));
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(ToHex(bytes.substr(0, 24)));
    ByteStream whole(bytes);
    const std::string inPlace = ReadOutcome(whole, handler);
    for (size_t piece : {1, 2, 3, 7}) {
      SCOPED_TRACE(piece);
      PieceStream split(bytes, piece);
      EXPECT_EQ(ReadOutcome(split, handler), inPlace);
    }
  }
}

TEST(RecordReader, UnknownRecordsAreKeptOnObjectsWithGenericData) {
  // The only "QvMolTitle" reader reads another kind, so the record is unknown to both.
  QvBinaryIOHandler handler;
  handler.AddReader(TextReader<QvHeader>("QvMolTitle", "header"));

  const std::string records = Hex("19 83") + "abc" + Hex("00 83") + "Foo" + Hex("82") + "xy" +
                              Hex("05 81") + "z";
  ByteStream in(records);
  QvContainer object;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(QvBReadObject(in, object, handler), QvBReturn::Success);
  EXPECT_EQ(QvBReadObject(in, object, handler), QvBReturn::ReadTagFailed);  // nothing left

  const auto held = Held(object);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[0]->GetTagName(), "QvMolTitle");
  EXPECT_EQ(held[0]->GetCode(), 25);
  EXPECT_EQ(std::string(held[0]->GetBytes().begin(), held[0]->GetBytes().end()), "abc");
  EXPECT_EQ(held[0]->GetTypeId(), QvGetTypeId<QvContainer>());
  EXPECT_EQ(held[1]->GetTagName(), "Foo");
  EXPECT_EQ(held[1]->GetCode(), 0);
  EXPECT_EQ(held[2]->GetTagName(), "");  // code 5 has no name
  EXPECT_EQ(held[2]->GetCode(), 5);

  // Written back, the records come out as they went in, tag forms included.
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvBWriteUnknownRecords(out, object, QvGetTypeId<QvContainer>()));
  EXPECT_EQ(ToHex(out.GetString()), ToHex(records));
  QvPlatform::qvosstream none;
  EXPECT_TRUE(QvBWriteUnknownRecords(none, object, QvGetTypeId<QvHeader>()));
  EXPECT_EQ(none.GetString(), "");

  // Holders are copied with the object.
  QvContainer copy(object);
  EXPECT_EQ(Held(copy).size(), 3u);
}

TEST(RecordReader, UnknownRecordsAreDroppedByKindsWithoutGenericData) {
  QvBinaryIOHandler handler;
  handler.AddReader(TextReader<QvContainer>("QvMolTitle", "container"));
  ByteStream in(Hex("19 83") + "abc" + Hex("19 81") + "d");
  PlainRecordKind plain;
  EXPECT_EQ(QvBReadObject(in, plain, handler), QvBReturn::Success);
  EXPECT_EQ(plain.read, "");
  // The stream moved past the dropped body.
  QvContainer object;
  EXPECT_EQ(QvBReadObject(in, object, handler), QvBReturn::Success);
  EXPECT_EQ(object.GetData<std::string>(QvGetTag("body")), "container:d");

  ByteStream cut(Hex("19 85") + "ab");
  EXPECT_EQ(QvBReadObject(cut, plain, handler), QvBReturn::ReadLengthFailed);
}

TEST(RecordReader, TheFirstReaderOfTheTagAndKindReads) {
  QvBinaryIOHandler handler;
  handler.AddReader(TextReader<QvContainer>("QvMolBase", "wrong tag"));
  handler.AddReader(TextReader<QvContainer>("QvMolTitle", "first"));
  handler.AddReader(TextReader<QvContainer>("QvMolTitle", "second"));
  handler.AddReader(TextReader<QvHeader>("QvMolTitle", "header"));
  handler.AddReader(TextReader<PlainRecordKind>("QvMolTitle", "plain"));

  ByteStream in(Hex("19 82") + "hi");
  QvContainer container;
  EXPECT_EQ(QvBReadTypedRecord(in, container, handler), QvBReturn::Success);
  EXPECT_EQ(container.GetData<std::string>(QvGetTag("body")), "first:hi");

  // A header answers as a container, but its records are looked up under the header kind.
  ByteStream again(Hex("19 82") + "hi");
  QvHeader header;
  EXPECT_EQ(QvBReadObject(again, header, handler), QvBReturn::Success);
  EXPECT_EQ(header.GetData<std::string>(QvGetTag("body")), "header:hi");

  ByteStream third(Hex("19 82") + "hi");
  PlainRecordKind plain;
  EXPECT_EQ(QvBReadObject(third, plain, handler), QvBReturn::Success);
  EXPECT_EQ(plain.read, "plain:hi");
}

// Lookups are remembered, but never past a change of the handler or across handlers.
TEST(RecordReader, LookupsFollowRegistrationChanges) {
  const auto readBody = [](QvBinaryIOHandler& handler) {
    ByteStream in(Hex("19 82") + "hi");
    QvContainer container;
    EXPECT_EQ(QvBReadTypedRecord(in, container, handler), QvBReturn::Success);
    return container.HasData(QvGetTag("body")) ? container.GetData<std::string>(QvGetTag("body"))
                                               : std::string("kept");
  };
  QvBinaryIOHandler one, two;
  one.AddReader(TextReader<QvContainer>("QvMolTitle", "one"));
  two.AddReader(TextReader<QvContainer>("QvMolTitle", "two"));
  EXPECT_EQ(readBody(one), "one:hi");
  EXPECT_EQ(readBody(two), "two:hi");
  EXPECT_EQ(readBody(one), "one:hi");
  one.ReplaceReader(TextReader<QvContainer>("QvMolTitle", "replaced"));
  EXPECT_EQ(readBody(one), "replaced:hi");
  std::unique_ptr<QvBinaryIOHandler> copy(one.CreateCopy());
  one.Clear();
  EXPECT_EQ(readBody(one), "kept");
  EXPECT_EQ(readBody(*copy), "replaced:hi");
  one.AddReader(TextReader<QvContainer>("QvMolTitle", "again"));
  EXPECT_EQ(readBody(one), "again:hi");
}

// The thread remembers its last answer by the tag field's bytes, the kind and the handler's
// lookup generation; tags alike but for their last byte, long tags (never remembered), names
// cut by a zero byte, other kinds and other handlers must each get their own answer.
TEST(RecordReader, RememberedLookupsKeepTagsKindsAndHandlersApart) {
  const std::string longA = std::string(45, 'L') + "a";
  const std::string longB = std::string(45, 'L') + "b";
  QvBinaryIOHandler one, two;
  for (const char* tag : {"Tag", "Tah", "Ta"}) one.AddReader(TextReader<QvContainer>(tag, tag));
  one.AddReader(TextReader<QvContainer>(longA, "longA"));
  one.AddReader(TextReader<QvContainer>(longB, "longB"));
  one.AddReader(TextReader<PlainRecordKind>("Tag", "plain"));
  two.AddReader(TextReader<QvContainer>("Tag", "two"));
  const auto field = [](const std::string& name) {
    return Hex("00") + static_cast<char>(0x80 | name.size()) + name;
  };
  const std::string tagged = field("Tag") + Hex("81") + "x";
  const std::string records = tagged + field("Tah") + Hex("81") + "y" + tagged +
                              field(std::string("Ta\0g", 4)) + Hex("81") + "z" + tagged +
                              field(longA) + Hex("81") + "p" + field(longB) + Hex("81") + "q" +
                              field(longA) + Hex("81") + "r" + field("Tax") + Hex("81") + "s";
  ByteStream in(records);
  std::vector<std::string> read;
  for (;;) {
    QvContainer object;
    if (QvBReadObject(in, object, one) != QvBReturn::Success) break;
    read.push_back(object.HasData(QvGetTag("body")) ? object.GetData<std::string>(QvGetTag("body"))
                                                    : "held " + Held(object).at(0)->GetTagName());
  }
  EXPECT_EQ(read, (std::vector<std::string>{"Tag:x", "Tah:y", "Tag:x", "Ta:z", "Tag:x", "longA:p",
                                            "longB:q", "longA:r", "held Tax"}));

  // The same record for another kind, then for another handler, then the first again.
  ByteStream plainIn(tagged);
  PlainRecordKind plain;
  EXPECT_EQ(QvBReadObject(plainIn, plain, one), QvBReturn::Success);
  EXPECT_EQ(plain.read, "plain:x");
  for (QvBinaryIOHandler* handler : {&two, &one}) {
    ByteStream again(tagged);
    QvContainer object;
    EXPECT_EQ(QvBReadObject(again, object, *handler), QvBReturn::Success);
    EXPECT_EQ(object.GetData<std::string>(QvGetTag("body")), handler == &one ? "Tag:x" : "two:x");
  }
}

// A record whose tag field is the one the thread read last is read as on a thread that never
// saw that tag, whatever follows the field: the same results, positions and warnings.
TEST(RecordReader, ARememberedTagReadsAsAFreshLookUp) {
  QvBinaryIOHandler handler;
  handler.AddReader(TextReader<QvContainer>("Tag", "Tag"));
  const std::string field = Hex("00 83") + "Tag";
  const auto outcome = [&](const std::string& bytes, bool afterTheTag) {
    std::string seen;
    std::thread reading([&] {
      if (afterTheTag) {
        ByteStream first(field + Hex("81") + "x");
        QvContainer object;
        EXPECT_EQ(QvBReadObject(first, object, handler), QvBReturn::Success);
      }
      ByteStream in(bytes);
      seen = QvTest::Warnings([&] {
        for (int k = 0; k < 3; ++k) {
          QvContainer object;
          const QvBReturn result = QvBReadObject(in, object, handler);
          seen += std::to_string(static_cast<int>(result)) + "@" + std::to_string(in.tell()) +
                  (object.HasData(QvGetTag("body"))
                       ? " " + object.GetData<std::string>(QvGetTag("body"))
                       : "") +
                  "; ";
          if (result != QvBReturn::Success) break;
        }
      }) + seen;
    });
    reading.join();
    return seen;
  };
  for (const std::string& tail :
       {Hex("81") + "y", Hex("80") + "x", std::string(), Hex("7F"), Hex("85") + "ab",
        Hex("7F 7F 7F 7F 7F 7F 7F 7F 7F 7F") + "x", Hex("7F 7F 7F 7F 7F 7F 7F 7F FF") + "x"}) {
    SCOPED_TRACE(ToHex(tail));
    EXPECT_EQ(outcome(field + tail, true), outcome(field + tail, false));
  }
}

// Writes a fixed marker record for containers.
class MarkWriter : public QvWriteFxn<QvContainer> {
 public:
  explicit MarkWriter(std::string mark) : mark_(std::move(mark)) {}
  const char* GetTag() const override { return "QvContainer"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvContainer>(); }
  MarkWriter* CreateCopy() const override { return new MarkWriter(*this); }
  bool Write(QvPlatform::qvostream& out, const QvContainer&, QvBinaryIOHandlerBase&) override {
    QvBWriteTag(out, GetTag());
    QvBWriteDataLength(out, static_cast<uint32_t>(mark_.size()));
    out.write(mark_);
    return true;
  }

 private:
  std::string mark_;
};

TEST(RecordReader, TypedWritesUseTheFirstWriterOfTheKind) {
  QvBinaryIOHandler handler;
  QvContainer object;
  QvPlatform::qvosstream nothing;
  EXPECT_TRUE(QvBWriteTypedRecord(nothing, object, handler));  // the default writer
  EXPECT_EQ(nothing.GetString(), "");

  handler.AddWriter(MarkWriter("one"));
  handler.AddWriter(MarkWriter("two"));
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvBWriteTypedRecord(out, object, handler));
  EXPECT_EQ(out.GetString(), Hex("35 83") + "one");
  ByteStream in(out.GetString());
  handler.AddReader(TextReader<QvContainer>("QvContainer", "read"));
  QvContainer back;
  EXPECT_EQ(QvBReadObject(in, back, handler), QvBReturn::Success);
  EXPECT_EQ(back.GetData<std::string>(QvGetTag("body")), "read:one");
}

// Reads its body as more records of the same kind: input decides how deep it goes.
class NestingReader : public QvReadFxn<QvContainer> {
 public:
  const char* GetTag() const override { return "QvGroup"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvContainer>(); }
  NestingReader* CreateCopy() const override { return new NestingReader(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvContainer& object, uint64_t,
                 QvBinaryIOHandlerBase& handler) override {
    return QvBReadObject(in, object, handler);
  }
};

std::string Nested(unsigned depth) {
  std::string record = Hex("19 81") + "x";
  for (unsigned k = 0; k < depth; ++k) {
    QvPlatform::qvosstream out;
    QvBWriteTag(out, "QvGroup");
    QvBWriteDataLength(out, static_cast<uint64_t>(record.size()));
    out.write(record);
    record = out.GetString();
  }
  return record;
}

TEST(RecordReader, DeepNestingIsRefusedInsteadOfExhaustingTheStack) {
  QvBinaryIOHandler handler;
  handler.AddReader(NestingReader());
  {
    ByteStream in(Nested(kQvBMaxRecordNesting));
    QvContainer object;
    EXPECT_EQ(QvBReadObject(in, object, handler), QvBReturn::Success);
    EXPECT_EQ(Held(object).size(), 1u);  // the innermost record
  }
  for (unsigned depth : {kQvBMaxRecordNesting + 1, 1000u}) {
    SCOPED_TRACE(depth);
    ByteStream in(Nested(depth));
    QvContainer object;
    QvBReturn result = QvBReturn::Success;
    const std::string printed = Warnings([&] { result = QvBReadObject(in, object, handler); });
    EXPECT_EQ(result, QvBReturn::CheckFailed);
    EXPECT_EQ(printed, "Warning: records nested more than 64 levels deep in QVBinary data\n");
    EXPECT_TRUE(Held(object).empty());
  }
}

}  // namespace
