// The run directory's lock: where its file is, who waits for whom, and what a waiting holder notes.
#include "tools/run_lock/run_directory_lock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vexlo::run_lock {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::u8string asU8(const std::string& ascii) { return std::u8string(ascii.begin(), ascii.end()); }

// A fresh folder (named in Chinese, as run directories may be), removed at the end.
class Folder {
 public:
  // Unique to this run, so that test programs of other trees may run at the same time.
  Folder() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() / fs::path(u8"vexlo-lock-试玩-" + asU8(std::to_string(now)));
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Collects notes from any thread; `next` waits for the next one.
class Notes {
 public:
  RunDirectoryLock::Note sink() {
    return [this](std::string_view line) {
      std::lock_guard guard(mutex_);
      lines_.emplace_back(line);
      arrived_.notify_all();
    };
  }
  std::string next() {
    std::unique_lock guard(mutex_);
    arrived_.wait(guard, [this] { return lines_.size() > taken_; });
    return lines_[taken_++];
  }
  std::size_t count() {
    std::lock_guard guard(mutex_);
    return lines_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> lines_;
  std::size_t taken_ = 0;
};

TEST(RunDirectoryLock, IsTheFileVexloLockBesideTheProfileFiles) {
  Folder folder;
  RunDirectoryLock lock(folder.path());
  EXPECT_EQ(lock.file(), folder.path() / "Vexlo.lock");
  { auto held = lock.hold(); }
  EXPECT_TRUE(fs::is_regular_file(folder.path() / "Vexlo.lock"));
  { auto again = lock.hold(); }  // the file stays and serves again
  EXPECT_TRUE(fs::is_regular_file(folder.path() / "Vexlo.lock"));
}

// Two locks of one folder are two open files, as in two processes: the second waits for the first,
// and a wait longer than its patience is noted while it lasts and when it ends.
TEST(RunDirectoryLock, AnotherHolderWaitsAndNotesALongWait) {
  Folder folder;
  Notes notes;
  RunDirectoryLock first(folder.path());
  RunDirectoryLock second(folder.path(), notes.sink(), std::chrono::milliseconds(0));
  std::optional<RunDirectoryLock::Hold> held(first.hold());
  auto waiter = std::async(std::launch::async, [&] {
    auto hold = second.hold();
    return true;
  });
  const std::string waiting = notes.next();
  const std::string file = shown(folder.path() / "Vexlo.lock");
  EXPECT_EQ(waiting.rfind("has waited ", 0), 0u) << waiting;
  const std::string tail = " s for the lock " + file + ", which another process holds";
  ASSERT_GE(waiting.size(), tail.size());
  EXPECT_EQ(waiting.substr(waiting.size() - tail.size()), tail);
  held.reset();
  EXPECT_TRUE(waiter.get());
  const std::string got = notes.next();
  EXPECT_EQ(got.rfind("got the lock " + file + " after ", 0), 0u) << got;
  EXPECT_EQ(got.substr(got.size() - 2), " s");
}

// The threads of one process that share a lock are kept apart too (the file lock alone would let
// them all in: it belongs to the open file).
TEST(RunDirectoryLock, KeepsApartTheThreadsOfOneProcess) {
  Folder folder;
  RunDirectoryLock lock(folder.path());
  long counter = 0;  // deliberately not atomic: only holders touch it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto held = lock.hold();
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

// Without its folder there is no lock file, and nothing can be stored there either: the hold goes
// on, noted once, and the next hold tries the file again.
TEST(RunDirectoryLock, WithoutItsFolderGoesOnAndSaysSoOnce) {
  Folder folder;
  Notes notes;
  const fs::path missing = folder.path() / "plugin";
  RunDirectoryLock lock(missing, notes.sink());
  { auto held = lock.hold(); }
  { auto held = lock.hold(); }
  ASSERT_EQ(notes.count(), 1u);
  const std::string note = notes.next();
  const std::string head = "cannot open the lock " + shown(missing / "Vexlo.lock") + " (";
  EXPECT_EQ(note.rfind(head, 0), 0u) << note;
  const std::string end = "); going on without it";
  ASSERT_GT(note.size(), end.size());
  EXPECT_EQ(note.substr(note.size() - end.size()), end) << note;
  fs::create_directories(missing);
  { auto held = lock.hold(); }
  EXPECT_TRUE(fs::is_regular_file(missing / "Vexlo.lock"));
  EXPECT_EQ(notes.count(), 1u);
}

}  // namespace
}  // namespace vexlo::run_lock
