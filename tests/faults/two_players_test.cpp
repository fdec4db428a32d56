// Two hosts playing in one run directory at the same time, each for its own sender. There is no
// lock between processes, so one may replace the score book with a copy read before the other's
// last write and lose that write; the test reports how many. What it holds: the file is never torn
// and always parses, and the entries of everyone else stay as they were.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/faults/plugin_player.h"

namespace vexlo::faults {
namespace {

TEST(TwoPlayers, NeverTearTheScoreBook) {
  const long rounds = 60;
  RunDirectory dir;
  const pid_t players[] = {startPlayer(dir.path(), "111", rounds),
                           startPlayer(dir.path(), "222", rounds)};
  std::string damage;
  int checks = 0;
  int status[2] = {0, 0};
  bool done[2] = {false, false};
  while (!done[0] || !done[1]) {
    if (damage.empty()) damage = dir.damage();
    ++checks;
    for (int i = 0; i < 2; ++i) {
      if (!done[i] && ::waitpid(players[i], &status[i], WNOHANG) == players[i]) done[i] = true;
    }
    ::usleep(200);
  }
  for (int s : status) EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << "a player failed: " << s;
  EXPECT_EQ(damage, "") << "seen while they played";
  EXPECT_EQ(dir.damage(), "");

  for (const char* sender : {"111", "222"}) {
    std::string problem;
    const SenderScores s = dir.scoresOf(sender, &problem);
    EXPECT_EQ(problem, "") << sender;
    std::printf("sender %s: %ld of %ld scored answers stored (%ld lost); points %ld, right - wrong %ld; "
                "%d checks of the file while playing\n",
                sender, s.right + s.wrong, rounds, rounds - s.right - s.wrong, s.points,
                s.right - s.wrong, checks);
  }
}

}  // namespace
}  // namespace vexlo::faults
