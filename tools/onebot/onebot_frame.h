// What a text frame from a OneBot 11 implementation holds: a message event, the response to one of
// our actions, something the bridge has no use for (meta events, notices, other post types), or
// something malformed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/onebot/cq_code.h"

namespace vexlo::onebot {

// A message event ("post_type" "message") of a group or private chat. Ids are decimal texts.
struct MessageEvent {
  bool group = false;         // "message_type" "group"; otherwise "private"
  std::string selfId;         // the robot's own id
  std::string userId;         // the sender
  std::string groupId;        // empty in a private chat
  std::string card;           // the sender's group card, possibly empty
  std::string nickname;       // the sender's nickname, possibly empty
  std::vector<Segment> segments;  // from either form of "message"
};

// A response to an action: its echo (as JSON text when it is not a string) and whether it failed.
struct ActionResponse {
  std::string echo;
  bool failed = false;
  std::string detail;  // "status", "retcode" and any message of the implementation, for the log
};

struct Frame {
  enum class Kind { message, response, ignored, malformed };
  Kind kind = Kind::malformed;
  MessageEvent message;     // kind message
  ActionResponse response;  // kind response
  std::string note;         // ignored: what it was; malformed: what is wrong
};

// Reads one text frame. Never throws: whatever is not a well-formed event or response is
// `malformed`, with a one-line reason.
Frame readFrame(std::string_view text);

}  // namespace vexlo::onebot
