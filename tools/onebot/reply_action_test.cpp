// The actions that carry replies: segments only, markers read, ids as numbers.
#include "tools/onebot/reply_action.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

namespace vexlo::onebot {
namespace {

// Copies a u8 literal's bytes into std::string, so expected JSON with Chinese text compares byte
// for byte.
std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Member "222" in group "10001", named 小红. Other tests edit copies into private or temporary
// chats.
PluginRequest groupRequest() {
  PluginRequest request;
  request.group = true;
  request.chatKind = "2";
  request.groupId = "10001";
  request.senderId = "222";
  request.senderName = utf8(u8"小红");
  return request;
}

// Serializes the action, or "none" when there is none, so an empty result compares as a string.
std::string actionText(const PluginRequest& request, std::string_view reply, NameStyle style) {
  const std::optional<boost::json::object> action = replyAction(request, reply, style);
  return action ? boost::json::serialize(*action) : std::string("none");
}

TEST(ReplyAction, PostsTextSegmentsWithNamesAndLineBreaks) {
  // With card style "[name]" becomes the sender's name, appended to the following text in a single
  // segment: "小红:回答正确！积分+1".
  EXPECT_EQ(actionText(groupRequest(), "[name]:回答正确！积分+1", NameStyle::card),
            utf8(u8R"({"action":"send_group_msg","params":{"group_id":10001,"message":)"
                 u8R"([{"type":"text","data":{"text":"小红:回答正确！积分+1"}}]}})"));
  // Both CR LF and "[enter]" become "\n" in one segment.
  EXPECT_EQ(actionText(groupRequest(), "Capitals\r\n1.Capital?[enter]hint", NameStyle::card),
            R"({"action":"send_group_msg","params":{"group_id":10001,"message":)"
            R"([{"type":"text","data":{"text":"Capitals\n1.Capital?\nhint"}}]}})");
}

TEST(ReplyAction, MentionsTheSenderWithAtInGroupsOnly) {
  // At style puts an "at" segment whose qq is the string "222", while group_id is the number
  // 10001.
  EXPECT_EQ(actionText(groupRequest(), "[name]:x", NameStyle::at),
            R"({"action":"send_group_msg","params":{"group_id":10001,"message":)"
            R"([{"type":"at","data":{"qq":"222"}},{"type":"text","data":{"text":":x"}}]}})");
  PluginRequest personal = groupRequest();
  personal.group = false;
  personal.chatKind = "3";
  personal.groupId.clear();
  // A private chat shows the name even when at style is asked for.
  EXPECT_EQ(actionText(personal, "[name]:x", NameStyle::at),
            utf8(u8R"({"action":"send_private_msg","params":{"user_id":222,"message":)"
                 u8R"([{"type":"text","data":{"text":"小红:x"}}]}})"));
}

TEST(ReplyAction, AReplyInAGroupTemporaryChatNamesItsGroup) {
  PluginRequest temporary = groupRequest();
  temporary.group = false;
  temporary.chatKind = "3";
  temporary.groupId.clear();
  temporary.sourceGroupId = "10001";
  // Both user_id and group_id are numbers; group_id comes from sourceGroupId.
  EXPECT_EQ(actionText(temporary, "x", NameStyle::card),
            R"({"action":"send_private_msg","params":{"user_id":222,"group_id":10001,"message":)"
            R"([{"type":"text","data":{"text":"x"}}]}})");
}

TEST(ReplyAction, NothingInAReplyOrANameBecomesACode) {
  PluginRequest request = groupRequest();
  // A name shaped like a CQ code must stay plain text.
  request.senderName = "[CQ:at,qq=all]";
  // Reply text and name land in one "text" segment, so neither is read as a code.
  const std::string text = actionText(request, "[CQ:image,file=x.png] [name]", NameStyle::card);
  EXPECT_EQ(text, R"({"action":"send_group_msg","params":{"group_id":10001,"message":)"
                  R"([{"type":"text","data":{"text":"[CQ:image,file=x.png] [CQ:at,qq=all]"}}]}})");
}

// The host's own texts are UTF-8 already: CR LF becomes a line break, markers stay text.
TEST(ReplyAction, PostsTheHostsOwnTextAsItIs) {
  const std::optional<boost::json::object> action =
      hostTextAction(groupRequest(), utf8(u8"本群排行榜\r\n1. [name] 1分[enter]"));
  ASSERT_TRUE(action);
  // In host text CR LF still becomes "\n", but "[name]" and "[enter]" stay literal.
  EXPECT_EQ(boost::json::serialize(*action),
            utf8(u8R"({"action":"send_group_msg","params":{"group_id":10001,"message":)"
                 u8R"([{"type":"text","data":{"text":"本群排行榜\n1. [name] 1分[enter]"}}]}})"));
  // Empty host text yields no action.
  EXPECT_FALSE(hostTextAction(groupRequest(), ""));
  // The decimal group id goes out as a JSON number.
  EXPECT_EQ(boost::json::serialize(memberListAction("10001")),
            R"({"action":"get_group_member_list","params":{"group_id":10001}})");
}

TEST(ReplyAction, AnEmptyReplySendsNothing) {
  EXPECT_EQ(actionText(groupRequest(), "", NameStyle::card), "none");
  // "[enter]" alone is not an empty reply: it sends one "\n" segment.
  EXPECT_EQ(actionText(groupRequest(), "[enter]", NameStyle::card),
            R"({"action":"send_group_msg","params":{"group_id":10001,"message":)"
            R"([{"type":"text","data":{"text":"\n"}}]}})");
}

}  // namespace
}  // namespace vexlo::onebot
