/*
 * Checks how generic data on a container is written as JSON and read back, comparing exact text,
 * entry types and printed warnings. Most tests fill a QvContainer or start from literal JSON, pass
 * it through WriteJSON or ReadJSON, and inspect the result with Entries. The "qvhint" member
 * carries what plain JSON cannot say: 'i' for int, 'f' for float, 'm' for a run of entries under
 * one tag. Widget and WidgetHandler supply an object kind with its own handler, which has to be
 * registered before Widget data is written or read.
 */
#include "records/generic_data_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/container.h"
#include "json_test_util.h"
#include "record_test_util.h"
#include "tests/support/warnings.h"

// An object kind of another subsystem, with a handler that reports the flags it was given.
class Widget;
// Stands ahead of the class body because the inline GetTypeId there already uses
// QvGetTypeId<Widget>().
QV_CLASS_TYPE_NAME(Widget)

class Widget : public QvSystem::QvBase {
 public:
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<Widget>(); }
  // Accepts the base's ids as well as its own, so a Widget still answers to QvBase checks.
  bool IsTypeId(QvSystem::QvTypeId id) const override {
    return id == GetTypeId() || QvBase::IsTypeId(id);
  }
  Widget* CreateCopy() const override { return new Widget(*this); }
  int size = 0;
};

