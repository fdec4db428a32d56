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

}  // namespace vexlo::onebot
