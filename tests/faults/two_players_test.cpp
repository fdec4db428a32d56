// Two players in one run directory at the same time, each for its own sender.
// The plugin alone takes no lock between processes, so a bare player may replace the score book
// with a copy read before the other's last write and lose that write; the first test reports how
// many. What it holds: the file is never torn and always parses, and the entries of everyone else
// stay as they were. Our hosts hold the run directory's lock around every call of plugmain, and two
// players that do so lose nothing (the second test).
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "tests/faults/plugin_player.h"

namespace vexlo::faults {

void PrintTo(const SenderScores& s, std::ostream* out) {
  *out << "points " << s.points << ", right " << s.right << ", wrong " << s.wrong << ", level "
       << s.level;
}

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

TEST(TwoPlayers, HoldingTheRunDirectorysLockLoseNothing) {
  const long rounds = 60;
  RunDirectory dir;
  const pid_t players[] = {startPlayer(dir.path(), "111", rounds, -1, 0, true),
                           startPlayer(dir.path(), "222", rounds, -1, 0, true)};
  for (pid_t player : players) {
    int status = 0;
    ::waitpid(player, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a player failed: " << status;
  }
  EXPECT_EQ(dir.damage(), "");
  for (const char* sender : {"111", "222"}) {
    std::string problem;
    const SenderScores s = dir.scoresOf(sender, &problem);
    EXPECT_EQ(problem, "") << sender;
    // Every third round is answered wrongly: 40 right and 20 wrong answers, all stored.
    EXPECT_EQ(s, (SenderScores{20, 40, 20, 6})) << sender;
  }
}

}  // namespace
}  // namespace vexlo::faults