namespace {

using namespace QvSystem;
using QvRecordTest::ReadJSON;
using QvRecordTest::WriteJSON;
using QvTest::Warnings;

// Converts between a Widget entry and an object of the form {"type":"widget","size":n}. Write also
// puts the flags it received into the output, which lets a test see what the generic writer
// passed. The array methods do no conversion: VRead refuses and VWrite emits an empty array.
class WidgetHandler : public QvJSONHandlerBase {
 public:
  bool Read(QvBase& target, const std::string& key, QvJSONValue object) override {
    // Only "size" is taken from the object; the widget is a local, so the entry has to hold its
    // own value once this returns.
    Widget widget;
    widget.size = QvJSONGetInt(object, "size", true).value;
    return target.SetData<Widget>(key.c_str(), widget);
  }
  bool VRead(QvBase&, const std::string&, QvJSONValue, bool) override { return false; }
  void Write(const QvBaseData& entry, QvJSONWriter& writer, unsigned flags) override {
    writer.StartObject();
    writer.Key("type");
    writer.String("widget");
    writer.Key("size");
    // The cast is unchecked and relies on the writer choosing this handler by the entry's type id.
    writer.Int(static_cast<const QvBaseDataT<Widget>&>(entry).GetValue().size);
    writer.Key("flags");
    writer.Uint(flags);
    writer.EndObject();
  }
  void VWrite(const QvBaseData&, QvJSONWriter& writer, unsigned) override {
    writer.StartArray();
    writer.EndArray();
  }
  std::string GetName() const override { return "widget"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<Widget>(); }
  QvTypeId GetVectorTypeId() const override { return 0; }
  // An arbitrary value unlike the flags the test passes to WriteJSON, so the output shows which of
  // the two reached Write.
  unsigned GetWriteFlags() const override { return 17303; }
};

// Registers the handler once per process, on the first call. The handler is static because its
// address is given to the registry and must stay valid after the calling test ends.
WidgetHandler& RegisteredWidgetHandler() {
  static WidgetHandler handler;
  static const bool registered = QvRegisterJSONHandler(&handler);
  (void)registered;
  return handler;
}

// An object that holds no data may have no implementation object, so that case gives an empty list
// instead of a null dereference. The list holds pointers to the object's entries, so the object
// has to outlive their use.
QvSystem::QvBaseEntries Entries(const QvBase& object) {
  return object.GetImpl() ? object.GetImpl()->GetEntries() : QvSystem::QvBaseEntries();
}

// Each case adds one entry, then states the exact JSON and the type id expected after reading it
// back. Int and float need a hint, since an unhinted number is read as double; bool, string and
// double need none. Vectors use the hint of their element type, so {1, -2} as ints gets "i", the
// same as a single int.
TEST(GenericDataJSON, SingleEntriesAndTheirHints) {
  struct Case {
    const char* name;
    std::function<void(QvBase&)> add;
    const char* json;
    QvTypeId readBackId;
  };
  const Case cases[] = {
      {"int", [](QvBase& o) { o.SetData<int>("gdj int", 5); },
       R"({"gdj int":5,"qvhint":{"gdj int":"i"}})", QvGetTypeId<int>()},
      {"float", [](QvBase& o) { o.SetData<float>("gdj float", 0.1f); },
       R"({"gdj float":0.10000000149011612,"qvhint":{"gdj float":"f"}})", QvGetTypeId<float>()},
      {"double", [](QvBase& o) { o.SetData<double>("gdj double", 0.1); }, R"({"gdj double":0.1})",
       QvGetTypeId<double>()},
      {"bool", [](QvBase& o) { o.SetData<bool>("gdj bool", false); }, R"({"gdj bool":false})",
       QvGetTypeId<bool>()},
      {"string", [](QvBase& o) { o.SetData<std::string>("gdj string", "a\"b"); },
       R"({"gdj string":"a\"b"})", QvGetTypeId<std::string>()},
      {"JSON text", [](QvBase& o) { o.SetData<JSONString>("gdj text", JSONString("{\"k\":[1,2]}")); },
       R"({"gdj text":{"k":[1,2]}})", QvGetTypeId<JSONString>()},
      {"int vector", [](QvBase& o) { o.SetData<std::vector<int>>("gdj ints", {1, -2}); },
       R"({"gdj ints":[1,-2],"qvhint":{"gdj ints":"i"}})", QvGetTypeId<std::vector<int>>()},
      {"float vector", [](QvBase& o) { o.SetData<std::vector<float>>("gdj floats", {0.5f}); },
       R"({"gdj floats":[0.5],"qvhint":{"gdj floats":"f"}})", QvGetTypeId<std::vector<float>>()},
      {"double vector", [](QvBase& o) { o.SetData<std::vector<double>>("gdj doubles", {1.5, 2}); },
       R"({"gdj doubles":[1.5,2.0]})", QvGetTypeId<std::vector<double>>()},
      {"bool vector", [](QvBase& o) { o.SetData<std::vector<bool>>("gdj bools", {true, false}); },
       R"({"gdj bools":[true,false]})", QvGetTypeId<std::vector<bool>>()},
      {"string vector",
       [](QvBase& o) { o.SetData<std::vector<std::string>>("gdj strings", {"x", ""}); },
       R"({"gdj strings":["x",""]})", QvGetTypeId<std::vector<std::string>>()},
      {"non-finite double",
       [](QvBase& o) { o.SetData<double>("gdj inf", -std::numeric_limits<double>::infinity()); },
       R"({"gdj inf":-Infinity})", QvGetTypeId<double>()},
  };
  // Goes from object to text to object to text. The type id check catches a value that returns as
  // another type, and the second text shows that the value survived too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvContainer object;
    c.add(object);
    const std::string json = WriteJSON(object);
    EXPECT_EQ(json, c.json);
    QvContainer back;
    const std::string printed = Warnings([&] { EXPECT_TRUE(ReadJSON(json, back)); });
    // An object without a known "type" is kept as JSON text, which the reader says.
    if (c.readBackId != QvGetTypeId<JSONString>()) {
      EXPECT_EQ(printed, "");
    }
    ASSERT_EQ(Entries(back).size(), 1u);
    EXPECT_EQ(Entries(back)[0]->GetTypeId(), c.readBackId);
    EXPECT_EQ(WriteJSON(back), json);  // the same values
  }
  // The float 0.1f is written with the digits of its double value; narrowing under the "f" hint
  // has to give exactly 0.1f again, so plain equality is right here.
  QvContainer back;
  ASSERT_TRUE(ReadJSON(R"({"gdj float":0.10000000149011612,"qvhint":{"gdj float":"f"}})", back));
  EXPECT_EQ(back.GetData<float>(QvGetTag("gdj float")), 0.1f);
}

