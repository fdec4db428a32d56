// Keeping each robot's connections by role.
#include "tools/onebot/connection_roles.h"

#include "tools/onebot/ascii_case.h"

namespace vexlo::onebot {

std::optional<ClientRole> parseClientRole(std::string_view header) {
  // The empty string, which is how a missing header arrives, counts as Universal.
  if (header.empty() || equalsIgnoringAsciiCase(header, "Universal")) return ClientRole::universal;
  if (equalsIgnoringAsciiCase(header, "API")) return ClientRole::api;
  if (equalsIgnoringAsciiCase(header, "Event")) return ClientRole::event;
  return std::nullopt;
}

const char* roleName(ClientRole role) {
  switch (role) {
    case ClientRole::api:
      return "API";
    case ClientRole::event:
      return "Event";
    case ClientRole::universal:
      break;
  }
  // Universal, and any value outside the enum, ends up here, so every input gets a name.
  return "Universal";
}

std::optional<ConnectionRoles::Id> ConnectionRoles::add(const std::string& robot, ClientRole role,
                                                        Id id) {
  std::optional<Id> replaced;
  const auto key = std::make_pair(robot, role);
  // The connection it replaces is dropped from byId_, so a later remove of that id returns false.
  if (const auto found = byRole_.find(key); found != byRole_.end()) {
    replaced = found->second;
    byId_.erase(found->second);
  }
  // byRole_ and byId_ mirror each other: each current connection appears in both.
  byRole_[key] = id;
  byId_[id] = Slot{robot, role};
  return replaced;
}

bool ConnectionRoles::remove(Id id) {
  const auto found = byId_.find(id);
  if (found == byId_.end()) return false;
  // The role entry is erased through the slot before the slot itself, since `found` refers to it.
  byRole_.erase({found->second.robot, found->second.role});
  byId_.erase(found);
  return true;
}

std::optional<ConnectionRoles::Id> ConnectionRoles::sender(const std::string& robot) const {
  // The order of this list gives API precedence over Universal; an Event connection is never
  // chosen.
  for (ClientRole role : {ClientRole::api, ClientRole::universal}) {
    if (const auto found = byRole_.find({robot, role}); found != byRole_.end()) return found->second;
  }
  return std::nullopt;
}

}  // namespace vexlo::onebot
