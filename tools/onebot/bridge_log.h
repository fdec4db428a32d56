// The bridge's log on standard error: one line per entry, written whole even when threads log at
// once. The token never reaches it (nothing here knows the token).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vexlo::onebot {

// `text` made safe for a terminal that shows the log: control characters (C0, DEL and the UTF-8
// C1 range U+0080 to U+009F) and bytes that are no UTF-8 become escapes such as "\x1b" and
// "\u009b"; everything else stays as it is.
std::string escapedForLog(std::string_view text);

class BridgeLog {
 public:
  enum class Level { quiet, normal, verbose };
  // Each line goes, with the prefix "vexlo onebot: " and a line end, to `sink` (standard error
  // when none is given), escaped by `escapedForLog`, so that it stays one line and whatever a
  // member sent cannot steer the terminal.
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
