/*
 * Checks how annotation, container and header data attached to an object are stored as tagged
 * binary records and read back. A test registers readers and writers on a handler, attaches data
 * to a container, turns it into bytes with Block() and hands those bytes to ReadBlock(), then
 * inspects the entries through Entries(). Registration has to come before writing and reading,
 * because the handler decides which records are decoded and which are kept as unknown data. Some
 * expected bytes are built by hand, so a change of the stored form shows up even when writer and
 * reader still agree with each other.
 */
#include "records/annotation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/container.h"
#include "record_test_util.h"
#include "records/generic_data_block.h"
#include "records/record_reader.h"
#include "tests/support/warnings.h"

namespace {

using namespace QvSystem;
using QvRecordTest::ByteStream;
using QvRecordTest::Hex;
using QvRecordTest::ToHex;
using QvTest::Warnings;

// EXPECT is used because a gtest ASSERT can't return from a function with a result; after a failed
// write the caller still gets whatever bytes reached the stream.
std::string Block(const QvBase& object, QvBinaryIOHandlerBase& handler) {
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvBWriteGenericData(out, object, "", handler));
  return out.GetString();
}

// The block's full size is passed as the length, so the string must hold exactly one object's
// data.
QvBReturn ReadBlock(const std::string& block, QvBase& object, QvBinaryIOHandlerBase& handler) {
  ByteStream in(block);
  return QvBReadGenericData(in, object, block.size(), handler);
}

// An object may have no implementation, as the empty annotation below shows, so the null case
// becomes an empty list. The entries are pointers into the object, which must outlive their use.
QvSystem::QvBaseEntries Entries(const QvBase& object) {
  return object.GetImpl() ? object.GetImpl()->GetEntries() : QvSystem::QvBaseEntries();
}

// The iterator is handed over to the caller, so the unique_ptr frees it. Tags come out in the
// handler's own order, which lets the caller test the order as well as the content.
std::vector<std::string> ReaderTags(const QvBinaryIOHandlerBase& handler) {
  std::vector<std::string> tags;
  std::unique_ptr<QvIterBase<QvReadFxnBase>> it(handler.GetReaders());
  for (; it->IsValid(); it->Next()) tags.push_back(it->Target()->GetTag());
  return tags;
}

TEST(Annotation, RegistrationOrder) {
  QvBinaryIOHandler handler;
  EXPECT_TRUE(QvRegisterAnnotationIO(handler));
  EXPECT_EQ(ReaderTags(handler),
            (std::vector<std::string>{"QvAnnotation", "QvBasePOD", "QvBaseQvAnnotation"}));
  std::unique_ptr<QvIterBase<QvWriteFxnBase>> writers(handler.GetWriters());
  ASSERT_TRUE(writers->IsValid());
  // The cast gives null if the first writer is of another class, and the ASSERT then ends the test
  // before the pointer is used.
  auto* collect = dynamic_cast<QvCollectWriteFxn<QvAnnotation>*>(writers->Target());
  ASSERT_NE(collect, nullptr);
  EXPECT_STREQ(collect->GetTag(), "QvAnnotation");
  // Compression is off by default although a method is already named.
  EXPECT_FALSE(collect->GetCompress());
  EXPECT_EQ(collect->GetMethod(), "gz");
  std::unique_ptr<QvIterBase<QvWriteOneFxn>> ones(handler.GetWriteOnes());
  ASSERT_TRUE(ones->IsValid());
  EXPECT_STREQ(ones->Target()->GetTag(), "QvBaseQvAnnotation");
  EXPECT_EQ(ones->Target()->GetTypeId(), QvGetTypeId<QvAnnotation>());
}

