/*
 * Checks how a record numbers, matches and reports its fields, how it treats metadata and child
 * records, and which bytes it is written as. Fields are made with Typed or QvField, filled as raw
 * bytes or as typed values, and then read back through the record's accessors or through ToBytes.
 * The byte form is tested twice: against arrays written out by hand, and by a separate Python
 * script that decodes a temporary file. Children are held by shared pointer, so one test writes
 * two parents of the same child at once and checks that the child stays as it was.
 */
#include "dataflow/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classicfp/fp_type_lookup.h"
#include "dataflow/field_types.h"
#include "dataflow/meta_keys.h"
#include "tests/support/peer_tools.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace QvDataFlow {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The type name is set as text, so a test can use a short, empty or wrong name that a typed field
// would not give.
QvFieldBase Typed(const std::string& name, const std::string& type, QvFieldMeta meta = {}) {
  QvFieldBase field(name, std::move(meta));
  field.SetTypeName(type);
  return field;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Gives byte arrays as text so that a failed comparison shows them in full; googletest cuts long
// containers short when it prints them.
std::string Hex(const Bytes& bytes) {
  std::string text;
  // Room for two hex digits, the space and the terminating zero.
  char digits[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    text += digits;
  }
  return text;
}

TEST(RecordTest, IndicesOrderAndLookup) {
  QvRecord record;
  const QvFieldBase b = Typed("b", "Chem.Mol");
  EXPECT_EQ(record.NextFieldIndex(b), 1);
  record.AddField(b, 1, false);
  record.AddField(Typed("a", "String"), 5, false);
  // A new field gets the highest index in use plus one, 5 + 1 = 6, and the gap from 2 to 4 is not
  // filled. A field already stored gets its own index back.
  EXPECT_EQ(record.NextFieldIndex(Typed("new", "String")), 6);
  EXPECT_EQ(record.NextFieldIndex(Typed("a", "String")), 5);
  const auto fields = record.GetFields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].GetName(), "b");  // index order, not name order
  EXPECT_EQ(fields[1].GetName(), "a");

  struct Case {
    const char* type;
    int index;
    QvFieldStatus status;
  };
  // The stored type is "Chem.Mol". A requested type matches when the stored name ends with it,
  // which the empty text also does; a longer name such as "XChem.Mol" does not. A match reports
  // NoValue because the field was added without bytes and not as null.
  const Case cases[] = {
      {"Chem.Mol", 1, QvFieldStatus::NoValue},
      {"Mol", 1, QvFieldStatus::NoValue},  // a shorter text that ends the stored name
      {"", 1, QvFieldStatus::NoValue},
      {"Int", -1, QvFieldStatus::TypeMismatch},
      {"XChem.Mol", -1, QvFieldStatus::TypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(record.FindFieldIndex(Typed("b", c.type)), c.index);
    EXPECT_EQ(record.CheckField(Typed("b", c.type), false), c.status);
  }
  EXPECT_EQ(record.CheckField(Typed("zz", "String"), false), QvFieldStatus::NoField);
  EXPECT_FALSE(record.RemoveField(Typed("zz", "String")));
  EXPECT_TRUE(record.RemoveField(Typed("a", "String")));
  // With "a" gone from index 5 the highest index left is 1, so the next one is 2: the number
  // follows the present fields, not the highest ever used.
  EXPECT_EQ(record.NextFieldIndex(Typed("new", "String")), 2);
}

