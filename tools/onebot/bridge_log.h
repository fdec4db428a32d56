// The bridge's log on standard error: one line per entry, written whole even when threads log at
// once. The token never reaches it (nothing here knows the token).
#pragma once

#include <functional>
#include <mutex>
#include <string_view>

namespace vexlo::onebot {

class BridgeLog {
 public:
  enum class Level { quiet, normal, verbose };
  // Each line goes, with the prefix "vexlo onebot: " and a line end, to `sink` (standard error
  // when none is given).
  using Sink = std::function<void(std::string_view line)>;
  explicit BridgeLog(Level level, Sink sink = nullptr) : level_(level), sink_(std::move(sink)) {}

  void error(std::string_view line);   // always written
  void info(std::string_view line);    // not with --quiet
  void detail(std::string_view line);  // only with --verbose

 private:
  void write(std::string_view line);
  Level level_;
  Sink sink_;
  std::mutex mutex_;
};

}  // namespace vexlo::onebot
