#include "records/io_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/container.h"
#include "foundation/error_handler.h"
#include "record_test_util.h"
#include "records/record_reader.h"
#include "tests/support/warnings.h"

namespace {

using namespace QvSystem;
using QvRecordTest::ByteStream;
using QvTest::Warnings;

// A reader and a writer that only carry a tag and a kind, and a label to tell copies apart.
template <class T>
class LabelReader : public QvReadFxn<T> {
 public:
  LabelReader(std::string tag, std::string label) : tag_(std::move(tag)), label_(std::move(label)) {}
  const char* GetTag() const override { return tag_.c_str(); }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  LabelReader* CreateCopy() const override { return new LabelReader(*this); }
  QvBReturn Read(QvPlatform::qvistream&, T&, uint64_t, QvBinaryIOHandlerBase&) override {
    return QvBReturn::Success;
  }
  const std::string& Label() const { return label_; }

 private:
  std::string tag_;
  std::string label_;
};

// Id is the kind the writer reports; entry writers report the kind of entry they write.
template <class T, class Id = T>
class LabelWriter : public QvWriteFxn<T> {
 public:
  LabelWriter(std::string tag, std::string label) : tag_(std::move(tag)), label_(std::move(label)) {}
  const char* GetTag() const override { return tag_.c_str(); }
  QvTypeId GetTypeId() const override { return QvGetTypeId<Id>(); }
  LabelWriter* CreateCopy() const override { return new LabelWriter(*this); }
  bool Write(QvPlatform::qvostream&, const T&, QvBinaryIOHandlerBase&) override { return true; }
  const std::string& Label() const { return label_; }

