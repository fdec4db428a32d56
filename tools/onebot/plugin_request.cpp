// Choosing the messages for Vexlo and making the plugin's arguments from them.
#include "tools/onebot/plugin_request.h"

#include <algorithm>

#include "tools/chat/chat_texts.h"

namespace vexlo::onebot {
namespace {

// Joins the "text" values from index `from` to the end and drops every other segment type. For
// example, "@Vex", a face and "lo 提示" join to "@Vexlo 提示", so a trigger word split by a face still
// matches.
std::string joinedText(const MessageEvent& event, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < event.segments.size(); ++i) {
    if (event.segments[i].type == "text") text += event.segments[i].value("text");
  }
  return text;
}

// Writes the reason only when the caller passed a place for it.
bool refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

// Counts "reply" segments only at the very start: [text, reply] gives 0, so a quote placed after
// other content is never a quote here.
std::size_t leadingReplies(const MessageEvent& event) {
  std::size_t count = 0;
  while (count < event.segments.size() && event.segments[count].type == "reply") ++count;
  return count;
}

}  // namespace

std::vector<std::string> quotedMessageIds(const MessageEvent& event) {
  std::vector<std::string> ids;
  // Ids keep segment order, and empty ids are kept; the caller skips them.
  for (std::size_t i = 0; i < leadingReplies(event); ++i) ids.push_back(event.segments[i].value("id"));
  return ids;
}

std::optional<PluginRequest> requestFor(const MessageEvent& event, const RequestRules& rules,
                                        std::string* why, const IsOwnMessage& isOwnMessage) {
  // These sender checks come first, so they refuse a message even when it mentions the robot or
  // carries the trigger.
  if (event.userId == event.selfId) {
    refuse(why, "the robot's own message");
    return std::nullopt;
  }
  if (event.anonymous) {
    refuse(why, "an anonymous sender");
    return std::nullopt;
  }
  // Only group chats are filtered; private and group temporary chats pass whatever their groupId.
  // An unset list serves every group.
  if (event.group && rules.groups && !rules.groups->contains(event.groupId)) {
    refuse(why, "a group not in --groups");
    return std::nullopt;
  }
  const std::size_t first = leadingReplies(event);
  std::string text;
  // A mention counts only right after the leading quotes and only when its "qq" equals selfId.
  // "all" or another member's id falls through to the trigger check.
  const bool mentioned = first < event.segments.size() && event.segments[first].type == "at" &&
                         event.segments[first].value("qq") == event.selfId;
  if (mentioned) {
    text = joinedText(event, first + 1);
  } else {
    text = joinedText(event, first);
    // The trigger must start the joined text, case-sensitively: " @Vexlo" and "@vexlo" fail. The
    // rest keeps its leading space: "@Vexlo 出题" gives " 出题". An empty trigger never matches.
    if (!rules.trigger.empty() && text.starts_with(rules.trigger)) {
      text.erase(0, rules.trigger.size());
    } else {
      // A quote of the robot's message that mentions someone else is meant for them.
      const bool mentionsOther = first < event.segments.size() && event.segments[first].type == "at";
      const std::vector<std::string> quoted = quotedMessageIds(event);
      // A quote counts only with a callback, no "at" first, and some non-empty quoted id the
      // callback knows; reply("") is never asked about.
      const bool quotesRobot =
          isOwnMessage && !mentionsOther &&
          std::any_of(quoted.begin(), quoted.end(),
                      [&](const std::string& id) { return !id.empty() && isOwnMessage(id); });
      if (!quotesRobot) {
        refuse(why, "no trigger word or mention");
        return std::nullopt;
      }
    }
  }
  PluginRequest request;
  request.group = event.group;
  // Group temporary chats get "3", like private ones.
  request.chatKind = event.group ? "2" : "3";
  request.groupId = event.groupId;
  request.senderId = event.userId;
  // For " 北京😀", message becomes " 北京?" with replaced 1, while text keeps the UTF-8 original.
  chat::LossyGbk gbk = chat::utf8ToGbkLossy(text);
  request.message = std::move(gbk.gbk);
  request.replaced = gbk.replaced;
  request.text = std::move(text);
  request.senderName = !event.card.empty()       ? event.card
                       : !event.nickname.empty() ? event.nickname
                                                 : event.userId;
  // Stays empty outside temporary chats; the reply builder adds a group_id only when it is
  // non-empty.
  if (event.temporary) request.sourceGroupId = event.sourceGroupId;
  return request;
}

}  // namespace vexlo::onebot
