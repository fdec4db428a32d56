// The file lock on POSIX: flock on the open file (not fcntl's record locks, which belong to the
// process and would let its threads and its every descriptor of the file through).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/run_lock/file_lock.h"

namespace vexlo::run_lock {

std::unique_ptr<FileLock> FileLock::open(const std::filesystem::path& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file made by another user may be read-only for this one; flock needs no write access.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock() { ::close(static_cast<int>(handle_)); }

bool FileLock::tryLock() { return ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0; }

bool FileLock::lock(std::string& error) {
  for (;;) {
    if (::flock(static_cast<int>(handle_), LOCK_EX) == 0) return true;
    if (errno != EINTR) break;
  }
  error = std::strerror(errno);
  return false;
}

void FileLock::unlock() { ::flock(static_cast<int>(handle_), LOCK_UN); }

}  // namespace vexlo::run_lock
