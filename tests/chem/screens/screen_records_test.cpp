// The screen type registry and screen records: lookups and their warnings, the registry built
// at the first lookup and once under racing threads, the record body byte by byte and against
// Python's struct, failure results, hostile lengths, failing streams, the primary screen of a
// molecule, and the screens of rdkit-data's NCI molecules through one record stream.

#include "chem/screens/screen_records.h"

#include <gtest/gtest.h>
#include <unistd.h>  // getpid: one set of scratch files per test process

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chem/binary/mol_io_handler.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_factory.h"
#include "chem/screens/screen_type_registry.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/base_data.h"
#include "foundation/error_handler.h"
#include "foundation/file_stream.h"
#include "records/record_framing.h"
#include "records/record_reader.h"
#include "tests/support/piece_stream.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using QvSystem::QvBReturn;

class CapturedWarnings {
 public:
  CapturedWarnings() : saved_(QvSystem::QvErrorHandler::ReplaceImpl(&handler_)) {
    handler_.SetErrorsFatal(false);
  }
  ~CapturedWarnings() { QvSystem::QvErrorHandler::ReplaceImpl(saved_); }
  std::string Text() { return out_.GetString(); }

 private:
  QvPlatform::qvosstream out_;
  QvSystem::QvErrorHandlerStreamImpl handler_{out_};
  QvSystem::QvErrorHandlerImplBase* saved_;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// A body: type id, version and bit count big-endian, then the given bit bytes.
std::string Body(std::uint32_t type, std::uint16_t version, std::uint32_t bits,
                 const std::string& bitBytes) {
  std::string body;
  for (int k = 3; k >= 0; --k) body.push_back(static_cast<char>(type >> (8 * k)));
  for (int k = 1; k >= 0; --k) body.push_back(static_cast<char>(version >> (8 * k)));
  for (int k = 3; k >= 0; --k) body.push_back(static_cast<char>(bits >> (8 * k)));
  return body + bitBytes;
}

QvBReturn ReadBody(const std::string& bytes, QvSubSearchScreen& screen, std::uint64_t length) {
  QvPlatform::qvisstream in;
  in.openstring(bytes.data(), bytes.size(), false);
  return QvReadSubSearchScreen(in, screen, length);
}

QvSubSearchScreen TypedScreen(int typeId, std::initializer_list<unsigned> bits) {
  QvSubSearchScreen screen;
  screen.SetType(QvSubSearchScreenTypeRegistry::Instance().GetType(typeId));
  for (unsigned bit : bits) screen.SetBitOn(bit);
  return screen;
}

std::string Written(const QvSubSearchScreen& screen, const char* tag) {
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvWriteSubSearchScreen(out, screen, tag));
  return out.GetString();
}

QvSystem::QvBinaryIOHandler& Handler() {
  static QvSystem::QvBinaryIOHandler* handler = [] {
    auto* made = new QvSystem::QvBinaryIOHandler;
    QvRegisterSubSearchScreenIO(*made);
    return made;
  }();
  return *handler;
}

TEST(ScreenTypeRegistry, IsBuiltAtTheFirstLookupAndNotBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: registering the record functions and making screens of its own leave
  // the registry unbuilt; the first lookup builds it.
  EXPECT_EXIT(
      {
        if (QvSubSearchScreenTypeRegistry::IsBuilt()) std::_Exit(1);
        QvSystem::QvBinaryIOHandler handler;
        QvRegisterSubSearchScreenIO(handler);
        QvSubSearchScreen screen;
        QvPlatform::qvosstream out;
        QvWriteSubSearchScreen(out, screen, "QvSubSearchScreen");
        if (QvSubSearchScreenTypeRegistry::IsBuilt()) std::_Exit(2);
        const QvSubSearchScreenType* type = QvGetSubSearchScreenType(3, 144);
        std::_Exit(type && QvSubSearchScreenTypeRegistry::IsBuilt() ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ScreenTypeRegistry, ThreadsRacingToTheFirstLookupSeeOneRegistry) {
  // Run alone (ctest runs each test in its own process), this is the first lookup. Worth
  // running now and then in a -fsanitize=thread build of this file and the registry.
  constexpr int kThreads = 8;
  std::vector<const QvSubSearchScreenTypeRegistry*> registries(kThreads);
  std::vector<const QvSubSearchScreenType*> types(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      types[t] = QvGetSubSearchScreenType(1 + t % 3, 144);
      registries[t] = &QvSubSearchScreenTypeRegistry::Instance();
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(registries[t], registries[0]);
    EXPECT_EQ(types[t], registries[0]->GetType(1 + t % 3));
    ASSERT_NE(types[t], nullptr);
  }
}

TEST(ScreenTypeRegistry, LooksTypesUpByIdAndVersion) {
  const struct {
    std::uint32_t type, version;
    const char* name;  // null: not found
    unsigned bits;
    const char* warning;
  } cases[] = {
      {1, 144, "Molecule SubSearch Screen", 768, ""},
      {2, 144, "MDL SubSearch Screen", 896, ""},
      {3, 144, "SMARTS SubSearch Screen", 896, ""},
      {1, 65680, "Molecule SubSearch Screen", 768, ""},  // only the low 16 bits count
      {4, 144, nullptr, 0, "Warning: QvGetSubSearchScreenType() : cannot find screen type!\n"},
      {0, 144, nullptr, 0, "Warning: QvGetSubSearchScreenType() : cannot find screen type!\n"},
      {0xFFFFFFFFu, 144, nullptr, 0,
       "Warning: QvGetSubSearchScreenType() : cannot find screen type!\n"},
      {1, 145, nullptr, 0,
       "Warning: QvGetSubSearchScreenType() : screen type version mismatch!\n"},
  };
  QvSubSearchScreenTypeRegistry::Instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.version));
    CapturedWarnings warnings;
    const QvSubSearchScreenType* type = QvGetSubSearchScreenType(c.type, c.version);
    EXPECT_EQ(warnings.Text(), c.warning);
    if (!c.name) {
      EXPECT_EQ(type, nullptr);
      continue;
    }
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetName(), c.name);
    EXPECT_EQ(type->GetBitCount(), c.bits);
    EXPECT_EQ(type, QvSubSearchScreenTypeRegistry::Instance().GetType(static_cast<int>(c.type)));
  }
  EXPECT_NE(dynamic_cast<const QvSMARTSSubSearchScreenCreator*>(
                QvSubSearchScreenTypeRegistry::Instance().GetCreator(3)),
            nullptr);
}

