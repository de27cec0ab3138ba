/*
 * Checks how messages are filtered by level, prefixed, counted and printed, and which of them end
 * the process. Most tests use a handler of their own that prints into a string; the others go
 * through the static functions, whose output lands on standard error. A message below the current
 * thread's level is dropped before anything else happens to it, so it is neither counted nor able
 * to exit.
 */
#include "foundation/error_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "foundation/byte_stream.h"

using QvSystem::QvErrorHandler;
using QvSystem::QvErrorHandlerStreamImpl;
namespace Level = QvSystem::QvErrorLevel;

namespace {

// A handler of our own that prints into a string, so output can be checked.
struct Captured {
  QvPlatform::qvosstream out;
  // Prints into out, so it has to stay declared after it: members are built in order and destroyed
  // in reverse.
  QvErrorHandlerStreamImpl handler{out};
  std::string Text() { return out.GetString(); }
};

TEST(ErrorHandler, PrefixesAndCountsPerLevel) {
  struct Case { unsigned level; const char* printed; };
  // Usage + 2 comes to 9 and so lies, like 0, outside the levels 1 to 8; such levels are printed
  // with their number.
  const Case cases[] = {
      {Level::Info, "note\n"},
      {Level::Warning, "Warning: note\n"},
      {Level::Usage + 2, "Unknown Error Level(9): note\n"},
      {0, "Unknown Error Level(0): note\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Captured cap;
    // Lets everything through; at the default level the message with level 0 would be dropped.
    cap.handler.SetLevel(0);
    cap.handler.Msg(c.level, "note");
    EXPECT_EQ(cap.Text(), c.printed);
  }
}

TEST(ErrorHandler, DefaultLevelDropsDebugAndVerbose) {
  Captured cap;
  cap.handler.Msg(Level::Debug, "d");
  cap.handler.Msg(Level::Verbose, "v");
  cap.handler.Msg(Level::Silent, "s");
  EXPECT_EQ(cap.Text(), "");
  // A dropped message leaves its counter untouched.
  EXPECT_EQ(cap.handler.GetMessageCount(Level::Debug), 0u);
  EXPECT_EQ(cap.handler.GetMessageCount(Level::Silent), 1u);  // counted, never printed
  cap.handler.SetLevel(Level::Debug);
  cap.handler.Msg(Level::Debug, "d");
  EXPECT_EQ(cap.Text(), "Debug: d\n");
}

TEST(ErrorHandler, OddLevelsCountInCounterZero) {
  Captured cap;
  cap.handler.Msg(9, "x");
  // Asking for 9 gives the count of odd levels, which a query for 0 cannot show because it returns
  // a sum without them.
  EXPECT_EQ(cap.handler.GetMessageCount(9), 1u);
  EXPECT_EQ(cap.handler.GetMessageCount(0), 0u);  // the sum of levels 1..8 only
  cap.handler.Msg(Level::Warning, "w");
  EXPECT_EQ(cap.handler.GetMessageCount(0), 1u);
  cap.handler.ClearCounts();
  EXPECT_EQ(cap.handler.GetMessageCount(Level::Warning), 0u);
  EXPECT_EQ(cap.handler.GetMessageCount(9), 1u);  // not reset
}

TEST(ErrorHandler, ErrorsBecomeWarningsWhenNotFatal) {
  Captured cap;
  cap.handler.SetErrorsFatal(false);
  cap.handler.Msg(Level::Error, "bad input");
  EXPECT_EQ(cap.Text(), "Warning: bad input\n");
  // The count goes to the level the message was turned into, not the one it was sent with.
  EXPECT_EQ(cap.handler.GetMessageCount(Level::Warning), 1u);
  EXPECT_EQ(cap.handler.GetMessageCount(Level::Error), 0u);
}

TEST(ErrorHandlerDeathTest, FatalExits) {
  // EXPECT_EXIT runs the statement in a child process, so the test program itself goes on. An
  // error that turns fatal ends with status 1, a usage message with 0.
  EXPECT_EXIT(QvErrorHandler::Error("broken %d", 7), testing::ExitedWithCode(1), "Fatal: broken 7");
  EXPECT_EXIT(QvErrorHandler::Msg(Level::Usage, "prog FILE"), testing::ExitedWithCode(0),
              "Usage: prog FILE");
}

TEST(ErrorHandlerDeathTest, SilencedFatalStillExits) {
  // The pattern "^$" demands an empty standard error: silence removes the text but not the exit.
  // The changed level stays in the child process.
  EXPECT_EXIT(
      {
        QvErrorHandler::SetLevel(Level::Silent);
        QvErrorHandler::Msg(Level::Fatal, "quiet");
      },
      testing::ExitedWithCode(1), "^$");
}

TEST(ErrorHandler, DroppedErrorDoesNotExit) {
  QvSystem::QvScopedErrorLevel quiet(Level::Fatal);
  // The level is compared before the error can turn fatal; in the other order this call would end
  // the test program.
  QvErrorHandler::Error("ignored");  // below the thread's level: neither printed nor fatal
  SUCCEED();
}

TEST(ErrorHandler, LevelIsPerThread) {
  QvSystem::QvScopedErrorLevel quiet(Level::Error);
  unsigned other = 0;
  // The join comes before other is read, so the thread has finished writing it.
  std::thread([&] { other = QvErrorHandler::GetLevel(); }).join();
  EXPECT_EQ(other, Level::Info);
  EXPECT_EQ(QvErrorHandler::GetLevel(), Level::Error);
}

TEST(ErrorHandler, LongMessagesAreCut) {
  testing::internal::CaptureStderr();
  std::string big(10000, 'x');
  QvErrorHandler::Warning("%s", big.c_str());
  std::string printed = testing::internal::GetCapturedStderr();
  // Of the 10000 characters 8191 remain; the prefix and the line break come on top of that limit.
  EXPECT_EQ(printed, "Warning: " + std::string(8191, 'x') + "\n");
}

TEST(ErrorHandler, FormatCharactersInTextArePrintedAsIs) {
  Captured cap;
  // Used as a format, this text would make printf look for arguments that were not passed. The
  // static functions do take a format, as in "broken %d" above.
  cap.handler.Msg(Level::Warning, "100% %s %n");
  EXPECT_EQ(cap.Text(), "Warning: 100% %s %n\n");
}

TEST(ErrorHandler, CopyKeepsCallerLevelCountsAndFlag) {
  Captured cap;
  cap.handler.SetLevel(Level::Warning);
  cap.handler.SetErrorsFatal(false);
  cap.handler.Msg(Level::Warning, "w");
  std::unique_ptr<QvSystem::QvErrorHandlerImplBase> copy(cap.handler.CreateCopy());
  EXPECT_EQ(copy->GetLevel(), Level::Warning);
  EXPECT_FALSE(copy->GetErrorsFatal());
  EXPECT_EQ(copy->GetMessageCount(Level::Warning), 1u);
  unsigned other = 0;
  std::thread([&] { other = copy->GetLevel(); }).join();
  // The copied level holds for the thread that made the copy; another thread starts at Info.
  EXPECT_EQ(other, Level::Info);
}

}  // namespace
