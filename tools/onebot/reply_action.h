// The action that posts the plugin's reply in the chat a message came from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "tools/onebot/plugin_request.h"

namespace vexlo::onebot {

// How "[name]" is shown: as the sender's name (card, nickname or id) or, in group chats, as an
// "at" segment that mentions the sender.
enum class NameStyle { card, at };

// Returns {"action": "send_group_msg" | "send_private_msg", "params": {...}} for `reply` (GBK, as
// the plugin returned it), or nothing for the empty reply. The message is an array of "text" and
// "at" segments, never a CQ-code string, so nothing in a reply can become a code. "[enter]" and
// CR LF become line breaks ("\n"). A private reply in a group temporary chat names its group.
std::optional<boost::json::object> replyAction(const PluginRequest& request, std::string_view reply,
                                               NameStyle nameStyle);

// The action that posts a text of the host's own (UTF-8, CR LF between lines) in the chat of
// `request`: one "text" segment with "\n" for each CR LF; a marker in it is text like any other.
// Nothing for the empty text.
std::optional<boost::json::object> hostTextAction(const PluginRequest& request, std::string_view text);

// get_group_member_list for the group `groupId` (decimal).
boost::json::object memberListAction(const std::string& groupId);

}  // namespace vexlo::onebot
