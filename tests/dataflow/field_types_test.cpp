/*
 * Checks how field values move between C++ objects, stored bytes and JSON text through a handler
 * looked up by type name. Encode turns an object into bytes, ToJSON and FromJSON or ParseJSON
 * convert between bytes and text, and a record gives the same results for its fields. Empty bytes,
 * null entries and absent entries are treated differently by fingerprints, grids and molecules, so
 * their forms are tested type by type. The handler registry is one shared instance, so a test that
 * replaces a handler must put a plain one back before it ends.
 */
#include "dataflow/field_types.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chem/binary/mol_json.h"
#include "chem/binary/mol_records.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/mol_handles.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "classicfp/fp_type_lookup.h"
#include "foundation/byte_archive.h"
#include "foundation/byte_stream.h"
#include "foundation/compression.h"
#include "foundation/error_handler.h"
#include "grids/grid_json.h"
#include "records/record_framing.h"
#include "tests/support/peer_tools.h"
#include "tests/support/temp_paths.h"
#include "tests/support/warnings.h"

namespace QvDataFlow {
namespace {

// Resolves both builtin names such as "Int" and registered ones such as "Chem.Mol", so the tests
// below need not know which table holds a type.
const QvFieldTypeHandler& Handler(const std::string& name) {
  const QvFieldTypeHandler* handler = QvFindFieldType(name);
  EXPECT_NE(handler, nullptr) << name;
  return *handler;
}

// A handler that counts its destructions, for the registry's ownership rules.
class CountingHandler : public QvFieldType<QvSystem::QvScalarGrid> {
 public:
  explicit CountingHandler(int& destroyed) : destroyed_(destroyed) {}
  ~CountingHandler() override { ++destroyed_; }