TEST(Annotation, AnAnnotationEntryRoundTripsThroughABlock) {
  QvBinaryIOHandler handler;
  QvRegisterAnnotationIO(handler);
  QvAnnotation note;
  note.SetData<std::string>("an text", "checked");
  QvContainer object;
  object.AddData<QvAnnotation>("an note", note);

  const std::string block = Block(object, handler);
  // Entry "an note" as an object entry; its record "QvBaseQvAnnotation" holds the entry's
  // name and the annotation record, whose body is one "QvBasePOD" record.
  const std::string pod = Hex("01 3F 00 87") + "an text" + Hex("10 87") + "checked";
  // Size bytes are 0x80 | length, which works only for lengths below 128. The tag has 12 letters,
  // hence 8C. The pod is 4 + 7 + 2 + 7 = 20 bytes, so its size byte is 0x94, and the annotation's
  // body is 2 + 20 = 22 bytes, giving 0x96. The 01 takes the place of the spelled-out "QvBasePOD"
  // tag.
  const std::string annotation = Hex("00 8C") + "QvAnnotation" +
                                 std::string(1, char(0x80 | (2 + pod.size()))) + Hex("01") +
                                 std::string(1, char(0x80 | pod.size())) + pod;
  // The body is 2 + 7 bytes of name and 37 of annotation, 46 in all, so its size byte is 0xAE. The
  // whole record then has 2 + 18 + 1 + 46 = 67 bytes, written as 0xC3 in the block. Longer test
  // texts could push a length past 127 and break these one-byte sizes.
  const std::string body = Hex("00 87") + "an note" + annotation;
  const std::string record = Hex("00 92") + "QvBaseQvAnnotation" +
                             std::string(1, char(0x80 | body.size())) + body;
  EXPECT_EQ(ToHex(block), ToHex(Hex("01 3F 00 87") + "an note" + Hex("60 00 96") +
                                "!HandledQvBTag:an note" + Hex("51") +
                                std::string(1, char(0x80 | record.size())) + record));

  QvContainer back;
  ASSERT_EQ(ReadBlock(block, back, handler), QvBReturn::Success);
  ASSERT_EQ(Entries(back).size(), 1u);
  EXPECT_EQ(Entries(back)[0]->GetTypeId(), QvGetTypeId<QvAnnotation>());
  EXPECT_EQ(back.GetData<QvAnnotation>(QvGetTag("an note")).GetData<std::string>(QvGetTag("an text")),
            "checked");

  // Read without the annotation reader it is kept whole, and written again unchanged; read
  // through the registered handler those bytes give the annotation.
  QvBinaryIOHandler bare;
  QvContainer kept;
  ASSERT_EQ(ReadBlock(block, kept, bare), QvBReturn::Success);
  // The type id shows that the entry was held undecoded, so the equal bytes on the next line come
  // from keeping the record and not from decoding and encoding it again.
  EXPECT_EQ(Entries(kept)[0]->GetTypeId(), QvGetTypeId<QvUnknownQvBData>());
  EXPECT_EQ(ToHex(Block(kept, bare)), ToHex(block));
  QvContainer decoded;
  ASSERT_EQ(ReadBlock(Block(kept, bare), decoded, handler), QvBReturn::Success);
  EXPECT_EQ(decoded.GetData<QvAnnotation>(QvGetTag("an note")).GetData<std::string>(QvGetTag("an text")),
            "checked");
}

TEST(Annotation, AnEmptyAnnotationIsItsNameAlone) {
  QvBinaryIOHandler handler;
  QvRegisterAnnotationIO(handler);
  QvContainer object;
  object.AddData<QvAnnotation>("an empty", QvAnnotation());
  const std::string block = Block(object, handler);
  const std::string body = Hex("00 88") + "an empty";
  // The body is 2 + 8 = 10 bytes, size byte 0x8A. Finding the name directly after that size shows
  // that no annotation record follows it inside the entry.
  EXPECT_NE(block.find(Hex("00 92") + "QvBaseQvAnnotation" + std::string(1, char(0x80 | body.size())) +
                       body),
            std::string::npos);
  QvContainer back;
  ASSERT_EQ(ReadBlock(block, back, handler), QvBReturn::Success);
  ASSERT_EQ(Entries(back).size(), 1u);
  // An annotation without data comes back with no implementation at all, not with an empty one.
  EXPECT_EQ(back.GetData<QvAnnotation>(QvGetTag("an empty")).GetImpl(), nullptr);

  // The same without a record writer for annotations: only the entry pair registered.
  QvBinaryIOHandler entriesOnly;
  // This registers the entry's reader and writer but no writer for the annotation itself. The
  // value "an n" is therefore not stored: only the name is written, and even the fully registered
  // handler reads back an annotation without data.
  QvAddBaseDataIO<QvAnnotation>(entriesOnly, "QvBaseQvAnnotation");
  QvAnnotation full;
  full.SetData<int>("an n", 1);
  QvContainer written;
  written.AddData<QvAnnotation>("an full", full);
  QvContainer readBack;
  ASSERT_EQ(ReadBlock(Block(written, entriesOnly), readBack, handler), QvBReturn::Success);
  EXPECT_EQ(readBack.GetData<QvAnnotation>(QvGetTag("an full")).GetImpl(), nullptr);

  // An entry of another kind offered to the annotation entry writer writes nothing.
  QvPlatform::qvosstream out;
  const QvBaseDataT<QvContainer> other(QvGetTag("x"), QvContainer());
  // The writer returns true for a type it doesn't handle, so success alone doesn't mean that bytes
  // were written.
  EXPECT_TRUE(QvBaseQvBWriteFxn<QvAnnotation>("QvBaseQvAnnotation").Write(out, other, handler));
  EXPECT_EQ(out.GetString(), "");
}

