// One conversation between the terminal user and the plugin: who is speaking, in which group and
// kind of chat, and what each typed line does. It plays the host's part: each message goes through
// the game layer, which passes it to `plugmain` through the instance of its chat (each group has
// its own, unless the host shares one) or answers it itself, and each post is shown with the
// plugin's markers read as a host reads them. Time runs on a clock of its own: the real one at a
// terminal, one that only /wait moves in a script, so a script's output never depends on how fast
// it runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/chat/plugin_library.h"
#include "tools/instances/instance_pool.h"
#include "tools/run_lock/run_directory_lock.h"
#include "tools/game/game_layer.h"

namespace vexlo::chat {

class ChatSession {
 public:
  // `plugin` answers /info; `instances` take the messages (`sharedInstance`: one of them answers
  // every chat, so all groups share one question). `profileDirectory` is the run directory as
  // profile access expects it (for /scores and the game layer), `directory` the same folder in the
  // file system's spelling, and `lock` its lock, for reading the score book (/scores). `clock` gives
  // milliseconds (a steady clock at a terminal; nothing for a script, whose time only /wait moves).
  ChatSession(PluginLibrary& plugin, instances::InstancePool& instances, bool sharedInstance,
              std::string profileDirectory, const std::filesystem::path& directory,
              run_lock::RunDirectoryLock& lock, game::GameRules rules,
              std::function<std::int64_t()> clock = nullptr);
  ~ChatSession();

  // The prompt, e.g. "Alice@10001> " (the chat kind is added when it is not the group chat).
  std::string prompt() const;

  // The plugin's description, freshly fetched with `info`, as indented output lines.
  std::string description();

  // What the user starts as, one line for the banner.
  std::string whoAmI() const;

  struct Outcome {
    std::string output;  // lines to show, each ended by "\n"
    bool quit = false;
  };

  // Handles one typed UTF-8 line: a host command or a message for the plugin. Reply lines are
  // indented by two blanks; "(...)" lines are the host's notes, "! ..." lines its complaints.
  Outcome handle(std::string_view line);

  // What the game posts by itself by now (a hint, a reveal, the next question), as output lines.
  std::string runClock();

  // Milliseconds until the game has something timed to do, or nothing.
  std::optional<std::int64_t> untilNextEvent() const;

 private:
  std::string sendMessage(std::string_view gbkMessage);
  std::string carryOut(std::int64_t now);
  std::string waitSeconds(std::int64_t seconds);
  std::string showScores();
  std::int64_t now() const;

  PluginLibrary& plugin_;
  instances::InstancePool& instances_;
  std::string profileDirectory_;
  run_lock::RunDirectoryLock& lock_;
  // All ids and names are kept both as typed (UTF-8) and as passed to the plugin (GBK).
  std::string senderId_ = "111", senderIdGbk_ = "111";
  std::string senderName_ = "Alice", senderNameGbk_ = "Alice";
  std::string groupId_ = "10001", groupIdGbk_ = "10001";
  std::string chatKind_ = "2", chatKindGbk_ = "2";
  std::map<std::string, std::string> knownNames_{{"111", "Alice"}};
  std::map<std::string, std::string> roles_;  // by id as typed; "member" when not set
  std::unique_ptr<game::ScoreBookSource> book_;
  std::unique_ptr<game::GameLayer> game_;
  std::function<std::int64_t()> clock_;
  std::int64_t skipped_ = 0;  // milliseconds /wait added to the clock
  std::vector<std::string> gameLog_;  // the game layer's log lines, shown as notes
};

}  // namespace vexlo::chat
