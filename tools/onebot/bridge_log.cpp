// Writing log lines to standard error.
#include "tools/onebot/bridge_log.h"

#include <cstdio>
#include <string>

namespace vexlo::onebot {

void BridgeLog::error(std::string_view line) { write(line); }

void BridgeLog::info(std::string_view line) {
  if (level_ != Level::quiet) write(line);
}

void BridgeLog::detail(std::string_view line) {
  if (level_ == Level::verbose) write(line);
}

void BridgeLog::write(std::string_view line) {
  std::string text = "vexlo onebot: ";
  // A line stays one line, whatever the text it quotes holds.
  for (char c : line) text.push_back(c == '\n' || c == '\r' ? ' ' : c);
  text.push_back('\n');
  std::lock_guard lock(mutex_);
  if (sink_) {
    sink_(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vexlo::onebot
