// The game rules as options of a host command. Both hosts (`vexlo chat`, `vexlo onebot`) register
// them through addGameOptions, so each rule has the same name, meaning and check everywhere, and
// is a key of a config file that CLI11 reads for the command.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/game/game_rules.h"

namespace CLI {
class App;
class Option;
}

namespace vexlo::game {

// The defaults that differ between hosts: the paced sends keep a chat robot clear of its chat
// service's risk control, which the terminal does not have.
struct GameDefaults {
  std::uint32_t sendIntervalMs = 0;
  std::uint32_t sendRate = 0;
  std::uint32_t sendStaleSeconds = 60;
};
inline constexpr GameDefaults chatRobotDefaults{1000, 60, 60};
inline constexpr GameDefaults terminalDefaults{0, 0, 60};

// The option values as given, before finishGameRules checks and converts them.
struct GameOptionValues {
  GameRules rules;                      // the numbers and flags, set directly
  std::vector<std::string> adminOnly;   // select, lookup, hint
  std::vector<std::string> admins;      // sender ids
  std::string rankWord;                 // as given on the command line, or the default (UTF-8)
  std::string meWord;
  const CLI::Option* rankWordOption = nullptr;  // tells whether a word was given
  const CLI::Option* meWordOption = nullptr;
  // Options whose values are UTF-8 already (read from a config file), not in the command line's
  // encoding.
  std::set<const CLI::Option*> givenInUtf8;
};

// Adds the options --answer-time, --auto-next, --stop-after, --hints, --rank-word, --me-word,
// --admin-only, --admins, --send-interval, --send-rate, --send-stale, --lenient and
// --verbose-game to `command`, under the heading "Game rules", with `defaults` for the paced sends.
void addGameOptions(CLI::App& command, GameOptionValues& values, const GameDefaults& defaults);

// Checks the values that depend on each other and makes the rules: the words become UTF-8 (from
// the command line's encoding, unless they are in `givenInUtf8`). Returns a one-line error naming the option, or nothing.
std::optional<std::string> finishGameRules(const GameOptionValues& values, GameRules& rules);

// The rules that are on, one line each (for `/rules`), each ended by "\n"; a single line saying
// so when none is on.
std::string describeRules(const GameRules& rules);

}  // namespace vexlo::game
