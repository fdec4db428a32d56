// The run directory's lock: the file lock, the mutex of this process's holders, and the notes of a
// long wait.
#include "tools/run_lock/run_directory_lock.h"

#include <cstdio>

namespace vexlo::run_lock {
namespace {

std::string shown(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string seconds(std::chrono::steady_clock::duration duration) {
  const double s = std::chrono::duration<double>(duration).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

}  // namespace

RunDirectoryLock::RunDirectoryLock(std::filesystem::path folder, Note note,
                                   std::chrono::milliseconds patience)
    : path_(std::move(folder) / std::filesystem::path(lockFileName)),
      note_(std::move(note)),
      patience_(patience) {}

RunDirectoryLock::~RunDirectoryLock() {
  {
    std::lock_guard guard(watchMutex_);
    closing_ = true;
  }
  watchWake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

RunDirectoryLock::Hold::~Hold() {
  if (owner_ == nullptr) return;
  if (locked_) owner_->file_->unlock();
  owner_->holders_.unlock();
}

RunDirectoryLock::Hold RunDirectoryLock::hold() {
  holders_.lock();
  return Hold(this, lockFile());
}

bool RunDirectoryLock::lockFile() {
  if (!file_) {
    std::string error;
    file_ = FileLock::open(path_, error);
    if (!file_) {
      if (error != lastOpenError_) {
        say("cannot open the lock " + shown(path_) + " (" + error + "); going on without it");
        lastOpenError_ = error;
      }
      return false;
    }
    lastOpenError_.clear();
  }
  if (!file_->tryLock()) waitForFile();
  return true;
}

void RunDirectoryLock::waitForFile() {
  const auto start = std::chrono::steady_clock::now();
  bool wakeWatcher = false;
  {
    std::lock_guard guard(watchMutex_);
    waiting_ = true;
    noted_ = false;
    ++waitNumber_;
    waitStart_ = start;
    if (!watcher_.joinable()) watcher_ = std::thread([this] { watch(); });
    // A watcher that times an earlier wait comes round to this one at that wait's deadline: when
    // many processes take turns, a wait costs no wake-up of the watcher.
    wakeWatcher = watcherIdle_;
  }
  if (wakeWatcher) watchWake_.notify_all();
  std::string error;
  const bool locked = file_->lock(error);
  bool noted = false;
  {
    std::lock_guard guard(watchMutex_);
    waiting_ = false;
    noted = noted_;
  }
  if (!locked) {
    // Not expected from a file that opened; the call goes on rather than never.
    say("cannot wait for the lock " + shown(path_) + " (" + error + "); going on without it");
  } else if (noted) {
    say("got the lock " + shown(path_) + " after " +
        seconds(std::chrono::steady_clock::now() - start));
  }
}

void RunDirectoryLock::watch() {
  std::unique_lock guard(watchMutex_);
  while (!closing_) {
    watcherIdle_ = true;
    watchWake_.wait(guard, [this] { return closing_ || (waiting_ && !noted_); });
    watcherIdle_ = false;
    if (closing_) break;
    const std::uint64_t number = waitNumber_;
    const auto deadline = waitStart_ + patience_;
    // Nobody wakes it when the wait ends: at the deadline it finds the wait over, or a later one.
    const bool over = watchWake_.wait_until(guard, deadline, [this, number] {
      return closing_ || !waiting_ || waitNumber_ != number;
    });
    if (over) continue;
    noted_ = true;
    const std::string line = "has waited " + seconds(std::chrono::steady_clock::now() - waitStart_) +
                             " for the lock " + shown(path_) + ", which another process holds";
    guard.unlock();
    say(line);
    guard.lock();
  }
}

void RunDirectoryLock::say(const std::string& line) {
  if (note_) note_(line);
}

}  // namespace vexlo::run_lock
