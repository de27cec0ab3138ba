#include "records/generic_data_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/container.h"
#include "foundation/half_float.h"
#include "json_test_util.h"
#include "record_test_util.h"
#include "records/annotation.h"  // the container records
#include "records/generic_record_fxns.h"
#include "records/record_reader.h"
#include "tests/support/warnings.h"

namespace {

using namespace QvSystem;
using QvPlatform::QvHalfFloat;
using QvRecordTest::ByteStream;
using QvRecordTest::Hex;
using QvRecordTest::ToHex;
using QvTest::Warnings;

std::string Written(const QvBase& object, QvBinaryIOHandlerBase& handler,
                    const std::string& tag = "") {
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvBWriteGenericData(out, object, tag, handler));
  return out.GetString();
}

std::string Written(const QvBase& object, const std::string& tag = "") {
  QvBinaryIOHandler handler;
  return Written(object, handler, tag);
}

QvBReturn ReadBody(const std::string& body, QvBase& object, QvBinaryIOHandlerBase& handler) {
  ByteStream in(body);
  return QvBReadGenericData(in, object, body.size(), handler);
}

QvBReturn ReadBody(const std::string& body, QvBase& object) {
  QvBinaryIOHandler handler;
  return ReadBody(body, object, handler);
}

QvSystem::QvBaseEntries Entries(const QvBase& object) {
  return object.GetImpl() ? object.GetImpl()->GetEntries() : QvSystem::QvBaseEntries();
}

template <class T>
void AddArray(QvBase& object, const char* name, std::initializer_list<T> values) {
  object.GetOrCreateImpl().Append(new QvBaseDataTPtr<T*>(
      QvGetTag(name), values.begin(), static_cast<unsigned>(values.size())));
}

TEST(GenericDataBlock, IntEntryInAQvBasePODRecord) {
  QvContainer object;
  object.SetData<int>("n", 5);
  EXPECT_EQ(ToHex(Written(object, "QvBasePOD")), "01 8A 01 3F 00 81 6E 01 05 00 00 00");
  EXPECT_EQ(ToHex(Written(object)), "01 3F 00 81 6E 01 05 00 00 00");  // the embedded form
}

