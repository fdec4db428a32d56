// Which messages are for Vexlo, and what the plugin is asked.
#include "tools/onebot/plugin_request.h"

#include <gtest/gtest.h>

namespace vexlo::onebot {
namespace {

std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

Segment text(std::string t) { return Segment{"text", {{"text", std::move(t)}}}; }
Segment at(std::string qq) { return Segment{"at", {{"qq", std::move(qq)}}}; }
Segment reply(std::string id) { return Segment{"reply", {{"id", std::move(id)}}}; }

MessageEvent groupMessage(std::vector<Segment> segments) {
  MessageEvent event;
  event.group = true;
  event.selfId = "10000";
  event.userId = "222";
  event.groupId = "10001";
  event.segments = std::move(segments);
  return event;
}

TEST(PluginRequest, PassesWhatFollowsTheTriggerOrTheMention) {
  struct Case {
    std::vector<Segment> segments;
    std::optional<std::string> message;  // GBK, as the plugin gets it
  };
  const Case cases[] = {
      {{text(utf8(u8"@Vexlo 出题"))}, " 出题"},
      {{text("@Vexlo")}, ""},
      {{at("10000"), text(utf8(u8" 出题"))}, " 出题"},
      {{text("@Vex"), Segment{"face", {{"id", "1"}}}, text(utf8(u8"lo 提示"))}, " 提示"},
      {{text("@Vexlo "), Segment{"image", {{"file", "a.png"}}}, text("Paris")}, " Paris"},
      {{at("10000")}, ""},
      {{at("333"), text(utf8(u8" 出题"))}, std::nullopt},  // someone else mentioned
      {{at("all"), text(utf8(u8" 出题"))}, std::nullopt},
      {{text(utf8(u8" @Vexlo 出题"))}, std::nullopt},
      {{text(utf8(u8"出题"))}, std::nullopt},
      {{text("@vexlo x")}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<PluginRequest> request = requestFor(groupMessage(c.segments), {});
    ASSERT_EQ(request.has_value(), c.message.has_value()) << (c.message ? *c.message : "-");
    if (request) {
      EXPECT_EQ(request->message, *c.message);
      EXPECT_EQ(request->chatKind, "2");
      EXPECT_EQ(request->groupId, "10001");
      EXPECT_EQ(request->senderId, "222");
    }
  }
}

// Answering with QQ's reply button: the quote comes first, then the mention of the quoted robot; with
// go-cqhttp's remove-reply-at the mention is gone and the quoted message decides.
TEST(PluginRequest, AQuotedAnswerIsForVexloWhenItMentionsOrQuotesTheRobot) {
  const IsOwnMessage ownIds = [](std::string_view id) { return id == "1234" || id == "-5"; };
  struct Case {
    std::vector<Segment> segments;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {{reply("1234"), at("10000"), text(utf8(u8" 北京"))}, " 北京"},
      {{reply("999"), at("10000"), text(utf8(u8" 北京"))}, " 北京"},   // quoting anyone, mentioning the robot
      {{reply("999"), text(utf8(u8"@Vexlo 北京"))}, " 北京"},
      {{reply("1234"), text(utf8(u8" 北京"))}, " 北京"},             // remove-reply-at
      {{reply("-5"), text(utf8(u8"北京"))}, "北京"},
      {{reply("999"), text(utf8(u8" 北京"))}, std::nullopt},         // quotes a member
      {{reply("999"), at("333"), text(utf8(u8" 北京"))}, std::nullopt},
      {{reply("1234"), at("333"), text(utf8(u8" 北京"))}, std::nullopt},  // quotes the robot for another
      {{text(utf8(u8" 北京")), reply("1234")}, std::nullopt},        // a quote only counts first
      {{reply(""), text(utf8(u8" 北京"))}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<PluginRequest> request = requestFor(groupMessage(c.segments), {}, nullptr, ownIds);
    ASSERT_EQ(request.has_value(), c.message.has_value()) << (c.message ? *c.message : "-");
    if (request) {
      EXPECT_EQ(request->message, *c.message);
    }
  }
  // Without the memory of its own messages only the mention counts.
  EXPECT_FALSE(requestFor(groupMessage({reply("1234"), text("x")}), {}));
  EXPECT_EQ(quotedMessageIds(groupMessage({reply("1"), reply("2"), text("x"), reply("3")})),
            (std::vector<std::string>{"1", "2"}));
}

// Lagrange.OneBot (IgnoreSelf false) and oicq report the robot's own messages as messages; anonymous
// members all share one id.
TEST(PluginRequest, TheRobotItselfAndAnonymousSendersNeverReachThePlugin) {
  MessageEvent own = groupMessage({text(utf8(u8"@Vexlo 出题"))});
  own.userId = own.selfId;
  std::string why;
  EXPECT_FALSE(requestFor(own, {}, &why));
  EXPECT_EQ(why, "the robot's own message");
  own.group = false;
  EXPECT_FALSE(requestFor(own, {}));
  MessageEvent anonymous = groupMessage({text(utf8(u8"@Vexlo 北京"))});
  anonymous.anonymous = true;
  EXPECT_FALSE(requestFor(anonymous, {}, &why));
  EXPECT_EQ(why, "an anonymous sender");
}

// A group temporary chat is a private chat whose reply needs its group.
TEST(PluginRequest, AGroupTemporaryChatIsAPrivateChatThatKeepsItsGroup) {
  MessageEvent event = groupMessage({text("@Vexlo 0")});
  event.group = false;
  event.groupId.clear();
  event.temporary = true;
  event.sourceGroupId = "10001";
  const std::optional<PluginRequest> request = requestFor(event, {});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->chatKind, "3");
  EXPECT_EQ(request->groupId, "");
  EXPECT_EQ(request->sourceGroupId, "10001");
}

TEST(PluginRequest, PrivateChatsAreKindThreeWithoutGroup) {
  MessageEvent event = groupMessage({text("@Vexlo 0")});
  event.group = false;
  event.groupId.clear();
  const std::optional<PluginRequest> request = requestFor(event, {});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->chatKind, "3");
  EXPECT_EQ(request->groupId, "");
  EXPECT_EQ(request->message, " 0");
}

TEST(PluginRequest, HonoursTheTriggerWordAndTheGroupList) {
  RequestRules rules;
  rules.trigger = utf8(u8"答题");
  EXPECT_TRUE(requestFor(groupMessage({text(utf8(u8"答题 出题"))}), rules));
  EXPECT_FALSE(requestFor(groupMessage({text(utf8(u8"@Vexlo 出题"))}), rules));
  rules.groups = std::set<std::string>{"5", "6"};
  EXPECT_FALSE(requestFor(groupMessage({text(utf8(u8"答题 出题"))}), rules));
  MessageEvent listed = groupMessage({text(utf8(u8"答题 出题"))});
  listed.groupId = "6";
  EXPECT_TRUE(requestFor(listed, rules));
  MessageEvent personal = groupMessage({text(utf8(u8"答题 出题"))});
  personal.group = false;  // the list limits group chats only
  EXPECT_TRUE(requestFor(personal, rules));
}

TEST(PluginRequest, NamesTheSenderByCardThenNicknameThenId) {
  MessageEvent event = groupMessage({text("@Vexlo x")});
  EXPECT_EQ(requestFor(event, {})->senderName, "222");
  event.nickname = "Bob";
  EXPECT_EQ(requestFor(event, {})->senderName, "Bob");
  event.card = utf8(u8"小红");
  EXPECT_EQ(requestFor(event, {})->senderName, utf8(u8"小红"));
}

TEST(PluginRequest, CharactersGbkCannotHoldBecomeQuestionMarks) {
  // (kept out of the test macros, whose quoted arguments are GBK texts that cannot hold it)
  const std::string answer = utf8(u8" 北京😀");
  const std::optional<PluginRequest> request = requestFor(groupMessage({text("@Vexlo" + answer)}), {});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->message, " 北京?");
  EXPECT_EQ(request->replaced, 1u);
  EXPECT_EQ(request->text, answer);
}

}  // namespace
}  // namespace vexlo::onebot
