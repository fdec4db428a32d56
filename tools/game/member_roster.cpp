// Keeping the members of each group.
#include "tools/game/member_roster.h"

namespace vexlo::game {
namespace {

// The name of `id` in `group`, and when it was learnt.
std::optional<std::pair<std::string, std::int64_t>> lookUp(const auto& group, const std::string& id) {
  // A name is looked up in the listed table, then in the seen table; entries with empty names are
  // skipped, and the newer entry wins, with seen winning a tie because of the >= test.
  std::optional<std::pair<std::string, std::int64_t>> best;
  for (const auto* table : {&group.listed, &group.seen}) {
    const auto it = table->find(id);
    if (it == table->end() || it->second.name.empty()) continue;
    if (!best || it->second.at >= best->second) best = std::pair{it->second.name, it->second.at};
  }
  return best;
}

}  // namespace

void MemberRoster::seen(const std::string& group, const Member& member, std::int64_t now) {
  // Only this one entry is added or overwritten; the group's listing is not touched.
  groups_[group].seen[member.id] = Known{member.name, now};
}

void MemberRoster::listed(const std::string& group, const std::vector<Member>& members,
                          std::int64_t now) {
  Group& g = groups_[group];
  // A listing replaces the previous list as a whole, while names from seen messages are kept.
  g.listed.clear();
  for (const Member& member : members) g.listed[member.id] = Known{member.name, now};
  g.listedAt = now;
}

bool MemberRoster::hasFreshList(const std::string& group, std::int64_t now) const {
  const auto it = groups_.find(group);
  // A group that was never listed has no listedAt, so it never counts as fresh.
  return it != groups_.end() && it->second.listedAt && now - *it->second.listedAt < listLifeMs;
}

bool MemberRoster::isMember(const std::string& group, const std::string& id) const {
  const auto it = groups_.find(group);
  // Either table is enough, even an entry whose name is empty.
  return it != groups_.end() && (it->second.listed.contains(id) || it->second.seen.contains(id));
}

std::string MemberRoster::nameOf(const std::string& group, const std::string& id) const {
  if (const auto it = groups_.find(group); it != groups_.end()) {
    // A name from the asked group wins, even if another group learnt a newer one.
    if (auto found = lookUp(it->second, id)) return found->first;
  }
  std::optional<std::pair<std::string, std::int64_t>> best;
  // Otherwise the newest name from any group is used; the strict > keeps the first group met on
  // equal times.
  for (const auto& [name, g] : groups_) {
    auto found = lookUp(g, id);
    if (found && (!best || found->second > best->second)) best = found;
  }
  // An empty result tells callers to show the id instead.
  return best ? best->first : std::string();
}

}  // namespace vexlo::game
