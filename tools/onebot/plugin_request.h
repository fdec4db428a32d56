// Which messages are for Vexlo, and the call of `plugmain` that each of them makes.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "tools/onebot/onebot_frame.h"

namespace vexlo::onebot {

struct RequestRules {
  std::string trigger = "@Vexlo";        // UTF-8
  std::optional<std::set<std::string>> groups;  // when set: the only group chats served
};

// One call of `plugmain` for a message, with what the reply needs to find its way back.
struct PluginRequest {
  bool group = false;
  std::string chatKind;     // "2" in a group chat, "3" in a private chat
  std::string groupId;      // passed as `groupId`; empty in a private chat
  std::string senderId;     // passed as `senderId`
  std::string text;         // what followed the trigger, UTF-8, as received
  std::string message;      // the same in GBK, passed as `message`
  std::size_t replaced = 0; // characters of `text` that GBK cannot hold, "?" in `message`
  std::string senderName;   // the group card, else the nickname, else the id (UTF-8)
};

// The request a message event makes, or nothing when it is not for Vexlo: its text does not begin
// with the trigger word nor with an "at" segment naming the robot, or it comes from a group chat
// outside `rules.groups`. The text is the "text" segments joined; other segments are dropped.
// `why` (when given) receives a few words on why a message is not for Vexlo.
std::optional<PluginRequest> requestFor(const MessageEvent& event, const RequestRules& rules,
                                        std::string* why = nullptr);

}  // namespace vexlo::onebot