TEST(ScreenRecords, BodyAndWholeRecordsOfA768BitScreen) {
  const QvSubSearchScreen screen = TypedScreen(1, {0, 9, 767});
  std::string bits(96, '\0');
  bits[0] = 0x01;
  bits[1] = 0x02;
  bits[95] = static_cast<char>(0x80);
  const std::string body = Body(1, 144, 768, bits);
  ASSERT_EQ(body.size(), 106u);
  EXPECT_EQ(body.substr(0, 10), Bytes({0, 0, 0, 1, 0, 0x90, 0, 0, 3, 0}));
  // Primary: predefined code 56, length code 0xEA, body.
  EXPECT_EQ(Written(screen, "QvPrimarySubSearchScreen"), Bytes({0x38, 0xEA}) + body);
  // Stand-alone: a named tag.
  const std::string standAlone = Written(screen, "QvSubSearchScreen");
  EXPECT_EQ(standAlone.substr(standAlone.size() - 107), Bytes({0xEA}) + body);
  EXPECT_NE(standAlone.find("QvSubSearchScreen"), std::string::npos);
  EXPECT_EQ(standAlone[0], '\0');

  QvSubSearchScreen back;
  EXPECT_EQ(ReadBody(body, back, body.size()), QvBReturn::Success);
  EXPECT_EQ(back.GetScreenType(), screen.GetScreenType());
  EXPECT_TRUE(back == screen);
}

