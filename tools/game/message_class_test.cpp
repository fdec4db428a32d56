// What the plugin makes of a group message, told with its own clean-up and split.
#include "tools/game/message_class.h"

#include <gtest/gtest.h>

namespace vexlo::game {
namespace {

TEST(MessageClass, FollowsThePluginsCleanUpAndSplit) {
  using K = MessageClass;
  // Plain literals here are GBK; the group's answer is 3.14.
  const std::pair<std::string, K> cases[] = {
      {"出题", K::draw},        {" 跳 过", K::draw},         {"\"出题\"\r\n", K::draw},
      {"出题\n", K::answer},    {"提示", K::hint},           {"0", K::command},
      {"列表", K::command},     {"命令", K::command},        {"分类.2", K::selection},
      {"分类 .2", K::selection}, {"分类.2.", K::selection},  {"分类.", K::answer},
      {"分类.3.4", K::answer},  {"1.5", K::lookup},          {"3.14", K::answer},
      {"3.15", K::lookup},      {"北京", K::answer},
  };
  for (const auto& [message, kind] : cases) {
    EXPECT_EQ(classifyMessage(message, [] { return std::string("3.14"); }), kind) << message;
  }
}

TEST(MessageClass, ReadsTheGroupsAnswerOnlyForTwoParts) {
  int reads = 0;
  const auto answer = [&reads] {
    ++reads;
    return std::string("x");
  };
  classifyMessage("北京", answer);
  classifyMessage("出题", answer);
  EXPECT_EQ(reads, 0);
  classifyMessage("1.2", answer);
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace vexlo::game
