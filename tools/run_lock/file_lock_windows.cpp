// The file lock on Windows: LockFileEx on the first byte of the open lock file, which every other
// open file of it (in any process) waits for.
#include <windows.h>

#include "tools/run_lock/file_lock.h"

namespace vexlo::run_lock {
namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool lockFirstByte(std::intptr_t handle, DWORD flags) {
  OVERLAPPED where{};  // offset 0
  return LockFileEx(handleOf(handle), LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &where) != FALSE;
}

}  // namespace

std::unique_ptr<FileLock> FileLock::open(const std::filesystem::path& path, std::string& error) {
  // Not inheritable (no security attributes), shared with every other user of the file.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    file = CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    error = "system error " + std::to_string(GetLastError());
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(reinterpret_cast<std::intptr_t>(file)));
}

FileLock::~FileLock() { CloseHandle(handleOf(handle_)); }

bool FileLock::tryLock() { return lockFirstByte(handle_, LOCKFILE_FAIL_IMMEDIATELY); }

bool FileLock::lock(std::string& error) {
  if (lockFirstByte(handle_, 0)) return true;
  error = "system error " + std::to_string(GetLastError());
  return false;
}

void FileLock::unlock() {
  OVERLAPPED where{};
  UnlockFileEx(handleOf(handle_), 0, 1, 0, &where);
}

}  // namespace vexlo::run_lock
