// A player killed with SIGKILL at any moment, hundreds of times in a row, never leaves a score book
// that is torn, or one in which the sender's entries disagree: the entries of one scored answer
// land together or not at all. Nor does it leave debris: a write's new content has no name until
// it is complete, and what a kill between naming and renaming it left is removed by the next
// player once it is a minute old.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tests/faults/plugin_player.h"

namespace vexlo::faults {
namespace {

TEST(KilledPlayer, LeavesAWholeScoreBookWhoseEntriesAgree) {
#ifdef __SANITIZE_ADDRESS__
  const int kills = 60;  // a sanitized child is slow to start
#else
  const int kills = 300;
#endif
  RunDirectory dir;
  std::mt19937 random(20261212);
  SenderScores scores;
  for (int kill = 0; kill < kills; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Each player starts at another point of the pattern, so that kills meet right and wrong
    // answers alike.
    const pid_t player = startPlayer(dir.path(), "111", -1, ready[1], kill);
    ::close(ready[1]);
    char byte = 0;
    const bool loaded = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // A varying moment within the first few scored answers, not a measurement.
    if (loaded) ::usleep(static_cast<useconds_t>(random() % 15000));
    ::kill(player, SIGKILL);
    int status = 0;
    ::waitpid(player, &status, 0);
    ASSERT_TRUE(loaded) << "the player could not load the plugin: " << status;

    ASSERT_EQ(dir.damage(), "") << "after kill " << kill;
    std::string problem;
    scores = dir.scoresOf("111", &problem);
    ASSERT_EQ(problem, "") << "after kill " << kill;
    // As one scored answer writes them: a right answer adds a point, a wrong one takes one away,
    // and the level is the answers so far divided by ten.
    ASSERT_EQ(scores.points, scores.right - scores.wrong) << "after kill " << kill;
    ASSERT_EQ(scores.level, (scores.right + scores.wrong) / 10) << "after kill " << kill;
  }
  EXPECT_GT(scores.right, 0) << "the kills came before any right answer was scored";
  EXPECT_GT(scores.wrong, 0) << "the kills came before any wrong answer was scored";
  const std::vector<std::string> left = namesIn(dir.pluginFolder());
  std::printf("%d kills: %ld right and %ld wrong answers scored, %zu temporary files left\n", kills,
              scores.right, scores.wrong, left.size() - 2);
  timespec old{};
  ::clock_gettime(CLOCK_REALTIME, &old);
  old.tv_sec -= 120;
  const timespec times[2] = {old, old};
  for (const std::string& name : left) {
    ::utimensat(AT_FDCWD, (dir.pluginFolder() + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  play(dir.path(), {{"出题"}, {"B"}});
  EXPECT_EQ(namesIn(dir.pluginFolder()).size(), 2u) << "temporary files of dead players are left";
}

}  // namespace
}  // namespace vexlo::faults
