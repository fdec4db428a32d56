// The waits between attempts that fail: the first wait, doubling after each failure up to the
// longest, back to the first once an attempt works. By default 1 s to 30 s, the waits between
// attempts to reach the implementation; the unit is the caller's.
#pragma once

#include <algorithm>

namespace vexlo::onebot {

class RetryWaits {
 public:
  static constexpr int first = 1, longest = 30;  // seconds, the defaults

  RetryWaits() = default;
  RetryWaits(int firstWait, int longestWait) : first_(firstWait), longest_(longestWait), wait_(firstWait) {}

  // The wait before the next attempt; each call doubles the one after it, up to the longest.
  int next() {
    const int wait = wait_;
    wait_ = std::min(wait_ * 2, longest_);
    return wait;
  }

  // An attempt worked: the next failure waits the first wait again.
  void reset() { wait_ = first_; }

 private:
  int first_ = first, longest_ = longest;
  int wait_ = first;
};

}  // namespace vexlo::onebot
