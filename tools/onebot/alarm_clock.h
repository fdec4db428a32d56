// The clock of the bridge's timed events (hints, reveals, automatic questions, paced posts): a
// thread of its own that rings at the time it is set for, so that they happen while no message
// arrives. Times are milliseconds of the steady clock (AlarmClock::now). Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vexlo::onebot {

class AlarmClock {
 public:
  AlarmClock() = default;
  ~AlarmClock();  // stop()
  AlarmClock(const AlarmClock&) = delete;
  AlarmClock& operator=(const AlarmClock&) = delete;

  // The steady clock in milliseconds.
  static std::int64_t now();

  // Starts the thread that calls `ring` (on that thread) whenever the time set comes. Once.
  void start(std::function<void()> ring);

  // Sets the alarm for `at` (already past: at once), replacing the time set before; nothing: no
  // alarm. Once it has rung, the alarm is unset until it is set again. Never waits for a ring.
  void set(std::optional<std::int64_t> at);

  // Ends the thread, after the ring in progress if there is one; it never rings afterwards. Must
  // not be called from `ring`.
  void stop();

 private:
  void run();

  std::function<void()> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::int64_t> at_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vexlo::onebot