TEST(RecordTest, ValueStatusMetaAndUniqueFlags) {
  QvRecord record;
  const QvFieldBase text = QvField<std::string>("text");
  record.SetBytes(text, Text("abc"));
  EXPECT_EQ(record.CheckField(text, false), QvFieldStatus::HasValue);
  // Adding the field again at its own index, with true as the last argument, marks it null. The
  // null mark takes precedence over the held bytes in the status.
  record.AddField(text, record.FindFieldIndex(text), true);
  EXPECT_EQ(record.CheckField(text, false), QvFieldStatus::NullValue);  // bytes are still held

  QvFieldMeta strictMeta;
  strictMeta.AddFlag(QvGetMetaKeyCode("Flags.Readonly"));
  // With true as the second argument the metadata is compared too. The stored field lacks the
  // read-only flag, so the same name and type are no longer enough.
  EXPECT_EQ(record.CheckField(QvField<std::string>("text", strictMeta), true),
            QvFieldStatus::MetaMismatch);

  QvFieldMeta id;
  // Both fields ask for the same two flags. Adding "b" takes 0x04000001 away from "a", since one
  // field of a record holds it at a time, while 0x04000007 stays on "a".
  id.AddFlag(0x04000001).AddFlag(0x04000007);
  record.AddField(Typed("a", "String", id), 2, false);
  record.AddField(Typed("b", "String", id), 3, false);
  for (const QvFieldBase& field : record.GetFields()) {
    SCOPED_TRACE(field.GetName());
    if (field.GetName() == "a") {
      EXPECT_EQ(field.Meta().GetFlags(), (std::vector<std::uint32_t>{0x04000007}));
    } else if (field.GetName() == "b") {
      EXPECT_TRUE(field.Meta().HasFlag(0x04000001));
    }
  }

  // A match-by-type field at an existing index only merges its metadata.
  QvFieldMeta extra;
  extra.AddFlag(0x05000001);
  QvFieldBase byType = Typed("other", "String", extra);
  byType.SetMatchByType(true);
  record.AddField(byType, 3, false);
  // Still "text", "a" and "b": no field named "other" was added, and the extra flag landed on "b",
  // which has index 3 and so position 2.
  EXPECT_EQ(record.GetFields().size(), 3u);
  EXPECT_TRUE(record.GetFields()[2].Meta().HasFlag(0x05000001));
  // Found by type and metadata, under the stored field's name.
  EXPECT_EQ(record.GetFieldKey(byType), "b");
  // With a type prefix set, the lookup no longer finds "b", and the field's own name comes back.
  byType.SetTypePrefix("p");
  EXPECT_EQ(record.GetFieldKey(byType), "other");
}

TEST(RecordTest, CopyDropsRecordIdAndEncodesObjects) {
  QvRecord source;
  // The copy must lose the first of these values and keep the second, while the source keeps the
  // first.
  source.Meta().SetString(0x01000001, "id").SetString(0x02000001, "kept");
  const QvField<long long> number("n");
  // The value is set as a typed object, not as bytes, so the copy's bytes below show that it was
  // encoded.
  QvSetValue(source, number, 300LL);
  EXPECT_EQ(source.CheckField(number, false), QvFieldStatus::HasValue);
  QvRecord copy(source);
  EXPECT_TRUE(copy.Meta().GetValues(0x01000001).empty());
  EXPECT_EQ(copy.Meta().GetValues(0x02000001).size(), 1u);
  EXPECT_EQ(source.Meta().GetValues(0x01000001).size(), 1u);
  // 300 is 0x012C; its two bytes follow the leading 0x82 with the low byte first.
  EXPECT_EQ(copy.GetBytes(number), (Bytes{0x82, 0x2C, 0x01}));
}

