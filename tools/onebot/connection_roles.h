// The open connections of the robots, by robot and role. A robot (named by its X-Self-ID) reaches
// the bridge either over one Universal connection or over two, API and Event, as OneBot 11's
// reverse WebSocket does by default (use_universal_client false). A new connection of a robot
// replaces the old one of the same role only. Actions for a robot go out on its API connection,
// else on its Universal one; events may come on any. Not thread-safe (the network thread's).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexlo::onebot {

enum class ClientRole { universal, api, event };

// The role named by an X-Client-Role header value ("Universal", "API", "Event", in any case); no
// header means Universal. Nothing for any other value.
std::optional<ClientRole> parseClientRole(std::string_view header);

// "Universal", "API" or "Event".
const char* roleName(ClientRole role);

class ConnectionRoles {
 public:
  using Id = std::uint64_t;

  // Records connection `id` as `robot`'s connection of `role`. Returns the connection it replaces,
  // if any.
  std::optional<Id> add(const std::string& robot, ClientRole role, Id id);

  // Forgets connection `id`. Returns whether it was a current connection (not a replaced one).
  bool remove(Id id);

  // The connection on which actions for `robot` go out: its API connection, else its Universal
  // one; nothing when it has neither.
  std::optional<Id> sender(const std::string& robot) const;

  std::size_t size() const { return byId_.size(); }

 private:
  struct Slot {
    std::string robot;
    ClientRole role;
  };
  std::map<std::pair<std::string, ClientRole>, Id> byRole_;
  std::map<Id, Slot> byId_;
};

}  // namespace vexlo::onebot
