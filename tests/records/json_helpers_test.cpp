/*
 * Pins down the JSON layer from text to values and back: parsing with its exact warnings, typed
 * lookups, version and rounding helpers, the writer, and the packed storage of unsigned arrays.
 * Most tests run a table of cases and capture the printed warnings, so the wording of a message is
 * part of what is checked. The writer tests feed their output to the parser where a round trip
 * matters. The packing tests parse the same text with and without packing and use the plain parse
 * as the reference.
 */
#include "records/json_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "record_test_util.h"
#include "tests/support/warnings.h"

namespace {

using namespace QvSystem;
using QvTest::Warnings;

// Error offsets count bytes from zero: in {"a":1,} the closing brace that stands where a name
// should be is at 7. An array at the top is well-formed JSON, so it gets a warning of its own
// without an offset.
TEST(JSONHelpers, ParsingWantsOneObject) {
  struct Case { std::string text; bool ok; const char* warning; };
  const Case cases[] = {
      {"", false, "Warning: JSON: parse error offset 0: The document is empty.\n"},
      {"{} x", false,
       "Warning: JSON: parse error offset 3: The document root must not be followed by other "
       "values.\n"},
      {"[1,2]", false, "Warning: JSON: Top level document must be an object\n"},
      {"{\"a\":1,}", false, "Warning: JSON: parse error offset 7: Missing a name for object member.\n"},
      {"{\"a\":1} // note", false,
       "Warning: JSON: parse error offset 8: The document root must not be followed by other "
       "values.\n"},
      {" {\"a\":[1,{\"b\":null}]} \t\r\n", true, ""},
      {"{\"a\":NaN,\"b\":-Infinity,\"c\":Inf}", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QvJSONDocument document;
    // Starts as the opposite of the expected result, so the check below passes only if the call
    // really assigned it.
    bool ok = !c.ok;
    EXPECT_EQ(Warnings([&] { ok = QvJSONParseDocument(document, c.text.c_str()); }), c.warning);
    EXPECT_EQ(ok, c.ok);
  }
}

TEST(JSONHelpers, DeepDocumentsAreRefusedWithoutRecursion) {
  // Small texts can nest far deeper than any reader could follow.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  QvJSONDocument document;
  bool ok = true;
  EXPECT_EQ(Warnings([&] { ok = QvJSONParseDocument(document, deep); }),
            "Warning: JSON: document nested more than 512 levels deep\n");
  EXPECT_FALSE(ok);

  // The object counts as a level too: 1 + 511 arrays makes exactly the 512 that are still
  // accepted. The document was refused a moment ago and is used again here.
  const std::string fits = "{\"a\":" + std::string(511, '[') + std::string(511, ']') + "}";
  EXPECT_TRUE(QvJSONParseDocument(document, fits));
  // An unclosed one is a syntax error like any other.
  EXPECT_FALSE(
      Warnings([&] { ok = QvJSONParseDocument(document, std::string(100000, '[')); }).empty());
  EXPECT_FALSE(ok);
}

TEST(JSONHelpers, TypedLookups) {
  QvJSONDocument document;
  ASSERT_TRUE(QvJSONParseDocument(
      document,
      R"({"int":3,"three":3.0,"big":3000000000,"neg":-1,"max":4294967295,"text":"a\u0000b",)"
      R"("yes":true,"word":"true","inf":-Infinity,"nan":NaN,"list":[1],"obj":{}})"));
  const QvJSONValue root = document.Root();
  struct Case {
    const char* call;
    std::function<QvJSONValueResult<double>()> lookup;
    // The two flags are independent. A member of the wrong type is both found and in error, a
    // missing required one is only in error, and a missing optional one is neither. In the cases
    // below the value is 0 whenever the lookup fails.
    bool found, error;
    double value;
    const char* warning;
  };
  // Brings the int, unsigned and bool results to one type so that a single table can hold them. A
  // double represents every 32-bit integer exactly, so nothing is lost in the comparison.
  auto asDouble = [](auto result) {
    QvJSONValueResult<double> r;
    r.found = result.found;
    r.error = result.error;
    r.value = static_cast<double>(result.value);
    return r;
  };
  // The last argument says whether the member is required, and it matters only when the member is
  // absent: an optional "text" read as a double is still an error. Integers are judged by how they
  // are written and by range, so 3.0 is refused and 3000000000 is too large for a signed int,
  // while GetDouble takes a plain 3.
  const Case cases[] = {
      {"GetInt 3", [&] { return asDouble(QvJSONGetInt(root, "int", true)); }, true, false, 3, ""},
      {"GetInt 3.0", [&] { return asDouble(QvJSONGetInt(root, "three", true)); }, true, true, 0,
       "Warning: JSON: expects type of: integer, key: three\n"},
      {"GetInt 3000000000", [&] { return asDouble(QvJSONGetInt(root, "big", true)); }, true, true,
       0, "Warning: JSON: expects type of: integer, key: big\n"},
      {"GetUnsigned -1", [&] { return asDouble(QvJSONGetUnsigned(root, "neg", true)); }, true, true,
       0, "Warning: JSON: expects type of: unsigned, key: neg\n"},
      {"GetUnsigned max", [&] { return asDouble(QvJSONGetUnsigned(root, "max", true)); }, true,
       false, 4294967295.0, ""},
      {"GetDouble 3", [&] { return QvJSONGetDouble(root, "int", true); }, true, false, 3.0, ""},
      {"GetDouble text", [&] { return QvJSONGetDouble(root, "text", false); }, true, true, 0,
       "Warning: JSON: expects type of: Double, key: text\n"},
      {"GetBool true", [&] { return asDouble(QvJSONGetBool(root, "yes", true)); }, true, false, 1,
       ""},
      {"GetBool \"true\"", [&] { return asDouble(QvJSONGetBool(root, "word", true)); }, true, true,
       0, "Warning: JSON: expects type of: boolean, key: word\n"},
      {"optional absent", [&] { return QvJSONGetDouble(root, "none", false); }, false, false, 0, ""},
      {"required absent", [&] { return QvJSONGetDouble(root, "none", true); }, false, true, 0,
       "Warning: JSON: missing required attribute, key: none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    QvJSONValueResult<double> result;
    EXPECT_EQ(Warnings([&] { result = c.lookup(); }), c.warning);
    EXPECT_EQ(result.found, c.found);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.value, c.value);
  }

  EXPECT_EQ(QvJSONGetDouble(root, "inf", true).value, -std::numeric_limits<double>::infinity());
  // NaN compares unequal to itself, so EXPECT_EQ could not check this one.
  EXPECT_TRUE(std::isnan(QvJSONGetDouble(root, "nan", true).value));
  // The explicit length 3 is needed, as a plain literal would end at the zero byte and compare
  // only "a".
  EXPECT_EQ(QvJSONGetString(root, "text", true).value, std::string("a\0b", 3));
  EXPECT_EQ(QvJSONGetArray(root, "list", true).value.Size(), 1u);
  EXPECT_TRUE(QvJSONGetObject(root, "obj", true).value.IsObject());
  QvJSONValueResult<QvJSONValue> wrong;
  EXPECT_EQ(Warnings([&] { wrong = QvJSONGetArray(root, "obj", true); }),
            "Warning: JSON: must be an array type, key: obj\n");
  EXPECT_TRUE(wrong.error);
  // After a type error the value is an invalid handle and not the object that was found, so
  // callers have to look at the error flag first.
  EXPECT_FALSE(wrong.value.IsValid());
  EXPECT_EQ(Warnings([&] { wrong = QvJSONGetObject(root, "list", true); }),
            "Warning: JSON: must be an object type, key: list\n");
}

TEST(JSONHelpers, RepeatedNamesFindTheFirstMember) {
  QvJSONDocument document;
  ASSERT_TRUE(QvJSONParseDocument(document, R"({"a":1,"b":2,"a":3})"));
  EXPECT_EQ(QvJSONGetInt(document.Root(), "a", true).value, 1);
  // Index 2 is the second "a": the repeated member stays in the document and only the lookup by
  // name passes over it.
  EXPECT_EQ(document.Root().MemberName(2), "a");  // the order of the text is kept
}

TEST(JSONHelpers, VersionsAcceptOnlyMajorZero) {
  // What counts is the text before the first dot, which has to be exactly "0". So 0.99.1 passes
  // although it is higher than the reader's own 0.91, while "00.91" and a leading space do not.
  for (const char* version : {"0", "0.5", "0.91", "0.99.1"}) {
    SCOPED_TRACE(version);
    EXPECT_EQ(Warnings([&] { EXPECT_TRUE(QvJSONCheckVersion(version)); }), "");
  }
  for (const char* version : {"", ".91", "00.91", "1.0", " 0.91"}) {
    SCOPED_TRACE(version);
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(QvJSONCheckVersion(version)); }),
              std::string("Warning: JSON: document version ") + version +
                  ", not compatible with current reader version: 0.91\n");
  }
}

