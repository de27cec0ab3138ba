/*
 * Checks the binary form of an options object with four boolean settings, both as a record of its
 * own and as a tagged entry in a container's generic data. Written and ReadBody call the write and
 * read function objects directly, so a bare handler is enough for them. Tests in which the handler
 * itself has to supply a function object run QvRunDefaultInitializers on it first. Lengths that
 * reach past the end of the stream are tried as well, and must be refused with nothing stored.
 */
#include "chem/formats/ring_dictionary_options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/container.h"
#include "records/record_reader.h"

namespace {

using QvChem::Qv2DRingDictionaryCreatorOptions;
using namespace QvSystem;

using Options = Qv2DRingDictionaryCreatorOptions;

std::string Written(const Options& options) {
  QvBinaryIOHandler handler;
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvChem::Qv2DRingDictionaryCreatorOptionsWriteFxn().Write(out, options, handler));
  return out.GetString();
}

// The body is the setting letters alone, without the bytes that precede them in a whole record, so
// its size is also the length passed to the read function.
Options ReadBody(const std::string& body) {
  QvPlatform::qvisstream in;
  in.openstring(body.data(), body.size(), false);
  QvBinaryIOHandler handler;
  Options options;
  EXPECT_EQ(QvChem::Qv2DRingDictionaryCreatorOptionsReadFxn().Read(in, options, body.size(), handler),
            QvBReturn::Success);
  return options;
}

TEST(RingDictionaryOptionsTest, RecordBytes) {
  const std::string record = Written(Options());
  const std::string tail = record.substr(record.size() - 5);
  // The literal is split because a hex escape takes in all hex digits that follow it, and the f of
  // fttt would become part of \x84. The four letters are settings 1 to 4 at their defaults.
  EXPECT_EQ(tail, std::string("\x84" "fttt", 5));
  Options changed;
  changed.SetSetting(1, true);
  changed.SetSetting(4, false);
  // Flipping settings 1 and 4 turns fttt into tttf. The offset is taken from the default record,
  // which works because both records have the same length.
  EXPECT_EQ(Written(changed).substr(record.size() - 4), "tttf");

  struct Case {
    std::string body;
    bool settings[4];
  };
  const Case cases[] = {
      {"\x74\x54\x66\x31", {true, false, false, false}},  // only 't' is true
      {"tt", {true, true, false, false}},                  // missing bytes read false
      {"ftftXX", {false, true, false, true}},              // bytes after the fourth unread
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Options read = ReadBody(c.body);
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(read.GetSetting(k + 1), c.settings[k]) << k;
  }
}

TEST(RingDictionaryOptionsTest, GenericDataRecordsThroughADefaultHandler) {
  QvBinaryIOHandler handler;
  QvRunDefaultInitializers(handler);
  Options options;
  // Settings 1 and 3 are moved off their defaults, false and true, so an entry read back with
  // default options would fail the comparison below.
  options.SetSetting(1, true);
  options.SetSetting(3, false);
  QvContainer source;
  source.AddData<Options>("layout settings", options);

  QvBaseQvBWriteFxn<Options> writer("QvBaseQv2DRingDictionaryCreatorOptions");
  std::unique_ptr<QvIterBase<QvBaseData>> entry(source.GetDataIter());
  QvPlatform::qvosstream out;
  ASSERT_TRUE(writer.Write(out, *entry->Target(), handler));
  const std::string record = out.GetString();

  // Read twice onto one object: two entries, equal to what was written.
  QvContainer target;
  for (int pass = 0; pass < 2; ++pass) {
    QvPlatform::qvisstream in;
    in.openstring(record.data(), record.size(), false);
    ASSERT_EQ(QvBReadObject<QvBase>(in, target, handler), QvBReturn::Success);
  }
  unsigned entries = 0;
  std::unique_ptr<QvIterBase<QvBaseData>> read(target.GetDataIter(QvGetTag("layout settings")));
  for (; read->IsValid(); read->Next(), ++entries) {
    auto* typed = dynamic_cast<QvBaseDataT<Options>*>(read->Target());
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->GetValue() == options);
  }
  EXPECT_EQ(entries, 2u);

  // An entry of another type writes nothing and succeeds.
  QvContainer other;
  // The tag is the same and only the value type differs, so the writer has to go by the type of
  // the data.
  other.AddData<int>("layout settings", 3);
  std::unique_ptr<QvIterBase<QvBaseData>> wrong(other.GetDataIter());
  QvPlatform::qvosstream nothing;
  EXPECT_TRUE(writer.Write(nothing, *wrong->Target(), handler));
  EXPECT_EQ(nothing.GetString(), "");
}

TEST(RingDictionaryOptionsTest, BodyLongerThanTheStreamIsRefused) {
  QvBinaryIOHandler handler;
  QvRunDefaultInitializers(handler);
  QvBaseQvBReadFxn<Options> reader("QvBaseQv2DRingDictionaryCreatorOptions");
  const std::string body = "short body";
  // The stream holds 10 bytes. 11 is one too many, and the last value, 2^64 - 9, would wrap round
  // to a small number if a position of 9 or more were added to it.
  for (const uint64_t length : {uint64_t{11}, uint64_t{1} << 40, ~uint64_t{0} - 8}) {
    SCOPED_TRACE(length);
    QvPlatform::qvisstream in;
    in.openstring(body.data(), body.size(), false);
    QvContainer target;
    EXPECT_EQ(reader.Read(in, target, length, handler), QvBReturn::IncorrectSize);
    EXPECT_FALSE(target.HasData(QvGetTag("short body")));
  }
}

TEST(RingDictionaryOptionsTest, NewHandlersHaveAllFourFunctionObjects) {
  QvBinaryIOHandler handler;
  QvRunDefaultInitializers(handler);
  EXPECT_TRUE(handler.HasWriter(QvChem::Qv2DRingDictionaryCreatorOptionsWriteFxn()));
  EXPECT_TRUE(handler.HasReader(QvChem::Qv2DRingDictionaryCreatorOptionsReadFxn()));
  EXPECT_TRUE(handler.HasReader(QvBaseQvBReadFxn<Options>("QvBaseQv2DRingDictionaryCreatorOptions")));
  bool entryWriter = false;
  // The writer of container entries is found by walking the handler's list; tag and type id must
  // match on the same element.
  std::unique_ptr<QvIterBase<QvWriteOneFxn>> ones(handler.GetWriteOnes());
  for (; ones->IsValid(); ones->Next())
    entryWriter = entryWriter || (std::string(ones->Target()->GetTag()) ==
                                      "QvBaseQv2DRingDictionaryCreatorOptions" &&
                                  ones->Target()->GetTypeId() == QvGetTypeId<Options>());
  EXPECT_TRUE(entryWriter);
}

}  // namespace