// Pins the exact bytes, so a change of layout that the library itself could still read back is
// noticed here.
TEST(RecordTest, RecordV1Bytes) {
  QvRecord empty;
  const Bytes emptyBytes{0x09, 0x72, 0x65, 0x63, 0x6F, 0x72, 0x64, 0x2E, 0x76, 0x31, 0x0D, 0x07,
                         0x76, 0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E, 0x04, 0x03, 0x31, 0x2E, 0x30};
  EXPECT_EQ(empty.ToBytes(), emptyBytes);
  std::vector<QvRecord> none;
  EXPECT_EQ(QvEncodeRecords(none), Bytes{0x00});
  // One entry, then the 0x80 that also marks the null field "b" further down. An empty list is
  // just its count, 0.
  EXPECT_EQ(QvEncodeOptionalRecords({std::nullopt}), (Bytes{0x01, 0x80}));

  QvRecord record;
  record.Meta().SetInt(0x06020001, 3);
  const QvField<std::string> b("b");
  const QvField<std::string> a("a");
  // "b" is added before "a" so that index order and name order differ, which lets the expected
  // bytes tell the two apart.
  record.SetBytes(b, Text("x"));  // index 1
  record.SetBytes(a, Text("y"));  // index 2
  record.AddField(b, 1, true);    // null with bytes held
  const Bytes bytes = record.ToBytes();
  // fields in key order: "a" (2) before "b" (1); meta only for the record, index 0; data of "a"
  // then the null marker of "b".
  const Bytes fields{0x06, 'f', 'i', 'e', 'l', 'd', 's', 0x16, 0x01, 'a', 0x02, 0x06, 'S', 't', 'r',
                     'i',  'n', 'g', 0x00, 0x01, 'b', 0x01, 0x06, 'S', 't', 'r', 'i', 'n', 'g', 0x00};
  const Bytes meta{0x04, 'm', 'e', 't', 'a', 0x09, 0x00, 0x00, 0x01, 0x84, 0x01, 0x00, 0x02, 0x06, 0x03};
  const Bytes data{0x04, 'd', 'a', 't', 'a', 0x05, 0x02, 0x01, 'y', 0x01, 0x80};
  // The empty record has 24 bytes: 10 of header, one length byte of 0x0D = 13, and 13 of body. The
  // three sections are appended to that body and the length is written anew: 13 + 30 + 15 + 11 =
  // 69. This works with a single length byte because the body stays small; a much longer expected
  // body would need another length form.
  Bytes body(emptyBytes.begin() + 11, emptyBytes.end());
  for (const Bytes* part : {&fields, &meta, &data}) body.insert(body.end(), part->begin(), part->end());
  Bytes expected(emptyBytes.begin(), emptyBytes.begin() + 10);
  expected.push_back(static_cast<std::uint8_t>(body.size()));
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(Hex(bytes), Hex(expected));
}

// The same child hangs under two parents with different keys. Writing a parent has to put that
// parent's key into the output without storing it in the shared child.
TEST(RecordTest, WritingNeverChangesSharedChildren) {
  const QvFieldBase key = QvChildKeyField();
  auto child = std::make_shared<QvRecord>();
  child->SetBytes(QvField<std::string>("name"), Text("child"));
  child->SetBytes(key, Text("old key"));  // its own key field keeps its value
  child->Meta().SetString(0x01000001, "child id");
  // The bytes are taken from a copy, and a copy drops the 0x01000001 value. Comparing them
  // therefore says nothing about that value, which is why it is checked on the child itself at the
  // end.
  const Bytes before = QvRecord(*child).ToBytes();

  QvRecord first;
  QvRecord second;
  first.AddChild(QvField<std::string>("kids"), "k1", child);
  second.AddChild(QvField<std::string>("kids"), "k2", child);
  Bytes firstBytes;
  Bytes secondBytes;
  // Both parents are written at the same time, over several rounds, so that a write to the child
  // has a chance to collide. Each thread fills its own vector, and both are joined before the
  // results are read.
  for (int round = 0; round < 20; ++round) {
    std::thread one([&] { firstBytes = first.ToBytes(); });
    std::thread two([&] { secondBytes = second.ToBytes(); });
    one.join();
    two.join();
  }
  EXPECT_EQ(QvRecord(*child).ToBytes(), before);
  EXPECT_EQ(child->GetBytes(key), Text("old key"));
  EXPECT_EQ(child->Meta().GetValues(0x01000001).size(), 1u);
  EXPECT_NE(firstBytes, secondBytes);  // each carries its own key
}

