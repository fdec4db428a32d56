// The actions sent and not yet answered: each gets an echo of its own, and each response is matched
// to its action by that echo. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "tools/onebot/onebot_frame.h"

namespace vexlo::onebot {

class ActionEchoes {
 public:
  // At most this many actions wait for a response; the oldest is forgotten beyond it (an
  // implementation that never answers must not make the bridge grow).
  static constexpr std::size_t limit = 4096;

  // Gives `action` its "echo" and remembers it under `description` (for the log, e.g. "the reply
  // to 222 in group 10001") with the key of the chat it sends to (see sent_messages.h; empty for
  // none) and, for a request of a member list, the group it asks about. Returns the action as
  // JSON text.
  std::string stamp(boost::json::object action, std::string description, std::string chat = {},
                    std::string memberListOf = {});

  // Settles the action that `response` answers. Returns a log line when it failed or answers no
  // action of ours, nothing when it succeeded; then `chat` and `memberListOf` (when given) receive
  // what the action was stamped with.
  std::optional<std::string> settle(const ActionResponse& response, std::string* chat = nullptr,
                                    std::string* memberListOf = nullptr);

  std::size_t waiting() const;

  // Whether `echo` has the form of the echoes this class gives (of any instance).
  static bool isOurs(std::string_view echo);

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  struct Waiting {
    std::string description, chat, memberListOf;
  };
  std::map<std::uint64_t, Waiting> waiting_;
};

}  // namespace vexlo::onebot