TEST(JSONHelpers, EscapingAndRounding) {
  std::string text = "a<b>&c<<";
  // The ampersand is left alone, and the replacements contain no angle brackets, so escaped text
  // has nothing more to replace.
  EXPECT_EQ(QvEscapeAngleBrackets(text), "a&lt;b&gt;&c&lt;&lt;");
  EXPECT_EQ(QvEscapeAngleBrackets(text), "a&lt;b&gt;&c&lt;&lt;");  // a second pass changes nothing

  const double inf = std::numeric_limits<double>::infinity();
  struct Case { double value; int scale; double rounded; };
  // Halves go up, towards positive infinity: 2.5 becomes 3 but -2.5 becomes -2, and 0.125 at scale
  // 4 is 0.5, which goes to 1 and back to 0.25. 4503599627370497 is 2^52 + 1, where doubles are 1
  // apart; adding a half there would give a tie that rounds to the even neighbour ending in 498. A
  // scale of 0 returns the value as it came.
  const Case cases[] = {
      {1.0000049, 100000, 1.0},
      {2.5, 1, 3.0},
      {-2.5, 1, -2.0},
      {0.125, 4, 0.25},
      {-0.125, 4, 0.0},
      {1.234567891, 100000000, 1.23456789},
      {inf, 100000, inf},
      {-inf, 1, -inf},
      {1e300, 100000000, 1e300},  // scaling would overflow: nothing to round at that size
      {4503599627370497.0, 1, 4503599627370497.0},
      {7.5, 0, 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(QvRoundToPrecision(c.value, c.scale), c.rounded);
  }
  EXPECT_TRUE(std::isnan(QvRoundToPrecision(std::nan(""), 100)));
}

TEST(JSONWriter, DoublesReadBackExactly) {
  // Found by fuzzing: the shortest text of this double reads back one unit off unless the
  // number parser works in full precision.
  const double values[] = {4.4444444444444439e38, 0.1, 1.0 / 3.0, 2.2250738585072014e-308,
                           4.9e-324, 1.7976931348623157e308, 123456789.12345678};
  for (double value : values) {
    SCOPED_TRACE(value);
    QvJSONWriter writer;
    writer.StartObject();
    writer.Key("v");
    writer.Double(value);
    writer.EndObject();
    QvJSONDocument document;
    ASSERT_TRUE(QvJSONParseDocument(document, writer.GetText()));
    // Compared exactly and not with a tolerance, since an error of one unit in the last place is
    // what the test looks for.
    EXPECT_EQ(QvJSONGetDouble(document.Root(), "v", true).value, value);
  }
}

TEST(JSONHelpers, NumbersReadAsWritten) {
  struct Case { const char* text; double value; bool isInt; };
  // IsInt holds for plain integers in the signed 32-bit range: -2147483648 is inside and
  // 2147483648 just outside, and a fraction or an exponent rules a number out even when its value
  // is zero. 18446744073709551615 is the largest 64-bit unsigned value and 18446744073709551616 is
  // one more; as doubles both are 2^64.
  const Case cases[] = {
      {"0E44", 0.0, false},  // zero with an exponent stays zero
      {"0.000e99", 0.0, false},
      {"-0.0", -0.0, false},
      {"1e-400", 0.0, false},
      {"2.2250738585072011e-308", 2.2250738585072011e-308, false},
      {"-2147483648", -2147483648.0, true},
      {"2147483648", 2147483648.0, false},
      {"18446744073709551616", 18446744073709551616.0, false},
      {"1.5", 1.5, false},
      {"0", 0.0, true},
      {"4294967296", 4294967296.0, false},
      {"9999999999999999999", 9999999999999999999.0, false},  // the longest plain integer
      {"18446744073709551615", 18446744073709551615.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QvJSONDocument document;
    ASSERT_TRUE(QvJSONParseDocument(document, std::string("{\"v\":") + c.text + "}"));
    const QvJSONValue value = document.Root().FindMember("v");
    EXPECT_EQ(value.GetDouble(), c.value);
    // -0.0 equals 0.0, so the comparison above would not notice a lost sign.
    EXPECT_EQ(std::signbit(value.GetDouble()), std::signbit(c.value));
    EXPECT_EQ(value.IsInt(), c.isInt);
  }
}

TEST(JSONWriter, UintArraysMatchElementByElement) {
  const uint32_t values[] = {0, 7, 4294967295u, 10, 999999999};
  QvJSONWriter bulk, single;
  for (QvJSONWriter* writer : {&bulk, &single}) {
    writer->StartObject();
    writer->Key("e");
    if (writer == &bulk) {
      // A count of 0 has to give a complete empty array, the same as a start followed directly by
      // an end.
      writer->UintArray(values, 0);
      writer->Key("a");
      writer->UintArray(values, std::size(values));
    } else {
      writer->StartArray();
      writer->EndArray();
      writer->Key("a");
      writer->StartArray();
      for (uint32_t value : values) writer->Uint(value);
      writer->EndArray();
    }
    // A member after the array shows that the bulk call leaves the writer ready to place the next
    // comma and name.
    writer->Key("after");
    writer->Uint(1);
    writer->EndObject();
  }
  EXPECT_EQ(bulk.GetText(), single.GetText());
  // The literal text guards against both ways of writing being wrong in the same manner.
  EXPECT_EQ(bulk.GetText(), R"({"e":[],"a":[0,7,4294967295,10,999999999],"after":1})");
}

TEST(JSONWriter, CompactTextWithShortestAndNonFiniteNumbers) {
  QvJSONWriter writer;
  writer.StartObject();
  writer.Key("f");
  // The float is widened to double before it is written, so the shortest text is that of the
  // widened value, 0.10000000149011612, and not 0.1.
  writer.Double(0.1f);
  writer.Key("d");
  writer.Double(0.1);
  writer.Key("n");
  writer.StartArray();
  writer.Double(std::nan(""));
  writer.Double(std::numeric_limits<double>::infinity());
  writer.Double(-std::numeric_limits<double>::infinity());
  // Written as 1.0 and not 1, which keeps it a non-integer for a reader that goes by the form of
  // the number.
  writer.Double(1.0);
  writer.Int(-7);
  writer.Uint(4294967295u);
  writer.Bool(false);
  writer.Null();
  writer.EndArray();
  writer.Key("s");
  // Five bytes are passed with their count: q, a quote, a backslash, a newline and a zero byte,
  // which a plain C string would drop.
  writer.String(std::string("q\"\\\n\0", 5));
  writer.Key("raw");
  // The text goes in unquoted and unescaped, so the caller must pass a complete JSON value.
  writer.RawValue("[1,{}]");
  writer.EndObject();
  EXPECT_EQ(writer.GetText(),
            R"({"f":0.10000000149011612,"d":0.1,"n":[NaN,Infinity,-Infinity,1.0,-7,4294967295,)"
            R"(false,null],"s":"q\"\\\n\u0000","raw":[1,{}]})");

  QvJSONDocument document;
  ASSERT_TRUE(QvJSONParseDocument(document, writer.GetText()));
  EXPECT_EQ(QvJSONValueToString(document.Root()), writer.GetText());
}

// The numbers of a packed array, as text; "-" for an array that was built as any other.
std::string PackedText(const QvJSONDocument& document, QvJSONValue array) {
  const auto packed = document.PackedArray(array);
  // No list means the array was not packed, which differs from an array whose numbers are all
  // there.
  if (!packed) return "-";
  std::string text;
  for (const uint32_t value : *packed) text += (text.empty() ? "" : ",") + std::to_string(value);
  return text;
}

TEST(JSONDocument, PackedArraysHoldPlainUnsignedNumbersOnly) {
  struct Case {
    const char* array;
    const char* packed;
  };
  // One unsuitable element is enough to have the whole array built in the usual way, even when it
  // comes last: 4294967296 is one above the 32-bit maximum, and -0 fails for its minus sign.
  // Spaces between the numbers do no harm, and an empty array is not packed.
  const Case cases[] = {
      {"[0,7,4294967295,10]", "0,7,4294967295,10"},
      {"[5]", "5"},
      {"[]", "-"},
      {"[1,2,4294967296]", "-"},
      {"[1,2,-3]", "-"},
      {"[1,2,-0]", "-"},
      {"[1,2.5,3]", "-"},
      {"[1,2e1]", "-"},
      {"[1,NaN]", "-"},
      {"[1,\"2\"]", "-"},
      {"[1,null]", "-"},
      {"[1,{}]", "-"},
      {"[1, 2,3]", "1,2,3"},
      {"[ 1,2 ]", "1,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    // The second array always qualifies, so it shows that whatever happened to the first leaves
    // later packing intact.
    const std::string text = std::string("{\"a\":") + c.array + ",\"b\":[9,8]}";
    QvJSONDocument packed, plain;
    ASSERT_TRUE(packed.Parse(text, QvJSONNumbers::NonFiniteAllowed, QvJSONArrays::PackUnsigned).ok);
    ASSERT_TRUE(plain.Parse(text).ok);
    const QvJSONValue array = packed.Root().FindMember("a");
    EXPECT_EQ(PackedText(packed, array), c.packed);
    EXPECT_EQ(PackedText(packed, packed.Root().FindMember("b")), "9,8");
    // A packed array is an empty one in the document; any other is built whole.
    if (std::string(c.packed) != "-") {
      EXPECT_TRUE(array.IsArray());
      // The size is 0 although there are numbers, so code that parses with packing has to ask
      // PackedArray before it trusts Size.
      EXPECT_EQ(array.Size(), 0u);
    } else {
      EXPECT_EQ(QvJSONValueToString(array), QvJSONValueToString(plain.Root().FindMember("a")));
    }
    EXPECT_EQ(PackedText(plain, plain.Root().FindMember("b")), "-");
  }
  // Arrays inside arrays, beside empty ones, each find their own numbers.
  QvJSONDocument document;
  // Parse itself takes an array at the top; the demand for an object belongs to
  // QvJSONParseDocument.
  ASSERT_TRUE(document
                  .Parse("[[],[1,2],{\"x\":[3]},[],[[4,5],[]],[6,-1]]",
                         QvJSONNumbers::NonFiniteAllowed, QvJSONArrays::PackUnsigned)
                  .ok);
  const QvJSONValue root = document.Root();
  EXPECT_EQ(PackedText(document, root[0]), "-");
  EXPECT_EQ(PackedText(document, root[1]), "1,2");
  EXPECT_EQ(PackedText(document, root[2].FindMember("x")), "3");
  EXPECT_EQ(PackedText(document, root[3]), "-");
  EXPECT_EQ(PackedText(document, root[4][0]), "4,5");
  EXPECT_EQ(PackedText(document, root[4][1]), "-");
  // The 6 was read before -1 ruled packing out, and it must still appear in the array that is
  // built instead.
  EXPECT_EQ(QvJSONValueToString(root[5]), "[6,-1]");
}

TEST(JSONDocument, PackingParsesFailAsAnyOther) {
  // Errors in, right after and beyond runs of plain numbers: the same offset and text either way.
  const std::string texts[] = {"[1,2,,3]",
                               "[1,2,01]",
                               "[1,2,3",
                               "[1,2,3,]",
                               "[1,2,3]]",
                               "[1,2,3 4]",
                               "[1,2,-]",
                               "[1,2,3.]",
                               "[1,2,\"x]",
                               std::string("[1,2,3,\0,4]", 11),
                               "\xEF\xBB\xBF[1,2,x]",
                               "[1,2,3] 4",
                               "{\"a\":[1,2,3}",
                               "[1,2,1e999]"};
  // The string with a zero byte carries its length of 11, and the one with a byte order mark has
  // three bytes before its first bracket; both could shift an offset if the two ways of parsing
  // counted differently.
  for (const std::string& view : texts) {
    SCOPED_TRACE(view);
    for (const QvJSONNumbers numbers :
         {QvJSONNumbers::NonFiniteAllowed, QvJSONNumbers::FiniteOnly}) {
      QvJSONDocument packed, plain;
      const QvJSONParseResult a = packed.Parse(view, numbers, QvJSONArrays::PackUnsigned);
      // The plain parse serves as the reference, so the expected offsets and messages need not be
      // spelled out here.
      const QvJSONParseResult b = plain.Parse(view, numbers);
      EXPECT_EQ(a.ok, b.ok);
      EXPECT_EQ(a.errorOffset, b.errorOffset);
      EXPECT_EQ(a.errorText, b.errorText);
    }
  }
  const std::string deep = std::string(600, '[') + "1,2" + std::string(600, ']');
  QvJSONDocument document;
  // 600 levels exceed the limit of 512 and the innermost array holds plain numbers, so packing
  // must not get round the depth check. Parse reports this in a flag of its result.
  EXPECT_TRUE(
      document.Parse(deep, QvJSONNumbers::NonFiniteAllowed, QvJSONArrays::PackUnsigned).tooDeep);
}

}  // namespace
