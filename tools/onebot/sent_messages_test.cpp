// The robot's own recent messages, per chat.
#include "tools/onebot/sent_messages.h"

#include <gtest/gtest.h>

namespace vexlo::onebot {
namespace {

// Four keys that differ in only one part each (the robot, the group flag or the chat) must be kept
// apart.
TEST(SentMessages, RemembersTheNewestIdsOfEachChatApart) {
  SentMessages sent;
  const std::string group = chatKey("10000", true, "10001");
  const std::string other = chatKey("10000", true, "10002");
  const std::string person = chatKey("10000", false, "10001");
  const std::string robot2 = chatKey("20000", true, "10001");
  // Ids are kept as text, so a negative number and letters are stored alike and matched only
  // whole.
  sent.remember(group, "-2147483000");
  sent.remember(group, "abc");
  EXPECT_TRUE(sent.contains(group, "-2147483000"));
  EXPECT_TRUE(sent.contains(group, "abc"));
  EXPECT_FALSE(sent.contains(group, "ab"));
  for (const std::string& key : {other, person, robot2}) EXPECT_FALSE(sent.contains(key, "abc"));

  // After perChat newer ids in one chat, both earlier ids have been pushed out.
  for (std::size_t i = 0; i < SentMessages::perChat; ++i) sent.remember(group, std::to_string(i));
  EXPECT_FALSE(sent.contains(group, "abc"));  // the oldest are forgotten
  // The first of the perChat new ids is now the oldest one still kept.
  EXPECT_TRUE(sent.contains(group, "0"));
}

TEST(SentMessages, ForgetsTheChatSentToLongestAgo) {
  SentMessages sent;
  sent.remember("first", "1");
  // There are chats + 1 chats in all, so exactly one must be dropped. Since "first" was sent to
  // again at i == 10, chat0 is the one sent to longest ago.
  for (std::size_t i = 0; i < SentMessages::chats; ++i) {
    sent.remember("chat" + std::to_string(i), "1");
    if (i == 10) sent.remember("first", "2");  // sent to again: no longer the oldest
  }
  EXPECT_TRUE(sent.contains("first", "2"));
  EXPECT_FALSE(sent.contains("chat0", "1"));
  EXPECT_TRUE(sent.contains("chat1", "1"));
}

}  // namespace
}  // namespace vexlo::onebot
