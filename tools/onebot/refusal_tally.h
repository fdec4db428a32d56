// The log of refused connection requests on an open port, bounded whatever a peer sends: the first
// refusal of a quiet spell is logged whole, at once (an admin with a wrong token sees why at
// once); the refusals that follow within the interval are only counted, and the interval ends with
// one summary line that gives their count and the last one's reason. The caller keeps the clock:
// it calls `intervalEnded` when an interval started by a logged refusal is over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vexlo::onebot {

class RefusalTally {
 public:
  static constexpr int intervalSeconds = 60;

  // A request was refused; `line` says from where and why. Returns the line to log now, or nothing
  // when it is counted for the summary. After a returned line the caller starts an interval.
  std::optional<std::string> refused(const std::string& line);

  // The interval is over (or the server stops): the summary line of the refusals counted in it, or
  // nothing when there were none. Returns whether another interval runs (`open()`).
  std::optional<std::string> intervalEnded();

  // Whether an interval runs: refusals are being counted.
  bool open() const { return open_; }

 private:
  bool open_ = false;
  std::size_t counted_ = 0;
  std::string last_;
};

}  // namespace vexlo::onebot
