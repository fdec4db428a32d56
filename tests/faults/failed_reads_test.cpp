// A read that fails for another reason than absence never becomes a stored score: with no
// descriptor left (the score book changed by hand just before, so it must be read again), a right
// answer gets the empty reply instead of a false "wrong answer" with the default group answer, the
// member's points and counts stay as they were, and one line on standard error says why. Once
// descriptors are free again, play goes on from what was stored.
#include <gtest/gtest.h>

#include "tests/common/descriptor_limit.h"
#include "tests/faults/plugin_player.h"

namespace vexlo::faults {
namespace {

TEST(FailedReads, NoDescriptorLeftStoresNothingAndPostsNothingFalse) {
  RunDirectory dir;
  dir.setScore("用户积分", "111", "226");
  dir.setScore("正确题数", "111", "235");
  dir.setScore("错误题数", "111", "9");
  dir.setScore("用户等级", "111", "24");
  std::string errors;
  const std::vector<std::string> replies = play(
      dir.path(),
      {{"出题"},
       {"B", "111", "10001", "2",
        [&] {
          dir.setScore("用户积分", "222", "1");  // a hand edit: the file must be read again
          useUpDescriptors();
        }}},
      std::nullopt, &errors);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], "T\r\n1.Q");
  EXPECT_EQ(replies[1], "") << "nothing is posted from values that could not be read";
  EXPECT_EQ(dir.scoresOf("111"), (SenderScores{226, 235, 9, 24}));
  EXPECT_EQ(dir.scoresOf("222"), (SenderScores{1, 0, 0, 0}));
  EXPECT_EQ(dir.damage(), "");
  const std::vector<std::string> lines = linesStartingWith(errors, "Vexlo: ");
  ASSERT_EQ(lines.size(), 1u) << errors;
  EXPECT_NE(lines[0].find("nothing was stored"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("cannot read " + dir.scoreBookFile() + ": Too many open files"),
            std::string::npos)
      << lines[0];

  const std::vector<std::string> later = play(dir.path(), {{"出题"}, {"B"}});
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[1], "[name]:回答正确！积分+1，227分， 成绩:96分");
  EXPECT_EQ(dir.scoresOf("111"), (SenderScores{227, 236, 9, 24}));
}

}  // namespace
}  // namespace vexlo::faults
