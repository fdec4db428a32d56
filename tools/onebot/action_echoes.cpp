// Matching responses to actions by echo.
#include "tools/onebot/action_echoes.h"

#include <boost/json/serialize.hpp>

namespace vexlo::onebot {
namespace {

// Every echo this class gives is this prefix followed by a decimal number, and both settle and
// isOurs depend on that form.
constexpr std::string_view echoPrefix = "vexlo-";

}  // namespace

std::string ActionEchoes::stamp(boost::json::object action, std::string description,
                                std::string chat, std::string memberListOf) {
  std::lock_guard lock(mutex_);
  // Numbers start at 1 and rise with each stamp, so the ordered map's first entry is the oldest
  // waiting action; that is the one the next line drops once the map holds more than `limit`.
  const std::uint64_t number = next_++;
  action["echo"] = std::string(echoPrefix) + std::to_string(number);
  // The action is remembered under its number, not under the echo text.
  waiting_.emplace(number, Waiting{std::move(description), std::move(chat), std::move(memberListOf)});
  while (waiting_.size() > limit) waiting_.erase(waiting_.begin());
  return boost::json::serialize(action);
}

std::optional<std::string> ActionEchoes::settle(const ActionResponse& response,
                                                std::string* chat, std::string* memberListOf) {
  std::optional<Waiting> action;
  if (response.echo.starts_with(echoPrefix)) {
    const std::string digits = response.echo.substr(echoPrefix.size());
    std::uint64_t number = 0;
    // The cap of 19 digits keeps the number within 64 bits: the largest, 9999999999999999999, is
    // below 2^64 (about 1.8e19).
    bool valid = !digits.empty() && digits.size() < 20;
    for (char c : digits) {
      valid = valid && c >= '0' && c <= '9';
      // Once a non-digit is seen, `valid` stays false and the number stops growing, so "vexlo-12a"
      // matches nothing even though `number` holds 12.
      if (valid) number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    std::lock_guard lock(mutex_);
    // The lookup runs even for an invalid echo, but `valid` guards the match, so a malformed echo
    // never settles the entry whose number was partly read.
    if (const auto found = waiting_.find(number); valid && found != waiting_.end()) {
      action = std::move(found->second);
      waiting_.erase(found);
    }
  }
  // An echo that was already settled, or that was dropped beyond the limit, lands here too.
  if (!action) {
    return "a response to no action of ours (echo \"" + response.echo + "\", " + response.detail +
           ")";
  }
  // A failed action is still removed from the waiting map, and `chat` and `memberListOf` are left
  // untouched.
  if (response.failed) return "the implementation failed " + action->description + ": " + response.detail;
  if (chat) *chat = std::move(action->chat);
  if (memberListOf) *memberListOf = std::move(action->memberListOf);
  return std::nullopt;
}

// Only the prefix is checked: "vexlo-abc" counts as ours, though settle would find no action for
// it.
bool ActionEchoes::isOurs(std::string_view echo) { return echo.starts_with(echoPrefix); }

std::size_t ActionEchoes::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

}  // namespace vexlo::onebot
