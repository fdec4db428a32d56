// The lock of a run directory: every process of ours that uses the plugin's files holds it for each
// whole call of `plugmain` (a message reads, then writes) and for each write of a tool, so that no
// process writes the score book or the bank from a copy that another one has changed meanwhile.
// The plugin itself takes no lock; its hosts take this one around it.
//
// It is the platform's file lock (file_lock.h) on the lock file "Vexlo.lock" in the folder of the
// bank and the score book (a run directory's plugin folder), together with a mutex for the threads
// of one process. The file stays in place: removing a lock file that others may hold open would let
// two holders in at once.
#pragma once

// std::chrono's clocks and durations come with <condition_variable>: the whole <chrono> of GCC 12
// holds a text ("\u00b5s") that the GBK execution character set of the unit tests cannot take.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "tools/run_lock/file_lock.h"

namespace vexlo::run_lock {

// The lock file's name, beside the bank and the score book.
inline constexpr std::string_view lockFileName = "Vexlo.lock";

// Thread-safe: any thread may hold the lock; holders in this process wait for each other.
class RunDirectoryLock {
 public:
  // A line for the log (UTF-8, no line end). It may be called from a thread of the lock's own.
  using Note = std::function<void(std::string_view line)>;

  // The lock of the files in `folder`. Nothing is opened until the first hold. `note` hears of a
  // wait for another process that lasts longer than `patience`, of its end, and of a lock file
  // that cannot be opened.
  explicit RunDirectoryLock(std::filesystem::path folder, Note note = nullptr,
                            std::chrono::milliseconds patience = std::chrono::seconds(3));
  ~RunDirectoryLock();
  RunDirectoryLock(const RunDirectoryLock&) = delete;
  RunDirectoryLock& operator=(const RunDirectoryLock&) = delete;

  // The lock, held until it is destroyed.
  class Hold {
   public:
    Hold(Hold&& other) noexcept : owner_(other.owner_), locked_(other.locked_) {
      other.owner_ = nullptr;
    }
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    friend class RunDirectoryLock;
    Hold(RunDirectoryLock* owner, bool locked) : owner_(owner), locked_(locked) {}
    RunDirectoryLock* owner_;
    bool locked_;  // the file lock is held (not when the lock file could not be opened)
  };

  // Waits until no other holder, in this process or another, has the lock, and takes it. When the
  // lock file cannot be opened (say the folder does not exist, so nothing can be stored there
  // either), the hold keeps out only this process's other holders; that is noted once per reason,
  // and the next hold tries the file again.
  [[nodiscard]] Hold hold();

  // The lock file: <folder>/Vexlo.lock.
  const std::filesystem::path& file() const { return path_; }

 private:
  bool lockFile();
  void waitForFile();
  void watch();
  void say(const std::string& line);

  const std::filesystem::path path_;
  const Note note_;
  const std::chrono::milliseconds patience_;

  std::mutex holders_;  // held by the one holder of this process
  std::unique_ptr<FileLock> file_;
  std::string lastOpenError_;

  // A long wait for another process is noted by a thread of its own, started with the first wait.
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  bool waiting_ = false, noted_ = false, closing_ = false;
  bool watcherIdle_ = false;  // the watcher waits for a wait to begin (not timing one)
  std::uint64_t waitNumber_ = 0;
  std::chrono::steady_clock::time_point waitStart_;
  std::thread watcher_;
};

}  // namespace vexlo::run_lock
