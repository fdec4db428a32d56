// Choosing the messages for Vexlo and making the plugin's arguments from them.
#include "tools/onebot/plugin_request.h"

#include "tools/chat/chat_texts.h"

namespace vexlo::onebot {
namespace {

std::string joinedText(const MessageEvent& event, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < event.segments.size(); ++i) {
    if (event.segments[i].type == "text") text += event.segments[i].value("text");
  }
  return text;
}

bool refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

std::optional<PluginRequest> requestFor(const MessageEvent& event, const RequestRules& rules,
                                        std::string* why) {
  if (event.group && rules.groups && !rules.groups->contains(event.groupId)) {
    refuse(why, "a group not in --groups");
    return std::nullopt;
  }
  std::string text;
  const bool mentioned = !event.segments.empty() && event.segments.front().type == "at" &&
                         event.segments.front().value("qq") == event.selfId;
  if (mentioned) {
    text = joinedText(event, 1);
  } else {
    text = joinedText(event, 0);
    if (rules.trigger.empty() || !text.starts_with(rules.trigger)) {
      refuse(why, "no trigger word or mention");
      return std::nullopt;
    }
    text.erase(0, rules.trigger.size());
  }
  PluginRequest request;
  request.group = event.group;
  request.chatKind = event.group ? "2" : "3";
  request.groupId = event.groupId;
  request.senderId = event.userId;
  chat::LossyGbk gbk = chat::utf8ToGbkLossy(text);
  request.message = std::move(gbk.gbk);
  request.replaced = gbk.replaced;
  request.text = std::move(text);
  request.senderName = !event.card.empty()       ? event.card
                       : !event.nickname.empty() ? event.nickname
                                                 : event.userId;
  return request;
}

}  // namespace vexlo::onebot
