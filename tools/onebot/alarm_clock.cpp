// The alarm clock's thread.
#include "tools/onebot/alarm_clock.h"

#include <chrono>

namespace vexlo::onebot {

AlarmClock::~AlarmClock() { stop(); }

std::int64_t AlarmClock::now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void AlarmClock::start(std::function<void()> ring) {
  std::lock_guard lock(mutex_);
  // A second start, or a start after stop, does nothing, so the first ring function and thread
  // stay.
  if (thread_.joinable() || stopping_) return;
  ring_ = std::move(ring);
  thread_ = std::thread([this] { run(); });
}

void AlarmClock::set(std::optional<std::int64_t> at) {
  std::lock_guard lock(mutex_);
  at_ = at;
  // The notify wakes run so it reads at_ again, whether it was waiting with no alarm or waiting
  // for a later time.
  changed_.notify_one();
}

void AlarmClock::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_one();
  }
  // The join happens outside the lock, because run needs the mutex to see stopping_ and leave.
  if (thread_.joinable()) thread_.join();
}

void AlarmClock::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!at_) {
      changed_.wait(lock);
      continue;
    }
    const std::int64_t at = *at_;
    if (now() < at) {
      // The time point is built from the same milliseconds since the steady clock's epoch that
      // now() returns.
      changed_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(at)));
      continue;  // the time set may have changed meanwhile
    }
    at_.reset();
    // at_ is cleared before the lock is released, so ring can call set without a deadlock and a
    // time set during the ring is kept.
    lock.unlock();
    ring_();
    lock.lock();
  }
}

}  // namespace vexlo::onebot
