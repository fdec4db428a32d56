// The members of each group as the host knows them: the group's member list (from the chat robot,
// kept for a while) and the senders seen in its messages, with the name each goes by.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexlo::game {

struct Member {
  std::string id;
  std::string name;  // the group card, else the nickname (UTF-8); empty when unknown
};

class MemberRoster {
 public:
  // A member list fetched this long ago is asked for again.
  static constexpr std::int64_t listLifeMs = 10 * 60 * 1000;

  // A sender seen in a message of `group` at `now`.
  void seen(const std::string& group, const Member& member, std::int64_t now);

  // The whole member list of `group`, as the chat robot gave it at `now`; it replaces the one
  // before (members who left are gone from it).
  void listed(const std::string& group, const std::vector<Member>& members, std::int64_t now);

  // Whether a member list of `group` younger than listLifeMs is at hand.
  bool hasFreshList(const std::string& group, std::int64_t now) const;

  // Whether `id` belongs to `group`: on its list or seen in it.
  bool isMember(const std::string& group, const std::string& id) const;

  // The name `id` goes by in `group` (the newer of the list's and the last message's), else in
  // any group; empty when none is known.
  std::string nameOf(const std::string& group, const std::string& id) const;

 private:
  struct Known {
    std::string name;
    std::int64_t at = 0;
  };
  struct Group {
    std::map<std::string, Known> listed;
    std::optional<std::int64_t> listedAt;
    std::map<std::string, Known> seen;
  };
  std::map<std::string, Group> groups_;
};

}  // namespace vexlo::game