 private:
  // Held by reference, so the counter must outlive the handler, including the time the registry
  // owns it.
  int& destroyed_;
};

TEST(FieldTypesTest, BuiltinLookupAndRegistry) {
  // Names match exactly: neither other case nor a trailing blank is forgiven, and the "Chem."
  // types are not builtin.
  for (const char* name : {"Range", "JSONObject", "Link", "int", "Int ", "Chem.Mol", "Chem.Grid"}) {
    EXPECT_EQ(QvGetBuiltinFieldType(name), nullptr) << name;
  }
  EXPECT_EQ(QvBuiltinFieldTypeNames().size(), 15u);
  for (const std::string& name : QvBuiltinFieldTypeNames()) {
    const QvFieldTypeHandler* handler = QvGetBuiltinFieldType(name);
    // These three are among the fifteen listed names but have no builtin handler, as the loop
    // above checks, which leaves twelve to compare.
    if (name == "Range" || name == "JSONObject" || name == "Link") continue;
    ASSERT_NE(handler, nullptr) << name;
    EXPECT_EQ(handler->GetTypeName(), name);
  }
  // The handler class for links exists and knows its name even though the builtin lookup does not
  // offer it.
  EXPECT_EQ(QvFieldType<QvLinkObject>().GetTypeName(), "Link");
  EXPECT_TRUE(QvGetBuiltinFieldType("Record")->IsObject());
  EXPECT_FALSE(QvGetBuiltinFieldType("RecordVec")->IsPrimitive());

  QvFieldTypeRegistry& registry = QvFieldTypeRegistry::Instance();
  for (const char* name : {"Chem.FingerPrint", "Chem.FingerPrintVec", "Chem.Grid", "Chem.GridVec",
                           "Chem.SkewGrid", "Chem.SkewGridVec"}) {
    ASSERT_NE(registry.Find(name), nullptr) << name;
    EXPECT_EQ(registry.Find(name)->GetTypeName(), name);
  }
  // The eight object types, each under its own class; the alternative molecule class stays
  // out of the registry.
  for (const char* name : {"Chem.Mol", "Chem.MolVec"}) {
    ASSERT_NE(registry.Find(name), nullptr) << name;
    EXPECT_EQ(registry.Find(name)->GetTypeName(), name);
  }
  // Both molecule handlers report the name "Chem.Mol", so only the dynamic type can tell which one
  // is registered.
  EXPECT_NE(dynamic_cast<const QvFieldType<QvChem::QvMol>*>(registry.Find("Chem.Mol")), nullptr);
  EXPECT_EQ(dynamic_cast<const QvAltMolType*>(registry.Find("Chem.Mol")), nullptr);
  // Builtin types are not in the registry; Handler() finds them because its lookup covers both.
  EXPECT_EQ(registry.Find("Int"), nullptr);

  int destroyed = 0;
  const QvFieldTypeHandler* held = registry.Find("Chem.Grid");
  // Register takes ownership even when it refuses: the handler already in place wins at priority
  // 0, and the new one is destroyed at once.
  registry.Register(new CountingHandler(destroyed), 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(registry.Find("Chem.Grid"), held);
  auto* replacement = new CountingHandler(destroyed);
  // The higher priority wins, so the registry now hands out this object and the count stays at 1.
  registry.Register(replacement, 1);
  EXPECT_EQ(registry.Find("Chem.Grid"), replacement);
  EXPECT_EQ(registry.GetPriority("Chem.Grid"), 1);
  registry.Register(new CountingHandler(destroyed), 1);  // an equal priority never replaces
  EXPECT_EQ(destroyed, 2);
  // Priority 2 beats the counting handler, which is destroyed here while its counter is still
  // alive. Without this step the registry would keep a handler that refers to a local variable of
  // a finished test.
  registry.Register(new QvFieldType<QvSystem::QvScalarGrid>, 2);  // put a plain one back
  EXPECT_EQ(destroyed, 3);

  struct Renamed : QvFieldType<QvSystem::QvScalarGrid> {
    std::string GetTypeName() const override { return "Test.Refused"; }
  };
  // The name is free, so only the negative priority can be what keeps this handler out.
  registry.Register(new Renamed, -1);
  EXPECT_EQ(registry.Find("Test.Refused"), nullptr);
}

TEST(FieldTypesTest, PrimitiveEncodingsRoundTripThroughJSON) {
  const std::string text = "abc";
  // A single string is stored as its bare characters, with no length in front; inside a StringVec
  // each entry has one.
  EXPECT_EQ(Handler("String").Encode(&text), (QvBytes{0x61, 0x62, 0x63}));
  // String and Record have no JSON form: they give empty text, not "null", which stands for bytes
  // that cannot be read.
  EXPECT_EQ(Handler("String").ToJSON({1, 2}), "");
  EXPECT_EQ(Handler("Record").ToJSON({1, 2}), "");
  const long long smallest = LLONG_MIN;
  const QvBytes smallestBytes = Handler("Int").Encode(&smallest);
  // The header 0x88 is 0x80 plus a count of eight bytes, which follow with the lowest first, so
  // the sign bit ends up in the last one.
  EXPECT_EQ(smallestBytes, (QvBytes{0x88, 0, 0, 0, 0, 0, 0, 0, 0x80}));  // eight bytes, not nine
  EXPECT_EQ(Handler("Int").ToJSON(smallestBytes), "-9223372036854775808");

  struct Case {
    const char* type;
    const char* json;
  };
  const Case cases[] = {
      {"Int", "-9223372036854775808"}, {"Int", "9223372036854775807"}, {"Int", "0"},
      {"Float", "0.1"},                {"Float", "-0.0"},              {"Float", "1e300"},
      {"Bool", "true"},                {"Bool", "false"},              {"IntVec", "[]"},
      {"IntVec", "[-1,128,300]"},      {"FloatVec", "[1.5,-2.0]"},     {"StringVec", "[\"\",\"a\\nb\"]"},
      {"BoolVec", "[true,false]"},     {"BlobVec", "[\"\",\"00ff\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.json);
    const QvFieldTypeHandler& handler = Handler(c.type);
    const auto bytes = handler.ParseJSON(c.json);
    ASSERT_TRUE(bytes.has_value());
    // Even "[]" and "false" must give some bytes, so that a value is never confused with an empty
    // result.
    EXPECT_FALSE(bytes->empty());
    const std::string json = handler.ToJSON(*bytes);
    // Bytes are compared, not text, because a number may be written differently from how it was
    // given. Bytes also keep -0.0 apart from 0.0.
    EXPECT_EQ(handler.ParseJSON(json), bytes);
  }
}

TEST(FieldTypesTest, MalformedBytesAndTextsAreRefused) {
  // The message count is cumulative, so the check after the loop compares against this starting
  // value.
  const unsigned warningsBefore = QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  struct Case {
    const char* type;
    QvBytes bytes;
  };
  // Each row breaks one rule of the encoding. The oversized count, for example, has the header
  // 0x85 and five bytes that read as 0x7FFFFFFFFF, about 550 billion entries with no data behind
  // them; a reader must compare the count with the bytes left before it reserves room.
  const Case cases[] = {
      {"Int", {0x82, 0x01}},                  // cut short
      {"Int", {0x80}},                        // null marker
      {"Int", {0x01, 0x02}},                  // trailing byte
      {"Float", {1, 2, 3}},                   // not eight bytes
      {"Bool", {2}},
      {"IntVec", {0x89, 1, 2}},               // bad header
      {"IntVec", {0x85, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},  // a count far beyond the bytes
      {"FloatVec", {0x02, 0, 0, 0, 0, 0, 0, 0, 0}},       // fewer bytes than two doubles
      {"StringVec", {0x01, 0x05, 'a'}},       // a length beyond the bytes
      {"BlobVec", {0x01, 0x80}},
      {"Chem.FingerPrintVec", {0x03, 0x00}},  // fewer entries than stated
      {"Chem.FingerPrintVec", {0x01, 0x7F}},
      {"Chem.GridVec", {0x01, 0x02, 0x00}},
      {"Chem.FingerPrint", {0x00, 0x65}},
      {"Chem.Grid", {1, 2, 3, 4}},            // a failed read is null, never a default grid
      {"Chem.SkewGrid", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(Handler(c.type).ToJSON(c.bytes), "null");
  }
  EXPECT_GT(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), warningsBefore);

  // The last text is one more than the largest 64-bit signed value, so overflow is refused and not
  // wrapped.
  for (const char* text : {"", "1.5", "12x", "[1]", "9223372036854775808"}) {
    EXPECT_FALSE(Handler("Int").ParseJSON(text).has_value()) << text;
  }
  EXPECT_FALSE(Handler("BoolVec").ParseJSON("[1]").has_value());
  // Blobs are written as hex digits, and "g" is not one.
  EXPECT_FALSE(Handler("BlobVec").ParseJSON("[\"0g\"]").has_value());
  // ParseJSON returns no value here although the text is valid JSON, in line with String having no
  // JSON form.
  EXPECT_FALSE(Handler("String").ParseJSON("\"a\"").has_value());
}

TEST(FieldTypesTest, RecordFromJSONNamesTheFieldAndKeepsTheRecord) {
  QvRecord record;
  const QvField<long long> number("count");
  ASSERT_TRUE(record.SetFromJSON(number, "42"));
  EXPECT_EQ(record.GetJSON(number), "42");
  // A text of the wrong type must leave the stored 42 untouched, so parsing has to succeed before
  // the record is changed.
  EXPECT_FALSE(record.SetFromJSON(number, "\"x\""));
  EXPECT_EQ(record.GetJSON(number), "42");
  const QvField<QvSystem::QvScalarGrid> grid("density");
  EXPECT_FALSE(record.SetFromJSON(grid, "{\"type\":\"grid\"}"));
  // A refused text must not leave an empty field behind either.
  EXPECT_EQ(record.CheckField(grid, false), QvFieldStatus::NoField);
  EXPECT_EQ(record.GetJSON(QvField<bool>("missing")), "null");
}

TEST(FieldTypesTest, FingerPrintForms) {
  const QvFieldTypeHandler& single = Handler("Chem.FingerPrint");
  const QvFieldTypeHandler& vector = Handler("Chem.FingerPrintVec");
  const QvTanager::QvFingerPrint untyped;
  // A fingerprint without a type encodes to no bytes at all. In a sequence that becomes an entry
  // of length 0, while an absent entry is the marker 0x80, so the two stay distinct.
  EXPECT_TRUE(single.Encode(&untyped).empty());
  const std::vector<std::optional<QvTanager::QvFingerPrint>> one{untyped};
  const std::vector<std::optional<QvTanager::QvFingerPrint>> absent{std::nullopt};
  EXPECT_EQ(vector.Encode(&one), (QvBytes{0x01, 0x00}));
  EXPECT_EQ(vector.Encode(&absent), (QvBytes{0x01, 0x80}));
  // A sequence is read from an object with a "value" member but written as a bare array, so the
  // tests wrap the output again before they read it back.
  EXPECT_EQ(vector.FromJSON("{\"value\":[]}"), QvBytes{0x00});
  EXPECT_EQ(vector.ToJSON({0x00}), "[]");
  // An untyped entry prints as an empty type text, the line feed that separates it from the bits,
  // and no bits.
  EXPECT_EQ(vector.ToJSON({0x01, 0x00}), "[\"\\n\"]");
  // No bytes means there is no sequence, whereas the single byte 0x00 is a sequence of zero
  // entries.
  EXPECT_EQ(vector.ToJSON({}), "null");
  EXPECT_EQ(single.ToJSON({}), "null");
  EXPECT_TRUE(single.FromJSON("MACCS166 no line feed").empty());
  // Bits without a type in front of the line feed are refused.
  EXPECT_TRUE(single.FromJSON("\n00").empty());
  EXPECT_TRUE(vector.FromJSON("{\"other\":[]}").empty());
  EXPECT_TRUE(vector.FromJSON("{\"value\":{}}").empty());

  for (unsigned code : {101u, 102u, 104u}) {
    SCOPED_TRACE(code);
    QvTanager::QvFingerPrint fingerprint;
    fingerprint.SetFPTypeBase(QvTanager::QvGetFPType(code));
    ASSERT_TRUE(fingerprint.IsValid());
    // The MACCS166 type gets its 166 bits; the other two are given a size of 1024. Both sizes
    // leave room for bit 100 below.
    fingerprint.SetSize(code == 101 ? 166 : 1024);
    fingerprint.SetBitOn(0);
    fingerprint.SetBitOn(100);
    const QvBytes bytes = single.Encode(&fingerprint);
    const std::string json = single.ToJSON(bytes);
    const std::string typeText = fingerprint.GetFPTypeBase()->GetFPTypeString();
    // The separator is searched for as a backslash and an "n", because ToJSON returns the escaped
    // and quoted string.
    ASSERT_EQ(json.rfind("\"" + typeText + "\\n", 0), 0u) << json;
    // The content of the JSON string, unescaped, reads back to the same bytes and text.
    std::string content = json.substr(1, json.size() - 2);
    content.replace(content.find("\\n"), 2, "\n");
    // The single form takes the bare content, while the list below takes the quoted and escaped
    // string as an array element.
    EXPECT_EQ(single.FromJSON(content), bytes);
    EXPECT_EQ(single.ToJSON(single.FromJSON(content)), json);
    const QvBytes list = vector.FromJSON("{\"value\":[null," + json + "]}");
    EXPECT_EQ(vector.ToJSON(list), "[null," + json + "]");
  }
}

TEST(FieldTypesTest, GridForms) {
  const QvFieldTypeHandler& single = Handler("Chem.Grid");
  const QvFieldTypeHandler& vector = Handler("Chem.GridVec");
  const QvSystem::QvScalarGrid defaultGrid;
  // No bytes reads as a default grid, unlike a fingerprint, where it is null. A grid sequence
  // gives empty text instead.
  EXPECT_EQ(single.ToJSON({}), QvSystem::QvScalarGridToJSON(defaultGrid));
  EXPECT_EQ(Handler("Chem.SkewGrid").ToJSON({}), QvSystem::QvSkewGridToJSON(QvSystem::QvSkewGrid()));
  EXPECT_EQ(vector.ToJSON({}), "");
  EXPECT_EQ(Handler("Chem.SkewGridVec").ToJSON({}), "");

  const QvBytes nullList = vector.FromJSON("{\"value\":[null]}");
  // A null element in the JSON of a grid sequence is stored as a default grid and prints as one.
  // This differs from an entry that is absent in the C++ vector, which prints as null further
  // down.
  EXPECT_EQ(vector.ToJSON(nullList), "[" + QvSystem::QvScalarGridToJSON(defaultGrid) + "]");
  EXPECT_EQ(vector.FromJSON("{\"value\":" + vector.ToJSON(nullList) + "}"), nullList);
  // An element that is no grid refuses the text instead of standing in as a default grid.
  EXPECT_TRUE(Handler("Chem.SkewGridVec").FromJSON("{\"value\":[null,\"\\n\"]}").empty());
  EXPECT_TRUE(vector.FromJSON("{\"value\":[{\"type\":\"grid\"}]}").empty());

  // Eight values fill the 2 x 2 x 2 grid. They are exact in binary, but the 0.333f passed beside
  // them is not, so the byte comparison below also shows that the JSON text carries enough digits.
  const float values[] = {0.5f, -1.0f, 2.0f, 3.25f, 4.0f, 5.0f, 6.0f, 7.5f};
  const QvSystem::QvScalarGrid grid(2, 2, 2, 1.0f, -2.0f, 0.5f, 0.333f, "box", values);
  const QvBytes bytes = single.Encode(&grid);
  const std::string json = single.ToJSON(bytes);
  EXPECT_EQ(json, QvSystem::QvScalarGridToJSON(grid));
  EXPECT_EQ(single.FromJSON(json), bytes);
  const std::vector<std::optional<QvSystem::QvScalarGrid>> grids{std::nullopt, grid};
  EXPECT_EQ(vector.ToJSON(vector.Encode(&grids)), "[null," + json + "]");

  const QvSystem::QvSkewGrid skew(grid);
  const QvFieldTypeHandler& skewHandler = Handler("Chem.SkewGrid");
  const std::string skewJSON = skewHandler.ToJSON(skewHandler.Encode(&skew));
  EXPECT_EQ(skewJSON, QvSystem::QvSkewGridToJSON(skew));
  // For the skew grid only the text is compared after the loop, not the bytes.
  EXPECT_EQ(skewHandler.ToJSON(skewHandler.FromJSON(skewJSON)), skewJSON);
}

// Builds the molecule from a graph that lives only in this call. A SMILES that does not parse is
// recorded as a test failure, but a molecule is still returned.
QvChem::QvMol Mol(const char* smiles, const char* title) {
  QvChem::QvGraphMol graph;
  EXPECT_TRUE(QvChem::QvParseSmiles(graph, smiles));
  graph->SetTitle(title);
  return QvChem::QvMol(graph.Get());
}

// The canonical SMILES and title of the molecule in stored bytes.
std::string Decoded(const QvBytes& bytes, unsigned format = QvChem::QvFormat::QVB) {
  QvChem::QvMol mol;
  // A failed read returns a word instead of failing here, so the caller's comparison shows it in
  // place of the expected SMILES.
  if (!QvChem::QvReadMolFromString(mol.Get(), format, 0, true,
                                   std::string(bytes.begin(), bytes.end())))
    return "unreadable";
  return QvChem::QvCreateSmiles(mol.Get()) + " " + mol->GetTitle();
}

TEST(FieldTypesTest, MoleculeForms) {
  const QvFieldTypeHandler& single = Handler("Chem.Mol");
  const QvFieldTypeHandler& vector = Handler("Chem.MolVec");
  QvChem::QvMol empty;
  std::string emptyJSON;
  QvChem::QvMolToJSON(emptyJSON, empty.Get(), 0x57FF);
  // No bytes stands for an empty molecule in the single form but for null in a sequence, so the
  // two handlers must not share this case.
  EXPECT_EQ(single.ToJSON({}), emptyJSON);
  EXPECT_EQ(vector.ToJSON({}), "null");
  // Unlike the grids, a JSON null becomes the absent marker 0x80 after the count.
  EXPECT_EQ(vector.FromJSON("{\"value\":[null]}"), (QvBytes{0x01, 0x80}));
  EXPECT_EQ(vector.FromJSON("{\"value\":[]}"), QvBytes{0x00});
  EXPECT_EQ(vector.ToJSON({0x00}), "[]");

  // The single form is a gzip stream of a zstd record, the sequence's entries a gzip stream
  // of a plain one; each reads back through the plain binary format with gzip.
  const QvChem::QvMol phenol = Mol("c1ccccc1O", "phenol");
  const QvBytes bytes = single.Encode(&phenol);
  ASSERT_GT(bytes.size(), 2u);
  // 0x1F 0x8B are the two bytes that open every gzip stream.
  EXPECT_EQ(bytes[0], 0x1F);
  EXPECT_EQ(bytes[1], 0x8B);
  // The SMILES is canonical, so it is spelled differently from the input "c1ccccc1O".
  EXPECT_EQ(Decoded(bytes), "c1ccc(cc1)O phenol");
  // The external check runs only where the gzip command is installed; elsewhere the rest of the
  // test still counts.
  if (QvTest::HaveCommand("gzip")) {
    // gzip itself finds one whole member around a "zstdQvMCMolBase" record (code 0x37); a
    // sequence entry holds a plain "QvMCMolBase" record (0x0B).
    const std::vector<std::optional<QvChem::QvMol>> one{phenol};
    const QvBytes list = vector.Encode(&one);
    ASSERT_GT(list.size(), 2u);
    ASSERT_EQ(list[0], 1);
    const struct {
      QvBytes member;
      // The entry starts after two bytes, one for the count and one for its length. A length fits
      // one byte only below 0x80, so this holds as long as the packed molecule stays under 128
      // bytes.
      unsigned char record;
    } members[] = {{bytes, 0x37}, {QvBytes(list.begin() + 2, list.end()), 0x0B}};
    for (const auto& m : members) {
      const QvTest::TempFile packed("mol_field.gz", std::string(m.member.begin(), m.member.end()));
      const QvTest::TempFile unpacked("mol_field.gz.out");
      const std::string& path = packed.Path();
      // The first command checks the stream's integrity, the second unpacks it so that the first
      // byte of the record inside can be read.
      EXPECT_EQ(std::system(("gzip -t " + path).c_str()), 0);
      ASSERT_EQ(std::system(("gzip -dc " + path + " > " + unpacked.Path()).c_str()), 0);
      const std::string plain = QvTest::ReadFile(unpacked.Path());
      ASSERT_FALSE(plain.empty());
      EXPECT_EQ(static_cast<unsigned char>(plain[0]), m.record);
    }
  }
  const std::string json = single.ToJSON(bytes);
  QvChem::QvMol back;
  // The expected text is made from the molecule read back from the bytes, not from the one that
  // was encoded, because the handler too sees only what the bytes carry.
  ASSERT_TRUE(QvChem::QvReadMolFromString(back.Get(), QvChem::QvFormat::QVB, 0, true,
                                          std::string(bytes.begin(), bytes.end())));
  std::string expected;
  QvChem::QvMolToJSON(expected, back.Get(), 0x57FF);
  EXPECT_EQ(json, expected);
  EXPECT_EQ(Decoded(single.FromJSON(json)), "c1ccc(cc1)O phenol");

  // Absent entries stay absent through bytes and JSON.
  const std::vector<std::optional<QvChem::QvMol>> mols{std::nullopt, Mol("CCO", "ethanol"),
                                                       std::nullopt, phenol, std::nullopt};
  const QvBytes list = vector.Encode(&mols);
  const std::string listJSON = vector.ToJSON(list);
  ASSERT_EQ(listJSON.rfind("[null,{", 0), 0u) << listJSON;
  EXPECT_NE(listJSON.find("},null,{"), std::string::npos) << listJSON;
  EXPECT_EQ(listJSON.substr(listJSON.size() - 7), "},null]");
  const QvBytes again = vector.FromJSON("{\"value\":" + listJSON + "}");
  EXPECT_EQ(vector.ToJSON(again), listJSON);
  // The count 5 includes the absent entries, and the first of them is the marker byte directly
  // after it.
  ASSERT_EQ(again[0], 5);
  EXPECT_EQ(again[1], 0x80);

  // The alternative class converts exactly as the registered one.
  const QvAltMolType alternative;
  EXPECT_EQ(alternative.GetTypeName(), "Chem.Mol");
  EXPECT_TRUE(alternative.IsObject());
  EXPECT_FALSE(alternative.IsPrimitive());
  // Equal bytes, not just equal molecules, mean that a value written by one class is the same
  // value for the other.
  EXPECT_EQ(alternative.Encode(&phenol), bytes);
  EXPECT_EQ(alternative.ToJSON(bytes), json);
  EXPECT_EQ(alternative.FromJSON(json), single.FromJSON(json));

  // Bytes that hold no molecule are null, never an empty molecule; so is an entry whose block
  // does not read, and a JSON element that is no molecule refuses the text.
  std::string printed = QvTest::Warnings([&] {
    EXPECT_EQ(single.ToJSON({1, 2, 3}), "null");
    // The framing is whole here: two entries, a block of three bytes and an absent marker. The
    // unreadable block becomes null and the list survives.
    EXPECT_EQ(vector.ToJSON({0x02, 0x03, 1, 2, 3, 0x80}), "[null,null]");
    // Here the framing itself is broken, with three entries announced and one present, so the
    // whole list is null.
    EXPECT_EQ(vector.ToJSON({0x03, 0x80}), "null");
  });
  EXPECT_NE(printed.find("Chem.Mol: stored bytes are truncated or malformed"), std::string::npos);
  // The capture keeps the expected messages out of the test log; its result is not checked.
  QvTest::Warnings([&] {
    EXPECT_TRUE(single.FromJSON("{\"type\":\"grid\"}").empty());
    EXPECT_TRUE(vector.FromJSON("{\"value\":[null,\"text\"]}").empty());
    EXPECT_TRUE(vector.FromJSON("{\"values\":[]}").empty());
  });
}

QvBytes Gzip(const std::string& plain) {
  std::string packed;
  EXPECT_TRUE(QvPlatform::QvCompressBuffer(packed, plain.data(), plain.size(), "gz"));
  return QvBytes(packed.begin(), packed.end());
}

std::string Gunzip(const QvBytes& packed) {
  std::string plain;
  EXPECT_TRUE(QvPlatform::QvDecompressBuffer(plain, packed.data(), packed.size(), "gz"));
  return plain;
}

// Builds one record as tag, length and body. The length counts the body alone, and calls can be
// nested to put one record inside another.
std::string Framed(const char* tag, const std::string& body) {
  QvPlatform::qvosstream out;
  QvSystem::QvBWriteTag(out, tag);
  unsigned char code[10];
  const unsigned size = QvSystem::QvBEncodeDataLength(body.size(), code);
  return out.GetString() + std::string(reinterpret_cast<const char*>(code), size) + body;
}

// A value holds one molecule: a second record after it, or a second gzip member, would be
// dropped unseen, so the value (or the entry of a sequence) is refused with a message.
TEST(FieldTypesTest, AMoleculeValueHoldsOneMolecule) {
  const QvFieldTypeHandler& single = Handler("Chem.Mol");
  const QvFieldTypeHandler& vector = Handler("Chem.MolVec");
  const QvChem::QvMol phenol = Mol("c1ccccc1O", "phenol");
  const QvChem::QvMol ethanol = Mol("CCO", "ethanol");
  QvBytes members = single.Encode(&phenol);
  const QvBytes second = single.Encode(&ethanol);
  // Two complete gzip streams back to back, which a gzip reader would accept as one input.
  members.insert(members.end(), second.begin(), second.end());
  // The other shape is a single gzip stream whose content is two records in a row.
  const QvBytes records = Gzip(Gunzip(single.Encode(&phenol)) + Gunzip(second));
  for (const QvBytes& bytes : {members, records}) {
    std::string json;
    const std::string printed = QvTest::Warnings([&] { json = single.ToJSON(bytes); });
    EXPECT_EQ(json, "null");
    EXPECT_NE(printed.find("Chem.Mol: stored bytes hold more than one molecule record; the "
                           "value is refused"), std::string::npos) << printed;

    const std::vector<std::optional<QvChem::QvMol>> one{phenol};
    // The good entry is cut out of a sequence of one, past its count and length byte, and written
    // again under a count of 2 with the doubtful bytes behind it.
    QvBytes frame = vector.Encode(&one);
    QvSystem::QvArchiveWriter writer;
    writer.WriteInt64(int64_t{2});
    writer.WriteBytes(QvBytes(frame.begin() + 2, frame.end()));
    writer.WriteBytes(bytes);
    frame = writer.TakeData();
    const std::string printedList = QvTest::Warnings([&] { json = vector.ToJSON(frame); });
    // The first molecule must still be there, since only the entry that breaks the rule turns into
    // null.
    EXPECT_EQ(json.rfind("[{", 0), 0u) << json;
    EXPECT_EQ(json.substr(json.size() - 6), ",null]") << json;
    EXPECT_NE(printedList.find("Chem.MolVec: stored bytes hold more than one molecule record"),
              std::string::npos) << printedList;
  }
  // One molecule alone, or with an empty gzip member after it, reads.
  QvBytes padded = single.Encode(&phenol);
  // An empty member adds a gzip header and trailer but no content, so there is no second molecule
  // to lose.
  const QvBytes empty = Gzip("");
  padded.insert(padded.end(), empty.begin(), empty.end());
  EXPECT_EQ(QvTest::Warnings([&] { EXPECT_NE(single.ToJSON(padded), "null"); }), "");
}

// A molecule value decodes to what its bytes can honestly hold: a few hundred bytes of
// atom text packed twice may not build a molecule of millions of atoms.
TEST(FieldTypesTest, AMoleculeValueBuildsInProportionToItsBytes) {
  // Packs a molecule made of nothing but carbon letters: the atom count, the letters, a second
  // count of 0 and the byte-order mark. That is framed twice, compressed with zstd, framed again
  // and gzipped, the same layering as the single form.
  auto value = [](unsigned atoms) {
    std::string ct;
    unsigned char code[10];
    // The buffer is filled while the arguments are evaluated and read only inside append, so the
    // order of the two arguments does not matter.
    ct.append(reinterpret_cast<const char*>(code), QvSystem::QvBEncodeDataLength(atoms, code));
    ct.append(atoms, 'C');
    ct.append(reinterpret_cast<const char*>(code), QvSystem::QvBEncodeDataLength(0, code));
    ct += '\x01';  // byte order of the 4-byte positions
    const std::string plain = Framed("QvMolBase", Framed("QvMolCT", ct));
    std::string packed;
    EXPECT_TRUE(QvPlatform::QvCompressBuffer(packed, plain.data(), plain.size(), "zstd"));
    return Gzip(Framed("zstdQvMCMolBase", packed));
  };
  const QvFieldTypeHandler& single = Handler("Chem.Mol");
  // An input of 354 already gets an allowance of 268435456. Spread over 4000000 atoms that is
  // about 67 each, over 70000 atoms about 3800, which is why the two values below fall on
  // different sides.
  EXPECT_EQ(QvChem::QvMolBuildAllowance(354), 256ull << 20);
  const QvBytes huge = value(4000000);
  // Four million equal letters must shrink below 1000 bytes, or the case would not test a large
  // molecule from a small value.
  EXPECT_LT(huge.size(), 1000u);
  std::string json;
  const std::string printed = QvTest::Warnings([&] { json = single.ToJSON(huge); });
  EXPECT_EQ(json, "null");
  EXPECT_NE(printed.find("QvMolCT data would build more atoms and bonds than its packed record "
                         "allows"), std::string::npos) << printed;
  // This value also expands strongly, so a high compression ratio alone must not be a reason to
  // refuse.
  const QvBytes small = value(70000);
  EXPECT_EQ(QvTest::Warnings([&] { json = single.ToJSON(small); }), "");
  EXPECT_NE(json, "null");
}

TEST(FieldTypesTest, MoleculeFieldsOfARecord) {
  QvRecord record;
  const QvField<QvChem::QvMol> field("ligand");
  const QvChem::QvMol mol = Mol("C[C@@H](N)C(=O)O", "alanine");
  // The expected SMILES is taken from the molecule itself, so the test depends on its stereo
  // surviving storage and not on one spelling.
  const std::string smiles = QvChem::QvCreateSmiles(mol.Get());
  QvSetValue(record, field, mol);
  const QvFieldTypeHandler& handler = Handler("Chem.Mol");
  const auto bytes = record.GetBytes(field);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(Decoded(*bytes), smiles + " alanine");
  // The record must give exactly the handler's text for the stored bytes.
  EXPECT_EQ(record.GetJSON(field), handler.ToJSON(*bytes));
  const QvVectorField<QvChem::QvMol> list("poses");
  QvSetValue(record, list, {mol, std::nullopt});
  const auto listBytes = record.GetBytes(list);
  ASSERT_TRUE(listBytes.has_value());
  ASSERT_GE(listBytes->size(), 3u);
  // The absent second entry takes one marker byte and comes last, so it is the final byte of the
  // field.
  EXPECT_EQ(listBytes->back(), 0x80);
  EXPECT_FALSE(record.ToBytes().empty());
}

}  // namespace
}  // namespace QvDataFlow
