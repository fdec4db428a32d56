// The game rules a host applies between the chat and the plugin, as the options set them. Every
// rule is off at its zero or empty value; with all of them off a host passes every message to the
// plugin and posts every reply at once, exactly as without the layer.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace vexlo::game {

// Which commands only a group's owner and admins (or the ids of `admins`) may send.
struct AdminScope {
  bool select = false;  // 分类.N: the category selection, one setting for every group
  bool lookup = false;  // a.b: a bank line, answer included
  bool hint = false;    // 提示: the answer
  bool any() const { return select || lookup || hint; }
};

struct GameRules {
  std::uint32_t answerSeconds = 0;  // --answer-time: a question's time limit (0: none)
  bool autoNext = false;            // --auto-next: a new question after each one that timed out or was answered
  std::uint32_t stopAfter = 3;      // --stop-after: automatic questions end after this many unanswered in a row (0: never)
  std::uint32_t hints = 0;          // --hints: letter hints within the time limit
  std::string rankWord;             // --rank-word (UTF-8): the leaderboard (empty: off)
  std::string meWord;               // --me-word (UTF-8): the sender's own record (empty: off)
  AdminScope adminOnly;             // --admin-only
  std::set<std::string> admins;     // --admins: sender ids that count as admins in every group
  std::uint32_t sendIntervalMs = 0; // --send-interval: the least time between two posts in a chat (0: none)
  std::uint32_t sendRate = 0;       // --send-rate: posts a minute for the whole robot (0: no limit)
  std::uint32_t sendStaleSeconds = 0;  // --send-stale: a post that waited longer is dropped (0: never)
  bool lenient = false;             // --lenient: answers matched loosely, passed as the stored answer
  bool verbose = false;             // --verbose-game: a short text for a late answer

  // Whether any rule changes what reaches the plugin or the chat.
  bool anyOn() const {
    return answerSeconds > 0 || !rankWord.empty() || !meWord.empty() || adminOnly.any() ||
           sendIntervalMs > 0 || sendRate > 0 || lenient;
  }
};

// What a host passes to the layer besides the rules.
struct HostFacts {
  // One plugin instance answers every group, so there is one question for all of them: the first
  // scored answer in any group closes the question in every group.
  bool sharedQuestion = true;
  // What members type before a command (the trigger word and a blank in a chat robot, nothing in
  // the terminal), UTF-8; shown in the layer's texts that name a command.
  std::string commandPrefix;
};

}  // namespace vexlo::game
