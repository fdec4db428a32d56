// The waits between connection attempts, and the log's levels.
#include "tools/onebot/retry_waits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/onebot/bridge_log.h"

namespace vexlo::onebot {
namespace {

TEST(RetryWaits, DoubleFromOneSecondUpToThirtyAndStartOverAfterAConnection) {
  RetryWaits waits;
  std::vector<int> seconds;
  for (int i = 0; i < 8; ++i) seconds.push_back(waits.next());
  EXPECT_EQ(seconds, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));
  waits.reset();
  EXPECT_EQ(waits.next(), 1);
}

TEST(BridgeLog, QuietKeepsErrorsOnlyAndVerboseAddsDetailsOneLineEach) {
  struct Case {
    BridgeLog::Level level;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {BridgeLog::Level::quiet, {"vexlo onebot: e\n"}},
      {BridgeLog::Level::normal, {"vexlo onebot: e\n", "vexlo onebot: i  j\n"}},
      {BridgeLog::Level::verbose, {"vexlo onebot: e\n", "vexlo onebot: i  j\n", "vexlo onebot: d\n"}},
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

}  // namespace
}  // namespace vexlo::onebot
