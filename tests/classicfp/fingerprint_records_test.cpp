/*
 * Checks the binary records of fingerprints: the exact bytes written, what is read back from good,
 * old, broken and damaged ones, and fingerprints held as entries of generic data. On the usual
 * path Make builds a fingerprint, Record writes it through handler_, Framed builds expected or
 * deliberately wrong bytes by hand, and Read takes bytes back through the same handler. The
 * handler must know the fingerprint functions before either call, so the fixture registers them
 * first. Types are compared as pointers, apart from the comparison of the fingerprints themselves,
 * and printed messages are compared as text.
 */
#include "classicfp/fingerprint_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classic_test_util.h"
#include "classicfp/fp_type_lookup.h"
#include "foundation/base_data.h"
#include "foundation/container.h"
#include "records/annotation.h"
#include "records/generic_data_block.h"
#include "records/record_framing.h"
#include "records/record_reader.h"

namespace {

using namespace QvTanager;
using QvClassicTest::Warned;
using QvClassicTest::Warnings;
using QvRecordTest::ByteStream;
using QvRecordTest::Hex;
using QvRecordTest::ToHex;
using QvSystem::QvBReturn;

class FingerPrintRecords : public QvClassicTest::ClassicTest {
 protected:
  // Google Test builds a new fixture for each test, so the functions are registered on a fresh
  // handler every time and no test sees another's.
  void SetUp() override {
    ClassicTest::SetUp();
    QvRegisterFingerPrintIO(handler_);
  }

  // The record as the handler's writer makes it; "" when it wrote nothing.
  std::string Record(const QvFingerPrint& fp, bool* ok = nullptr) {
    QvPlatform::qvosstream out;
    const bool written = QvSystem::QvBWriteTypedRecord<QvFingerPrint>(out, fp, handler_);
    if (ok) *ok = written;
    return out.GetString();
  }
  // The caller supplies fp, so a test can fill it beforehand and see what a failed or partial read
  // leaves in it.
  QvBReturn Read(const std::string& record, QvFingerPrint& fp) {
    ByteStream in(record);
    return QvSystem::QvBReadObject<QvFingerPrint>(in, fp, handler_);
  }