TEST(Annotation, UnknownRecordsInsideAnAnnotationAreKept) {
  QvBinaryIOHandler handler;
  QvRegisterAnnotationIO(handler);
  // An annotation record holding a "QvBasePOD" record and then a record no reader knows.
  const std::string pod = Hex("01 3F 00 82") + "an" + Hex("02 01");
  // The pod is 8 bytes, and the inner part is 2 + 8 for its record plus 2 + 3 + 1 + 2 for "Odd",
  // 18 in all. Both records sit side by side in the annotation's body, so the reader has to go on
  // after the one it knows.
  const std::string inner = Hex("01") + std::string(1, char(0x80 | pod.size())) + pod +
                            Hex("00 83") + "Odd" + Hex("82") + "zz";
  const std::string record = Hex("00 8C") + "QvAnnotation" +
                             std::string(1, char(0x80 | inner.size())) + inner;
  ByteStream in(record);
  QvAnnotation note;
  ASSERT_EQ(QvBReadObject(in, note, handler), QvBReturn::Success);
  EXPECT_TRUE(note.GetData<bool>(QvGetTag("an")));
  ASSERT_EQ(Entries(note).size(), 2u);
  EXPECT_EQ(Entries(note)[1]->GetTag(), QvUnknownQvBDataTag());
  // The static_cast does no check of its own; it relies on the tag compared just above. The kept
  // record carries the type id of the annotation it was found in, not one of its own.
  const auto& held = static_cast<QvBaseDataT<QvUnknownQvBData>*>(Entries(note)[1])->GetValue();
  EXPECT_EQ(held.GetTagName(), "Odd");
  EXPECT_EQ(held.GetTypeId(), QvGetTypeId<QvAnnotation>());

  // One byte less leaves 17 of the 18 bytes the record declares, so the read reports a wrong size
  // instead of accepting a shortened "Odd" record.
  ByteStream cut(record.substr(0, record.size() - 1));
  QvAnnotation shortNote;
  EXPECT_EQ(QvBReadObject(cut, shortNote, handler), QvBReturn::IncorrectSize);
}

TEST(Annotation, ContainersAndHeadersHaveRecordsOfTheirOwn) {
  QvBinaryIOHandler handler;
  QvRegisterContainerIO(handler);
  QvRegisterHeaderIO(handler);
  QvContainer box;
  box.SetData<double>("an x", 2.5);
  QvHeader header;
  header.SetData<std::string>("an h", "head");
  QvContainer object;
  object.AddData<QvContainer>("an box", box);
  object.AddData<QvHeader>("an header", header);
  const std::string block = Block(object, handler);
  EXPECT_NE(block.find(Hex("35")), std::string::npos);  // "QvContainer" takes its code
  // Unlike the container, the header's tag is spelled out in the bytes.
  EXPECT_NE(block.find("QvHeader"), std::string::npos);

  QvContainer back;
  ASSERT_EQ(ReadBlock(block, back, handler), QvBReturn::Success);
  ASSERT_EQ(Entries(back).size(), 2u);
  EXPECT_EQ(back.GetData<QvContainer>(QvGetTag("an box")).GetData<double>(QvGetTag("an x")), 2.5);
  EXPECT_EQ(Entries(back)[1]->GetTypeId(), QvGetTypeId<QvHeader>());
  EXPECT_EQ(back.GetData<QvHeader>(QvGetTag("an header")).GetData<std::string>(QvGetTag("an h")),
            "head");

  // A container record read on its own.
  QvPlatform::qvosstream out;
  ASSERT_TRUE(QvBWriteTypedRecord(out, box, handler));
  // The first byte is checked here, which pins the code to the start of the record, where the tag
  // belongs.
  EXPECT_EQ(out.GetString().substr(0, 1), Hex("35"));
  ByteStream in(out.GetString());
  QvContainer alone;
  ASSERT_EQ(QvBReadTypedRecord(in, alone, handler), QvBReturn::Success);
  EXPECT_EQ(alone.GetData<double>(QvGetTag("an x")), 2.5);
}

