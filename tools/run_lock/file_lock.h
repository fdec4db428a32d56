// An exclusive lock of one file, as the platform's own file locking gives it: flock on POSIX
// (file_lock_posix.cpp), LockFileEx on Windows (file_lock_windows.cpp). Nothing above this header
// knows which.
//
// The lock belongs to one open file: another open file of the same path, in this process or in
// any other, cannot take it until it is unlocked, the file is closed or its process ends (a process
// that dies never leaves it held). Threads of one process that share one FileLock are not kept
// apart by it: RunDirectoryLock adds that.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vexlo::run_lock {

class FileLock {
 public:
  // Opens the lock file at `path`, creating it when missing (its folder is never created). The file
  // is not inherited by child processes. On failure returns null and puts the system's reason in
  // `error`.
  static std::unique_ptr<FileLock> open(const std::filesystem::path& path, std::string& error);

  ~FileLock();  // closes the file, which releases the lock when it is held
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock when no one holds it. Returns false when it is held elsewhere (or on an error).
  bool tryLock();

  // Waits until the lock is free and takes it. Returns false with the system's reason in `error`
  // when waiting failed.
  bool lock(std::string& error);

  // Releases the lock taken by tryLock or lock.
  void unlock();

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // the descriptor (POSIX) or HANDLE (Windows) of the open lock file
};

}  // namespace vexlo::run_lock
