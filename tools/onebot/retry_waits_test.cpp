// The waits between connection attempts and their log, and the log's levels and escapes.
#include "tools/onebot/retry_waits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/onebot/bridge_log.h"
#include "tools/onebot/retry_streak.h"

namespace vexlo::onebot {
namespace {

TEST(RetryWaits, DoubleFromOneSecondUpToThirtyAndStartOverAfterAConnection) {
  RetryWaits waits;
  std::vector<int> seconds;
  for (int i = 0; i < 8; ++i) seconds.push_back(waits.next());
  EXPECT_EQ(seconds, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));
  waits.reset();
  EXPECT_EQ(waits.next(), 1);
  RetryWaits pauses(50, 5000);
  for (int i = 0; i < 7; ++i) pauses.next();
  EXPECT_EQ(pauses.next(), 5000);
}

// An implementation that refuses every attempt alike (NapCat with a wrong token) is logged once per
// run of failures, with the wait still growing; a new reason is logged again.
TEST(RetryStreak, LogsEachReasonOncePerRunAndTheEndOfTheRun) {
  RetryStreak streak;
  EXPECT_EQ(streak.worked(), std::nullopt);
  RetryStreak::Next next = streak.failed("refused: 1403");
  EXPECT_EQ(next.wait, 1);
  EXPECT_EQ(next.line, "refused: 1403; next attempt in 1 s; further attempts that fail alike are "
                       "not logged");
  for (int wait : {2, 4, 8, 16, 30, 30}) {
    next = streak.failed("refused: 1403");
    EXPECT_EQ(next.wait, wait);
    EXPECT_EQ(next.line, std::nullopt);
  }
  next = streak.failed("cannot connect");
  EXPECT_EQ(next.wait, 30);
  EXPECT_EQ(next.line, "cannot connect; next attempt in 30 s (8 failed attempts so far); further "
                       "attempts that fail alike are not logged");
  EXPECT_EQ(streak.worked(), "the implementation works again after 8 failed attempts");
  next = streak.failed("cannot connect");
  EXPECT_EQ(next.wait, 1);
  EXPECT_TRUE(next.line);
}

TEST(BridgeLog, QuietKeepsErrorsOnlyAndVerboseAddsDetailsOneLineEach) {
  struct Case {
    BridgeLog::Level level;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {BridgeLog::Level::quiet, {"vexlo onebot: e\n"}},
      {BridgeLog::Level::normal, {"vexlo onebot: e\n", "vexlo onebot: i\\x0d\\x0aj\n"}},
      {BridgeLog::Level::verbose, {"vexlo onebot: e\n", "vexlo onebot: i\\x0d\\x0aj\n", "vexlo onebot: d\n"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> written;
    BridgeLog log(c.level, [&written](std::string_view line) { written.emplace_back(line); });
    log.error("e");
    log.info("i\r\nj");
    log.detail("d");
    EXPECT_EQ(written, c.written);
  }
}

// What a member sends reaches a terminal that tails the log as plain characters only.
TEST(BridgeLog, EscapesControlCharactersAndBytesThatAreNoUtf8) {
  const std::string escape = "\x1b[2J\x1b]0;title\x07";
  const std::u8string chinese = u8"北京 ¡é";
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"plain text, C:\\path", "plain text, C:\\path"},
      {escape, "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("a\0b\tc\x7f", 6), "a\\x00b\\x09c\\x7f"},
      {std::string(chinese.begin(), chinese.end()), std::string(chinese.begin(), chinese.end())},
      {"\xc2\x9b" "31m \xc2\x85", "\\u009b31m \\u0085"},  // C1 controls (CSI, NEL) in UTF-8
      {"\xff\xc3(\xe4\xb8", "\\xff\\xc3(\\xe4\\xb8"},        // no UTF-8
      {"\xed\xa0\x80 \xc0\xaf", "\\xed\\xa0\\x80 \\xc0\\xaf"},  // a surrogate, an overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(escapedForLog(c.text), c.shown);
}

}  // namespace
}  // namespace vexlo::onebot