// SetData followed by AddData leaves two entries under one tag, written as one array. The "m" in
// "mi" tells such a run from a single vector entry, whose hint would be just "i"; without it [1,2]
// would come back as one std::vector<int>.
TEST(GenericDataJSON, RunsOfOneTagBecomeArrays) {
  QvContainer object;
  object.SetData<int>("gdj run", 1);
  object.AddData<int>("gdj run", 2);
  const std::string json = WriteJSON(object);
  EXPECT_EQ(json, R"({"gdj run":[1,2],"qvhint":{"gdj run":"mi"}})");
  QvContainer back;
  ASSERT_TRUE(ReadJSON(json, back));
  ASSERT_EQ(Entries(back).size(), 2u);
  EXPECT_EQ(static_cast<QvBaseDataT<int>*>(Entries(back)[1])->GetValue(), 2);

  // A run of vectors is an array of arrays, which comes back as JSON text.
  QvContainer vectors;
  // The hint here is "i" without "m": nested arrays are not split into entries again on reading.
  vectors.SetData<std::vector<int>>("gdj vectors", {1, 2});
  vectors.AddData<std::vector<int>>("gdj vectors", {3});
  const std::string nested = WriteJSON(vectors);
  EXPECT_EQ(nested, R"({"gdj vectors":[[1,2],[3]],"qvhint":{"gdj vectors":"i"}})");
  QvContainer text;
  EXPECT_EQ(Warnings([&] { EXPECT_TRUE(ReadJSON(nested, text)); }),
            "Warning: JSON: Can not read JSON array with key: gdj vectors, stored as JSONString\n");
  EXPECT_EQ(text.GetData<JSONString>(QvGetTag("gdj vectors")), "[[1,2],[3]]");
}

// A data name that collides with a reserved one gets one more leading underscore on writing and
// loses it on reading: "type" becomes "_type", and "__version" becomes "___version".
TEST(GenericDataJSON, ReservedNamesAndEscaping) {
  QvContainer object;
  object.SetData<std::string>("type", "mine");
  object.SetData<int>("__version", 7);
  const std::string json = WriteJSON(object);
  // Parses the text directly, without the generic reader, to see the names as they were written.
  QvJSONDocument document;
  ASSERT_TRUE(QvJSONParseDocument(document, json));
  EXPECT_EQ(QvJSONGetString(document.Root(), "_type", true).value, "mine");
  EXPECT_EQ(QvJSONGetInt(document.Root(), "___version", true).value, 7);
  QvContainer back;
  ASSERT_TRUE(ReadJSON(json, back));
  EXPECT_EQ(back.GetData<std::string>(QvGetTag("type")), "mine");
  // Its hint is found under the name as written, so the int stays an int.
  EXPECT_EQ(back.GetData<int>(QvGetTag("__version")), 7);

  // Members named like reserved names are the caller's, not data.
  QvContainer skipped;
  // "type", "version" and "qvhint" are skipped, which leaves one entry. The lone "_" keeps its
  // name, since removing the underscore would leave none, and with no hint its 1 is a double.
  ASSERT_TRUE(ReadJSON(R"({"type":"container","version":"0.91","qvhint":{},"_":1})", skipped));
  ASSERT_EQ(Entries(skipped).size(), 1u);
  EXPECT_EQ(skipped.GetData<double>(QvGetTag("_")), 1.0);

  // With the flag, '<' and '>' are replaced in keys, in strings and in strings inside arrays,
  // while '&' stays as it is.
  QvContainer angled;
  angled.SetData<std::string>("gdj a<b", "<x>&");
  angled.SetData<std::vector<std::string>>("gdj list", {"1>0"});
  EXPECT_EQ(WriteJSON(angled, kQvJSONEscapeAngleBrackets),
            R"({"gdj a&lt;b":"&lt;x&gt;&","gdj list":["1&gt;0"]})");
  EXPECT_EQ(WriteJSON(angled), R"({"gdj a<b":"<x>&","gdj list":["1>0"]})");
  QvContainer unescaped;
  // Reading does not undo the replacement: the tag and the value keep "&lt;" and "&gt;", so text
  // written with this flag does not give back the original data.
  ASSERT_TRUE(ReadJSON(WriteJSON(angled, kQvJSONEscapeAngleBrackets), unescaped));
  EXPECT_EQ(unescaped.GetData<std::string>(QvGetTag("gdj a&lt;b")), "&lt;x&gt;&");
}

