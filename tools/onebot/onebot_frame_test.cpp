// Reading frames: both message forms, responses, what is ignored and what is malformed.
#include "tools/onebot/onebot_frame.h"

#include <gtest/gtest.h>

namespace vexlo::onebot {
namespace {

// UTF-8 bytes of a u8 literal (plain literals here are GBK).
std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// The array form carries the text as it is. The CQ text escapes `&` as `&amp;`, so `x&amp;amp;`
// must come out as `x&amp;`, the same as the array form. The numeric qq becomes "10000" through
// `dataText`, and the string "10001" is accepted as a group id.
TEST(OnebotFrame, ReadsAGroupMessageInEitherForm) {
  const std::string head = R"({"post_type":"message","message_type":"group","self_id":10000,)"
                           R"("user_id":222,"group_id":"10001","sender":{"card":"","nickname":"Bob"},)";
  for (const std::string& message :
       {std::string(R"("message":[{"type":"at","data":{"qq":10000}},{"type":"text","data":{"text":" x&amp;"}}])"),
        std::string(R"("message":"[CQ:at,qq=10000] x&amp;amp;")")}) {
    const Frame frame = readFrame(head + message + "}");
    ASSERT_EQ(frame.kind, Frame::Kind::message) << frame.note;
    EXPECT_TRUE(frame.message.group);
    EXPECT_EQ(frame.message.selfId, "10000");
    EXPECT_EQ(frame.message.userId, "222");
    EXPECT_EQ(frame.message.groupId, "10001");
    EXPECT_EQ(frame.message.card, "");
    EXPECT_EQ(frame.message.nickname, "Bob");
    ASSERT_EQ(frame.message.segments.size(), 2u);
    EXPECT_EQ(frame.message.segments[0].value("qq"), "10000");
    EXPECT_EQ(frame.message.segments[1].value("text"), " x&amp;");
  }
}

TEST(OnebotFrame, SortsWhatItCannotUse) {
  struct Case {
    std::string text;
    Frame::Kind kind;
  };
  using K = Frame::Kind;
  // Unusable post and message types are ignored, while wrong shapes are malformed: a negative,
  // alphanumeric or fractional user id, an array group id, a numeric "message", a segment without
  // "type", and data that is a number.
  const Case cases[] = {
      {R"({"post_type":"meta_event","meta_event_type":"heartbeat","self_id":1})", K::ignored},
      {R"({"post_type":"notice","notice_type":"group_increase"})", K::ignored},
      {R"({"post_type":"message","message_type":"guild","self_id":1})", K::ignored},
      {"not json", K::malformed},
      {"[1,2]", K::malformed},
      {R"({"post_type":1})", K::malformed},
      {R"({"hello":"world"})", K::malformed},
      {R"({"post_type":"message","message_type":"group","self_id":1,"user_id":2,"message":"x"})",
       K::malformed},  // no group_id
      {R"({"post_type":"message","message_type":"group","self_id":1,"user_id":2,"group_id":[3],"message":"x"})",
       K::malformed},
      {R"({"post_type":"message","message_type":"private","self_id":1,"user_id":-2,"message":"x"})",
       K::malformed},
      {R"({"post_type":"message","message_type":"private","self_id":1,"user_id":"2a","message":"x"})",
       K::malformed},
      {R"({"post_type":"message","message_type":"private","self_id":1,"user_id":2,"message":7})",
       K::malformed},
      {R"({"post_type":"message","message_type":"private","self_id":1,"user_id":2,"message":[{"data":{}}]})",
       K::malformed},
      {R"({"post_type":"message","message_type":"private","self_id":1,"user_id":2,"message":[{"type":"text","data":5}]})",
       K::malformed},
      {R"({"post_type":"message","message_type":"private","self_id":1,"user_id":2.5,"message":"x"})",
       K::malformed},
      {R"({"post_type":"message","message_type":"private","self_id":1,"user_id":2,"message":"x"})",
       K::message},
  };
  for (const Case& c : cases) {
    const Frame frame = readFrame(c.text);
    EXPECT_EQ(frame.kind, c.kind) << c.text;
    if (c.kind != K::message) {
      // Each frame that is not a message must say why in its note, since the log shows that note.
      EXPECT_FALSE(frame.note.empty()) << c.text;
    }
  }
}

TEST(OnebotFrame, ReadsResponsesAndTheirOutcome) {
  struct Case {
    std::string text;
    std::string echo;
    bool failed;
  };
  // The fifth case has no status but has a string retcode, so it fails the type check. Its object
  // echo comes back as serialized JSON.
  const Case cases[] = {
      {R"({"status":"ok","retcode":0,"data":{"message_id":5},"echo":"vexlo-1"})", "vexlo-1", false},
      {R"({"status":"async","retcode":1,"echo":"vexlo-2"})", "vexlo-2", false},
      {R"({"status":"failed","retcode":100,"msg":"no such group","echo":"vexlo-3"})", "vexlo-3", true},
      {R"({"status":"ok","retcode":102,"echo":"vexlo-4"})", "vexlo-4", true},
      {R"({"retcode":"0","echo":{"n":1}})", R"({"n":1})", true},
      {R"({"status":"ok","retcode":0})", "", false},
  };
  for (const Case& c : cases) {
    const Frame frame = readFrame(c.text);
    ASSERT_EQ(frame.kind, Frame::Kind::response) << c.text;
    EXPECT_EQ(frame.response.echo, c.echo) << c.text;
    EXPECT_EQ(frame.response.failed, c.failed) << c.text;
  }
  // The "msg" of a failure reaches the detail for the log.
  EXPECT_NE(readFrame(cases[2].text).response.detail.find("no such group"), std::string::npos);
}

// A send's message id, which a later quote may name: a number of either sign or a text.
TEST(OnebotFrame, ReadsTheMessageIdOfASend) {
  // A fractional id and null data both leave `messageId` empty, as do empty "msg" and "wording",
  // which add nothing.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"status":"ok","retcode":0,"data":{"message_id":5},"echo":"vexlo-1"})", "5"},
      {R"({"status":"ok","retcode":0,"data":{"message_id":-2147483000},"echo":"vexlo-1"})", "-2147483000"},
      {R"({"status":"ok","retcode":0,"data":{"message_id":"a1b2"},"echo":"vexlo-1"})", "a1b2"},
      {R"({"status":"ok","retcode":0,"data":{"message_id":1.5},"echo":"vexlo-1"})", ""},
      {R"({"status":"ok","retcode":0,"data":null,"echo":"vexlo-1"})", ""},
      {R"({"status":"ok","retcode":0,"echo":"vexlo-1","msg":"","wording":""})", ""},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(readFrame(text).response.messageId, id) << text;
  // NapCat's and LLOneBot's refusal of a wrong token, before they close the connection.
  const Frame refusal = readFrame(utf8(
      u8R"({"status":"failed","retcode":1403,"data":null,"message":"token验证失败","wording":"token验证失败","echo":null})"));
  // The null echo reads as the text "null", retcode 1403 fails `codeOk`, and the detail lists
  // "wording" before "message" because of the key order in `readResponse`.
  ASSERT_EQ(refusal.kind, Frame::Kind::response);
  EXPECT_TRUE(refusal.response.failed);
  EXPECT_EQ(refusal.response.echo, "null");
  EXPECT_EQ(refusal.response.detail,
            utf8(u8R"(status "failed", retcode 1403, wording "token验证失败", message "token验证失败")"));
}

// What the implementations add to a message: kept where the bridge needs it, ignored otherwise.
TEST(OnebotFrame, ReadsAnonymousSendersTemporaryChatsAndExtraFields) {
  // The "anonymous" object alone would mark the sender. This frame has no "sender", so card and
  // role stay empty.
  const Frame anonymous = readFrame(
      R"({"post_type":"message","message_type":"group","sub_type":"anonymous","self_id":1,"user_id":80000000,)"
      R"("group_id":3,"anonymous":{"id":5,"name":"x","flag":"f"},"message":"@Vexlo a"})");
  ASSERT_EQ(anonymous.kind, Frame::Kind::message);
  EXPECT_TRUE(anonymous.message.anonymous);
  // String ids are accepted, `"anonymous":null` does not mark the sender, and unknown fields such
  // as "stream" or "title" are passed over. A sender without "card" gives an empty card.
  const Frame named = readFrame(
      R"({"post_type":"message","message_type":"group","sub_type":"normal","self_id":"1","user_id":"2",)"
      R"("group_id":3,"anonymous":null,"message_format":"array","stream":"normal",)"
      R"("sender":{"user_id":2,"nickname":"n","title":"t","role":"member"},"message":[]})");
  ASSERT_EQ(named.kind, Frame::Kind::message) << named.note;
  EXPECT_FALSE(named.message.anonymous);
  EXPECT_EQ(named.message.card, "");
  EXPECT_EQ(named.message.nickname, "n");
  EXPECT_EQ(named.message.role, "member");
  EXPECT_EQ(anonymous.message.role, "");

  // The three cases show the fallback to "sender.group_id", the top-level "group_id" winning, and
  // neither giving an empty source group.
  const std::pair<const char*, const char*> temporaries[] = {
      {R"("sender":{"user_id":2,"group_id":3})", "3"},  // go-cqhttp
      {R"("group_id":"4","sender":{"user_id":2})", "4"},
      {R"("sender":{"user_id":2})", ""},
  };
  for (const auto& [fields, group] : temporaries) {
    const Frame frame = readFrame(
        std::string(R"({"post_type":"message","message_type":"private","sub_type":"group","self_id":1,"user_id":2,)") +
        fields + R"(,"message":"x"})");
    ASSERT_EQ(frame.kind, Frame::Kind::message) << fields;
    EXPECT_TRUE(frame.message.temporary);
    EXPECT_FALSE(frame.message.group);
    // Only a private message with "sub_type" "group" is temporary. The "friend" message after the
    // loop has a "group_id" and still is not temporary.
    EXPECT_EQ(frame.message.sourceGroupId, group);
  }
  EXPECT_FALSE(readFrame(R"({"post_type":"message","message_type":"private","sub_type":"friend","self_id":1,)"
                         R"("user_id":2,"group_id":4,"message":"x"})")
                   .message.temporary);
}

// get_group_member_list: the members that name a user id, with card and nickname; entries that do
// not are passed over.
TEST(OnebotFrame, ReadsAMemberList) {
  // Of five entries only two are kept. The object without "user_id", the bare 7 and the negative
  // id are skipped, while the text id "222" is read as an id.
  const Frame frame = readFrame(utf8(
      u8R"({"status":"ok","retcode":0,"echo":"vexlo-7","data":[)"
      u8R"({"group_id":5,"user_id":111,"card":"爱丽丝","nickname":"alice","role":"owner"},)"
      u8R"({"user_id":"222","nickname":"Bob"},{"card":"no id"},7,{"user_id":-3}]})"));
  ASSERT_EQ(frame.kind, Frame::Kind::response);
  ASSERT_EQ(frame.response.members.size(), 2u);
  EXPECT_EQ(frame.response.members[0].userId, "111");
  EXPECT_EQ(frame.response.members[0].card, utf8(u8"爱丽丝"));
  EXPECT_EQ(frame.response.members[0].nickname, "alice");
  EXPECT_EQ(frame.response.members[1].userId, "222");
  EXPECT_EQ(frame.response.members[1].card, "");
  // Object data can never give members, only a message id.
  EXPECT_TRUE(readFrame(R"({"status":"ok","retcode":0,"data":{"message_id":5}})").response.members.empty());
}

TEST(OnebotFrame, KeepsUtf8TextAsItIs) {
  const std::string text = utf8(u8R"({"post_type":"message","message_type":"private","self_id":1,)"
                                u8R"("user_id":2,"message":"@Vexlo 出题"})");
  const Frame frame = readFrame(text);
  ASSERT_EQ(frame.kind, Frame::Kind::message);
  // UTF-8 bytes pass through unchanged, and a CQ text without codes becomes a single text segment.
  EXPECT_EQ(frame.message.segments.at(0).value("text"), utf8(u8"@Vexlo 出题"));
}

}  // namespace
}  // namespace vexlo::onebot