 private:
  std::string tag_;
  std::string label_;
};

// "tag/label" of every registered test reader, in order. The record readers that the
// libraries' default initialisers register are left out.
std::vector<std::string> Readers(const QvBinaryIOHandlerBase& handler) {
  std::vector<std::string> seen;
  std::unique_ptr<QvIterBase<QvReadFxnBase>> it(handler.GetReaders());
  for (; it->IsValid(); it->Next()) {
    std::string label;
    if (auto* r = dynamic_cast<LabelReader<QvContainer>*>(it->Target())) label = r->Label();
    else if (auto* r = dynamic_cast<LabelReader<QvHeader>*>(it->Target())) label = "header " + r->Label();
    else continue;
    seen.push_back(std::string(it->Target()->GetTag()) + "/" + label);
  }
  return seen;
}

TEST(BinaryIOHandler, StartsEmptyWithDefaultFunctionObjects) {
  QvBinaryIOHandler handler;
  EXPECT_TRUE(Readers(handler).empty());
  ASSERT_NE(dynamic_cast<QvDefaultReader*>(handler.GetDefaultReader()), nullptr);
  ASSERT_NE(dynamic_cast<QvDefaultWriter*>(handler.GetDefaultWriter()), nullptr);
  EXPECT_STREQ(handler.GetDefaultReader()->GetTag(), "");
  EXPECT_EQ(handler.GetDefaultReader()->GetTypeId(), 0u);

  // The default reader passes over a body; the default writer writes nothing.
  ByteStream in("bodyrest");
  EXPECT_EQ(static_cast<QvDefaultReadFxn*>(handler.GetDefaultReader())->Read(in, 4),
            QvBReturn::Success);
  EXPECT_EQ(in.get(), 'r');
  QvPlatform::qvosstream out;
  EXPECT_TRUE(static_cast<QvDefaultWriteFxn*>(handler.GetDefaultWriter())->Write(out, handler));
  EXPECT_EQ(out.GetString(), "");

  EXPECT_TRUE(handler.IsTypeId(QvGetTypeId<QvBinaryIOHandler>()));
  EXPECT_TRUE(handler.IsTypeId(QvGetTypeId<QvBase>()));
  EXPECT_FALSE(handler.IsTypeId(QvGetTypeId<QvContainer>()));
}

TEST(BinaryIOHandler, RegistrationKeepsOrderAndCopies) {
  QvBinaryIOHandler handler;
  LabelReader<QvContainer> first("QvMolTitle", "first");
  EXPECT_TRUE(handler.AddReader(first));
  EXPECT_TRUE(handler.AddReader(LabelReader<QvContainer>("QvMolTitle", "second")));
  EXPECT_TRUE(handler.AddReader(LabelReader<QvHeader>("QvMolTitle", "third")));
  EXPECT_EQ(Readers(handler), (std::vector<std::string>{"QvMolTitle/first", "QvMolTitle/second",
                                                        "QvMolTitle/header third"}));
  std::unique_ptr<QvIterBase<QvReadFxnBase>> it(handler.GetReaders());
  EXPECT_NE(it->Target(), &first);  // the handler holds its own copy

  EXPECT_TRUE(handler.HasReader(LabelReader<QvContainer>("QvMolTitle", "any")));
  EXPECT_FALSE(handler.HasReader(LabelReader<QvBase>("QvMolTitle", "")));   // kind differs
  EXPECT_FALSE(handler.HasReader(LabelReader<QvContainer>("QvMolBase", "")));  // tag differs

  // Appending iterators yields one list after the other.
  std::unique_ptr<QvIterBase<QvReadFxnBase>> both(handler.GetReaders()->Append(handler.GetReaders()));
  unsigned count = 0;
  for (; both->IsValid(); both->Next()) ++count;
  EXPECT_EQ(count, 6u);
}

TEST(BinaryIOHandler, ReplaceMatchesKindAndTag) {
  struct Case { const char* argumentTag; const char* givenTag; bool replaced; const char* after; };
  const Case cases[] = {
      {"B", "", true, "A/a,B/new,B/b2"},     // the argument's own tag, first match only
      {"X", "B", true, "A/a,X/new,B/b2"},    // the given tag is matched instead
      {"B", "Z", false, "A/a,B/b,B/b2"},     // nothing matches: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.givenTag);
    QvBinaryIOHandler handler;
    handler.AddReader(LabelReader<QvContainer>("A", "a"));
    handler.AddReader(LabelReader<QvContainer>("B", "b"));
    handler.AddReader(LabelReader<QvContainer>("B", "b2"));
    handler.AddReader(LabelReader<QvHeader>("C", "c"));
    EXPECT_EQ(handler.ReplaceReader(LabelReader<QvContainer>(c.argumentTag, "new"), c.givenTag),
              c.replaced);
    std::string joined;
    for (const std::string& r : Readers(handler)) {
      if (r.find("header") == std::string::npos) joined += (joined.empty() ? "" : ",") + r;
    }
    EXPECT_EQ(joined, c.after);
  }
  // Same tag, other kind: not a match.
  QvBinaryIOHandler handler;
  handler.AddReader(LabelReader<QvHeader>("C", "c"));
  EXPECT_FALSE(handler.ReplaceReader(LabelReader<QvContainer>("C", "new")));

  handler.AddWriter(LabelWriter<QvContainer>("W", "w"));
  EXPECT_TRUE(handler.ReplaceWriter(LabelWriter<QvContainer>("W", "w2")));
  EXPECT_TRUE(handler.HasWriter(LabelWriter<QvContainer>("W", "")));
  EXPECT_FALSE(handler.ReplaceWriter(LabelWriter<QvHeader>("W", "w3")));
}

TEST(BinaryIOHandler, TagsOf1024CharactersAreRefused) {
  const bool fatal = QvErrorHandler::GetErrorsFatal();
  QvErrorHandler::SetErrorsFatal(false);
  QvBinaryIOHandler handler;
  EXPECT_TRUE(handler.AddReader(LabelReader<QvContainer>(std::string(1023, 'r'), "")));
  bool added = true;
  std::string printed = Warnings(
      [&] { added = handler.AddReader(LabelReader<QvContainer>(std::string(1024, 'r'), "")); });
  EXPECT_FALSE(added);
  EXPECT_EQ(printed,
            "Warning: Attempt to register reader function which has a tag length of > 1024 bytes\n");
  printed = Warnings(
      [&] { added = handler.AddWriter(LabelWriter<QvContainer>(std::string(1024, 'w'), "")); });
  EXPECT_FALSE(added);
  EXPECT_EQ(printed,
            "Warning: Attempt to register writer function which has a tag length of > 1024 bytes\n");
  EXPECT_EQ(Readers(handler).size(), 1u);
  QvErrorHandler::SetErrorsFatal(fatal);
}

TEST(BinaryIOHandler, ClearAndCopiesAreIndependent) {
  QvBinaryIOHandler handler;
  handler.AddReader(LabelReader<QvContainer>("A", "a"));
  handler.AddReader(LabelReader<QvContainer>("D", "default"), true);
  handler.AddWriter(LabelWriter<QvContainer>("W", "default"), true);
  handler.AddWriteOne(LabelWriter<QvBaseData, QvContainer>("E", "entry"));
  EXPECT_EQ(Readers(handler), std::vector<std::string>{"A/a"});  // a default is not listed

  std::unique_ptr<QvBinaryIOHandler> copy(handler.CreateCopy());
  EXPECT_EQ(Readers(*copy), std::vector<std::string>{"A/a"});
  ASSERT_NE(dynamic_cast<LabelReader<QvContainer>*>(copy->GetDefaultReader()), nullptr);
  EXPECT_NE(copy->GetDefaultReader(), handler.GetDefaultReader());
  std::unique_ptr<QvIterBase<QvWriteOneFxn>> ones(copy->GetWriteOnes());
  ASSERT_TRUE(ones->IsValid());
  EXPECT_STREQ(ones->Target()->GetTag(), "E");

  copy->Clear();
  EXPECT_TRUE(Readers(*copy).empty());
  EXPECT_NE(dynamic_cast<QvDefaultReader*>(copy->GetDefaultReader()), nullptr);
  EXPECT_NE(dynamic_cast<QvDefaultWriter*>(copy->GetDefaultWriter()), nullptr);
  ones.reset(copy->GetWriteOnes());
  EXPECT_FALSE(ones->IsValid());
  // The first handler still has everything.
  EXPECT_EQ(Readers(handler), std::vector<std::string>{"A/a"});
  EXPECT_NE(dynamic_cast<LabelReader<QvContainer>*>(handler.GetDefaultReader()), nullptr);
}

// Setup functions for the process-wide list; they record their calls.
std::vector<std::string> gCalls;
unsigned gFlakyRuns = 0;
bool SetupLayout(QvBinaryIOHandlerBase&) { gCalls.push_back("layout"); return true; }
bool SetupGrids(QvBinaryIOHandlerBase&) { gCalls.push_back("grids"); return true; }
bool SetupOther(QvBinaryIOHandlerBase&) { gCalls.push_back("other"); return true; }
bool SetupClassic(QvBinaryIOHandlerBase& handler) {
  gCalls.push_back("classic");
  return handler.AddReader(LabelReader<QvContainer>("QvFingerPrint", "classic"));
}
// Fails until a later setup function has registered what it needs.
bool SetupFlaky(QvBinaryIOHandlerBase& handler) {
  ++gFlakyRuns;
  return handler.HasReader(LabelReader<QvContainer>("Late", ""));
}
bool SetupLate(QvBinaryIOHandlerBase& handler) {
  return handler.AddReader(LabelReader<QvContainer>("Late", "late"));
}
bool SetupBroken(QvBinaryIOHandlerBase&) { return false; }

TEST(DefaultInitializers, RunInRankOrderAndRetryFailures) {
  // Added out of order: the fixed ranks decide, then the order of adding. The list lives as
  // long as the process, so it is filled once.
  static const bool added = [] {
    const unsigned before = QvNumDefaultInitializers();
    QvAddDefaultInitializer(SetupOther);
    QvAddDefaultInitializer(SetupLayout, QvDefaultInitializerRank::Layout);
    QvAddDefaultInitializer(SetupGrids, QvDefaultInitializerRank::Grids);
    QvAddDefaultInitializer(SetupClassic, QvDefaultInitializerRank::ClassicFingerprints);
    QvAddDefaultInitializer(SetupFlaky);
    QvAddDefaultInitializer(SetupLate);
    QvAddDefaultInitializer(SetupBroken);
    return QvNumDefaultInitializers() == before + 7;
  }();
  EXPECT_TRUE(added);

  QvBinaryIOHandler handler;  // a new handler is empty until the list is run on it
  EXPECT_TRUE(Readers(handler).empty());
  gCalls.clear();
  gFlakyRuns = 0;
  const std::string printed = Warnings([&] { QvRunDefaultInitializers(handler); });
  EXPECT_EQ(gCalls, (std::vector<std::string>{"classic", "grids", "layout", "other"}));
  // The flaky one failed once and then found what a later one registered: no warning for it;
  // the broken one failed twice: one warning.
  EXPECT_EQ(gFlakyRuns, 2u);
  EXPECT_EQ(printed, "Warning: Default Initializer failed during setup.\n");
  // Whatever the others registered stays (the probes of the next test aside).
  std::vector<std::string> registered;
  for (const std::string& reader : Readers(handler)) {
    if (reader.rfind("QvProbe", 0) != 0) registered.push_back(reader);
  }
  EXPECT_EQ(registered, (std::vector<std::string>{"QvFingerPrint/classic", "Late/late"}));
}

// Stand-ins for the setup functions of the four record-owning subsystems; each registers a
// reader for the same record, so the one registered first is the one that reads it.
template <const char* Label>
bool SetupProbe(QvBinaryIOHandlerBase& handler) {
  return handler.AddReader(LabelReader<QvContainer>("QvProbe", Label));
}
constexpr char kClassic[] = "classic fingerprints";
constexpr char kGrids[] = "grids";
constexpr char kMolecules[] = "molecules";
constexpr char kLayout[] = "layout";
constexpr char kOther[] = "other";

TEST(DefaultInitializers, TheRecordOwnersRunInTheirFixedOrder) {
  // Static initialisers of the libraries may run in any order.
  static const bool added = [] {
    QvAddDefaultInitializer(SetupProbe<kOther>);
    QvAddDefaultInitializer(SetupProbe<kLayout>, QvDefaultInitializerRank::Layout);
    QvAddDefaultInitializer(SetupProbe<kMolecules>, QvDefaultInitializerRank::Molecules);
    QvAddDefaultInitializer(SetupProbe<kClassic>, QvDefaultInitializerRank::ClassicFingerprints);
    QvAddDefaultInitializer(SetupProbe<kGrids>, QvDefaultInitializerRank::Grids);
    return true;
  }();
  (void)added;
  QvBinaryIOHandler handler;
  Warnings([&] { QvRunDefaultInitializers(handler); });
  std::vector<std::string> probes;
  std::unique_ptr<QvIterBase<QvReadFxnBase>> it(handler.GetReaders());
  for (; it->IsValid(); it->Next()) {
    if (std::string(it->Target()->GetTag()) == "QvProbe") {
      probes.push_back(static_cast<LabelReader<QvContainer>*>(it->Target())->Label());
    }
  }
  EXPECT_EQ(probes, (std::vector<std::string>{kClassic, kGrids, kMolecules, kLayout, kOther}));
  auto* winner = dynamic_cast<LabelReader<QvContainer>*>(
      QvBFindReader<QvContainer>(handler, "QvProbe"));
  ASSERT_NE(winner, nullptr);
  EXPECT_EQ(winner->Label(), kClassic);
}

}  // namespace