// Of six entries only "gdj kept" reaches the output. The first two names and the empty name are
// not written, unsigned has no handler, and the broken JSON text does not parse as one value. An
// entry must be dropped together with its key and hint, or the document would be malformed or hint
// at a missing member.
TEST(GenericDataJSON, EntriesWithoutAFormAreLeftOutWhole) {
  QvContainer object;
  object.SetData<std::string>("SDTagData", "internal");
  object.SetData<std::string>("QvMolTitle", "a record name");
  object.SetData<std::string>("", "no name");
  object.AddData<unsigned>("gdj unsigned", 5u);
  object.SetData<JSONString>("gdj broken", JSONString("{\"a\":"));
  object.SetData<int>("gdj kept", 1);
  std::string json;
  const std::string printed = Warnings([&] { json = WriteJSON(object); });
  EXPECT_NE(printed.find("Warning: JSON: Can not write object with key: gdj unsigned, no handler "
                         "for internal generic data type: 0x2b9fff192bd4c83e\n"),
            std::string::npos);
  EXPECT_NE(printed.find("Warning: JSON: Can not write JSON text with key: gdj broken, it is not "
                         "one JSON value\n"),
            std::string::npos);
  // No key is left without its value.
  EXPECT_EQ(json, R"({"gdj kept":1,"qvhint":{"gdj kept":"i"}})");

  // With nothing to hint at, the "qvhint" member is left out as well.
  QvContainer empty;
  EXPECT_EQ(WriteJSON(empty), "{}");

  // JSON text is written in compact form, with the spellings of non-finite numbers that
  // other readers accept.
  QvContainer text;
  // The stored text is parsed and written anew, not copied: the spaces go and Inf becomes
  // Infinity.
  text.SetData<JSONString>("gdj spaced", JSONString(" [ Inf , -Inf , 1 ] "));
  EXPECT_EQ(WriteJSON(text), R"({"gdj spaced":[Infinity,-Infinity,1]})");
}

