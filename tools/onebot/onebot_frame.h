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
  std::string role;           // the sender's role in the group ("owner", "admin", "member"), else empty
  bool anonymous = false;     // sent anonymously in a group ("anonymous" is an object)
  bool temporary = false;     // a private message of a group temporary chat ("sub_type" "group")
  std::string sourceGroupId;  // a temporary chat's group, when the event names it ("group_id" or
                              // "sender.group_id"), else empty
  std::vector<Segment> segments;  // from either form of "message"
};

// A member of a group as get_group_member_list lists it.
struct ListedMember {
  std::string userId;
  std::string card;      // possibly empty
  std::string nickname;  // possibly empty
};

// A response to an action: its echo (as JSON text when it is not a string) and whether it failed.
struct ActionResponse {
  std::string echo;
  bool failed = false;
  std::string detail;  // "status", "retcode" and any message of the implementation, for the log
  std::string messageId;  // "data.message_id" as decimal text (a send's new message), else empty
  // When "data" is an array (a member list): its entries that name a member by "user_id".
  std::vector<ListedMember> members;
};

struct Frame {
  enum class Kind { message, response, ignored, malformed };
  Kind kind = Kind::malformed;
  MessageEvent message;     // kind message
  ActionResponse response;  // kind response
  std::string note;         // ignored: what it was; malformed: what is wrong
};

// What the network side learns from one frame: whether it was an event of the robot (the
// connection works), and, for a failed response that answers no action of ours (how NapCat and
// LLOneBot refuse a wrong token before they close the connection), the implementation's words.
struct FrameOutcome {
  bool event = false;
  std::string refusal;  // empty unless such a failure frame came
};

// Reads one text frame. Never throws: whatever is not a well-formed event or response is
// `malformed`, with a one-line reason.
Frame readFrame(std::string_view text);

}  // namespace vexlo::onebot