TEST(ScreenRecords, FailureResults) {
  QvSubSearchScreenTypeRegistry::Instance();
  const std::string full896(112, '\0');
  const struct {
    const char* why;
    std::string bytes;
    std::uint64_t length;
    QvBReturn result;
    int typeAfter;  // 0: untouched (no type)
    unsigned sizeAfter;
    const char* warning;
  } cases[] = {
      {"empty body", "", 0, QvBReturn::Success, 0, 32, ""},
      {"unknown type", Body(7, 144, 768, std::string(96, '\0')), 106, QvBReturn::CheckFailed, 0, 32,
       "Warning: QvGetSubSearchScreenType() : cannot find screen type!\n"},
      {"other version", Body(1, 145, 768, std::string(96, '\0')), 106, QvBReturn::CheckFailed, 0,
       32, "Warning: QvGetSubSearchScreenType() : screen type version mismatch!\n"},
      {"bit count not the type's", Body(2, 144, 768, std::string(96, '\xFF')), 106,
       QvBReturn::CheckFailed, 2, 896, ""},
      {"122 announced, 100 there", Body(3, 144, 896, full896).substr(0, 100), 122,
       QvBReturn::IncorrectSize, 0, 32, ""},
      {"70,000 announced, all there", std::string(70000, '\0'), 70000, QvBReturn::IncorrectSize, 0,
       32, ""},
      // The body's own bytes end early: refused, since missing bits would rule matches out.
      {"short bit block", Body(3, 144, 896, "\x05"), 11, QvBReturn::IncorrectSize, 0, 32, ""},
      {"short head", Body(3, 144, 896, "").substr(0, 9), 9, QvBReturn::IncorrectSize, 0, 32, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    QvSubSearchScreen screen;
    CapturedWarnings warnings;
    EXPECT_EQ(ReadBody(c.bytes, screen, c.length), c.result);
    EXPECT_EQ(warnings.Text(), c.warning);
    EXPECT_EQ(screen.IsValid() ? screen.GetScreenType()->GetType() : 0, c.typeAfter);
    EXPECT_EQ(screen.GetSize(), c.sizeAfter);
    EXPECT_EQ(screen.CountBits(), 0u);
  }
}

TEST(ScreenRecords, BitBlocksCutInsideAWordAndTagsOutsideTheFraming) {
  // A bit block cut anywhere is refused, also into a typed screen, which keeps its bits.
  const QvSubSearchScreen full = TypedScreen(3, {0, 9, 31, 32, 40, 63, 64, 895});
  const std::string bits = Written(full, "QvPrimarySubSearchScreen").substr(2 + 10);
  ASSERT_EQ(bits.size(), 112u);
  for (std::size_t kept : {0u, 3u, 4u, 5u, 9u, 111u, 112u}) {
    SCOPED_TRACE(kept);
    const std::string body = Body(3, 144, 896, bits.substr(0, kept));
    for (const QvSubSearchScreen& before : {QvSubSearchScreen(), TypedScreen(3, {7})}) {
      QvSubSearchScreen back = before;
      if (kept < bits.size()) {
        EXPECT_EQ(ReadBody(body, back, body.size()), QvBReturn::IncorrectSize);
        EXPECT_TRUE(back == before);
        EXPECT_EQ(back.GetScreenType(), before.GetScreenType());
      } else {
        ASSERT_EQ(ReadBody(body, back, body.size()), QvBReturn::Success);
        EXPECT_TRUE(back == full);
      }
    }
  }
  // The tag rules of the framing: a name of 1 to 1,023 bytes.
  QvPlatform::qvosstream out;
  EXPECT_FALSE(QvWriteSubSearchScreen(out, full, ""));
  EXPECT_FALSE(QvWriteSubSearchScreen(out, full, std::string(1024, 'x').c_str()));
  EXPECT_TRUE(out.GetString().empty());
  const std::string longest(1023, 'x');
  ASSERT_TRUE(QvWriteSubSearchScreen(out, full, longest.c_str()));
  QvPlatform::qvosstream framed;
  QvSystem::QvBWriteTag(framed, longest.c_str());
  QvSystem::QvBWriteDataLength(framed, std::uint32_t{122});
  EXPECT_EQ(out.GetString(), framed.GetString() + Body(3, 144, 896, bits));
}

// A screen that has the body's type already keeps its storage, but none of its old bits.
TEST(ScreenRecords, ReadingIntoATypedScreenReplacesEveryOldBit) {
  const QvSubSearchScreen wanted = TypedScreen(3, {0, 9, 64, 895});
  const std::string bits = Written(wanted, "QvPrimarySubSearchScreen").substr(2 + 10);
  const auto stale = [] {
    QvSubSearchScreen screen = TypedScreen(3, {});
    for (unsigned bit = 0; bit < 896; ++bit) screen.SetBitOn(bit);
    return screen;
  };
  const struct {
    const char* why;
    std::string body;
    QvBReturn result;
    int typeAfter;
    unsigned countAfter;
  } cases[] = {
      {"every word given", Body(3, 144, 896, bits), QvBReturn::Success, 3, 4},
      // Refused: the old bits stay.
      {"a word cut", Body(3, 144, 896, bits.substr(0, 9)), QvBReturn::IncorrectSize, 3, 896},
      {"no bit bytes", Body(3, 144, 896, ""), QvBReturn::IncorrectSize, 3, 896},
      {"bit count not the type's", Body(3, 144, 768, bits), QvBReturn::CheckFailed, 3, 0},
      {"another type", Body(1, 144, 768, std::string(96, '\x01')), QvBReturn::Success, 1, 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    QvSubSearchScreen screen = stale();
    EXPECT_EQ(ReadBody(c.body, screen, c.body.size()), c.result);
    ASSERT_TRUE(screen.IsValid());
    EXPECT_EQ(screen.GetScreenType()->GetType(), c.typeAfter);
    EXPECT_EQ(screen.GetSize(), screen.GetScreenType()->GetBitCount());
    EXPECT_EQ(screen.CountBits(), c.countAfter);
  }
  // A body of an unknown type leaves the screen as it was.
  QvSubSearchScreen screen = stale();
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  EXPECT_EQ(ReadBody(Body(7, 144, 896, bits), screen, 122), QvBReturn::CheckFailed);
  EXPECT_EQ(screen.CountBits(), 896u);
  // Nor does a resized screen keep what its type does not have.
  QvSubSearchScreen resized = stale();
  resized.SetSize(1000);
  resized.SetBitOn(999);
  EXPECT_EQ(ReadBody(Body(3, 144, 896, bits), resized, 122), QvBReturn::Success);
  EXPECT_EQ(resized.GetSize(), 896u);
  EXPECT_TRUE(resized == wanted);
}

// Records are laid out in the stream's buffer while it has room and pass through a buffer of
// their own across a flush; a reader decodes them in place, and copies those that straddle a
// refill of a file stream. Every record comes out and back the same either way.
TEST(ScreenRecords, RecordsAcrossBufferBoundariesRoundTrip) {
  std::vector<QvSubSearchScreen> screens;
  for (unsigned k = 0; k < 3000; ++k)
    screens.push_back(TypedScreen(1 + k % 3, {k % 700, 700 + k % 61, 767}));
  QvPlatform::qvosstream out;
  std::string expected;
  for (const QvSubSearchScreen& screen : screens) {
    ASSERT_TRUE(QvSystem::QvBWriteTypedRecord(out, screen, Handler()));
    expected += Written(screen, "QvSubSearchScreen");
  }
  const std::string stream = out.GetString();
  ASSERT_GT(stream.size(), 3 * QvPlatform::qvstream::BufferSize);
  EXPECT_EQ(stream, expected);

  const QvTest::TempFile path("screen_stream");
  std::ofstream(path.Path(), std::ios::binary) << stream;
  QvPlatform::qvifstream file;
  ASSERT_TRUE(file.reopen(path.Path().c_str()));
  QvSubSearchScreen back;
  for (const QvSubSearchScreen& screen : screens) {
    ASSERT_EQ(QvSystem::QvBReadObject(file, back, Handler()), QvBReturn::Success);
    ASSERT_TRUE(back == screen);
    ASSERT_EQ(back.GetScreenType(), screen.GetScreenType());
  }
  EXPECT_EQ(QvSystem::QvBReadObject(file, back, Handler()), QvBReturn::ReadTagFailed);
  file.close();
}

// What each read of a stream gives, record by record: result, warnings, and the screen after.
template <class ReadOne>
std::vector<std::string> ReadOutcomes(ReadOne readOne) {
  std::vector<std::string> outcomes;
  QvSubSearchScreen screen;
  for (int k = 0; k < 40; ++k) {
    CapturedWarnings warnings;
    const QvBReturn result = readOne(screen);
    std::string bits;
    for (std::uint64_t bit = 0; bit < screen.GetSize(); ++bit)
      if (screen.IsBitOn(bit)) bits += " " + std::to_string(bit);
    outcomes.push_back(std::to_string(static_cast<int>(result)) + " " + warnings.Text() + " type " +
                       std::to_string(screen.IsValid() ? screen.GetScreenType()->GetType() : 0) +
                       " size " + std::to_string(screen.GetSize()) + ":" + bits);
    if (result == QvBReturn::EndOfFile || result == QvBReturn::ReadTagFailed) break;
  }
  return outcomes;
}

std::string ScreenRecord(const std::string& body) {
  return Bytes({0, 0x80 | 17}) + "QvSubSearchScreen" + static_cast<char>(0x80 | body.size()) + body;
}

// The reader that looks the handler's reader up once gives what QvBReadObject gives, record
// by record, whole or in pieces: screens of each type (into a screen of the same type and of
// another), failures that leave the screen typed or untouched, records of another tag.
TEST(ScreenRecords, TheOneLookupReaderReadsAsTheHandlerDoes) {
  std::string stream;
  for (const QvSubSearchScreen& screen :
       {TypedScreen(3, {0, 31, 895}), TypedScreen(3, {5}), TypedScreen(1, {767}),
        TypedScreen(1, {1, 2}), TypedScreen(2, {64, 100})})
    stream += Written(screen, "QvSubSearchScreen");
  stream += ScreenRecord(Body(1, 145, 768, std::string(96, '\x01')));  // other version
  stream += ScreenRecord(Body(2, 144, 768, std::string(96, '\x01')));  // not the type's count
  stream += Written(TypedScreen(2, {7}), "QvSubSearchScreen");
  stream += ScreenRecord(Body(2, 144, 896, "\x05"));                    // short bit block
  stream += ScreenRecord(Body(2, 144, 896, std::string(113, '\x02')));  // a byte too many
  stream += ScreenRecord(Body(2, 144, 896, "").substr(0, 9));           // short head
  stream += Written(TypedScreen(3, {3}), "QvOtherScreen");              // another tag
  stream += Written(TypedScreen(1, {4}), "QvSubSearchScreen");
  stream += Bytes({0, 0x80 | 17}) + "QvSubSearchScreen" + Bytes({0x80, 1});  // zero length

  const auto byHandler = [&](QvPlatform::qvistream& in) {
    return ReadOutcomes(
        [&](QvSubSearchScreen& screen) { return QvSystem::QvBReadObject(in, screen, Handler()); });
  };
  const auto byReader = [&](QvPlatform::qvistream& in) {
    QvSubSearchScreenRecordReader reader(in, Handler());
    return ReadOutcomes([&](QvSubSearchScreen& screen) { return reader.Read(screen); });
  };
  QvPlatform::qvisstream whole;
  whole.openstring(stream.data(), stream.size(), false);
  const std::vector<std::string> expected = byHandler(whole);
  ASSERT_EQ(expected.size(), 15u);
  EXPECT_EQ(expected[4], "0  type 2 size 896: 64 100");
  for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{150}}) {
    SCOPED_TRACE(piece);
    if (piece == 0) {
      QvPlatform::qvisstream in;
      in.openstring(stream.data(), stream.size(), false);
      EXPECT_EQ(byReader(in), expected);
    } else {
      QvTest::PieceStream in(stream, piece);
      EXPECT_EQ(byReader(in), expected);
    }
  }
}

