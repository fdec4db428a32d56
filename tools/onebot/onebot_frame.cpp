// Reading the frames of a OneBot 11 implementation with Boost.JSON.
#include "tools/onebot/onebot_frame.h"

#include <boost/json.hpp>

namespace vexlo::onebot {
namespace {

namespace json = boost::json;

// Every failure path of the readers returns through here, so a malformed frame carries only its
// reason and leaves `message` and `response` at their defaults.
Frame malformed(std::string note) {
  Frame frame;
  frame.kind = Frame::Kind::malformed;
  frame.note = std::move(note);
  return frame;
}

// An id: a non-negative integer, or a text of decimal digits (some implementations send those).
bool readIdValue(const json::value* value, std::string& out) {
  if (!value) return false;
  // A negative int64 fails this test and, being neither uint64 nor a string, ends at `false`. So
  // `"user_id":-2` makes the message malformed. A double such as 2.5 also falls through to
  // `false`.
  if (value->is_int64() && value->get_int64() >= 0) {
    out = std::to_string(value->get_int64());
    return true;
  }
  if (value->is_uint64()) {
    out = std::to_string(value->get_uint64());
    return true;
  }
  if (value->is_string()) {
    const json::string& text = value->get_string();
    // Texts of more than 20 characters are refused, 20 being the digit count of the largest 64-bit
    // unsigned value. An accepted text is kept as it is, so any leading zeros stay.
    if (text.empty() || text.size() > 20) return false;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
    }
    out = std::string(text);
    return true;
  }
  return false;
}

// A missing key gives a null pointer, which `readIdValue` turns into `false` with `out` untouched.
bool readId(const json::object& object, std::string_view key, std::string& out) {
  return readIdValue(object.if_contains(key), out);
}

// A message id: an integer of either sign (NapCat's may be negative) or a non-empty text of up to
// 64 bytes, as decimal text or the text itself.
bool readMessageId(const json::value* value, std::string& out) {
  // Unlike `readIdValue`, this takes negative integers and any non-empty text up to 64 bytes with
  // no digit check, such as "a1b2". A double such as 1.5, or null, returns `false` and leaves
  // `out` as it was, empty for a fresh response.
  if (!value) return false;
  if (value->is_int64()) out = std::to_string(value->get_int64());
  else if (value->is_uint64()) out = std::to_string(value->get_uint64());
  else if (value->is_string() && !value->get_string().empty() && value->get_string().size() <= 64) {
    out = std::string(value->get_string());
  } else {
    return false;
  }
  return true;
}

std::string text(const json::object& object, std::string_view key) {
  // A missing key and a value that is not a string both give the empty text, so callers cannot
  // tell them from "".
  const json::value* value = object.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

// A segment's data value as text: strings as they are, numbers in decimal, anything else dropped.
bool dataText(const json::value& value, std::string& out) {
  // For example, `{"qq":10000}` yields ("qq", "10000"). Doubles, arrays, objects and null return
  // `false`, and `readSegments` then drops that entry from the segment's data.
  if (value.is_string()) out = std::string(value.get_string());
  else if (value.is_int64()) out = std::to_string(value.get_int64());
  else if (value.is_uint64()) out = std::to_string(value.get_uint64());
  else if (value.is_bool()) out = value.get_bool() ? "true" : "false";
  else return false;
  return true;
}

bool readSegments(const json::array& array, std::vector<Segment>& segments, std::string& why) {
  // One bad item fails the whole message, and `readMessage` replaces the frame with a malformed
  // one. Segments pushed before the bad item stay in the vector but are never used.
  for (const json::value& item : array) {
    const json::object* object = item.if_object();
    const json::value* type = object ? object->if_contains("type") : nullptr;
    if (!type || !type->is_string()) {
      why = "a message segment without a \"type\" text";
      return false;
    }
    Segment segment{std::string(type->get_string()), {}};
    // A missing or null "data" gives a segment with no data entries; only another non-object, such
    // as `"data":5`, is an error.
    if (const json::value* data = object->if_contains("data"); data && data->is_object()) {
      for (const auto& entry : data->get_object()) {
        std::string value;
        if (dataText(entry.value(), value)) segment.data.emplace_back(entry.key(), value);
      }
    } else if (data && !data->is_null()) {
      why = "a message segment whose \"data\" is no object";
      return false;
    }
    segments.push_back(std::move(segment));
  }
  return true;
}

Frame readMessage(const json::object& object) {
  const std::string messageType = text(object, "message_type");
  // Other message types, such as "guild", are ignored rather than malformed, and this is decided
  // before any id is checked.
  if (messageType != "group" && messageType != "private") {
    Frame frame;
    frame.kind = Frame::Kind::ignored;
    frame.note = "a message of type \"" + messageType + "\"";
    return frame;
  }
  Frame frame;
  frame.kind = Frame::Kind::message;
  MessageEvent& event = frame.message;
  event.group = messageType == "group";
  // Ids are checked in this order, and the first one missing or invalid decides the reason. A
  // private message needs no "group_id".
  if (!readId(object, "self_id", event.selfId)) return malformed("a message without a \"self_id\"");
  if (!readId(object, "user_id", event.userId)) return malformed("a message without a \"user_id\"");
  if (event.group && !readId(object, "group_id", event.groupId)) {
    return malformed("a group message without a \"group_id\"");
  }
  const json::value* sender = object.if_contains("sender");
  const json::object* senderObject = sender ? sender->if_object() : nullptr;
  if (senderObject) {
    event.card = text(*senderObject, "card");
    event.nickname = text(*senderObject, "nickname");
    event.role = text(*senderObject, "role");
  }
  const json::value* anonymous = object.if_contains("anonymous");
  // Only group messages can be anonymous. Either an "anonymous" object or "sub_type" "anonymous"
  // is enough, and `"anonymous":null` counts as neither.
  event.anonymous = event.group && ((anonymous && anonymous->is_object()) ||
                                    text(object, "sub_type") == "anonymous");
  event.temporary = !event.group && text(object, "sub_type") == "group";
  // The top-level "group_id" wins. Only when it is missing or invalid is "sender.group_id" tried,
  // and if neither reads, `sourceGroupId` stays empty.
  if (event.temporary && !readId(object, "group_id", event.sourceGroupId) && senderObject) {
    readId(*senderObject, "group_id", event.sourceGroupId);
  }
  const json::value* message = object.if_contains("message");
  // The text form goes through `parseCqString`; the array form is read segment by segment. A
  // missing "message", or one of any other type, is malformed.
  if (message && message->is_string()) {
    event.segments = parseCqString(message->get_string());
  } else if (message && message->is_array()) {
    std::string why;
    if (!readSegments(message->get_array(), event.segments, why)) return malformed(why);
  } else {
    return malformed("a message whose \"message\" is neither a text nor an array");
  }
  return frame;
}

Frame readResponse(const json::object& object) {
  Frame frame;
  frame.kind = Frame::Kind::response;
  ActionResponse& response = frame.response;
  // A non-string echo is serialized, so `null` becomes "null" and `{"n":1}` becomes its JSON text.
  // A missing echo leaves it empty.
  if (const json::value* echo = object.if_contains("echo")) {
    response.echo = echo->is_string() ? std::string(echo->get_string()) : json::serialize(*echo);
  }
  const std::string status = text(object, "status");
  std::int64_t retcode = 0;
  const json::value* code = object.if_contains("retcode");
  // A "retcode" that is not an int64, such as "0", leaves `retcode` at 0, but `codeOk` below then
  // fails because of its type.
  if (code && code->is_int64()) retcode = code->get_int64();
  // "async" (retcode 1) is an accepted action whose result comes later.
  const bool statusOk = status == "ok" || status == "async" || (status.empty() && code);
  const bool codeOk = !code || (code->is_int64() && (retcode == 0 || retcode == 1));
  response.failed = !(statusOk && codeOk);
  response.detail = "status \"" + status + "\", retcode " +
                    (code ? json::serialize(*code) : std::string("none"));
  // A data object can only give a message id; a data array can only give members. Null and other
  // data are passed over.
  if (const json::value* data = object.if_contains("data"); data && data->is_object()) {
    readMessageId(data->get_object().if_contains("message_id"), response.messageId);
  } else if (data && data->is_array()) {
    for (const json::value& item : data->get_array()) {
      const json::object* entry = item.if_object();
      ListedMember member;
      // Entries that are not objects, or whose "user_id" is missing or negative, are skipped, not
      // counted as errors.
      if (!entry || !readId(*entry, "user_id", member.userId)) continue;
      member.card = text(*entry, "card");
      member.nickname = text(*entry, "nickname");
      response.members.push_back(std::move(member));
    }
  }
  // Keys are appended in this order and empty ones are left out, so a refusal carrying both
  // "wording" and "message" lists "wording" first.
  for (std::string_view key : {"msg", "wording", "message"}) {
    const std::string words = text(object, key);
    if (!words.empty()) response.detail += ", " + std::string(key) + " \"" + words + "\"";
  }
  return frame;
}

}  // namespace

Frame readFrame(std::string_view text) {
  boost::system::error_code ec;
  // The error-code overload keeps parse errors from throwing, which `readFrame` needs in order to
  // never throw.
  json::value value = json::parse(text, ec);
  if (ec) return malformed("a frame that is not JSON (" + ec.message() + ")");
  const json::object* object = value.if_object();
  if (!object) return malformed("a frame that is no JSON object");
  const json::value* postType = object->if_contains("post_type");
  // A "post_type" makes the frame an event. Only without one do "status" or "retcode" make it a
  // response.
  if (postType) {
    if (!postType->is_string()) return malformed("a \"post_type\" that is no text");
    if (postType->get_string() == "message") return readMessage(*object);
    Frame frame;
    frame.kind = Frame::Kind::ignored;
    frame.note = "an event of post type \"" + std::string(postType->get_string()) + "\"";
    if (postType->get_string() == "meta_event") {
      // The qualified name is needed because the parameter `text` hides the helper function.
      frame.note = "a meta event \"" + std::string(onebot::text(*object, "meta_event_type")) + "\"";
    }
    return frame;
  }
  if (object->contains("status") || object->contains("retcode")) return readResponse(*object);
  return malformed("a JSON object that is neither an event nor a response");
}

}  // namespace vexlo::onebot
