// A run of failed attempts to reach the implementation, and what the log says of it: each reason
// once per run (an implementation that refuses every attempt in the same way fills no log), the
// wait before the next attempt from RetryWaits, and one line when an attempt works again.
#pragma once

#include <optional>
#include <string>

#include "tools/onebot/retry_waits.h"

namespace vexlo::onebot {

class RetryStreak {
 public:
  struct Next {
    int wait = 0;                     // seconds before the next attempt
    std::optional<std::string> line;  // to log; nothing when this reason was logged in this run
  };

  // An attempt failed for `reason` (a few words, e.g. "the connection to ws://... was refused").
  Next failed(const std::string& reason);

  // An attempt worked (the implementation delivered an event). Returns a line to log when failed
  // attempts preceded it, and starts a new run.
  std::optional<std::string> worked();

  int failures() const { return failures_; }

 private:
  RetryWaits waits_;
  int failures_ = 0;
  std::string lastReason_;
};

}  // namespace vexlo::onebot