// Counts its reads, and reads as the registered screen reader does.
class CountingScreenReader : public QvSubSearchScreenReadFxn {
 public:
  explicit CountingScreenReader(int* count) : count_(count) {}
  CountingScreenReader* CreateCopy() const override { return new CountingScreenReader(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvSubSearchScreen& screen, std::uint64_t length,
                 QvSystem::QvBinaryIOHandlerBase& handler) override {
    ++*count_;
    return QvSubSearchScreenReadFxn::Read(in, screen, length, handler);
  }

 private:
  int* count_;
};

// The reader asks the handler again whenever its registrations change: a record before any
// registration is dropped, and a reader put in place of the registered one reads every record.
TEST(ScreenRecords, TheOneLookupReaderFollowsRegistrationChanges) {
  const std::string record = Written(TypedScreen(3, {9}), "QvSubSearchScreen");
  std::string stream;
  for (int k = 0; k < 4; ++k) stream += record;
  QvPlatform::qvisstream in;
  in.openstring(stream.data(), stream.size(), false);
  QvSystem::QvBinaryIOHandler handler;
  QvSubSearchScreenRecordReader reader(in, handler);
  QvSubSearchScreen screen;
  EXPECT_EQ(reader.Read(screen), QvBReturn::Success);
  EXPECT_FALSE(screen.IsValid());
  QvRegisterSubSearchScreenIO(handler);
  EXPECT_EQ(reader.Read(screen), QvBReturn::Success);
  EXPECT_TRUE(screen == TypedScreen(3, {9}));
  int count = 0;
  ASSERT_TRUE(handler.ReplaceReader(CountingScreenReader(&count)));
  screen.ClearBits();
  EXPECT_EQ(reader.Read(screen), QvBReturn::Success);
  EXPECT_EQ(reader.Read(screen), QvBReturn::Success);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(screen == TypedScreen(3, {9}));
}

// Runs f inside levels record levels of the calling thread.
template <class F>
void AtDepth(unsigned levels, F f) {
  if (levels == 0) return f();
  QvSystem::QvBNestingGuard guard;
  AtDepth(levels - 1, f);
}

// A level one too many is refused by the reader as by QvBReadObject, in the middle of a run of
// records read inline, and only on the thread that deep; leaving the levels lets it read on.
TEST(ScreenRecords, TheOneLookupReaderKeepsTheNestingLimit) {
  const std::string record = Written(TypedScreen(3, {9, 800}), "QvSubSearchScreen");
  std::string stream;
  for (int k = 0; k < 8; ++k) stream += record;
  QvPlatform::qvisstream byHandler, byReader;
  byHandler.openstring(stream.data(), stream.size(), false);
  byReader.openstring(stream.data(), stream.size(), false);
  QvSubSearchScreenRecordReader reader(byReader, Handler());
  QvSubSearchScreen one, other;
  const auto readBoth = [&](const char* when) {
    SCOPED_TRACE(when);
    CapturedWarnings warnings;
    const QvBReturn expected = QvSystem::QvBReadObject(byHandler, one, Handler());
    const std::string expectedWarnings = warnings.Text();
    EXPECT_EQ(reader.Read(other), expected);
    EXPECT_EQ(warnings.Text(), expectedWarnings + expectedWarnings);
    EXPECT_EQ(byReader.tell(), byHandler.tell());
    EXPECT_TRUE(one == other);
    return expected;
  };
  EXPECT_EQ(readBoth("first"), QvBReturn::Success);
  EXPECT_EQ(readBoth("in the run"), QvBReturn::Success);
  AtDepth(QvSystem::kQvBMaxRecordNesting, [&] {
    EXPECT_EQ(readBoth("one level too many"), QvBReturn::CheckFailed);
    // The refused record's body is left unread; both go on at the next record.
    const auto next = static_cast<std::int64_t>(3 * record.size());
    ASSERT_TRUE(byHandler.skip(next - byHandler.tell()) && byReader.skip(next - byReader.tell()));
    std::thread elsewhere([&] {
      QvPlatform::qvisstream in;
      in.openstring(stream.data(), stream.size(), false);
      QvSubSearchScreenRecordReader own(in, Handler());
      QvSubSearchScreen screen;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(own.Read(screen), QvBReturn::Success);
      EXPECT_TRUE(screen == TypedScreen(3, {9, 800}));
    });
    elsewhere.join();
  });
  AtDepth(QvSystem::kQvBMaxRecordNesting - 1,
          [&] { EXPECT_EQ(readBoth("at the last level"), QvBReturn::Success); });
  EXPECT_EQ(readBoth("after"), QvBReturn::Success);
}

TEST(ScreenRecords, AHugeAnnouncedLengthIsPassedOverNotAllocated) {
  // 20 bytes in all: a primary-screen tag, a length field of 4 GiB - 1, a few body bytes.
  std::string record = Bytes({0x38, 0x7F, 0x7F, 0x7F, 0x7F, 0x8F});
  record += Body(3, 144, 896, std::string(4, '\0'));
  ASSERT_EQ(record.size(), 20u);
  QvGraphMolecule mol;
  QvPlatform::qvisstream in;
  in.openstring(record.data(), record.size(), false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  EXPECT_EQ(QvSystem::QvBReadObject<QvMolBase>(in, mol, Handler()), QvBReturn::IncorrectSize);
  EXPECT_FALSE(mol.HasData(QvPrimarySubSearchScreenTag()));
}

TEST(ScreenRecords, AFailingStreamIsReportedAndATypelessScreenWritesNothing) {
  QvPlatform::qvosstream out;
  EXPECT_TRUE(QvWriteSubSearchScreen(out, QvSubSearchScreen(), "QvSubSearchScreen"));
  EXPECT_TRUE(out.GetString().empty());

  QvPlatform::qvofstream full;
  if (!full.reopen("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const QvSubSearchScreen screen = TypedScreen(3, {1, 2, 3});
  bool failed = false;
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (int k = 0; k < 2000 && !failed; ++k)
    failed = !QvWriteSubSearchScreen(full, screen, "QvSubSearchScreen");
  EXPECT_TRUE(failed);
}

TEST(ScreenRecords, PrimaryScreenOfAMolecule) {
  const QvSubSearchScreen screen = TypedScreen(3, {5, 800});
  const std::string record = Written(screen, "QvPrimarySubSearchScreen");
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "CCO", QvSmilesParserOptions{}));
  QvPrimarySubSearchScreenWriteFxn writer;
  QvPlatform::qvosstream none;
  EXPECT_TRUE(writer.Write(none, mol, Handler()));  // no screen of its own
  EXPECT_TRUE(none.GetString().empty());

  QvPrimarySubSearchScreenReadFxn reader;
  const auto read = [&](QvMolBase& target) {
    QvPlatform::qvisstream in;
    in.openstring(record.data() + 2, record.size() - 2, false);
    return reader.Read(in, target, record.size() - 2, Handler());
  };
  EXPECT_EQ(read(mol), QvBReturn::Success);
  QvPlatform::qvosstream out;
  EXPECT_TRUE(writer.Write(out, mol, Handler()));
  EXPECT_EQ(out.GetString(), record);
  // A second record leaves the first screen.
  const std::string other = Written(TypedScreen(3, {6}), "QvPrimarySubSearchScreen");
  QvPlatform::qvisstream in;
  in.openstring(other.data() + 2, other.size() - 2, false);
  EXPECT_EQ(reader.Read(in, mol, other.size() - 2, Handler()), QvBReturn::CheckFailed);
  QvPlatform::qvosstream again;
  writer.Write(again, mol, Handler());
  EXPECT_EQ(again.GetString(), record);

  // A multi-conformer molecule writes nothing.
  std::unique_ptr<QvMCMolBase> mc(QvNewMCMolBase());
  mc->AddData(QvPrimarySubSearchScreenTag(), QvPrimarySubSearchScreen(screen));
  QvPlatform::qvosstream mcOut;
  EXPECT_TRUE(writer.Write(mcOut, *mc, Handler()));
  EXPECT_TRUE(mcOut.GetString().empty());

  // Other data under the tag: the mismatch warning; storing refuses and keeps the entry.
  QvGraphMolecule wrong;
  ASSERT_TRUE(QvParseSmiles(wrong, "C", QvSmilesParserOptions{}));
  wrong.AddData(QvPrimarySubSearchScreenTag(), std::string("text"));
  CapturedWarnings warnings;
  EXPECT_FALSE(QvSetPrimarySubSearchScreenData(wrong.GetOrCreateImpl(),
                                               QvPrimarySubSearchScreenTag(),
                                               QvPrimarySubSearchScreen(screen)));
  QvPlatform::qvosstream wrongOut;
  EXPECT_TRUE(writer.Write(wrongOut, wrong, Handler()));  // the default screen has no type
  EXPECT_TRUE(wrongOut.GetString().empty());
  EXPECT_EQ(warnings.Text(), "Warning: data type mismatch found when using generic data\n"
                             "Warning: data type mismatch found when using generic data\n");
}

TEST(ScreenRecords, EveryMoleculeHandlerCarriesScreens) {
  // Set up for molecules only: the screen records come with it.
  QvSystem::QvBinaryIOHandler handler;
  ASSERT_TRUE(QvSetupMolIOHandler(handler, false, false));
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "c1ccccc1O", QvSmilesParserOptions{}));
  const QvSubSearchScreen screen = TypedScreen(3, {5, 800});
  ASSERT_TRUE(QvSetPrimarySubSearchScreenData(mol.GetOrCreateImpl(),
                                              QvPrimarySubSearchScreenTag(),
                                              QvPrimarySubSearchScreen(screen)));
  QvPlatform::qvosstream out;
  ASSERT_TRUE(QvSystem::QvBWriteTypedRecord<QvMolBase>(out, mol, handler));
  ASSERT_TRUE(QvSystem::QvBWriteTypedRecord(out, screen, handler));
  const std::string bytes = out.GetString();
  EXPECT_NE(bytes.find(Written(screen, "QvPrimarySubSearchScreen")), std::string::npos);

