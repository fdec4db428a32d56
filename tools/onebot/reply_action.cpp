// Building send_group_msg / send_private_msg for a reply.
#include "tools/onebot/reply_action.h"

#include <charconv>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "tools/chat/chat_texts.h"
#include "tools/chat/host_markers.h"

namespace vexlo::onebot {
namespace {

namespace json = boost::json;

// An id as a JSON number, as OneBot 11 expects it (the text itself when it is out of range).
json::value idValue(const std::string& id) {
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), number);
  if (ec == std::errc() && end == id.data() + id.size()) return json::value(number);
  return json::value(id);
}

std::string withLineBreaks(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

// Appends text to the last segment when that is text, so "[name]" shown as a name leaves one
// segment.
void addText(json::array& segments, const std::string& text) {
  if (text.empty()) return;
  if (!segments.empty()) {
    json::object& last = segments.back().as_object();
    if (last.at("type") == "text") {
      last.at("data").as_object().at("text").as_string().append(text);
      return;
    }
  }
  segments.push_back(json::object{{"type", "text"}, {"data", json::object{{"text", text}}}});
}

// send_group_msg or send_private_msg of `segments` to the chat of `request`; nothing for none.
std::optional<json::object> sendAction(const PluginRequest& request, json::array segments) {
  if (segments.empty()) return std::nullopt;
  json::object params;
  if (request.group) {
    params["group_id"] = idValue(request.groupId);
  } else {
    params["user_id"] = idValue(request.senderId);
    // A group temporary chat reaches a member who is no friend through the group.
    if (!request.sourceGroupId.empty()) params["group_id"] = idValue(request.sourceGroupId);
  }
  params["message"] = std::move(segments);
  return json::object{{"action", request.group ? "send_group_msg" : "send_private_msg"},
                      {"params", std::move(params)}};
}

}  // namespace

std::optional<json::object> replyAction(const PluginRequest& request, std::string_view reply,
                                        NameStyle nameStyle) {
  if (reply.empty()) return std::nullopt;
  json::array segments;
  bool first = true;
  for (const std::string& piece : chat::splitAtNameMarkers(reply)) {
    if (!first) {
      if (request.group && nameStyle == NameStyle::at) {
        segments.push_back(json::object{{"type", "at"},
                                        {"data", json::object{{"qq", request.senderId}}}});
      } else {
        addText(segments, request.senderName);
      }
    }
    first = false;
    addText(segments, withLineBreaks(chat::gbkToShown(piece)));
  }
  return sendAction(request, std::move(segments));
}

std::optional<json::object> hostTextAction(const PluginRequest& request, std::string_view text) {
  json::array segments;
  addText(segments, withLineBreaks(std::string(text)));
  return sendAction(request, std::move(segments));
}

json::object memberListAction(const std::string& groupId) {
  return json::object{{"action", "get_group_member_list"},
                      {"params", json::object{{"group_id", idValue(groupId)}}}};
}

}  // namespace vexlo::onebot
