// The waits between attempts to reach the implementation: 1 s, doubling after each failure up to
// 30 s, back to 1 s once a connection is made.
#pragma once

#include <algorithm>

namespace vexlo::onebot {

class RetryWaits {
 public:
  static constexpr int first = 1, longest = 30;  // seconds

  // The wait before the next attempt, in seconds; each call doubles the one after it, up to
  // `longest`.
  int next() {
    const int wait = wait_;
    wait_ = std::min(wait_ * 2, longest);
    return wait;
  }

  // A connection was made: the next failure waits `first` again.
  void reset() { wait_ = first; }

 private:
  int wait_ = first;
};

}  // namespace vexlo::onebot
