// Child processes that play through the real plugin, and the run directory they play in.
#include "tests/faults/plugin_player.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "runtime/profile_document.h"
#include "tools/plugin_module.h"
#include "tools/run_lock/run_directory_lock.h"

namespace vexlo::faults {

namespace {

// Reinterprets the bytes of a UTF-8 literal as plain chars, so the Chinese file names below keep
// their UTF-8 bytes.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The sections of the score book: points, right answers, wrong answers, level.
const char* const kScoreSections[] = {"用户积分", "正确题数", "错误题数", "用户等级"};

// Seven-digit keys starting with '2' (0 gives "2000000"), the exact shape damage() uses to pick
// out other senders, so the players' keys "111" and "222" never match it.
std::string otherSender(int i) { return std::to_string(2000000 + i); }
// The value another sender has in score section s: different for each sender and section.
std::string otherValue(int i, int s) { return std::to_string(i * 4 + s); }

// Truncates and rewrites the whole file; a failed open or write goes unreported.
void putFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `body` in a child process that has loaded the plugin with `runDirectory`, as `asUser` when
// given; the child ends with the status `body` returns (90 when the plugin cannot be loaded).
pid_t startChild(const std::string& runDirectory, std::optional<uid_t> asUser,
                 const std::function<int(PluginModule&)>& body) {
  // The group is looked up in the parent; a user id with no password entry is also used as its
  // group id.
  gid_t gid = 0;
  if (asUser) {
    const passwd* user = ::getpwuid(*asUser);
    gid = user != nullptr ? user->pw_gid : static_cast<gid_t>(*asUser);
  }
  const pid_t child = ::fork();
  // The parent gets the child's id back at once; only the child runs past this line.
  if (child != 0) return child;
  // Groups are dropped and set before the user id, because once the child runs as an unprivileged
  // user it can no longer change its groups.
  if (asUser && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                 ::setresuid(*asUser, *asUser, *asUser) != 0)) {
    ::_exit(91);
  }
  ::setenv("VEXLO_RUN_DIRECTORY", runDirectory.c_str(), 1);
  // The variable is set before loading because the plugin reads it only at load time, so a
  // player's run directory cannot change afterwards.
  std::string error;
  const auto plugin = PluginModule::load(VEXLO_PLUGIN_FILE, error);
  // _exit ends the forked copy without running atexit handlers or flushing the parent's inherited
  // stdio buffers.
  if (!plugin) ::_exit(90);
  ::_exit(body(*plugin));
}

// Loops over partial writes; a write of zero or an error stops it with false.
bool writeAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

RunDirectory::RunDirectory(int otherSenders) : otherSenders_(otherSenders) {
  std::string pattern = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  pattern += "/vexlo-faults-XXXXXX";
  // mkdtemp fills in the X's of the pattern in place and returns that same buffer.
  path_ = ::mkdtemp(pattern.data());
  // Any user may pass through, so that a player without privileges reaches the plugin folder.
  ::chmod(path_.c_str(), 0755);
  ::mkdir(pluginFolder().c_str(), 0755);
  // A bank of one category with one question whose answer is B, in CRLF lines.
  putFile(bankFile(),
          "[内容类型]\r\n类型=1\r\n[问题内容1]\r\n标题=T\r\n问题个数=1\r\n题目类型=1\r\n1=Q|B\r\n");
  // Section order here (group answer, then the four score sections, each listing every other
  // sender) is exactly what damage() expects back.
  std::string book = "[群答案]\r\n10001=B\r\n";
  for (int s = 0; s < 4; ++s) {
    book.append("[").append(kScoreSections[s]).append("]\r\n");
    for (int i = 0; i < otherSenders_; ++i) book += otherSender(i) + "=" + otherValue(i, s) + "\r\n";
  }
  putFile(scoreBookFile(), book);
}

// The plugin folder's mode is restored first, since a test may have made it read-only and rm could
// then not remove the files inside it.
RunDirectory::~RunDirectory() {
  ::chmod(pluginFolder().c_str(), 0755);
  std::string quoted;
  // Each single quote becomes '\'' (close, escaped quote, reopen), so a path a'b reaches the shell
  // as 'a'\''b'.
  for (char c : path_) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  std::system(("rm -rf '" + quoted + "'").c_str());
}

std::string RunDirectory::scoreBookFile() const { return pluginFolder() + "/" + utf8(u8"Vexlo积分.ini"); }
std::string RunDirectory::bankFile() const { return pluginFolder() + "/" + utf8(u8"Vexlo设置.ini"); }

void RunDirectory::setScore(const std::string& section, const std::string& key,
                            const std::string& value) {
  // A missing book counts as empty; the file is rewritten only when withValue yields a document.
  const std::string bytes = fileBytes(scoreBookFile()).value_or("");
  const auto updated = ProfileDocument::parse(bytes).withValue(section, key, value);
  if (updated) putFile(scoreBookFile(), *updated);
}

std::string RunDirectory::damage() const {
  const auto bytes = fileBytes(scoreBookFile());
  if (!bytes) return "the score book cannot be read";
  const ProfileDocument doc = ProfileDocument::parse(*bytes);
  const std::vector<std::string> expected = {"群答案", kScoreSections[0], kScoreSections[1],
                                             kScoreSections[2], kScoreSections[3]};
  std::vector<std::string> names;
  for (const ProfileSection& section : doc.sections()) {
    // Only a headerless leading section with no entries is allowed.
    if (!section.hasHeader) {
      if (!section.entries.empty()) return "lines before the first section";
      continue;
    }
    names.push_back(section.name);
    // Index in expected minus one: "正确题数" (index 2) gives 1, "群答案" gives -1 and an unknown name
    // gives 4, and the last two carry no sender entries to check.
    const auto s = std::find(expected.begin(), expected.end(), section.name) - expected.begin() - 1;
    if (s < 0 || s >= 4) continue;
    // The other senders' entries, in the order they were written, none missing or changed.
    int i = 0;
    for (const ProfileEntry& entry : section.entries) {
      if (!entry.hasValue) return "a line that is no entry in " + section.name + ": " + entry.key;
      // Only other senders' keys are checked; the players' own entries may change freely.
      if (entry.key.size() == 7 && entry.key[0] == '2') {
        // Each must be the next one in writing order, with its original value, so a lost, repeated
        // or reordered entry is caught.
        if (i >= otherSenders_ || entry.key != otherSender(i) ||
            entry.value != otherValue(i, static_cast<int>(s))) {
          return "another sender's entry changed in " + section.name + ": " + entry.key;
        }
        ++i;
      }
    }
    if (i != otherSenders_) return "entries of other senders are missing in " + section.name;
  }
  // Comparing the whole name list catches duplicated, missing or reordered sections.
  if (names != expected) return "the sections are not those it had";
  if (doc.find("群答案", "10001") != "B") return "the group answer is gone";
  return std::string();
}

SenderScores RunDirectory::scoresOf(const std::string& sender, std::string* problem) const {
  // An unreadable book parses as empty, so every score stays 0.
  const ProfileDocument doc = ProfileDocument::parse(fileBytes(scoreBookFile()).value_or(""));
  SenderScores scores;
  // Same order as kScoreSections, so s indexes both.
  long* const targets[4] = {&scores.points, &scores.right, &scores.wrong, &scores.level};
  for (int s = 0; s < 4; ++s) {
    const auto value = doc.find(kScoreSections[s], sender);
    if (!value) continue;
    char* end = nullptr;
    *targets[s] = std::strtol(value->c_str(), &end, 10);
    // A value such as "12x" is still stored as 12 but reported; when several are bad, the last
    // one's report remains.
    if (problem != nullptr && (value->empty() || *end != '\0')) {
      *problem = std::string(kScoreSections[s]) + " is no whole number: " + *value;
    }
  }
  return scores;
}

std::optional<std::string> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overload makes a missing folder give an empty list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

pid_t startPlayer(const std::string& runDirectory, const std::string& sender, long rounds,
                  int ready, long firstRound, bool locked) {
  return startChild(runDirectory, std::nullopt, [&](PluginModule& plugin) {
    // The byte goes out only after startChild has loaded the plugin, so the parent's read means
    // "loaded".
    if (ready >= 0 && !writeAll(ready, "r", 1)) return 92;
    run_lock::RunDirectoryLock lock(runDirectory + "/plugin");
    const auto call = [&](const char* message) {
      std::optional<run_lock::RunDirectoryLock::Hold> held;
      // The lock is held around a single plugmain call and released as held leaves scope, so other
      // players can interleave between messages.
      if (locked) held.emplace(lock.hold());
      plugin.plugmain(message, "2", "10001", sender.c_str(), nullptr);
    };
    for (long n = 0; rounds < 0 || n < rounds; ++n) {
      call("出题");
      // Round number firstRound+n decides the answer: from 0, rounds 2, 5, 8… are wrong, so 60
      // rounds give 20 wrong and 40 right.
      call((firstRound + n) % 3 == 2 ? "A" : "B");
    }
    return 0;
  });
}

std::vector<std::string> play(const std::string& runDirectory, const std::vector<Message>& messages,
                              std::optional<uid_t> asUser, std::string* errors) {
  int fds[2], errorFds[2];
  if (::pipe(fds) != 0 || ::pipe(errorFds) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t child = startChild(runDirectory, asUser, [&](PluginModule& plugin) {
    ::close(fds[0]);
    ::close(errorFds[0]);
    // Without `errors` the child's standard error stays the test's own.
    if (errors != nullptr) ::dup2(errorFds[1], STDERR_FILENO);
    for (const Message& m : messages) {
      if (m.before) m.before();
      const char* reply = plugin.plugmain(m.text.c_str(), m.chatKind.c_str(), m.group.c_str(),
                                          m.sender.c_str(), nullptr);
      const std::string text = reply != nullptr ? reply : "";
      const std::uint32_t size = static_cast<std::uint32_t>(text.size());
      // Each reply is framed as a native-order 32-bit length followed by its bytes.
      if (!writeAll(fds[1], &size, sizeof size) || !writeAll(fds[1], text.data(), size)) return 92;
    }
    return 0;
  });
  ::close(fds[1]);
  ::close(errorFds[1]);
  // The parent's write ends are closed just before, so read returns 0 once the child exits.
  auto drain = [](int fd) {
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return all;
  };
  const std::string all = drain(fds[0]);
  const std::string errorText = drain(errorFds[0]);
  if (errors != nullptr) *errors = errorText;
  int status = 0;
  ::waitpid(child, &status, 0);
  // A failed child marks the test failed but play still returns the replies it got.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player failed: " << status;
  std::vector<std::string> replies;
  // A trailing fragment shorter than a length header is ignored; a short final body is cut by
  // substr.
  for (std::size_t pos = 0; pos + sizeof(std::uint32_t) <= all.size();) {
    std::uint32_t size = 0;
    std::copy_n(all.data() + pos, sizeof size, reinterpret_cast<char*>(&size));
    pos += sizeof size;
    replies.push_back(all.substr(pos, size));
    pos += size;
  }
  return replies;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& head) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    // npos is clamped to the text's size, so a last line without a newline is still included; a
    // '\r' stays on the line.
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string line = text.substr(pos, end - pos);
    if (line.rfind(head, 0) == 0) lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

std::optional<uid_t> unprivilegedUser() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  // Without a "nobody" entry, a fixed id is used.
  return nobody != nullptr ? nobody->pw_uid : static_cast<uid_t>(65534);
}

}  // namespace vexlo::faults
