// Counting refused connection requests between summary lines.
#include "tools/onebot/refusal_tally.h"

namespace vexlo::onebot {

// The first refusal while closed is returned whole and opens an interval; later ones only raise
// the count and replace last_.
std::optional<std::string> RefusalTally::refused(const std::string& line) {
  if (!open_) {
    open_ = true;
    return line;
  }
  ++counted_;
  last_ = line;
  return std::nullopt;
}

// With nothing counted the interval closes, so the next refusal logs at once; otherwise the count
// resets but open_ stays true.
std::optional<std::string> RefusalTally::intervalEnded() {
  if (counted_ == 0) {
    open_ = false;
    return std::nullopt;
  }
  std::string summary = "refused " + std::to_string(counted_) + " more connection request" +
                        (counted_ == 1 ? "" : "s") + " within " + std::to_string(intervalSeconds) +
                        " s; the last one: " + last_;
  counted_ = 0;
  last_.clear();
  return summary;
}

}  // namespace vexlo::onebot