TEST(Annotation, NestingThatIsWrittenIsReadBack) {
  QvBinaryIOHandler handler;
  QvRegisterAnnotationIO(handler);
  // Builds from the inside out: level 0 is the innermost annotation, and each pass wraps the
  // previous one. nested(2) gives a container holding level 2, which holds level 1, which holds
  // level 0, so a depth of n makes n + 1 annotations.
  auto nested = [](int depth) {
    QvAnnotation deep;
    deep.SetData<int>("an level", 0);
    for (int level = 1; level <= depth; ++level) {
      QvAnnotation outer;
      outer.SetData<int>("an level", level);
      outer.AddData<QvAnnotation>("an inner", deep);
      deep = outer;
    }
    QvContainer object;
    object.AddData<QvAnnotation>("an inner", deep);
    return object;
  };
  // Deeper than the nesting cap allows: nothing is written in part, the write fails.
  {
    // An annotation adds two nested records, "QvBaseQvAnnotation" and "QvAnnotation". The 41
    // annotations here need 82 levels, beyond the 64 allowed, while the 20 from nested(19) need
    // about 40.
    const QvContainer object = nested(40);
    QvPlatform::qvosstream out;
    // Starts as true so that the false expected below can only come from the write.
    bool written = true;
    const std::string printed =
        Warnings([&] { written = QvBWriteGenericData(out, object, "", handler); });
    EXPECT_FALSE(written);
    EXPECT_EQ(out.GetString(), "");
    EXPECT_NE(printed.find("records nested more than 64 levels deep"), std::string::npos);
  }
  // Within it, what was written reads back without a refusal: writer and reader count alike.
  const std::string block = Block(nested(19), handler);
  QvContainer back;
  EXPECT_EQ(Warnings([&] { EXPECT_EQ(ReadBlock(block, back, handler), QvBReturn::Success); }), "");
  int levels = 0;
  const QvBase* at = &back;
  while (at->HasData("an inner")) {
    // Walks by address through the stored annotations without copying them, so back must stay
    // alive and unchanged during the loop. It ends at level 0, which has no inner entry.
    at = &at->GetData<QvAnnotation>(QvGetTag("an inner"));
    ++levels;
  }
  EXPECT_EQ(levels, 20);  // the container's entry and 19 inner annotations
}

TEST(Annotation, CarriersCopyAndClearTheirData) {
  QvAnnotation note;
  note.SetData<int>("an n", 3);
  // The caller owns the copy. Changing the original afterwards from 3 to 4 must leave the copy at
  // 3, so the two may not share a value that is written in place.
  std::unique_ptr<QvAnnotation> copy(note.CreateCopy());
  note.SetData<int>("an n", 4);
  EXPECT_EQ(copy->GetData<int>(QvGetTag("an n")), 3);
  EXPECT_TRUE(copy->IsTypeId(QvGetTypeId<QvAnnotation>()));
  EXPECT_TRUE(copy->IsTypeId(QvGetTypeId<QvBase>()));
  // The type test accepts the object's own class and its base, but not a sibling carrier.
  EXPECT_FALSE(copy->IsTypeId(QvGetTypeId<QvContainer>()));
  copy->Clear();
  EXPECT_FALSE(copy->HasData("an n"));
}

}  // namespace
