/*
 * Checks how containers held inside an object become JSON text and come back. Most tests build an
 * object or spell out a document, pass it through WriteJSON and ReadJSON, and compare exact text,
 * printed warnings and the types of the resulting entries. What cannot be read as a container has
 * to survive as a JSONString entry, so several tests look at the entry list rather than at values
 * by tag. The last test sends documents through a Python script by way of two temporary files and
 * reads the answers back with the same reader.
 */
#include "records/container_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "foundation/container.h"
#include "json_test_util.h"
#include "record_test_util.h"
#include "tests/support/peer_tools.h"
#include "tests/support/temp_paths.h"
#include "tests/support/warnings.h"
#include "tests/test_source_folder.h"

namespace {

using QvTest::kPython;

namespace fs = std::filesystem;
using namespace QvSystem;
using QvRecordTest::ReadJSON;
using QvRecordTest::WriteJSON;
using QvTest::Warnings;

// An object without data can have a null impl, as an empty container read back does, so that case
// gives an empty list and callers can ask for the size without a check.
QvSystem::QvBaseEntries Entries(const QvBase& object) {
  return object.GetImpl() ? object.GetImpl()->GetEntries() : QvSystem::QvBaseEntries();
}

// The test registers nothing itself, so the lookups by name, by type id and by vector type id must
// already lead to one and the same handler object.
TEST(ContainerJSON, TheHandlerIsRegisteredAtLoad) {
  QvJSONHandlerBase* handler = QvGetJSONHandler("container");
  ASSERT_EQ(handler, &QvGetContainerJSONHandler());
  EXPECT_EQ(QvGetJSONHandlerByTypeId(QvGetTypeId<QvContainer>()), handler);
  EXPECT_EQ(QvGetJSONHandlerByVectorTypeId(QvGetTypeId<std::vector<QvContainer>>()), handler);
  EXPECT_EQ(handler->GetWriteFlags(), 0u);
}

TEST(ContainerJSON, EmptyAndNestedContainers) {
  QvContainer outer;
  outer.SetData<QvContainer>("cj empty", QvContainer());
  // Even an empty container carries its type and version members; with no entries inside there is
  // nothing to hint at, so no "qvhint" appears.
  EXPECT_EQ(WriteJSON(outer), R"({"cj empty":{"type":"container","version":"0.91"}})");

  QvContainer inner;
  inner.SetData<std::string>("cj text", "deep");
  inner.SetData<int>("version", 2);  // the container's own member name
  QvContainer middle;
  middle.SetData<QvContainer>("cj inner", inner);
  QvContainer object;
  object.SetData<QvContainer>("cj middle", middle);
  const std::string json = WriteJSON(object);
  // The entry named "version" would collide with the container's own member, so it goes out as
  // "_version", and the hint uses that spelling too. The hint sits in the container that holds the
  // int, not in the levels around it.
  EXPECT_EQ(json, R"({"cj middle":{"type":"container","version":"0.91","cj inner":)"
                  R"({"type":"container","version":"0.91","cj text":"deep","_version":2,)"
                  R"("qvhint":{"_version":"i"}}}})");

  QvContainer back;
  EXPECT_EQ(Warnings([&] { EXPECT_TRUE(ReadJSON(json, back)); }), "");
  const QvContainer& readInner =
      back.GetData<QvContainer>(QvGetTag("cj middle")).GetData<QvContainer>(QvGetTag("cj inner"));
  EXPECT_EQ(readInner.GetData<std::string>(QvGetTag("cj text")), "deep");
  EXPECT_EQ(readInner.GetData<int>(QvGetTag("version")), 2);
  // Reading took the underscore off again, so a second write gives the same text instead of adding
  // another one.
  EXPECT_EQ(WriteJSON(back), json);

  QvContainer empty;
  ASSERT_TRUE(ReadJSON(R"({"e":{"type":"container","version":"0.91"}})", empty));
  // The type and version members describe the container and must not turn into data entries of it.
  EXPECT_EQ(empty.GetData<QvContainer>(QvGetTag("e")).GetImpl(), nullptr);
}

TEST(ContainerJSON, UnreadableContainersAreKeptAsText) {
  struct Case { const char* json; const char* warnings; };
  // Each case expects two warnings in order: first the cause, then the key whose value was kept as
  // text. In the last case one bad element is enough to turn the whole array, good element
  // included, into a single text entry.
  const Case cases[] = {
      {R"({"c":{"type":"container","version":"1.0","x":1}})",
       "Warning: JSON: document version 1.0, not compatible with current reader version: 0.91\n"
       "Warning: JSON: Can not read JSON object with key: c, stored as JSONString\n"},
      {R"({"c":{"type":"container","x":1}})",
       "Warning: JSON: missing required attribute, key: version\n"
       "Warning: JSON: Can not read JSON object with key: c, stored as JSONString\n"},
      {R"({"c":{"type":"container","version":0.91}})",
       "Warning: JSON: expects type of: string, key: version\n"
       "Warning: JSON: Can not read JSON object with key: c, stored as JSONString\n"},
      {R"({"c":{"type":"container","version":"0.91","x":["a",1]}})",
       "Warning: JSON: Heterogenous array of data found, key: x, expected type: string\n"
       "Warning: JSON: Can not read JSON object with key: c, stored as JSONString\n"},
      {R"({"c":[{"type":"container","version":"0.91"},{"type":"container","version":"2"}]})",
       "Warning: JSON: document version 2, not compatible with current reader version: 0.91\n"
       "Warning: JSON: Can not read JSON array of objects with key: c, stored as JSONString\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    QvContainer object;
    EXPECT_EQ(Warnings([&] { EXPECT_TRUE(ReadJSON(c.json, object)); }), c.warnings);
    ASSERT_EQ(Entries(object).size(), 1u);  // nothing is lost: the text is kept
    EXPECT_EQ(Entries(object)[0]->GetTypeId(), QvGetTypeId<JSONString>());
    // The kept text is written back character for character, so even the unsupported version or
    // the mixed array is unchanged.
    EXPECT_EQ(WriteJSON(object), c.json);
  }
}

TEST(ContainerJSON, RunsAndVectorsOfContainers) {
  QvContainer a;
  a.SetData<int>("cj n", 1);
  QvContainer b;
  b.SetData<int>("cj n", 2);

  QvContainer run;
  run.SetData<QvContainer>("cj boxes", a);
  run.AddData<QvContainer>("cj boxes", b);
  const std::string runJson = WriteJSON(run);
  const std::string array =
      R"([{"type":"container","version":"0.91","cj n":1,"qvhint":{"cj n":"i"}},)"
      R"({"type":"container","version":"0.91","cj n":2,"qvhint":{"cj n":"i"}}])";
  // Two entries sharing a tag and one vector entry give the same array; only the "m" hint tells
  // the reader to make separate entries again.
  EXPECT_EQ(runJson, R"({"cj boxes":)" + array + R"(,"qvhint":{"cj boxes":"m"}})");
  QvContainer runBack;
  ASSERT_TRUE(ReadJSON(runJson, runBack));
  ASSERT_EQ(Entries(runBack).size(), 2u);
  // Both entries have the same tag, so the second is reached by its position in the list.
  EXPECT_EQ(static_cast<QvBaseDataT<QvContainer>*>(Entries(runBack)[1])
                ->GetValue()
                .GetData<int>(QvGetTag("cj n")),
            2);

  QvContainer vector;
  vector.SetData<std::vector<QvContainer>>("cj boxes", {a, b});
  const std::string vectorJson = WriteJSON(vector);
  EXPECT_EQ(vectorJson, R"({"cj boxes":)" + array + "}");
  QvContainer vectorBack;
  ASSERT_TRUE(ReadJSON(vectorJson, vectorBack));
  ASSERT_EQ(Entries(vectorBack).size(), 1u);
  EXPECT_EQ(vectorBack.GetData<std::vector<QvContainer>>(QvGetTag("cj boxes")).size(), 2u);
  EXPECT_EQ(WriteJSON(vectorBack), vectorJson);
}

// Depth counts the wrappings around the innermost container, so the document holds depth + 1
// containers: depth 0 gives one under "c", depth 1 gives two.
std::string NestedContainers(unsigned depth) {
  std::string json = R"({"type":"container","version":"0.91"})";
  for (unsigned k = 0; k < depth; ++k) {
    json = R"({"type":"container","version":"0.91","c":)" + json + "}";
  }
  return R"({"c":)" + json + "}";
}

TEST(ContainerJSON, NestingIsCapped) {
  QvContainer fits;
  // One less than the cap gives exactly kQvJSONMaxObjectNesting containers, the most that are read
  // without a warning.
  EXPECT_EQ(
      Warnings([&] { EXPECT_TRUE(ReadJSON(NestedContainers(kQvJSONMaxObjectNesting - 1), fits)); }),
      "");
  // One level more: the innermost container is kept as text, with a warning per level.
  QvContainer deeper;
  const std::string printed =
      Warnings([&] { EXPECT_TRUE(ReadJSON(NestedContainers(kQvJSONMaxObjectNesting), deeper)); });
  EXPECT_EQ(printed.rfind("Warning: JSON: objects nested more than 64 levels deep, key: c\n", 0), 0u);
  const QvBase* level = &deeper;
  // The document holds one container more than the cap. After this many steps the last one that
  // was read as a container is reached, and its only entry is the text of the one below.
  for (unsigned k = 0; k < kQvJSONMaxObjectNesting; ++k) {
    level = &level->GetData<QvContainer>(QvGetTag("c"));
  }
  EXPECT_EQ(Entries(*level).size(), 1u);
  EXPECT_EQ(Entries(*level)[0]->GetTypeId(), QvGetTypeId<JSONString>());

  // Containers nested deeper than that in memory are left out of what is written, whole.
  QvContainer deep;
  // Each turn wraps the previous object once more, which ends three levels beyond the cap.
  for (unsigned k = 0; k < kQvJSONMaxObjectNesting + 3; ++k) {
    QvContainer outer;
    outer.SetData<QvContainer>("c", deep);
    deep = outer;
  }
  std::string json;
  EXPECT_NE(
      Warnings([&] { json = WriteJSON(deep); }).find("objects nested more than 64 levels deep"),
      std::string::npos);
  QvContainer back;
  // No warning here means that what the writer leaves in place stays within the reader's own
  // limit.
  EXPECT_EQ(Warnings([&] { EXPECT_TRUE(ReadJSON(json, back)); }), "");
}

// ---- Python's json module reads what is written ----

fs::path CheckScript() { return QvTest::TestSourceFolder(__FILE__) / "json_python_check.py"; }

// Every kind of entry, nested containers, awkward strings and keys.
QvContainer EverythingObject() {
  QvContainer inner;
  inner.SetData<std::string>("text", "inner");
  inner.SetData<std::vector<float>>("floats", {0.1f, -1e-30f});
  QvContainer object;
  // The smallest int is spelled as a subtraction because 2147483648 does not fit in an int. With
  // the entry added next, one tag holds both ends of the range.
  object.SetData<int>("int", -2147483647 - 1);
  object.AddData<int>("int", 2147483647);
  object.SetData<float>("float", 3.4e38f);
  // JSON has no number form for NaN or the infinities, so these entries test how they are spelled.
  object.SetData<double>("nan", std::nan(""));
  object.SetData<double>("inf", std::numeric_limits<double>::infinity());
  object.SetData<double>("-inf", -std::numeric_limits<double>::infinity());
  object.SetData<double>("tiny", 4.9e-324);
  object.SetData<double>("negative zero", -0.0);
  object.SetData<bool>("bool", true);
  // Covers the short escapes, a control character that has none, and UTF-8 sequences of two and
  // four bytes.
  object.SetData<std::string>("string", "quote\" backslash\\ slash/ \b\f\n\r\t \x01 <&> "
                                        "\xC3\xA9 \xF0\x9F\x98\x80");
  object.SetData<std::string>("type", "a data key named like a member");
  object.SetData<std::string>("\xC3\xA9t\xC3\xA9 \"key\"", "unicode key");
  object.SetData<JSONString>("json text", JSONString(R"({"a":[1,2.5,null,true,"x"]})"));
  object.SetData<std::vector<int>>("ints", {0, -1, 7});
  object.SetData<std::vector<double>>("doubles", {1.5, std::nan(""), -0.25});
  object.SetData<std::vector<bool>>("bools", {true, false});
  object.SetData<std::vector<std::string>>("strings", {"", "<b>", "\x7f"});
  object.SetData<QvContainer>("box", inner);
  object.SetData<std::vector<QvContainer>>("boxes", {inner, QvContainer()});
  return object;
}

TEST(ContainerJSONPython, PythonReadsTheSameValues) {
  if (!fs::exists(kPython)) GTEST_SKIP() << "no " << kPython;
  const std::vector<std::string> documents = {
      WriteJSON(EverythingObject()),
      WriteJSON(EverythingObject(), kQvJSONEscapeAngleBrackets),
      WriteJSON(QvContainer()),
  };
  const QvTest::TempFile input("container_json_python.in"), output("container_json_python.out");
  {
    // The inner scope closes the stream, and so flushes it, before Python opens the file.
    std::ofstream out(input.Path(), std::ios::binary);
    // One document per line works because line breaks inside strings are written as escapes; the
    // answers are matched up by line in the same order.
    for (const std::string& document : documents) out << document << '\n';
  }
  // The single quotes keep a path with spaces together as one shell argument.
  const std::string command = std::string(kPython) + " '" + CheckScript().string() + "' '" +
                              input.Path() + "' '" + output.Path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(output.Path(), std::ios::binary);
  std::string line;
  for (const std::string& document : documents) {
    ASSERT_TRUE(std::getline(in, line));
    SCOPED_TRACE(document);
    ASSERT_NE(line.rfind("ERROR", 0), 0u) << line;
    // Python spells numbers and strings its own way; read back, the values are ours.
    QvContainer back;
    ASSERT_TRUE(ReadJSON(line, back));
    QvContainer mine;
    ASSERT_TRUE(ReadJSON(document, mine));
    // Both sides pass through the same reader and writer, which evens out spelling. Comparing text
    // also works for NaN, which never equals itself as a number.
    EXPECT_EQ(WriteJSON(back), WriteJSON(mine));
  }
}

}  // namespace