// Writes bytes to a file and returns the decoder's output, or "" when it fails.
std::string Decode(const Bytes& bytes) {
  const QvTest::TempFile file("record_v1.bin");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the script opens the file.
  std::ofstream(file.Path(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string command =
      std::string(QvTest::kPython) + " '" +
      (QvTest::TestSourceFolder(__FILE__) / "record_v1_decode.py").string() + "' '" + file.Path() +
      "'";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // A non-zero exit discards what was already printed, so partial output of a failed run is not
    // taken for a result.
    if (pclose(pipe) != 0) output.clear();
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Writes a record with one field for each kind of value and lets the Python script read it, so
// that an error shared by the library's own writer and reader can't hide.
TEST(RecordTest, IndependentDecoderReadsEveryFieldType) {
  if (!QvTest::PythonHas("numpy")) {
    GTEST_SKIP() << "python3 with numpy is not available";
  }
  // A non-zero exit of the script's --tables run ends the test here, before a record is built.
  ASSERT_EQ(std::system((std::string(QvTest::kPython) + " '" +
                         (QvTest::TestSourceFolder(__FILE__) / "record_v1_decode.py").string() +
                         "' --tables")
                            .c_str()),
            0);
  // Fields are numbered from 1 in the order they are set, and the expected texts below use those
  // numbers: "int" is 1, "nothing" is 16, "nestedVec" is 18. A field inserted in between shifts
  // the numbers after it.
  QvRecord record;
  QvFieldMeta meta;
  meta.AddFlag(0x08030005).SetInt(0x06020002, -2).SetDouble(0x09000002, 1.5).SetString(0x02000001, "d");
  // The lowest 64-bit value, which must come back exact and not rounded as a floating-point number
  // would be.
  QvSetValue(record, QvField<long long>("int", meta), static_cast<long long>(INT64_MIN));
  QvSetValue(record, QvField<double>("float"), 0.25);
  QvSetValue(record, QvField<bool>("bool"), true);
  QvSetValue(record, QvField<std::string>("string"), std::string("t"));
  QvSetValue(record, QvField<QvBytes>("blob"), QvBytes{1, 255});
  QvSetValue(record, QvVectorField<long long>("ints"), std::vector<long long>{-1, 128});
  QvSetValue(record, QvVectorField<double>("floats"), std::vector<double>{-0.5});
  QvSetValue(record, QvVectorField<std::string>("strings"), std::vector<std::string>{"", "ab"});
  QvSetValue(record, QvVectorField<bool>("bools"), std::vector<bool>{false, true});
  QvSetValue(record, QvVectorField<QvBytes>("blobs"), std::vector<QvBytes>{{}, {7}});
  QvTanager::QvFingerPrint fingerprint;
  fingerprint.SetFPTypeBase(QvTanager::QvGetFPType(101));
  fingerprint.SetSize(166);
  fingerprint.SetBitOn(3);
  // Bit 165 is the last of 166, so an error of one at the end of the bit data would show.
  fingerprint.SetBitOn(165);
  QvSetValue(record, QvField<QvTanager::QvFingerPrint>("fp"), fingerprint);
  // An absent entry and a default-constructed fingerprint must stay distinct: the decoder gives
  // null for the first and "untyped" for the second.
  QvSetValue(record, QvVectorField<QvTanager::QvFingerPrint>("fps"),
                  std::vector<std::optional<QvTanager::QvFingerPrint>>{std::nullopt, QvTanager::QvFingerPrint()});
  // Six values fill the 3 x 2 x 1 grid.
  const float values[] = {1, 2, 3, 4, 5, 6};
  const QvSystem::QvScalarGrid grid(3, 2, 1, 0, 0, 0, 0.5f, "g", values);
  QvSetValue(record, QvField<QvSystem::QvScalarGrid>("grid"), grid);
  QvSetValue(record, QvVectorField<QvSystem::QvScalarGrid>("grids"),
                  std::vector<std::optional<QvSystem::QvScalarGrid>>{std::nullopt, grid});
  QvSetValue(record, QvField<QvSystem::QvSkewGrid>("skew"), QvSystem::QvSkewGrid(grid));
  record.SetNull(QvField<std::string>("nothing"));
  QvRecord nested;
  nested.SetBytes(QvField<std::string>("x"), Text("y"));
  QvSetValue(record, QvField<QvRecord>("nested"), nested);
  QvSetValue(record, QvVectorField<QvRecord>("nestedVec"), std::vector<std::optional<QvRecord>>{std::nullopt, nested});
  auto child = std::make_shared<QvRecord>(nested);
  // The name is that of the existing "string" field, so the child appears under index 4 and no new
  // field is made. In the output the child gains a second field, "__qv__key", holding "key1".
  record.AddChild(QvField<std::string>("string"), "key1", child);
  // Set on the record itself, which the decoded metadata lists under index 0.
  record.Meta().AddFlag(0x01000003);

  // Every JSON form the fields render parses with Python's json.
  const QvTest::TempFile jsonFile("record_json.txt");
  {
    // The inner block closes the stream before Python reads the file.
    std::ofstream out(jsonFile.Path());
    for (const QvFieldBase& field : record.GetFields()) {
      // Python parses the file line by line, so a JSON text with a raw line break inside would
      // fail too.
      const std::string json = record.GetJSON(field);
      if (!json.empty()) out << json << "\n";  // texts, blocks and records have no JSON form
    }
  }
  EXPECT_EQ(std::system((std::string(QvTest::kPython) +
                         " -c 'import json, sys; [json.loads(line) for line in "
                         "open(sys.argv[1])]' '" +
                         jsonFile.Path() + "'")
                            .c_str()),
            0);

  const std::string decoded = Decode(record.ToBytes());
  // Decode returns an empty text for a failed run, so stop here instead of reporting each missing
  // part.
  ASSERT_FALSE(decoded.empty());
  // The fields and their values as the decoder reads them back.
  for (const char* part : {
           R"("3": true)", R"("2": 0.25)", R"("1": -9223372036854775808)", R"("4": "t")",
           R"("5": "01ff")", R"("6": [-1, 128])", R"("7": [-0.5])", R"("8": ["", "ab"])",
           R"("9": [false, true])", R"("10": ["", "07"])",
           R"("11": {"bits": 166, "code": 101, "key": "", "set": [3, 165], "version": 8224})",
           R"("12": [null, "untyped"])",
           R"("13": {"counts": [3, 2, 1], "values": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]})",
           R"("14": [null, {"counts": [3, 2, 1])", R"("15": {"counts": [3, 2, 1])",
           R"("16": null)", R"("17": {"children": {}, "data": {"1": "y"})", R"("18": [null, {)",
           R"({"flags": ["08030005"], "index": 1, "values": [["02000001", "d"], ["06020002", -2], ["09000002", 1.5]]})",
           R"({"flags": ["01000003"], "index": 0, "values": []})",
           R"("children": {"4": [{"children": {}, "data": {"1": "y", "2": "key1"})",
           R"(["__qv__key", 2, "String", 0])"}) {
    // The parts are looked up independently, so their order in the output doesn't matter.
    EXPECT_NE(decoded.find(part), std::string::npos) << part << "\n" << decoded;
  }
}

// A derived record sees every field once while its children are flushed.
class VisitingRecord : public QvRecord {
 public:
  void VisitField(QvFieldBase field) override { visited.push_back(field.GetName()); }
  std::vector<std::string> visited;
};

TEST(RecordTest, DerivedRecordsVisitEveryFieldInIndexOrder) {
  VisitingRecord record;
  record.SetBytes(QvField<std::string>("z"), Text("1"));
  record.SetBytes(QvField<std::string>("a"), Text("2"));
  // The child's group must not turn up among the visited names: the expected list holds just the
  // two value fields.
  record.AddNamedChild("group", "k", std::make_shared<QvRecord>());
  // Called for its side effect, the visits; the bytes are not used. "z" was added first and comes
  // first, although the byte form sorts fields by name.
  record.ToBytes();
  EXPECT_EQ(record.visited, (std::vector<std::string>{"z", "a"}));
}

}  // namespace
}  // namespace QvDataFlow