  QvPlatform::qvisstream in;
  in.openstring(bytes.data(), bytes.size(), false);
  QvGraphMolecule back;
  ASSERT_EQ(QvSystem::QvBReadObject<QvMolBase>(in, back, handler), QvBReturn::Success);
  EXPECT_EQ(back.NumAtoms(), 7u);
  ASSERT_TRUE(back.HasData(QvPrimarySubSearchScreenTag()));
  const auto* entry = static_cast<const QvSystem::QvBaseDataT<QvPrimarySubSearchScreen>*>(
      back.GetImpl()->FindData(QvPrimarySubSearchScreenTag()));
  EXPECT_TRUE(QvSubSearchScreen(entry->GetValue()) == screen);
  QvSubSearchScreen alone;
  ASSERT_EQ(QvSystem::QvBReadObject(in, alone, handler), QvBReturn::Success);
  EXPECT_TRUE(alone == screen);
}

// A graph-molecule record of the stream's own handler, its screen record replaced by one
// whose bit block is cut (with the record lengths made to fit).
std::string CutScreenInRecord(const std::string& record, const std::string& screenRecord) {
  QvPlatform::qvisstream in;
  in.openstring(record.data() + 1, record.size() - 1, false);
  std::uint64_t length = 0;
  EXPECT_TRUE(QvSystem::QvBReadDataLength(in, QvSystem::kQvBMaxRecordLength, length));
  std::string body = record.substr(record.size() - length);
  const std::size_t at = body.find(screenRecord);
  EXPECT_NE(at, std::string::npos);
  const std::string cut =
      std::string(1, screenRecord[0]) + Bytes({0x80 | 60}) + screenRecord.substr(2, 60);
  body.replace(at, screenRecord.size(), cut);
  QvPlatform::qvosstream out;
  out.put(record[0]);
  QvSystem::QvBWriteDataLength(out, static_cast<std::uint64_t>(body.size()));
  return out.GetString() + body;
}

