// Atomic replacement of a file's content without debris: a file without a name, linked and renamed
// into place; a named temporary file where the file system has none; and the removal of the
// temporary files of dead processes.
#include "runtime/file_replacement_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "runtime/descriptor_posix.h"

namespace vexlo {

namespace {

constexpr std::string_view kTemporaryTag = ".tmp-";
constexpr time_t kStaleAgeSeconds = 60;

std::string failed(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// The time one nanosecond before the current tick of the clock that stamps files.
timespec fingerprintTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (now.tv_nsec > 0) {
    --now.tv_nsec;
  } else {
    --now.tv_sec;
    now.tv_nsec = 999999999;
  }
  return now;
}

// Gives the new file the owner and permissions of the old one, and the fingerprint time.
bool finishAttributes(int fd, const struct stat* old, const timespec& fingerprint) {
  if (old != nullptr) {
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd, old->st_uid, old->st_gid);
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0) return false;
  }
  const timespec times[2] = {{0, UTIME_OMIT}, fingerprint};
  return ::futimens(fd, times) == 0;
}

// Links the file without a name behind `fd` into `folder` under a fresh temporary name for
// `name`; returns that name's path, or nothing (errno set).
std::optional<std::string> linkTemporary(int fd, const std::string& folder, const std::string& name) {
  static unsigned counter = 0;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp =
        folder + "/" + temporaryNameFor(name, static_cast<unsigned long>(::getpid()), counter++);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return temp;
    if (errno == EEXIST) continue;
    // Without /proc, a process that may link any file does it by the descriptor itself.
    if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return temp;
    return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

// Creates a named temporary file for `name` in `folder`; returns its descriptor and sets `temp`.
int createNamedTemporary(const std::string& folder, const std::string& name, std::string& temp) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + "/" + temporaryNameFor(name, static_cast<unsigned long>(::getpid()), counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The process id in a temporary file's name, or 0 when the name is not one of ours.
unsigned long processOfTemporary(std::string_view name) {
  if (name.empty() || name.front() != '.') return 0;
  const std::size_t tag = name.rfind(kTemporaryTag);
  if (tag == std::string_view::npos || tag == 0) return 0;
  const std::string_view rest = name.substr(tag + kTemporaryTag.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return 0;
  unsigned long pid = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i == dash) continue;
    if (rest[i] < '0' || rest[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + static_cast<unsigned long>(rest[i] - '0');
    if (pid > 0xFFFFFFFFu) return 0;
  }
  return pid;
}

}  // namespace

std::string temporaryNameFor(std::string_view name, unsigned long pid, unsigned n) {
  std::string temp = ".";
  temp.append(name).append(kTemporaryTag);
  temp.append(std::to_string(pid)).append("-").append(std::to_string(n));
  return temp;
}

void removeStaleTemporaryFiles(const std::string& folder) {
  static std::map<std::string, std::chrono::steady_clock::time_point> lastSweep;
  const auto now = std::chrono::steady_clock::now();
  const auto last = lastSweep.find(folder);
  if (last != lastSweep.end() && now - last->second < std::chrono::seconds(kStaleAgeSeconds)) return;
  lastSweep[folder] = now;

  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  timespec wall{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  while (const dirent* entry = ::readdir(dir)) {
    const unsigned long pid = processOfTemporary(entry->d_name);
    if (pid == 0 || pid == static_cast<unsigned long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // it may still run
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || wall.tv_sec - info.st_mtim.tv_sec < kStaleAgeSeconds) {
      continue;
    }
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

std::optional<ReplacedFile> replaceFileContent(const std::string& path, std::string_view bytes,
                                               const struct stat* old, std::string& why) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  removeStaleTemporaryFiles(folder);

  std::string temp;  // the named temporary file, once there is one
  Descriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  const bool anonymous = fd.get() >= 0;
  if (!anonymous) {
    // EOPNOTSUPP: the file system has no files without a name (EISDIR, EINVAL on old systems).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      why = failed("cannot create its new content");
      return std::nullopt;
    }
    const int named = createNamedTemporary(folder, name, temp);
    if (named < 0) {
      why = failed("cannot create its new content");
      return std::nullopt;
    }
    fd.reset(named);
  }
  auto abandon = [&](std::string_view what) {
    why = failed(what);
    if (!temp.empty()) ::unlink(temp.c_str());
    return std::nullopt;
  };

  const timespec fingerprint = fingerprintTime();
  if (!writeAll(fd.get(), bytes)) return abandon("cannot write it");
  if (!finishAttributes(fd.get(), old, fingerprint)) return abandon("cannot give it its permissions");
  if (::fsync(fd.get()) != 0) return abandon("cannot flush it to disk");
  if (anonymous) {
    const auto linked = linkTemporary(fd.get(), folder, name);
    if (!linked) return abandon("cannot link its new content");
    temp = *linked;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) return abandon("cannot rename its new content over it");
  ReplacedFile replaced;
  const bool known = ::fstat(fd.get(), &replaced.info) == 0;
  fd.close();
  // Make the rename itself durable; the new content is in place either way.
  Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.get() >= 0) ::fsync(folderFd.get());
  replaced.fingerprinted = known && replaced.info.st_mtim.tv_sec == fingerprint.tv_sec &&
                           replaced.info.st_mtim.tv_nsec == fingerprint.tv_nsec;
  return replaced;
}

}  // namespace vexlo