  QvSystem::QvBinaryIOHandler handler_;
};

// The size is set before the bits, so each bit in the list must be below it. The type may be null
// for an untyped fingerprint; it is passed as a pointer and must outlive the fingerprint's use of
// it.
QvFingerPrint Make(unsigned size, const std::vector<unsigned>& on, const QvFPTypeBase* type) {
  QvFingerPrint fp;
  fp.SetSize(size);
  for (unsigned bit : on) fp.SetBitOn(bit);
  fp.SetFPTypeBase(type);
  return fp;
}

// A record of the tag around a body, framed as the writers frame it.
std::string Framed(const char* tag, const std::string& body) {
  QvPlatform::qvosstream out;
  QvSystem::QvBWriteTag(out, tag);
  // The length counts the body alone, not the tag. Tests can therefore frame a body that is too
  // short for its own contents while the frame around it stays correct.
  QvSystem::QvBWriteDataLength(out, static_cast<std::uint32_t>(body.size()));
  out.write(body);
  return out.GetString();
}

// A type that reports an old code, which no registry type does.
class OldPathType : public QvFPTypeBase {
 public:
  OldPathType() : QvFPTypeBase(0) {}
  int GetFPType() const override { return QvFPTypeCode::OldPath; }
  std::string GetFPTypeString() const override { return "Path"; }
};

// A body is a 4-byte code, a 2-byte version, an 8-byte key for the types that have one, a 4-byte
// bit count, then the bits in whole 32-bit words. For the default path the code 102 is 00 00 00
// 66, the count 4096 is 00 00 10 00 and the bits take 4096 / 8 = 512 bytes. The numbers are
// big-endian, but the bits run from the lowest of the first byte: bits 0 and 9 give 01 02. Codes
// 101 and 103 have no key, and 33 bits fill two words, with bit 32 as the 01 of the fifth byte.
TEST_F(FingerPrintRecords, BodiesAreBigEndianAndReadBack) {
  struct Case {
    const char* why;
    QvFingerPrint fp;
    std::size_t bodySize;
    const char* head;  // the body's first bytes
  };
  const Case cases[] = {
      {"default path, 4096 bits", Make(4096, {0, 9, 4095}, QvGetFPType(102)), 4 + 2 + 8 + 4 + 512,
       "00 00 00 66 20 00 01 00 00 00 BF 03 00 05 00 00 10 00 01 02"},
      {"MACCS 166: six words", Make(166, {165}, QvGetFPType(101)), 4 + 2 + 4 + 24,
       "00 00 00 65 20 20 00 00 00 A6"},
      {"Lingo, no bits", Make(0, {}, QvGetFPType(103)), 4 + 2 + 4, "00 00 00 67 20 00 00 00 00 00"},
      {"circular, 33 bits: two words", Make(33, {32}, QvGetFPType(104)), 4 + 2 + 8 + 4 + 8,
       "00 00 00 68 20 00 01 00 00 10 8F 01 00 05 00 00 00 21 00 00 00 00 01 00 00 00"},
      {"tree of an old version", Make(8, {7}, QvGetFPTreeType(0x1000, 64, 0, 3, 63, 1)), 4 + 2 + 8 + 4 + 4,
       "00 00 00 69 10 00 00 04 00 00 3F 01 00 03 00 00 00 08 80 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    bool ok = false;
    const std::string record = Record(c.fp, &ok);
    EXPECT_TRUE(ok);
    const std::string head = Hex(c.head);
    // Stops the test here for a short record; otherwise the subtraction below would wrap round and
    // substr would throw.
    ASSERT_GE(record.size(), c.bodySize);
    // The body is cut from the end by its expected size and framed again. The comparison then
    // holds only if the tag, the stored length and the body size all agree.
    const std::string body = record.substr(record.size() - c.bodySize);
    EXPECT_EQ(record, Framed("QvFingerPrint", body));
    EXPECT_EQ(ToHex(body.substr(0, head.size())), ToHex(head));

    QvFingerPrint back;
    EXPECT_EQ(Read(record, back), QvBReturn::Success);
    EXPECT_EQ(back, c.fp);
    // The same pointer is expected, not just an equal type: reading looks the type up and must
    // arrive at the object the lookup gave the test.
    EXPECT_EQ(back.GetFPTypeBase(), c.fp.GetFPTypeBase());
  }
}

TEST_F(FingerPrintRecords, OldAndUnknownCodes) {
  // An unhashed type has no record form: written without version after the error, read
  // back with its bits but not its type.
  const QvFingerPrint unhashed = Make(8, {0}, QvGetFPType(9000));
  std::string record;
  EXPECT_EQ(Warnings([&] { record = Record(unhashed); }),
            Warned("fingerprint with unknown type cannot be written to an QVB"));
  // Code 9000 is 00 00 23 28, and the bit count 8 follows it directly, with no version between.
  // Bit 0 is the 01 of the single word.
  EXPECT_EQ(record, Framed("QvFingerPrint", Hex("00 00 23 28 00 00 00 08 01 00 00 00")));
  // Starts with another size and a type, so the checks below can tell what the read replaced (4
  // bits become 8) from what it kept (the type).
  QvFingerPrint back = Make(4, {}, QvGetFPType(103));
  EXPECT_EQ(Warnings([&] { EXPECT_EQ(Read(record, back), QvBReturn::Success); }),
            Warned("unknown fingerprint type was read from the QVB"));
  EXPECT_EQ(back.GetSize(), 8u);
  EXPECT_TRUE(back.IsBitOn(0));
  EXPECT_EQ(back.GetFPTypeBase(), QvGetFPType(103));

  // Must outlive the fingerprint made from its address in the next statement.
  const OldPathType old;
  EXPECT_EQ(Warnings([&] { record = Record(Make(8, {1}, &old)); }),
            Warned("fingerprint type with old version cannot be written to an QVB"));
  // Code 2, then the count 8 and bit 1 as 02: neither a version nor a key is written.
  EXPECT_EQ(record, Framed("QvFingerPrint", Hex("00 00 00 02 00 00 00 08 02 00 00 00")));

  // Records of the old codes are read: version 0, and for the path its stored key.
  struct OldCase {
    const char* body;
    const QvFPTypeBase* type;
  };
  // Without a version the bodies are 4 + 4 + 4 = 12 bytes; the path has its 8-byte key after the
  // code and comes to 20. Its key bytes 01 00 00 00 BF 03 00 05 are the number passed to the
  // lookup.
  const OldCase olds[] = {
      {"00 00 00 01 00 00 00 08 02 00 00 00", QvGetFPMACCS166Type(0)},
      {"00 00 00 02 01 00 00 00 BF 03 00 05 00 00 00 08 02 00 00 00",
       QvGetFPPathTypeByKey(0, 0x01000000BF030005ull)},
      {"00 00 00 03 00 00 00 08 02 00 00 00", QvGetFPLingoType(0)},
  };
  for (const OldCase& c : olds) {
    SCOPED_TRACE(c.body);
    QvFingerPrint fp;
    EXPECT_EQ(Warnings([&] {
                EXPECT_EQ(Read(Framed("QvFingerPrint", Hex(c.body)), fp), QvBReturn::Success);
              }),
              Warned("fingerprint type with old version was read from the QVB"));
    // Compared as pointers, so asking for the same version and key twice must give one shared type
    // object.
    EXPECT_EQ(fp.GetFPTypeBase(), c.type);
    EXPECT_EQ(fp.GetSize(), 8u);
    EXPECT_TRUE(fp.IsBitOn(1));
  }
}

TEST_F(FingerPrintRecords, AnUntypedFingerprintWritesNothing) {
  // Starts as true, so the check below passes only if the writer reported its failure.
  bool ok = true;
  std::string record;
  EXPECT_EQ(Warnings([&] { record = Record(Make(64, {3}, nullptr), &ok); }),
            Warned("fingerprint with unknown type cannot be written to an QVB"));
  EXPECT_FALSE(ok);
  EXPECT_EQ(record, "");
}

TEST_F(FingerPrintRecords, BrokenBodiesLeaveTheFingerprintAlone) {
  struct Case {
    const char* why;
    std::string record;
    QvBReturn result;
  };
  std::string shortStream = Framed("QvFingerPrint", Hex("00 00 00 65 20 20 00 00 00 A6"));
  // The length field still says 10 while 9 bytes follow. In the other cases the frame is right and
  // the body itself ends too early: a count of 0x40 asks for 64 bits, 8 bytes, and 4 are there.
  shortStream.pop_back();
  const Case cases[] = {
      {"stream shorter than the length", shortStream, QvBReturn::IncorrectSize},
      {"ends inside the code", Framed("QvFingerPrint", Hex("00 00 00")), QvBReturn::IncorrectSize},
      {"ends inside the version", Framed("QvFingerPrint", Hex("00 00 00 65 20")), QvBReturn::IncorrectSize},
      {"ends inside the key", Framed("QvFingerPrint", Hex("00 00 00 66 20 00 01 00")),
       QvBReturn::IncorrectSize},
      {"ends inside the bits", Framed("QvFingerPrint", Hex("00 00 00 67 20 00 00 00 00 40 FF FF FF FF")),
       QvBReturn::IncorrectSize},
      // Checked before the vector grows: 14 bytes do not make it allocate 256 MiB.
      {"claims INT_MAX bits", Framed("QvFingerPrint", Hex("00 00 00 67 20 00 7F FF FF FF FF FF FF FF")),
       QvBReturn::IncorrectSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A size, a bit and a type that differ from a default fingerprint's, so that a read which
    // resets fp before failing is noticed as well as one that fills it in part.
    QvFingerPrint fp = Make(10, {4}, QvGetFPType(102));
    const QvFingerPrint before = fp;
    EXPECT_EQ(Read(c.record, fp), c.result);
    EXPECT_EQ(fp, before);
    EXPECT_EQ(fp.GetFPTypeBase(), before.GetFPTypeBase());
  }

  // A body of length 0 is read as nothing at all.
  QvFingerPrint fp = Make(10, {4}, nullptr);
  ByteStream empty("");
  // Calls the function object directly with the length 0, without a frame or a lookup in the
  // handler.
  EXPECT_EQ(QvFingerPrintReadFxn().Read(empty, fp, 0, handler_), QvBReturn::Success);
  EXPECT_EQ(fp, Make(10, {4}, nullptr));

  // A negative count is beyond the largest vector once read as unsigned: refused twice, the
  // size kept, the type taken.
  EXPECT_EQ(Warnings([&] {
              EXPECT_EQ(Read(Framed("QvFingerPrint", Hex("00 00 00 67 20 00 FF FF FF FF")), fp),
                        QvBReturn::Success);
            }),
            Warned("Max size for an QvBitVector is INT_MAX") +
                Warned("Max size for an QvBitVector is INT_MAX"));
  // The size and the bit are those fp had before the length-0 read. Its type was null until now,
  // so type 103 can only come from this record.
  EXPECT_EQ(fp.GetSize(), 10u);
  EXPECT_TRUE(fp.IsBitOn(4));
  EXPECT_EQ(fp.GetFPTypeBase(), QvGetFPType(103));
}

// Copies of the fingerprints stored under the name, in the order the object gives them. Entries of
// another type under that name are skipped by the cast, and a null iterator gives an empty list.
// The iterator is owned here and deleted on return.
std::vector<QvFingerPrint> Entries(const QvSystem::QvBase& object, const char* name) {
  std::vector<QvFingerPrint> found;
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> it(object.GetDataIter(QvSystem::QvGetTag(name)));
  for (; it && it->IsValid(); it->Next()) {
    if (auto* held = dynamic_cast<QvSystem::QvBaseDataT<QvFingerPrint>*>(it->Target()))
      found.push_back(held->GetValue());
  }
  return found;
}

// One entry that cannot be written must not spoil the others: the block is still reported as
// written, and the two typed fingerprints and the integer come back from it.
TEST_F(FingerPrintRecords, FingerprintsAsGenericData) {
  const QvFingerPrint path = Make(4096, {1, 4000}, QvGetFPType(102));
  const QvFingerPrint maccs = Make(166, {7}, QvGetFPType(101));
  QvSystem::QvContainer object;
  object.AddData<QvFingerPrint>("screen", path);
  object.AddData<QvFingerPrint>("keys", maccs);
  object.AddData<QvFingerPrint>("lost", Make(8, {1}, nullptr));  // no record form
  object.SetData<int>("count", 3);

  QvPlatform::qvosstream out;
  std::string printed =
      Warnings([&] { EXPECT_TRUE(QvSystem::QvBWriteGenericData(out, object, "", handler_)); });
  // Two messages are expected for the one failure: the fingerprint writer's own, and that of the
  // generic data, which names the tag.
  EXPECT_NE(printed.find("fingerprint with unknown type cannot be written to an QVB"), std::string::npos);
  EXPECT_NE(printed.find("Failed to write QvBase data for tag lost"), std::string::npos);
  const std::string block = out.GetString();

  QvSystem::QvContainer back;
  ByteStream in(block);
  // The reader is told how many bytes belong to the block; here that is the whole stream.
  EXPECT_EQ(QvSystem::QvBReadGenericData(in, back, block.size(), handler_), QvBReturn::Success);
  ASSERT_EQ(Entries(back, "screen").size(), 1u);
  EXPECT_EQ(Entries(back, "screen")[0], path);
  EXPECT_EQ(Entries(back, "screen")[0].GetFPTypeBase(), path.GetFPTypeBase());
  ASSERT_EQ(Entries(back, "keys").size(), 1u);
  EXPECT_EQ(Entries(back, "keys")[0], maccs);
  // The failed entry is missing altogether, not present as a default fingerprint.
  EXPECT_TRUE(Entries(back, "lost").empty());
  EXPECT_EQ(back.GetData<int>(QvSystem::QvGetTag("count")), 3);
}

TEST_F(FingerPrintRecords, TheEntryRecordAppendsUnderItsName) {
  const QvFingerPrint fp = Make(16, {15}, QvGetFPType(105));
  QvPlatform::qvosstream name;
  QvSystem::QvBWriteTag(name, "tanimoto");
  // An entry nests records: the outer body is the name, written as a tag, followed by a complete
  // fingerprint record with its own tag and length.
  const std::string entry = Framed("QvBaseQvFingerPrint", name.GetString() + Record(fp));

  QvSystem::QvContainer object;
  for (int pass = 1; pass <= 2; ++pass) {
    ByteStream in(entry);
    EXPECT_EQ(QvSystem::QvBReadObject<QvSystem::QvBase>(in, object, handler_), QvBReturn::Success);
    ASSERT_EQ(Entries(object, "tanimoto").size(), static_cast<std::size_t>(pass));  // appended, not replaced
    EXPECT_EQ(Entries(object, "tanimoto").back(), fp);
  }

  // The name alone: an entry whose fingerprint wrote nothing, read as a default one.
  ByteStream nameOnly(Framed("QvBaseQvFingerPrint", name.GetString()));
  EXPECT_EQ(QvSystem::QvBReadObject<QvSystem::QvBase>(nameOnly, object, handler_), QvBReturn::Success);
  ASSERT_EQ(Entries(object, "tanimoto").size(), 3u);
  EXPECT_EQ(Entries(object, "tanimoto").back(), QvFingerPrint());
  EXPECT_FALSE(Entries(object, "tanimoto").back().IsValid());

  // A broken inner record gives its result and attaches nothing.
  const std::string inner = Record(fp);
  // Only the inner record loses its last byte. Framed computes the outer length from the shortened
  // body, so the outer frame is consistent and the failure comes from inside.
  ByteStream broken(Framed("QvBaseQvFingerPrint", name.GetString() + inner.substr(0, inner.size() - 1)));
  EXPECT_NE(QvSystem::QvBReadObject<QvSystem::QvBase>(broken, object, handler_), QvBReturn::Success);
  // Still three: the entry is not attached before its fingerprint has been read.
  EXPECT_EQ(Entries(object, "tanimoto").size(), 3u);

  // A name field cut before its first character names nothing: nothing is attached.
  QvPlatform::qvosstream longName;
  QvSystem::QvBWriteTag(longName, "similarity");
  for (const std::size_t kept : {1u, 2u}) {
    SCOPED_TRACE(kept);
    QvSystem::QvContainer unnamed;
    ByteStream cut(Framed("QvBaseQvFingerPrint", longName.GetString().substr(0, kept)));
    // The result is left open and the messages are dropped; what counts is that no entry appears.
    Warnings([&] { QvSystem::QvBReadObject<QvSystem::QvBase>(cut, unnamed, handler_); });
    // An object that was never given data may have no implementation object, which counts as zero
    // entries.
    EXPECT_EQ(unnamed.GetImpl() ? unnamed.GetImpl()->GetEntries().size() : 0u, 0u);
  }
}

// Every truncation and single-byte change of valid records is read without reading past
// them; whatever is accepted writes a record that reads back the same.
TEST_F(FingerPrintRecords, DamagedRecordsAreReadSafely) {
  QvSystem::QvContainer holder;
  holder.AddData<QvFingerPrint>("fp", Make(40, {1, 39}, QvGetFPType(104)));
  QvPlatform::qvosstream block;
  QvSystem::QvBWriteGenericData(block, holder, "", handler_);
  struct Form {
    std::string bytes;
    bool block;  // a generic-data block body holding a fingerprint entry
  };
  const Form forms[] = {
      {Record(Make(100, {0, 64, 99}, QvGetFPType(102))), false},
      {Record(Make(166, {3}, QvGetFPType(101))), false},
      {block.GetString(), true},
  };
  // Each value is put at every position in turn. A form of n bytes gives n truncations and 6n
  // changed copies; where the value equals the byte already there, the copy is the intact form.
  const unsigned char changes[] = {0x00, 0x01, 0x7F, 0x80, 0x88, 0xFF};
  // Captures the messages of all the damaged reads, whose text is not checked. A failed ASSERT
  // inside returns from this lambda only, which ends the loops.
  Warnings([&] {
    for (const Form& form : forms) {
      std::vector<std::string> inputs;
      for (std::size_t length = 0; length < form.bytes.size(); ++length)
        inputs.push_back(form.bytes.substr(0, length));
      for (std::size_t at = 0; at < form.bytes.size(); ++at) {
        for (unsigned char change : changes) {
          inputs.push_back(form.bytes);
          inputs.back()[at] = static_cast<char>(change);
        }
      }
      for (const std::string& input : inputs) {
        // A block has no frame, so its length is passed in. Its result is not checked, as damage
        // may leave some entries readable; the ones found must still have no bits set beyond their
        // size.
        if (form.block) {
          QvSystem::QvContainer object;
          ByteStream in(input);
          QvSystem::QvBReadGenericData(in, object, input.size(), handler_);
          for (const QvFingerPrint& fp : Entries(object, "fp"))
            EXPECT_LE(fp.CountBits(), fp.GetSize());
          continue;
        }
        QvFingerPrint fp;
        // A read can succeed without giving a type, as for an unknown code. An untyped fingerprint
        // writes no record, so only valid ones can make the round trip.
        if (Read(input, fp) == QvBReturn::Success && fp.IsValid()) {
          EXPECT_LE(fp.CountBits(), fp.GetSize());
          QvFingerPrint again;
          ASSERT_EQ(Read(Record(fp), again), QvBReturn::Success);
          EXPECT_EQ(again, fp);
        }
      }
    }
  });
}

// Takes ownership of the iterator passed in and deletes it on return; the caller must not use it
// again.
std::vector<std::string> Tags(QvSystem::QvIterBase<QvSystem::QvReadFxnBase>* list) {
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvReadFxnBase>> it(list);
  std::vector<std::string> tags;
  for (; it->IsValid(); it->Next()) {
    // Other libraries' setup functions may add their own records.
    const std::string tag = it->Target()->GetTag();
    if (tag.find("FingerPrint") != std::string::npos) tags.push_back(tag);
  }
  return tags;
}

TEST_F(FingerPrintRecords, EveryHandlerGetsTheFourFunctionObjects) {
  QvSystem::QvBinaryIOHandler handler;
  // This handler gets its functions from the default initializers instead of the fixture's direct
  // registration.
  QvSystem::QvRunDefaultInitializers(handler);
  // Comparing the whole list also catches a reader that is registered twice or in another order.
  EXPECT_EQ(Tags(handler.GetReaders()), (std::vector<std::string>{"QvFingerPrint", "QvBaseQvFingerPrint"}));
  // Fingerprint entries of generic data and fingerprint records find their writers.
  QvPlatform::qvosstream out;
  const QvFingerPrint fp = Make(8, {2}, QvGetFPType(101));
  EXPECT_TRUE(QvSystem::QvBWriteTypedRecord<QvFingerPrint>(out, fp, handler));
  // Both ways of registering must lead to the same bytes.
  EXPECT_EQ(out.GetString(), Record(fp));
  bool found = false;
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvWriteOneFxn>> ones(handler.GetWriteOnes());
  for (; ones->IsValid(); ones->Next()) {
    // Writers for other value types are passed over, so found is needed: without it the loop would
    // pass even if no fingerprint writer were there.
    if (ones->Target()->GetTypeId() != QvSystem::QvGetTypeId<QvFingerPrint>()) continue;
    EXPECT_STREQ(ones->Target()->GetTag(), "QvBaseQvFingerPrint");
    found = true;
  }
  EXPECT_TRUE(found);

  QvSystem::QvBaseQvBReadFxn<QvFingerPrint> reader("QvBaseQvFingerPrint");
  // The entry reader is listed under the type it reads into, the object that receives the entry,
  // and not under the fingerprint type.
  EXPECT_EQ(reader.GetTypeId(), QvSystem::QvGetTypeId<QvSystem::QvBase>());
  std::unique_ptr<QvSystem::QvBaseQvBReadFxn<QvFingerPrint>> copy(reader.CreateCopy());
  EXPECT_STREQ(copy->GetTag(), "QvBaseQvFingerPrint");
}

}  // namespace