TEST(GenericDataBlock, EveryEntryKindHasItsBytesAndRoundTrips) {
  struct Case {
    const char* kind;
    std::function<void(QvBase&)> add;
    const char* payload;    // after the tag field 00 81 65 ("e")
    QvTypeId readBackId;
  };
  const Case cases[] = {
      {"int", [](QvBase& o) { o.SetData<int>("e", 5); }, "01 05 00 00 00", QvGetTypeId<int>()},
      {"unsigned int", [](QvBase& o) { o.AddData<unsigned>("e", 7u); }, "01 07 00 00 00",
       QvGetTypeId<int>()},
      {"bool", [](QvBase& o) { o.SetData<bool>("e", true); }, "02 01", QvGetTypeId<bool>()},
      {"bool array", [](QvBase& o) { AddArray<bool>(o, "e", {true, false, true}); },
       "03 83 01 00 01", QvGetTypeId<bool*>()},
      {"float", [](QvBase& o) { o.SetData<float>("e", 1.5f); }, "04 00 00 C0 3F",
       QvGetTypeId<float>()},
      {"float array", [](QvBase& o) { AddArray<float>(o, "e", {1.5f, -2.0f}); },
       "05 88 00 00 C0 3F 00 00 00 C0", QvGetTypeId<float*>()},
      {"char array", [](QvBase& o) { AddArray<char>(o, "e", {'h', 'i'}); }, "06 82 68 69",
       QvGetTypeId<char*>()},
      {"unsigned char array", [](QvBase& o) { AddArray<unsigned char>(o, "e", {1, 255}); },
       "07 82 01 FF", QvGetTypeId<unsigned char*>()},
      {"double", [](QvBase& o) { o.SetData<double>("e", 0.5); }, "08 00 00 00 00 00 00 E0 3F",
       QvGetTypeId<double>()},
      {"string", [](QvBase& o) { o.SetData<std::string>("e", "abc"); }, "10 83 61 62 63",
       QvGetTypeId<std::string>()},
      {"double array", [](QvBase& o) { AddArray<double>(o, "e", {0.5}); },
       "11 88 00 00 00 00 00 00 E0 3F", QvGetTypeId<double*>()},
      {"half float array",
       [](QvBase& o) { AddArray<QvHalfFloat>(o, "e", {QvHalfFloat(1.0f), QvHalfFloat(-2.0f)}); },
       "12 01 84 00 3C 00 C0", QvGetTypeId<QvHalfFloat*>()},
      {"int array", [](QvBase& o) { AddArray<int>(o, "e", {-1, 2}); },
       "20 88 FF FF FF FF 02 00 00 00", QvGetTypeId<int*>()},
      {"unsigned int array", [](QvBase& o) { AddArray<unsigned>(o, "e", {3}); },
       "40 84 03 00 00 00", QvGetTypeId<unsigned*>()},
      {"bool vector", [](QvBase& o) { o.SetData<std::vector<bool>>("e", {false, true}); },
       "50 82 00 01", QvGetTypeId<std::vector<bool>>()},
      {"char vector", [](QvBase& o) { o.SetData<std::vector<char>>("e", {'x', 'y', 'z'}); },
       "51 83 78 79 7A", QvGetTypeId<std::vector<char>>()},
      {"unsigned char vector",
       [](QvBase& o) { o.SetData<std::vector<unsigned char>>("e", {9}); }, "52 81 09",
       QvGetTypeId<std::vector<unsigned char>>()},
      {"short vector", [](QvBase& o) { o.SetData<std::vector<short>>("e", {-2, 3}); },
       "53 01 84 FE FF 03 00", QvGetTypeId<std::vector<short>>()},
      {"unsigned short vector",
       [](QvBase& o) { o.SetData<std::vector<unsigned short>>("e", {65535}); }, "54 01 82 FF FF",
       QvGetTypeId<std::vector<unsigned short>>()},
      {"int vector", [](QvBase& o) { o.SetData<std::vector<int>>("e", {1}); },
       "55 84 01 00 00 00", QvGetTypeId<std::vector<int>>()},
      {"unsigned int vector",
       [](QvBase& o) { o.SetData<std::vector<unsigned>>("e", {4000000000u}); },
       "56 84 00 28 6B EE", QvGetTypeId<std::vector<unsigned>>()},
      {"float vector", [](QvBase& o) { o.SetData<std::vector<float>>("e", {1.5f}); },
       "57 84 00 00 C0 3F", QvGetTypeId<std::vector<float>>()},
      {"double vector", [](QvBase& o) { o.SetData<std::vector<double>>("e", {0.5}); },
       "58 88 00 00 00 00 00 00 E0 3F", QvGetTypeId<std::vector<double>>()},
      {"half float vector",
       [](QvBase& o) { o.SetData<std::vector<QvHalfFloat>>("e", {QvHalfFloat(1.0f)}); },
       "61 01 82 00 3C", QvGetTypeId<std::vector<QvHalfFloat>>()},
      {"string vector", [](QvBase& o) { o.SetData<std::vector<std::string>>("e", {"ab", ""}); },
       "62 82 82 61 62 80", QvGetTypeId<std::vector<std::string>>()},
      {"JSON text", [](QvBase& o) { o.SetData<JSONString>("e", JSONString("[1]")); },
       "63 83 5B 31 5D", QvGetTypeId<JSONString>()},
      // Empty values keep their place; only empty arrays of fixed-size values cannot.
      {"empty string", [](QvBase& o) { o.SetData<std::string>("e", ""); }, "10 80",
       QvGetTypeId<std::string>()},
      {"empty int vector", [](QvBase& o) { o.SetData<std::vector<int>>("e", {}); }, "55 80",
       QvGetTypeId<std::vector<int>>()},
      {"empty bool array", [](QvBase& o) { AddArray<bool>(o, "e", {}); }, "03 80",
       QvGetTypeId<bool*>()},
      {"empty bool vector", [](QvBase& o) { o.SetData<std::vector<bool>>("e", {}); }, "50 80",
       QvGetTypeId<std::vector<bool>>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    QvContainer object;
    c.add(object);
    const std::string bytes = Written(object);
    EXPECT_EQ(ToHex(bytes), std::string("01 3F 00 81 65 ") + c.payload);

    QvContainer back;
    EXPECT_EQ(ReadBody(bytes, back), QvBReturn::Success);
    ASSERT_EQ(Entries(back).size(), 1u);
    EXPECT_EQ(Entries(back)[0]->GetTag(), QvGetTag("e"));
    EXPECT_EQ(Entries(back)[0]->GetTypeId(), c.readBackId);
    EXPECT_EQ(ToHex(Written(back)), ToHex(bytes));  // same values, so the same bytes
  }
  QvContainer back;
  ASSERT_EQ(ReadBody(Hex("01 3F 00 81 65 01 FF FF FF FF"), back), QvBReturn::Success);
  EXPECT_EQ(back.GetData<int>(QvGetTag("e")), -1);
}

TEST(GenericDataBlock, EntriesKeepTheirOrderAndNamesTheirCodes) {
  QvContainer object;
  object.SetData<std::string>("QvMolTitle", "t");  // a predefined name takes its code
  object.SetData<int>("second", 2);
  object.AddData<int>("second", 3);
  const std::string bytes = Written(object);
  EXPECT_EQ(ToHex(bytes), "01 3F 19 10 81 74 00 86 73 65 63 6F 6E 64 01 02 00 00 00 "
                          "00 86 73 65 63 6F 6E 64 01 03 00 00 00");
  QvContainer back;
  EXPECT_EQ(ReadBody(bytes, back), QvBReturn::Success);
  EXPECT_EQ(ReadBody(bytes, back), QvBReturn::Success);  // a second read appends again
  ASSERT_EQ(Entries(back).size(), 6u);
  EXPECT_EQ(back.GetData<std::string>(QvGetTag("QvMolTitle")), "t");
  const auto& entries = Entries(back);
  EXPECT_EQ(static_cast<QvBaseDataT<int>*>(entries[2])->GetValue(), 3);
  EXPECT_EQ(static_cast<QvBaseDataT<int>*>(entries[5])->GetValue(), 3);
}

TEST(GenericDataBlock, ForeignByteOrderReadsTheSameValues) {
  // Written by a big-endian host: block flag 0, float mark other than '?'. The 16-bit
  // vectors and half floats carry flags of their own, so one of each stays unswapped.
  const std::string block = Hex(
      "00 21"
      "00 81 61 01 00 00 00 05"              // a: int 5
      "00 81 62 04 3F C0 00 00"              // b: float 1.5
      "00 81 63 08 3F E0 00 00 00 00 00 00"  // c: double 0.5
      "00 81 64 55 88 00 00 00 01 FF FF FF FE"  // d: int vector 1, -2
      "00 81 65 05 84 C0 00 00 00"           // e: float array -2
      "00 81 66 40 84 EE 6B 28 00"           // f: unsigned array 4000000000
      "00 81 67 53 00 84 FF FE 00 03"        // g: short vector -2, 3 (own flag: swapped)
      "00 81 68 53 01 84 FE FF 03 00"        // h: short vector, own flag 1: as stored
      "00 81 69 12 00 82 3C 00"              // i: half array 1.0
      "00 81 6A 58 88 3F E0 00 00 00 00 00 00");  // j: double vector 0.5
  QvContainer object;
  ASSERT_EQ(ReadBody(block, object), QvBReturn::Success);
  EXPECT_EQ(object.GetData<int>(QvGetTag("a")), 5);
  EXPECT_EQ(object.GetData<float>(QvGetTag("b")), 1.5f);
  EXPECT_EQ(object.GetData<double>(QvGetTag("c")), 0.5);
  EXPECT_EQ(object.GetData<std::vector<int>>(QvGetTag("d")), (std::vector<int>{1, -2}));
  EXPECT_EQ(object.GetData<std::vector<short>>(QvGetTag("g")), (std::vector<short>{-2, 3}));
  EXPECT_EQ(object.GetData<std::vector<short>>(QvGetTag("h")), (std::vector<short>{-2, 3}));
  EXPECT_EQ(object.GetData<std::vector<double>>(QvGetTag("j")), std::vector<double>{0.5});
  const auto& entries = Entries(object);
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(static_cast<QvBaseDataTPtr<float*>*>(entries[4])->GetArray()[0], -2.0f);
  EXPECT_EQ(static_cast<QvBaseDataTPtr<unsigned*>*>(entries[5])->GetArray()[0], 4000000000u);
  EXPECT_EQ(float(static_cast<QvBaseDataTPtr<QvHalfFloat*>*>(entries[8])->GetArray()[0]), 1.0f);
}

TEST(GenericDataBlock, EntriesWithoutAFormAreLeftOut) {
  QvContainer empty;
  EXPECT_EQ(Written(empty, "QvBasePOD"), "");

  QvContainer skipped;
  skipped.SetData<bool>("false", false);                         // false is not written
  skipped.AddData<QvContainer>("box", QvContainer());             // no code and no writer
  skipped.AddData<int>(0u, 1);                                    // no name
  skipped.SetData<int>("!HandledQvBTag:x", 1);  // would be read as a second header
  AddArray<float>(skipped, "no floats", {});       // would stop the reading of the block
  QvUnknownQvBData held({1}, QvGetTypeId<QvContainer>(), "QvMolTitle", 25);
  QvAddUnknownQvBData(held, skipped);                            // belongs to its kind's writer
  EXPECT_EQ(Written(skipped, "QvBasePOD"), "");

  skipped.SetData<bool>("true", true);
  QvContainer back;
  EXPECT_EQ(ReadBody(Written(skipped), back), QvBReturn::Success);
  ASSERT_EQ(Entries(back).size(), 1u);
  EXPECT_TRUE(back.GetData<bool>(QvGetTag("true")));
}

TEST(GenericDataBlock, RefusedOrShortPayloadsStopTheRead) {
  struct Case { const char* entry; QvBReturn result; const char* why; };
  const Case cases[] = {
      {"05 80", QvBReturn::IncorrectSize, "an empty float array"},
      {"11 80", QvBReturn::IncorrectSize, "an empty double array"},
      {"53 01 85 01 02 03 04 05", QvBReturn::IncorrectSize, "a short vector of 5 bytes"},
      {"55 83 01 02 03", QvBReturn::IncorrectSize, "an int vector of 3 bytes"},
      {"58 84 01 02 03 04", QvBReturn::IncorrectSize, "a double vector of 4 bytes"},
      {"01 05 00 00", QvBReturn::IncorrectSize, "an int cut short"},
      {"10 8A 61 62", QvBReturn::IncorrectSize, "a string cut short"},
      {"12", QvBReturn::IncorrectSize, "a half array without its flag"},
      {"10 7F 7F 7F 7F 7F 7F 7F 7F 7F 01", QvBReturn::IncorrectSize, "a corrupt length"},
      {"", QvBReturn::ReadTagFailed, "no type byte: the tag ends the block"},
      {"60 00 81 61 50 80", QvBReturn::ReadTagFailed, "a second header of the wrong type"},
      {"60 00", QvBReturn::ReadTagFailed, "a second header cut short"},
      {"60 00 81 61 51 90 01", QvBReturn::IncorrectSize, "an object record cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvContainer object;
    const std::string block = Hex("01 3F 00 81 61 02 01 00 81 62") + Hex(c.entry);
    QvBReturn result = QvBReturn::Success;
    Warnings([&] { result = ReadBody(block, object); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Entries(object).size(), 1u);  // the entry before stays
  }
}

TEST(GenericDataBlock, BrokenBlocksAndTags) {
  struct Case { const char* block; uint64_t length; QvBReturn result; unsigned entries; };
  const Case cases[] = {
      {"", 0, QvBReturn::IncorrectSize, 0},
      {"01", 1, QvBReturn::IncorrectSize, 0},
      {"01 3F", 2, QvBReturn::Success, 0},
      // The outer stream holds less than the block claims: no entry is read at all.
      {"01 3F 00 81 61 02 01", 9, QvBReturn::IncorrectSize, 0},
      {"01 3F 00 81 61 02 01", 0xFFFFFFFF, QvBReturn::IncorrectSize, 0},
      {"01 3F 00 80 02 01", 6, QvBReturn::ReadTagFailed, 0},       // a named tag of length 0
      {"01 3F C8 02 01", 5, QvBReturn::ReadTagFailed, 0},          // unnamed code above 127
      {"01 3F 00 81 61", 5, QvBReturn::ReadTagFailed, 0},          // a tag that ends the block
      // An unknown type byte stands alone: the next byte starts the next entry.
      {"01 3F 00 81 61 C8 00 81 62 02 01", 11, QvBReturn::Success, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    ByteStream in(Hex(c.block));
    QvContainer object;
    QvBReturn result = QvBReturn::Success;
    Warnings([&] { result = QvBReadGenericData(in, object, c.length); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Entries(object).size(), c.entries);
  }
}

TEST(GenericDataBlock, UnnamedCodesKeepTheirByte) {
  // Code 7 has no name: the entry is called "UnknownQvB7" and goes back out as byte 7.
  const std::string block = Hex("01 3F 07 01 05 00 00 00");
  QvContainer object;
  ASSERT_EQ(ReadBody(block, object), QvBReturn::Success);
  EXPECT_EQ(object.GetData<int>(QvGetTag("UnknownQvB7")), 5);
  EXPECT_EQ(ToHex(Written(object)), ToHex(block));

  // Only names that would read back unchanged take the one-byte form.
  struct Case { const char* name; const char* tagField; };
  const Case cases[] = {
      {"UnknownQvB127", "7F"},
      {"UnknownQvB25", "00 8C 55 6E 6B 6E 6F 77 6E 51 76 42 32 35"},  // 25 is "QvMolTitle"
      {"UnknownQvB07", "00 8C 55 6E 6B 6E 6F 77 6E 51 76 42 30 37"},
      {"UnknownQvBx", "00 8B 55 6E 6B 6E 6F 77 6E 51 76 42 78"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvContainer named;
    named.SetData<bool>(c.name, true);
    const std::string bytes = Written(named);
    EXPECT_EQ(ToHex(bytes), std::string("01 3F ") + c.tagField + " 02 01");
    QvContainer back;
    ASSERT_EQ(ReadBody(bytes, back), QvBReturn::Success);
    EXPECT_TRUE(back.GetData<bool>(QvGetTag(c.name)));
  }

  // Codes above 127 cannot be read back: nothing at all is written.
  QvContainer unwritable;
  unwritable.SetData<int>("fine", 1);
  unwritable.SetData<int>("UnknownQvB200", 2);
  QvBinaryIOHandler handler;
  QvPlatform::qvosstream out;
  EXPECT_FALSE(QvBWriteGenericData(out, unwritable, "QvBasePOD", handler));
  EXPECT_EQ(out.GetString(), "");
}

// The container records; without the reader, only what writes a container entry.
QvBinaryIOHandler& Registered(QvBinaryIOHandler& handler, bool withReader) {
  if (withReader) {
    QvRegisterContainerIO(handler);
    return handler;
  }
  QvCollectWriteFxn<QvContainer> container("QvContainer");
  container.AddWriter(QvBaseWriteFxn<QvContainer>());
  handler.AddWriter(container);
  handler.AddWriteOne(QvBaseQvBWriteFxn<QvContainer>("QvBaseQvContainer"));
  return handler;
}

// A length field of one byte.
std::string Short(size_t size) { return std::string(1, char(0x80 | size)); }

TEST(GenericDataBlock, ObjectEntriesGoThroughTheHandler) {
  QvContainer inner;
  inner.SetData<std::string>("text", "inside");
  QvContainer object;
  object.SetData<int>("before", 1);
  object.AddData<QvContainer>("box", inner);

  QvBinaryIOHandler full;
  Registered(full, true);
  const std::string bytes = Written(object, full);
  // The entry's name, then the container's own record holding its generic data.
  const std::string block = Hex("01 3F 00 84") + "text" + Hex("10 86") + "inside";
  const std::string pod = Hex("01") + Short(block.size()) + block;
  const std::string body = Hex("00 83") + "box" + Hex("35") + Short(pod.size()) + pod;
  const std::string record = Hex("00 91") + "QvBaseQvContainer" + Short(body.size()) + body;
  EXPECT_EQ(ToHex(bytes), ToHex(Hex("01 3F 00 86") + "before" + Hex("01 01 00 00 00") +
                                Hex("00 83") + "box" + Hex("60 00 92") + "!HandledQvBTag:box" +
                                Hex("51") + std::string(1, char(0x80 | record.size())) + record));

  QvContainer back;
  ASSERT_EQ(ReadBody(bytes, back, full), QvBReturn::Success);
  const auto& box = back.GetData<QvContainer>(QvGetTag("box"));
  EXPECT_EQ(box.GetData<std::string>(QvGetTag("text")), "inside");

  // Without a reader the entry is kept whole under its name and written back unchanged;
  // a handler with the reader then decodes those bytes.
  QvBinaryIOHandler writerOnly;
  Registered(writerOnly, false);
  QvContainer kept;
  ASSERT_EQ(ReadBody(bytes, kept, writerOnly), QvBReturn::Success);
  ASSERT_EQ(Entries(kept).size(), 2u);
  EXPECT_EQ(Entries(kept)[1]->GetTag(), QvGetTag("box"));
  EXPECT_EQ(Entries(kept)[1]->GetTypeId(), QvGetTypeId<QvUnknownQvBData>());
  const std::string again = Written(kept, writerOnly);
  EXPECT_EQ(ToHex(again), ToHex(bytes));
  QvContainer decoded;
  ASSERT_EQ(ReadBody(again, decoded, full), QvBReturn::Success);
  EXPECT_EQ(decoded.GetData<QvContainer>(QvGetTag("box")).GetData<std::string>(QvGetTag("text")),
            "inside");

  // Without any writer the entry has no form and is left out.
  EXPECT_EQ(ToHex(Written(object)), "01 3F 00 86 62 65 66 6F 72 65 01 01 00 00 00");
}

TEST(GenericDataBlock, AnEmptyObjectEntryIsKeptWithoutItsReader) {
  // The body holds the entry's tag field and nothing else.
  QvContainer object;
  object.AddData<QvContainer>("empty", QvContainer());
  QvBinaryIOHandler full;
  Registered(full, true);
  const std::string bytes = Written(object, full);

  QvBinaryIOHandler writerOnly;
  Registered(writerOnly, false);
  QvContainer kept;
  ASSERT_EQ(ReadBody(bytes, kept, writerOnly), QvBReturn::Success);
  ASSERT_EQ(Entries(kept).size(), 1u);
  EXPECT_EQ(Entries(kept)[0]->GetTag(), QvGetTag("empty"));
  EXPECT_EQ(ToHex(Written(kept, writerOnly)), ToHex(bytes));

  QvContainer decoded;
  ASSERT_EQ(ReadBody(bytes, decoded, full), QvBReturn::Success);
  EXPECT_EQ(decoded.GetData<QvContainer>(QvGetTag("empty")).GetImpl(), nullptr);
}

TEST(GenericDataBlock, AFailingEntryWriterLeavesOnlyThatEntryOut) {
  // A name beyond the codes a reader accepts makes the container's own record fail.
  QvContainer failing;
  failing.SetData<int>("UnknownQvB200", 2);
  QvContainer object;
  object.AddData<QvContainer>("bad", failing);
  object.SetData<int>("kept", 4);
  QvBinaryIOHandler handler;
  Registered(handler, true);
  std::string bytes;
  const std::string printed = Warnings([&] { bytes = Written(object, handler); });
  EXPECT_EQ(printed, "Warning: Warning: Failed to write QvBase data for tag bad.  Skipping...\n");
  QvContainer back;
  ASSERT_EQ(ReadBody(bytes, back, handler), QvBReturn::Success);
  ASSERT_EQ(Entries(back).size(), 1u);
  EXPECT_EQ(back.GetData<int>(QvGetTag("kept")), 4);
}

// A block whose only entry is a container holding the next level, depth levels deep.
std::string NestedBlock(unsigned depth) {
  std::string block = Hex("01 3F");
  for (unsigned k = 0; k < depth; ++k) {
    QvPlatform::qvosstream pod;
    QvBWriteTag(pod, "QvBasePOD");
    QvBWriteDataLength(pod, static_cast<uint64_t>(block.size()));
    pod.write(block);
    QvPlatform::qvosstream body;
    QvBWriteTag(body, "c");
    QvBWriteTag(body, "QvContainer");
    QvBWriteDataLength(body, static_cast<uint64_t>(pod.GetString().size()));
    body.write(pod.GetString());
    QvPlatform::qvosstream record;
    QvBWriteTag(record, "QvBaseQvContainer");
    QvBWriteDataLength(record, static_cast<uint64_t>(body.GetString().size()));
    record.write(body.GetString());
    QvPlatform::qvosstream entry;
    entry.write(Hex("01 3F"));
    QvBWriteTag(entry, "c");
    entry.put(0x60);
    QvBWriteTag(entry, "!HandledQvBTag:c");
    entry.put(0x51);
    QvBWriteDataLength(entry, static_cast<uint64_t>(record.GetString().size()));
    entry.write(record.GetString());
    block = entry.GetString();
  }
  return block;
}

TEST(GenericDataBlock, DeepNestingIsRefused) {
  // Each container level is three records: the entry, the container and its generic data.
  constexpr unsigned kLevelsFit = kQvBMaxRecordNesting / 3;
  QvBinaryIOHandler handler;
  Registered(handler, true);
  {
    QvContainer object;
    EXPECT_EQ(ReadBody(NestedBlock(kLevelsFit), object, handler), QvBReturn::Success);
  }
  for (unsigned depth : {kLevelsFit + 1, 500u}) {
    SCOPED_TRACE(depth);
    QvContainer object;
    QvBReturn result = QvBReturn::Success;
    const std::string printed =
        Warnings([&] { result = ReadBody(NestedBlock(depth), object, handler); });
    EXPECT_EQ(result, QvBReturn::CheckFailed);
    EXPECT_NE(printed.find("records nested more than 64 levels deep"), std::string::npos);
  }

  // Data nested deeper than any reader accepts is not written in part: the write fails as
  // a whole, with a warning, even though the entry writers between ignore the inner result.
  QvContainer deep;
  deep.SetData<int>("bottom", 1);
  for (unsigned k = 0; k < kQvBMaxRecordNesting + 5; ++k) {
    QvContainer outer;
    outer.AddData<QvContainer>("c", deep);
    deep = outer;
  }
  QvPlatform::qvosstream out;
  bool written = true;
  const std::string printed =
      Warnings([&] { written = QvBWriteGenericData(out, deep, "", handler); });
  EXPECT_FALSE(written);
  EXPECT_EQ(out.GetString(), "");
  EXPECT_NE(printed.find("nests object entries too deep to be read back"), std::string::npos) << printed;
  // Just within the limit, the whole depth is written and reads back.
  QvContainer within;
  within.SetData<int>("bottom", 1);
  for (unsigned k = 0; k + 1 < kLevelsFit; ++k) {
    QvContainer outer;
    outer.AddData<QvContainer>("c", within);
    within = outer;
  }
  const std::string bytes = Written(within, handler);
  QvContainer back;
  ASSERT_EQ(ReadBody(bytes, back, handler), QvBReturn::Success);
  const QvContainer* level = &back;
  unsigned levels = 0;
  while (level->HasData("c")) {
    level = &level->GetData<QvContainer>(QvGetTag("c"));
    ++levels;
  }
  EXPECT_EQ(levels, kLevelsFit - 1);
  EXPECT_EQ(level->GetData<int>(QvGetTag("bottom")), 1);
}

}  // namespace

namespace {

// Inputs the fuzzer found where reading accepted data that, written out again, did not read
// back: every block written from what was read must read back to the same block.
// An entry the writer is told it need not be asked about is left out, silently, whatever
// its value; an entry it writes (or fails on, with a warning) is one to ask about.
TEST(GenericDataBlock, EntriesNotKeptAreLeftOutWhateverTheirValue) {
  QvBinaryIOHandler plain, registered;
  Registered(registered, false);
  QvContainer full;
  full.SetData<int>("n", 3);
  struct Case {
    const char* what;
    std::function<void(QvContainer&, int)> add;  // the entry, made from a value
    QvBinaryIOHandler* handler;
    bool written;
  };
  const std::vector<Case> cases = {
      {"int", [](QvContainer& x, int v) { x.SetData<int>("n", v); }, &plain, true},
      {"string", [](QvContainer& x, int v) { x.SetData<std::string>("s", std::to_string(v)); },
       &plain, true},
      {"unnamed", [](QvContainer& x, int v) { x.AddData<int>(0u, v); }, &plain, false},
      {"second-header name",
       [](QvContainer& x, int v) { x.SetData<int>("!HandledQvBTag:x", v); }, &plain, false},
      {"container, no writer",
       [&](QvContainer& x, int v) { x.AddData<QvContainer>("box", v ? full : QvContainer()); },
       &plain, false},
      {"container, writer",
       [&](QvContainer& x, int v) { x.AddData<QvContainer>("box", v ? full : QvContainer()); },
       &registered, true},
      {"another kind's record",
       [](QvContainer& x, int v) {
         QvAddUnknownQvBData(QvUnknownQvBData({static_cast<unsigned char>(v)},
                                              QvGetTypeId<QvContainer>(), "QvMolTitle", 25),
                             x);
       },
       &plain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int value : {0, 1, 7}) {
      QvContainer object;
      c.add(object, value);
      ASSERT_EQ(Entries(object).size(), 1u);
      const bool kept = QvBGenericDataEntryKept(*Entries(object)[0], *c.handler);
      std::string bytes;
      const std::string printed = Warnings([&] { bytes = Written(object, *c.handler); });
      if (!kept) {
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(printed, "");
      }
      if (c.written) {
        EXPECT_TRUE(kept);
      }
    }
  }
  QvContainer boxes;
  boxes.AddData<std::vector<QvContainer>>("boxes", std::vector<QvContainer>(1));
  EXPECT_TRUE(QvBGenericDataEntryKept(*Entries(boxes)[0], plain));  // the writer refuses it
}

TEST(GenericDataBlock, WhatWasReadWritesABlockThatReadsBack) {
  struct Case { const char* block; const char* rewritten; const char* why; };
  const Case cases[] = {
      // Foreign order; "a" has an unknown type byte, "c" an unsigned array of 3 bytes, which
      // reads back empty and so has no form.
      {"19 83 61 62 63 40 83 27 46 6F", "", "an array that reads back empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvContainer object;
    Warnings([&] { ReadBody(Hex(c.block), object); });
    const std::string first = Written(object);
    EXPECT_EQ(ToHex(first), c.rewritten);
    if (first.empty()) continue;
    QvContainer again;
    EXPECT_EQ(ReadBody(first, again), QvBReturn::Success);
    EXPECT_EQ(ToHex(Written(again)), ToHex(first));
  }
}

// Every kind the JSON reader makes goes through a binary block and back unchanged, or the
// write fails with a warning: nothing is dropped while the write claims success.
TEST(GenericDataBlock, EveryKindTheJSONReaderMakesRoundTrips) {
  const std::string json =
      R"({"k int":3,"k float":1.5,"k double":0.25,"k bool":true,"k string":"s",)"
      R"("k ints":[1,-2],"k floats":[0.5],"k doubles":[0.125,2],"k bools":[true,false],)"
      R"("k strings":["a","","b"],"k text":[[1],[2]],)"
      R"("k box":{"type":"container","version":"0.91","k inner":[true]},)"
      R"("qvhint":{"k int":"i","k float":"f","k ints":"i","k floats":"f"}})";
  QvContainer object;
  bool read = false;
  const std::string stored = Warnings([&] { read = QvRecordTest::ReadJSON(json, object); });
  ASSERT_TRUE(read);
  EXPECT_NE(stored.find("k text, stored as JSONString"), std::string::npos) << stored;
  QvBinaryIOHandler handler;
  ASSERT_TRUE(QvRegisterContainerIO(handler));
  const std::string bytes = Written(object, handler);
  QvContainer back;
  ASSERT_EQ(ReadBody(bytes, back, handler), QvBReturn::Success);
  EXPECT_EQ(QvRecordTest::WriteJSON(back), QvRecordTest::WriteJSON(object));
  ASSERT_EQ(Entries(back).size(), Entries(object).size());
  for (size_t k = 0; k < Entries(object).size(); ++k)
    EXPECT_EQ(Entries(back)[k]->GetTypeId(), Entries(object)[k]->GetTypeId()) << k;

  // A vector of containers has no binary form: refused as a whole, with its tag named.
  QvContainer boxes;
  ASSERT_TRUE(QvRecordTest::ReadJSON(
      R"({"k first":1,"k boxes":[{"type":"container","version":"0.91"}]})", boxes));
  QvPlatform::qvosstream out;
  bool written = true;
  const std::string printed =
      Warnings([&] { written = QvBWriteGenericData(out, boxes, "QvBasePOD", handler); });
  EXPECT_FALSE(written);
  EXPECT_EQ(out.GetString(), "");
  EXPECT_NE(printed.find("vector of containers of tag k boxes"), std::string::npos) << printed;
}

}  // namespace