// Through the molecule stream, as a user reads stored molecules with their screens: a record
// whose screen is cut is refused and counted, and the records around it keep theirs.
TEST(ScreenRecords, AMoleculeWithACutScreenIsRefusedByTheStream) {
  const QvSubSearchScreen screen = TypedScreen(3, {5, 800});
  std::vector<std::string> records;
  for (const char* name : {"one", "two", "three", "four"}) {
    qvmolostream out;
    ASSERT_TRUE(out.openstring());
    out.SetFormat(QvFormat::QVB);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, "c1ccccc1O", QvSmilesParserOptions{}));
    mol.SetTitle(name);
    ASSERT_TRUE(QvSetPrimarySubSearchScreenData(
        mol.GetOrCreateImpl(), QvPrimarySubSearchScreenTag(), QvPrimarySubSearchScreen(screen)));
    ASSERT_TRUE(
        QvSystem::QvBWriteTypedRecord<QvMolBase>(out.GetStream(), mol, *out.GetBinaryIOHandler()));
    records.push_back(out.GetString());
  }
  const std::string bytes =
      records[0] + CutScreenInRecord(records[1], Written(screen, "QvPrimarySubSearchScreen")) +
      records[2] + records[3];
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-conformer" : "single-conformer");
    qvmolistream in;
    in.SetFormat(QvFormat::QVB);
    ASSERT_TRUE(in.openstring(bytes));
    std::vector<std::string> titles;
    CapturedWarnings warnings;
    QvGraphMolecule mol;
    std::unique_ptr<QvMCMolBase> mcmol(QvNewMCMolBase());
    for (;;) {
      QvMolBase& target = multi ? static_cast<QvMolBase&>(*mcmol) : mol;
      const bool read = multi ? QvReadMolecule(in, *mcmol) : QvReadMolecule(in, mol);
      if (!read) break;
      titles.push_back(target.GetTitle());
      const QvSystem::QvBase* holder =
          multi ? static_cast<const QvSystem::QvBase*>(mcmol->GetActive()) : &mol;
      ASSERT_TRUE(holder->HasData(QvPrimarySubSearchScreenTag()));
      const auto* entry = static_cast<const QvSystem::QvBaseDataT<QvPrimarySubSearchScreen>*>(
          holder->GetImpl()->FindData(QvPrimarySubSearchScreenTag()));
      EXPECT_TRUE(QvSubSearchScreen(entry->GetValue()) == screen);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"one", "three", "four"}));
    EXPECT_EQ(in.GetErrorCount(), 1u);
    EXPECT_NE(warnings.Text().find("\"Incorrect Size\""), std::string::npos) << warnings.Text();
    EXPECT_NE(warnings.Text().find("\"two\""), std::string::npos) << warnings.Text();
  }
}

