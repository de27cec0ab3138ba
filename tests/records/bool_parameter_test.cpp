/*
 * Checks a boolean parameter in its three forms: typed values, their texts and a compact binary
 * form. Values and defaults are kept as separate lists, and a lookup falls back to the defaults
 * only while no value is set. Typed setters show up in both forms at once, whereas added texts
 * reach the typed lists only through Synchronize(). Serialized() and Deserialize() drive the
 * binary form directly, and ParameterWriter and ParameterReader carry the same bytes as the body
 * of a tagged record.
 */
#include "records/bool_parameter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "parameter_test_kinds.h"
#include "record_test_util.h"
#include "records/generic_record_fxns.h"
#include "records/record_reader.h"

namespace {

using namespace QvSystem;
using QvParameterTest::Drain;
using QvRecordTest::ByteStream;
using QvRecordTest::Hex;
using QvRecordTest::ToHex;
using Bools = std::vector<bool>;
using Texts = std::vector<std::string>;

// The buffer is sized first by GetSerializedSize(), and Serialize() must report exactly that many
// bytes, so the two have to change together.
std::string Serialized(const QvParameter& p) {
  std::string bytes(p.GetSerializedSize(), '\0');
  EXPECT_EQ(p.Serialize(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()),
            bytes.size());
  return bytes;
}

// Returns the number of bytes consumed, which can be less than the input. A caller that needs the
// whole input read must compare the two.
std::size_t Deserialize(QvParameter& p, const std::string& bytes) {
  return p.Deserialize(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(BoolParameter, DefaultValuesAndTheirWords) {
  QvBoolParameter p("-perceive", true);
  EXPECT_EQ(p.GetName(), "-perceive");
  EXPECT_EQ(p.GetTypeName(), "bool");
  EXPECT_EQ(p.GetDefault(0), "true");
  EXPECT_FALSE(p.HasValue(0));
  bool value = false;
  EXPECT_TRUE(p.Get(0, value));  // through the default
  EXPECT_TRUE(value);

  EXPECT_TRUE(p.SetValue(false));
  EXPECT_TRUE(p.Get(0, value));
  EXPECT_FALSE(value);
  EXPECT_EQ(Drain(p.GetValuesOrDefaults()), (Bools{false}));

  // Commas and blanks both separate words. The texts come back as "true" and "false", not as the
  // words given.
  EXPECT_TRUE(p.SetValues("yes, no on"));
  EXPECT_EQ(Drain(p.GetValues()), (Bools{true, false, true}));
  EXPECT_EQ(Drain(p.GetValueTexts()), (Texts{"true", "false", "true"}));
  // The list is taken whole or not at all: "yes" is valid, but "maybe" makes the call fail and the
  // three earlier values stay.
  EXPECT_FALSE(p.SetValues("yes maybe"));
  EXPECT_EQ(Drain(p.GetValues()), (Bools{true, false, true}));

  // A literal is a text, not a pointer taken as true.
  EXPECT_TRUE(p.SetValue("false"));
  EXPECT_EQ(Drain(p.GetValueTexts()), (Texts{"false"}));
  EXPECT_FALSE(p.SetValue("maybe"));
  // The cast gives the null a text type, so the text overload is the one that must refuse it.
  EXPECT_FALSE(p.SetValue(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(p.IsLegal("maybe"));
  EXPECT_TRUE(p.IsLegal("OFF"));
}

TEST(BoolParameter, IsSetToReadsTheWord) {
  QvBoolParameter p("-x", false);
  EXPECT_TRUE(p.IsSetTo("no"));  // the default, no values yet
  EXPECT_TRUE(p.IsSetTo("0"));
  EXPECT_FALSE(p.IsSetTo("yes"));
  // A word that is neither true nor false matches nothing, so a false result from IsSetTo()
  // doesn't mean that the opposite is set.
  EXPECT_FALSE(p.IsSetTo("maybe"));
  p.SetValue(true);
  EXPECT_TRUE(p.IsSetTo("On"));
  EXPECT_FALSE(p.IsSetTo("no"));  // values present: the default does not count
  p.SetValue(false);
  EXPECT_TRUE(p.IsSetTo("no"));
}

// Rules are refused rather than stored, which is why the lists stay empty and both values remain
// legal even after "false" was named as illegal.
TEST(BoolParameter, TakesNoRulesSoEveryValueIsLegal) {
  QvBoolParameter p("-x", false);
  EXPECT_FALSE(p.AddLegalValue("true"));
  EXPECT_FALSE(p.AddIllegalValue("false"));
  EXPECT_FALSE(p.AddLegalRange("false", "false"));
  EXPECT_FALSE(p.AddIllegalRange("true", "true"));
  EXPECT_EQ(Drain(p.GetLegalValues()), Texts{});
  EXPECT_EQ(Drain(p.GetLegalRanges()).size(), 0u);
  EXPECT_TRUE(p.IsLegal(true));
  EXPECT_TRUE(p.IsLegal(false));
}

TEST(BoolParameter, TextFormsWaitForSynchronize) {
  QvBoolParameter p("-x", false);
  EXPECT_TRUE(p.AddValue(std::string("true")));
  // The text is already listed, but there is no typed value until Synchronize() converts it.
  EXPECT_FALSE(p.HasValue(0));
  EXPECT_EQ(Drain(p.GetValueTexts()), (Texts{"true"}));
  EXPECT_TRUE(p.AddDefault(std::string("yes")));
  EXPECT_TRUE(p.Synchronize());
  EXPECT_EQ(Drain(p.GetValues()), (Bools{true}));
  // The added default follows the one from the constructor instead of replacing it.
  EXPECT_EQ(Drain(p.GetDefaults()), (Bools{false, true}));
}

TEST(BoolParameter, BinaryForm) {
  QvBoolParameter p("-x", true);
  p.SetValue(true);
  p.AddValue(false);
  const std::string bytes = Serialized(p);
  // Two blocks, values then defaults, each a header byte, a four-byte count and one byte per
  // entry. Here 01, count 2 with the low byte first, 01 00, then 01, count 1, 01: 7 + 6 = 13
  // bytes. The name is not part of the form.
  EXPECT_EQ(ToHex(bytes), "01 02 00 00 00 01 00 01 01 00 00 00 01");

  QvBoolParameter q("-x", false);
  EXPECT_EQ(Deserialize(q, bytes), 13u);
  EXPECT_EQ(Drain(q.GetValues()), (Bools{true, false}));
  // The default given to the constructor is replaced, not added to.
  EXPECT_EQ(Drain(q.GetDefaults()), (Bools{true}));
  // The texts follow what was read, so Synchronize keeps it.
  EXPECT_EQ(q.GetDefault(0), "true");
  EXPECT_EQ(Drain(q.GetValueTexts()), (Texts{"true", "false"}));
  EXPECT_TRUE(q.Synchronize());
  EXPECT_EQ(Drain(q.GetValues()), (Bools{true, false}));
  EXPECT_EQ(Drain(q.GetDefaults()), (Bools{true}));

  struct Case {
    const char* hex;
    std::size_t consumed;
    Bools values;
    Bools defaults;
  };
  // Each row starts from a parameter with no values and the default false. Defaults of {false}
  // therefore mean that the list was left alone, while {} means that an empty block replaced it.
  // In the second row 07 counts as true, and 7 + 5 = 12 bytes are consumed. The row with zero
  // values and three defaults but only one byte for them consumes nothing, so a bad second block
  // rejects the first one too.
  const Case cases[] = {
      {"41 00000002 01 00 41 00000001 01", 13, {true, false}, {true}},  // big-endian count
      {"21 02000000 07 00 C1 00000000", 12, {true, false}, {}},          // header bits, nonzero bytes
      {"01 01000000 00 FF", 7, {false}, {false}},  // no defaults block: 6 + nv, defaults kept
      {"01 01000000 00", 6, {false}, {false}},     // ends after the values
      {"02 01000000 01", 1, {}, {false}},          // not a header: nothing read
      {"01 02000000 01", 0, {}, {false}},          // cut short: nothing read
      {"01 FFFFFFFF 01", 0, {}, {false}},          // a count no buffer holds
      {"01 00000000 01 03000000 01", 0, {}, {false}},
      {"", 0, {}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    QvBoolParameter r("-x", false);
    EXPECT_EQ(Deserialize(r, Hex(c.hex)), c.consumed);
    EXPECT_EQ(Drain(r.GetValues()), c.values);
    EXPECT_EQ(Drain(r.GetDefaults()), c.defaults);
    // The default texts must follow the typed defaults, or a later Synchronize() would bring back
    // the old ones.
    EXPECT_EQ(Drain(r.GetDefaultTexts()).size(), c.defaults.size());
  }
  // A null buffer yields 0 whatever size is claimed.
  EXPECT_EQ(p.Serialize(nullptr, 100), 0u);
}

// Stores a boolean parameter as one record of its binary form.
class ParameterWriter : public QvWriteFxn<QvBoolParameter> {
 public:
  const char* GetTag() const override { return "QvBoolParameter"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvBoolParameter>(); }
  ParameterWriter* CreateCopy() const override { return new ParameterWriter(*this); }
  bool Write(QvPlatform::qvostream& out, const QvBoolParameter& p,
             QvBinaryIOHandlerBase&) override {
    // The body is exactly the binary form, with no name or length added, so the reader can measure
    // it by the record's length.
    return QvBWriteRecord(out, GetTag(), Serialized(p), false, "");
  }
};

class ParameterReader : public QvReadFxn<QvBoolParameter> {
 public:
  const char* GetTag() const override { return "QvBoolParameter"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvBoolParameter>(); }
  ParameterReader* CreateCopy() const override { return new ParameterReader(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvBoolParameter& p, uint64_t length,
                 QvBinaryIOHandlerBase&) override {
    std::vector<unsigned char> body;
    if (const QvBReturn read = QvBReadBody(in, length, body); read != QvBReturn::Success) {
      return read;
    }
    // Deserialize() may stop early and still return a nonzero count, for instance 6 when the
    // defaults block is absent. Only a count equal to the body's size is accepted, so leftover
    // bytes are also an error.
    return p.Deserialize(body.data(), body.size()) == body.size() ? QvBReturn::Success
                                                                  : QvBReturn::CheckFailed;
  }
};

TEST(BoolParameter, RoundTripThroughRecords) {
  QvBinaryIOHandler handler;
  handler.AddWriter(ParameterWriter());
  handler.AddReader(ParameterReader());

  QvBoolParameter written("-perceive_entity", false);
  written.SetValues("on off on");
  QvPlatform::qvosstream out;
  ASSERT_TRUE(QvBWriteTypedRecord(out, written, handler));
  ASSERT_TRUE(QvBWriteTypedRecord(out, QvBoolParameter("-perceive_cell", true), handler));

  ByteStream in(out.GetString());
  // Both targets start with the opposite default to the one written, so the results below can only
  // come from the records. The names have to be given again because the binary form lacks them.
  QvBoolParameter first("-perceive_entity", true);
  QvBoolParameter second("-perceive_cell", false);
  ASSERT_EQ(QvBReadObject(in, first, handler), QvBReturn::Success);
  ASSERT_EQ(QvBReadObject(in, second, handler), QvBReturn::Success);
  // Two records were written back to back; being at the end now shows that the reads consumed
  // exactly both.
  EXPECT_TRUE(QvBAtEnd(in));
  EXPECT_EQ(Drain(first.GetValues()), (Bools{true, false, true}));
  EXPECT_EQ(Drain(first.GetDefaults()), (Bools{false}));
  EXPECT_EQ(Serialized(first), Serialized(written));
  bool value = false;
  EXPECT_TRUE(second.Get(0, value));
  EXPECT_TRUE(value);
  // The true value comes from the restored default: an empty list of values stays empty after
  // reading.
  EXPECT_FALSE(second.HasValue(0));

  // A record body that is not the whole form is refused.
  QvPlatform::qvosstream broken;
  // The second block announces one default but ends before it, leaving 11 bytes. The value in
  // front of it is complete, yet it must not be applied either, as the empty list below confirms.
  ASSERT_TRUE(QvBWriteRecord(broken, "QvBoolParameter", Hex("01 01000000 01 01 01000000"),
                             false, ""));
  ByteStream brokenIn(broken.GetString());
  QvBoolParameter third("-x", false);
  EXPECT_EQ(QvBReadObject(brokenIn, third, handler), QvBReturn::CheckFailed);
  EXPECT_EQ(Drain(third.GetValues()), Bools{});
}

TEST(BoolParameter, CopiesAreIndependent) {
  QvBoolParameter p("-x", false);
  p.SetBrief("Switch x.");
  p.SetValue(true);
  std::unique_ptr<QvBoolParameter> copy(p.CreateCopy());
  EXPECT_EQ(copy->GetClassTypeId(), p.GetClassTypeId());
  EXPECT_EQ(copy->GetBrief(), "Switch x.");
  // The id of the parameter's class differs from that of the value it holds, so the two can't be
  // used for one another.
  EXPECT_NE(p.GetClassTypeId(), p.GetValueTypeId());
  // The copy is changed in both lists, and the original must keep its value true and its single
  // default.
  copy->SetValue(false);
  copy->AddDefault(true);
  EXPECT_EQ(Drain(p.GetValues()), (Bools{true}));
  EXPECT_EQ(Drain(p.GetDefaults()), (Bools{false}));
  EXPECT_EQ(Drain(copy->GetValues()), (Bools{false}));
}

}  // namespace
