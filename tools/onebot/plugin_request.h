// Which messages are for Vexlo, and the call of `plugmain` that each of them makes.
#pragma once

#include <functional>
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
  std::string sourceGroupId;  // a group temporary chat's group, when known: its reply needs it
};

// Whether a message id is one of the robot's own recent messages in the chat of the message.
using IsOwnMessage = std::function<bool(std::string_view messageId)>;

// The request a message event makes, or nothing when it is not for Vexlo. Leading "reply" segments
// (a member quoting a message) are passed over; then a message is for Vexlo when it begins with an
// "at" segment naming the robot or with the trigger word, or when it quotes one of the robot's own
// messages (`isOwnMessage`; go-cqhttp's remove-reply-at drops the "at" of such a reply) and
// mentions nobody else. Never for
// Vexlo: the robot's own messages (the sender is the robot), anonymous senders (they all share one
// id, so their scores would mix), and group chats outside `rules.groups`. A group temporary chat
// is a private chat. The text is the "text" segments joined; other segments are dropped.
// `why` (when given) receives a few words on why a message is not for Vexlo.
std::optional<PluginRequest> requestFor(const MessageEvent& event, const RequestRules& rules,
                                        std::string* why = nullptr,
                                        const IsOwnMessage& isOwnMessage = nullptr);

// The "id" of each leading "reply" segment of a message: the messages it quotes.
std::vector<std::string> quotedMessageIds(const MessageEvent& event);

}  // namespace vexlo::onebot