// An "i" hint truncates toward zero, so 3.7 gives 3 and -3.7 gives -3. The range test allows for
// the truncation: 2147483647.5 still fits as 2147483647, whereas 1e10 does not and stays a double
// with a warning. A float hint has no such fallback, so 1e300 becomes infinity silently. An "m" on
// a plain number changes nothing.
TEST(GenericDataJSON, NumbersFollowTheirHints) {
  struct Case { const char* json; const char* warning; QvTypeId id; double value; };
  const Case cases[] = {
      {R"({"n":3.7,"qvhint":{"n":"i"}})", "", QvGetTypeId<int>(), 3},
      {R"({"n":-3.7,"qvhint":{"n":"mi"}})", "", QvGetTypeId<int>(), -3},
      {R"({"n":1e10,"qvhint":{"n":"i"}})",
       "Warning: JSON: Numeric value out of range for integer, key: n, ignoring hint\n",
       QvGetTypeId<double>(), 1e10},
      {R"({"n":2147483647.5,"qvhint":{"n":"i"}})", "", QvGetTypeId<int>(), 2147483647},
      {R"({"n":1e300,"qvhint":{"n":"f"}})", "", QvGetTypeId<float>(),
       std::numeric_limits<double>::infinity()},
      {R"({"n":0.1,"qvhint":{"n":"if"}})", "", QvGetTypeId<int>(), 0},  // 'i' wins over 'f'
      {R"({"n":5})", "", QvGetTypeId<double>(), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    QvContainer object;
    EXPECT_EQ(Warnings([&] { EXPECT_TRUE(ReadJSON(c.json, object)); }), c.warning);
    ASSERT_EQ(Entries(object).size(), 1u);
    EXPECT_EQ(Entries(object)[0]->GetTypeId(), c.id);
    const unsigned n = QvGetTag("n");
    // The getter has to match the stored type, so the expected id selects it; int and float both
    // widen to double without loss.
    const double value = c.id == QvGetTypeId<int>()     ? object.GetData<int>(n)
                         : c.id == QvGetTypeId<float>() ? object.GetData<float>(n)
                                                        : object.GetData<double>(n);
    EXPECT_EQ(value, c.value);
  }
}

// Separates input that fails the read from input that only warns. The first element sets the type
// of an array, and a later element of another type is an error. Nulls and empty arrays are
// dropped, and objects or arrays with no reader are kept as JSONString. A "type" that is not a
// string, a malformed hint, or a repeated key whose values differ in type makes ReadJSON return
// false.
TEST(GenericDataJSON, ArraysAndObjectsThatCannotBeReadOrStored) {
  struct Case { const char* json; bool ok; const char* warning; };
  const Case cases[] = {
      {R"({"a":["x",1]})", false,
       "Warning: JSON: Heterogenous array of data found, key: a, expected type: string\n"},
      {R"({"a":[1,true]})", false,
       "Warning: JSON: Heterogenous array of data found, key: a, expected type: number\n"},
      {R"({"a":[true,"x"]})", false,
       "Warning: JSON: Heterogenous array of data found, key: a, expected type: boolean\n"},
      {R"({"a":null})", true, "Warning: JSON: Null value ignored, key: a\n"},
      {R"({"a":[]})", true, "Warning: JSON: Empty array ignored, key: a\n"},
      {R"({"a":{"x":1}})", true,
       "Warning: JSON: Can not read JSON object with key: a, stored as JSONString\n"},
      {R"({"a":{"type":"no such kind"}})", true,
       "Warning: JSON: Can not read JSON object with key: a, stored as JSONString\n"},
      {R"({"a":{"type":5}})", false, "Warning: JSON: expects type of: string, key: type\n"},
      {R"({"a":[{"type":"x"},{"type":"y"}]})", true,
       "Warning: JSON: Can not read JSON array of objects with key: a, stored as JSONString\n"},
      {R"({"a":[{"type":"x"},3]})", true,
       "Warning: JSON: Can not read JSON array of objects with key: a, stored as JSONString\n"},
      {R"({"a":[null]})", true,
       "Warning: JSON: Can not read JSON array with key: a, stored as JSONString\n"},
      {R"({"a":1,"qvhint":[]})", false, "Warning: JSON: must be an object type, key: qvhint\n"},
      {R"({"a":1,"qvhint":{"a":1}})", false, "Warning: JSON: expects type of: string, key: a\n"},
      {R"({"a":1,"a":"x"})", false,
       "Warning: data type mismatch found when using generic data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    QvContainer object;
    // Starts as the opposite of the expected result, so the check passes only if the lambda really
    // assigned it.
    bool ok = !c.ok;
    EXPECT_EQ(Warnings([&] { ok = ReadJSON(c.json, object); }), c.warning);
    EXPECT_EQ(ok, c.ok);
  }

  // JSON text goes back out as it came in.
  QvContainer kept;
  Warnings([&] { ReadJSON(R"({"gdj kept":{"x":[1,{"y":null}],"s":"\u00e9"}})", kept); });
  EXPECT_EQ(WriteJSON(kept), "{\"gdj kept\":{\"x\":[1,{\"y\":null}],\"s\":\"\xC3\xA9\"}}");
}

// With "m" each element becomes an entry: two strings from "s" and two floats from "d", where "mf"
// also narrows them. "b" has no hint and stays one std::vector<bool>, making 2 + 2 + 1 = 5 entries
// in document order.
TEST(GenericDataJSON, ArraysWithTheRunHintBecomeSeparateEntries) {
  QvContainer object;
  ASSERT_TRUE(ReadJSON(R"({"s":["a","b"],"d":[1.5,2],"b":[true],"qvhint":{"s":"m","d":"mf"}})",
                       object));
  ASSERT_EQ(Entries(object).size(), 5u);
  const QvTypeId ids[] = {QvGetTypeId<std::string>(), QvGetTypeId<std::string>(),
                          QvGetTypeId<float>(), QvGetTypeId<float>(),
                          QvGetTypeId<std::vector<bool>>()};
  for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(Entries(object)[k]->GetTypeId(), ids[k]) << k;
  EXPECT_EQ(static_cast<QvBaseDataT<float>*>(Entries(object)[3])->GetValue(), 2.0f);
}

// Inputs the fuzzer found where what was read did not write out a document that reads back
// to the same data.
TEST(GenericDataJSON, WhatWasReadWritesADocumentThatReadsBack) {
  struct Case { std::string json; const char* rewritten; const char* why; };
  // Both names end at their zero byte and become the tag "k". The second value replaces the first,
  // so one member with 2.0 is written.
  const Case cases[] = {
      {"{\"k\\u0000a\":1,\"k\\u0000b\":2}", R"({"k":2.0})",
       "names that differ only after a zero byte name one tag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvContainer object;
    ASSERT_TRUE(ReadJSON(c.json, object));
    // The rewritten text may differ from the input, so stability is tested from here on: reading
    // the first output and writing it again must reproduce it.
    const std::string first = WriteJSON(object);
    EXPECT_EQ(first, c.rewritten);
    QvContainer again;
    ASSERT_TRUE(ReadJSON(first, again));
    EXPECT_EQ(WriteJSON(again), first);
  }
}

TEST(GenericDataJSON, HandlersWriteWithTheirOwnFlags) {
  // Registration has to come before the lookups and the WriteJSON call below, which find the
  // handler through the registry.
  RegisteredWidgetHandler();
  EXPECT_EQ(QvGetJSONHandler("widget"), &RegisteredWidgetHandler());
  EXPECT_EQ(QvGetJSONHandlerByTypeId(QvGetTypeId<Widget>()), &RegisteredWidgetHandler());
  EXPECT_EQ(QvGetJSONHandler("no such handler"), nullptr);

  Widget widget;
  widget.size = 3;
  QvContainer object;
  object.SetData<Widget>("gdj widget", widget);
  object.AddData<Widget>("gdj widget", widget);
  // The caller passes the angle bracket flag, yet both objects show 17303: a handler's Write gets
  // the handler's own flags. Two entries under one tag form a run, so Write is called for each,
  // and the hint is "m" alone.
  const std::string json = WriteJSON(object, kQvJSONEscapeAngleBrackets);
  EXPECT_EQ(json, R"({"gdj widget":[{"type":"widget","size":3,"flags":17303},)"
                  R"({"type":"widget","size":3,"flags":17303}],"qvhint":{"gdj widget":"m"}})");
  QvContainer back;
  ASSERT_TRUE(ReadJSON(json, back));
  ASSERT_EQ(Entries(back).size(), 1u);  // the handler reads no arrays: kept as text
  EXPECT_EQ(Entries(back)[0]->GetTypeId(), QvGetTypeId<JSONString>());

  // A single object is matched to its handler by "type", and Read then stores a real Widget.
  QvContainer single;
  ASSERT_TRUE(ReadJSON(R"({"w":{"type":"widget","size":9}})", single));
  EXPECT_EQ(single.GetData<Widget>(QvGetTag("w")).size, 9);
}

}  // namespace
