// The terminal host on POSIX: the environment for the plugin's run directory, plain byte streams for
// the terminal (which is expected to speak UTF-8).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <utility>

#include "runtime/code_page.h"
#include "tools/chat/chat_platform.h"

namespace vexlo::chat {

std::filesystem::path pathFromArgument(const std::string& argument) { return argument; }

std::filesystem::path defaultPluginName() { return "libvexlo-plugin.so"; }

bool runDirectoryCanBeChosen() { return true; }

std::filesystem::path defaultRunDirectory() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    return std::filesystem::path(data) / "vexlo" / "demo";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "vexlo" / "demo";
  }
  return "vexlo-demo";
}

void announceRunDirectory(const std::filesystem::path& directory) {
  setenv("VEXLO_RUN_DIRECTORY", directory.c_str(), 1);
}

// Profile paths are GBK texts that the POSIX profile files spell in UTF-8 on disk, so the folder
// is passed in its GBK spelling (as the plugin itself does with its run directory).
std::string profileRunDirectory(const std::filesystem::path& directory) {
  return utf8ToGbk(directory.string()).value_or(directory.string());
}

void prepareTerminal() {}

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<std::string> readInputLine() {
  std::string line;
  if (!std::getline(std::cin, line)) {
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

// The terminal is read with read(2) into a buffer of our own, so that poll(2) tells the truth
// about what is still to come.
TypedInput waitForInputLine(std::optional<std::int64_t> timeoutMs) {
  static std::string pending;
  static bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(timeoutMs.value_or(0));
  for (;;) {
    if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return {TypedInput::Kind::line, std::move(line)};
    }
    if (ended) {
      if (pending.empty()) return {TypedInput::Kind::end, {}};
      return {TypedInput::Kind::line, std::exchange(pending, std::string())};
    }
    int wait = -1;
    if (timeoutMs) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {TypedInput::Kind::timeout, {}};
      wait = static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30));
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, wait);
    if (ready == 0) return {TypedInput::Kind::timeout, {}};
    if (ready < 0) {
      if (errno != EINTR) ended = true;
      continue;
    }
    char buffer[4096];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) pending.append(buffer, static_cast<std::size_t>(count));
    else if (count == 0 || errno != EINTR) ended = true;
  }
}

void writeOutput(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vexlo::chat
