// Fault tests drive the real plugin library in child processes: each child takes a run directory
// (the plugin reads VEXLO_RUN_DIRECTORY once, when it is loaded), loads the plugin and plays
// messages through `plugmain`, so a test can kill it, run two at once, or let it write into a
// folder it may not change. The run directory holds a one-question bank and a score book with many
// other senders, whose entries show whether the file is still whole.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexlo::faults {

// One message as a host passes it.
struct Message {
  std::string text;
  std::string sender = "111";
  std::string group = "10001";
  std::string chatKind = "2";
  std::function<void()> before = nullptr;  // run in the player just before the message
};

// The entries of one sender as the score book holds them (an absent key counts as 0).
struct SenderScores {
  long points = 0, right = 0, wrong = 0, level = 0;
  bool operator==(const SenderScores&) const = default;
};

// A fresh run directory with a plugin folder, removed at the end. The bank has one category of kind
// "1" whose one question "Q" has the answer "B"; the score book holds `otherSenders` senders with
// all four entries and the group answer of group 10001, "B".
class RunDirectory {
 public:
  explicit RunDirectory(int otherSenders = 500);
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string pluginFolder() const { return path_ + "/plugin"; }
  std::string scoreBookFile() const;
  std::string bankFile() const;

  // Adds entries to the score book (GBK section, key, value), as a hand edit would.
  void setScore(const std::string& section, const std::string& key, const std::string& value);

  // Returns the reason the score book is not whole: it cannot be read, it does not parse to the
  // sections it had, an entry of another sender is missing or changed, or the group answer is gone.
  // Empty when it is whole.
  std::string damage() const;

  // The entries of `sender` (section keys "用户积分", "正确题数", "错误题数", "用户等级"); a value
  // that is no whole number is reported in `problem`.
  SenderScores scoresOf(const std::string& sender, std::string* problem = nullptr) const;

 private:
  std::string path_;
  int otherSenders_;
};

// Returns the bytes of a file, or nothing when it cannot be read.
std::optional<std::string> fileBytes(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder);

// Starts a child process that loads the plugin with `runDirectory`, writes one byte to `ready` (when
// not -1) once the plugin is loaded, then plays `rounds` rounds (forever when negative), numbered
// from `firstRound`: each round posts a question ("出题") and answers it as `sender`, rightly ("B")
// except in every round whose number leaves 2 when divided by 3 ("A", wrong). With `locked`, it
// holds the run directory's lock around each call, as our hosts do. Returns the child's id.
pid_t startPlayer(const std::string& runDirectory, const std::string& sender, long rounds,
                  int ready = -1, long firstRound = 0, bool locked = false);

// Plays `messages` through the plugin in a child process with `runDirectory` and returns the
// replies in their order (with GBK bytes; a null reply is the empty text). When `asUser` is given,
// the child plays as that user id (and its group). When `errors` is given, it receives what the
// child wrote to standard error. Ends the test on a failed child.
std::vector<std::string> play(const std::string& runDirectory, const std::vector<Message>& messages,
                              std::optional<uid_t> asUser = std::nullopt,
                              std::string* errors = nullptr);

// The lines of `text` that start with `head`.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& head);


// The id of a user without privileges when the tests run as root (who may write any file), so that
// read-only files stay read-only for the player; nothing otherwise.
std::optional<uid_t> unprivilegedUser();

}  // namespace vexlo::faults