TEST(ScreenRecords, BodiesAgreeWithPythonStruct) {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "screen_records_reference.py";
  const QvTest::TempFile made("screens_py"), ours("screens_qv"), decoded("screens_qv.txt");
  if (std::system(("python3 '" + script.string() + "' make '" + made.Path() + "'").c_str()) != 0)
    GTEST_SKIP() << "python3 missing";
  std::ifstream in(made.Path(), std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream back(ours.Path(), std::ios::binary);
  std::ostringstream expected;
  for (std::size_t at = 0; at + 4 <= data.size();) {
    const std::uint32_t size = (static_cast<unsigned char>(data[at]) << 24) |
                               (static_cast<unsigned char>(data[at + 1]) << 16) |
                               (static_cast<unsigned char>(data[at + 2]) << 8) |
                               static_cast<unsigned char>(data[at + 3]);
    const std::string body = data.substr(at + 4, size);
    at += 4 + size;
    QvSubSearchScreen screen;
    ASSERT_EQ(ReadBody(body, screen, body.size()), QvBReturn::Success);
    expected << screen.GetScreenType()->GetType() << " 144 " << screen.GetSize() << " ";
    std::string bits;
    for (unsigned bit = 0; bit < screen.GetSize(); ++bit)
      if (screen.IsBitOn(bit)) bits += (bits.empty() ? "" : " ") + std::to_string(bit);
    expected << bits << "\n";
    // Our body of the same screen is byte for byte the one struct made.
    const std::string record = Written(screen, "QvPrimarySubSearchScreen");
    EXPECT_EQ(record.substr(record.size() - body.size()), body);
    const std::string ourBody = record.substr(record.size() - body.size());
    back << std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                        static_cast<char>(size >> 8), static_cast<char>(size)}
         << ourBody;
  }
  back.close();
  ASSERT_EQ(std::system(("python3 '" + script.string() + "' decode '" + ours.Path() + "' > '" +
                         decoded.Path() + "'")
                            .c_str()),
            0);
  std::ifstream text(decoded.Path());
  const std::string printed((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed, expected.str());
  EXPECT_NE(printed.find("1 144 768 0 9 767\n"), std::string::npos);
}

TEST(ScreenRecords, NciScreensRoundTripAsOneStreamAndSearchTheSame) {
  const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
  if (!fs::exists(kNciFile)) GTEST_SKIP() << "rdkit-data missing";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const QvSubSearchScreenCreatorBase& creator = *QvSubSearchScreenTypeRegistry::Instance().GetCreator(3);
  std::vector<std::unique_ptr<QvMolBase>> mols;
  std::vector<QvSubSearchScreen> screens;  // per molecule: types 3, 1, 2
  std::ifstream in(kNciFile);
  for (std::string line; std::getline(in, line);) {
    auto mol = std::make_unique<QvGraphMolecule>();
    if (!QvParseSmiles(*mol, line.substr(0, line.find_first_of(" \t")), QvSmilesParserOptions{}))
      continue;
    QvSubSearchScreen smarts;
    ASSERT_TRUE(creator.MakeMoleculeScreen(smarts, *mol));
    // Types 1 and 2 carry bits taken from the SMARTS screen, folded to their sizes.
    QvSubSearchScreen molecule = TypedScreen(1, {}), mdl = TypedScreen(2, {});
    for (unsigned bit = 0; bit < smarts.GetSize(); ++bit)
      if (smarts.IsBitOn(bit)) {
        molecule.SetBitOn(bit % 768);
        mdl.SetBitOn(895 - bit);
      }
    creator.PrepareMolecule(*mol);
    mols.push_back(std::move(mol));
    screens.push_back(smarts);
    screens.push_back(molecule);
    screens.push_back(mdl);
  }
  ASSERT_GT(mols.size(), 4900u);
  QvPlatform::qvosstream out;
  for (const QvSubSearchScreen& screen : screens)
    ASSERT_TRUE(QvSystem::QvBWriteTypedRecord(out, screen, Handler()));
  const std::string stream = out.GetString();
  // Each record: byte 0, the name length and 17 bytes of name, one length byte, the body.
  EXPECT_EQ(stream.size(), mols.size() * (3 * 20 + 122 * 2 + 106));
  QvPlatform::qvisstream back;
  back.openstring(stream.data(), stream.size(), false);
  std::vector<QvSubSearchScreen> read(screens.size());
  for (QvSubSearchScreen& screen : read)
    ASSERT_EQ(QvSystem::QvBReadObject(back, screen, Handler()), QvBReturn::Success);
  for (std::size_t k = 0; k < screens.size(); ++k) {
    ASSERT_TRUE(read[k] == screens[k]) << k;
    ASSERT_EQ(read[k].GetScreenType(), screens[k].GetScreenType()) << k;
  }
  // Stored and fresh SMARTS screens rule out the same molecules.
  for (const char* smarts : {"c1ccncc1", "C(=O)N", "[#7]~[#6]~[#6]~[#8]", "C1CC1", "S(=O)(=O)"}) {
    SCOPED_TRACE(smarts);
    std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
    ASSERT_TRUE(QvParseSmarts(*query, smarts, 3));
    QvSubSearchScreen queryScreen;
    ASSERT_TRUE(creator.MakeQueryScreen(queryScreen, *query, nullptr));
    QvSubSearch search(*query);
    unsigned fresh = 0, stored = 0, all = 0;
    for (std::size_t m = 0; m < mols.size(); ++m) {
      QvPrepareSearch(*mols[m], search);
      const bool hit = search.SingleMatch(*mols[m]);
      all += hit;
      fresh += hit && QvScreenMayContain(screens[3 * m], queryScreen);
      stored += hit && QvScreenMayContain(read[3 * m], queryScreen);
    }
    EXPECT_EQ(fresh, all);
    EXPECT_EQ(stored, all);
    EXPECT_GT(all, 0u);
  }
}

}  // namespace
