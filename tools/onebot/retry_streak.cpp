// Counting failed attempts and logging each reason once per run.
#include "tools/onebot/retry_streak.h"

namespace vexlo::onebot {

RetryStreak::Next RetryStreak::failed(const std::string& reason) {
  Next next;
  // The wait is taken before counting, so the first failure waits the first wait and each later
  // one doubles up to the longest.
  next.wait = waits_.next();
  ++failures_;
  // Only the last reason is kept, so alternating reasons A, B, A log all three failures.
  if (reason != lastReason_) {
    lastReason_ = reason;
    next.line = reason + "; next attempt in " + std::to_string(next.wait) + " s" +
                (failures_ == 1 ? std::string()
                                : " (" + std::to_string(failures_) + " failed attempts so far)") +
                "; further attempts that fail alike are not logged";
  }
  return next;
}

std::optional<std::string> RetryStreak::worked() {
  waits_.reset();
  lastReason_.clear();
  // Waits and reason reset even with no failures; the line appears only after at least one
  // failure.
  const int failures = failures_;
  failures_ = 0;
  if (failures == 0) return std::nullopt;
  return "the implementation works again after " + std::to_string(failures) + " failed attempt" +
         (failures == 1 ? "" : "s");
}

}  // namespace vexlo::onebot
