// Keeping parsed profile files between accesses: the identity of a file, the racily clean rule,
// the file systems whose times qualify, and the fresh read.
#include "runtime/kept_profiles_posix.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/descriptor_posix.h"

namespace vexlo {

namespace {

// At most this many files are kept (the plugin uses two).
constexpr std::size_t kMaxKept = 4;

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// True when two descriptions are of the same file in the same state.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Local file systems that stamp files with this machine's clock and whose attributes a stat
// always gives current. Network and user-space file systems are left out (their times come from
// another clock, or a stat may answer from a cache).
bool timesAreLocal(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlay (containers)
    case 0x2FC12FC1:  // zfs
      return true;
    default:
      return false;
  }
}

// How finely the file system may have cut the file's times: the largest power of ten that divides
// both times' nanoseconds, or two seconds when both are whole seconds (FAT keeps two).
std::int64_t timeGranularity(const struct stat& info) {
  if (info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0) return 2000000000;
  std::int64_t g = 1;
  while (g < 100000000 && info.st_mtim.tv_nsec % (g * 10) == 0 && info.st_ctim.tv_nsec % (g * 10) == 0) {
    g *= 10;
  }
  return g;
}

}  // namespace

bool isRacilyClean(const struct stat& info, const timespec& readStart) {
  static const std::int64_t tick = [] {
    timespec res{};
    return ::clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 ? nanoseconds(res) : 10000000;
  }();
  const std::int64_t stamped = std::max(nanoseconds(info.st_mtim), nanoseconds(info.st_ctim));
  return stamped + tick + timeGranularity(info) + 1000000 >= nanoseconds(readStart);
}

namespace {

// True when the folder part of `path` is an existing folder.
bool folderExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The state of a file that could not be reached, from the error.
KeptProfiles::Current unreachable(const std::string& path, int error) {
  KeptProfiles::Current current;
  if ((error == ENOENT || error == ENOTDIR) && !folderExists(path)) {
    current.state = KeptProfiles::Current::State::FolderMissing;
  } else if (error == ENOENT) {
    current.state = KeptProfiles::Current::State::Missing;
  } else {
    current.failure = std::strerror(error);
  }
  return current;
}

}  // namespace

KeptProfiles::Kept& KeptProfiles::slotFor(const std::string& path) {
  for (Kept& k : kept_) {
    if (k.path == path) return k;
  }
  if (kept_.size() >= kMaxKept) {
    kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) {
      return a.lastUse < b.lastUse;
    }));
  }
  Kept& k = kept_.emplace_back();
  k.path = path;
  return k;
}

void KeptProfiles::forget(const std::string& path) {
  std::erase_if(kept_, [&](const Kept& k) { return k.path == path; });
}

bool KeptProfiles::trusted(const std::string& path) const {
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) return false;
  for (const Kept& k : kept_) {
    if (k.path == path) return k.trusted && sameFile(k.info, now);
  }
  return false;
}

KeptProfiles::Current KeptProfiles::current(const std::string& path) {
  // The look at the file that every access makes.
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) {
    const int error = errno;
    Current absent = unreachable(path, error);
    if (absent.state != Current::State::Missing) {
      forget(path);
      return absent;
    }
    // A file that does not exist reads as an empty one, and a write starts from that.
    Kept& kept = slotFor(path);
    kept.lastUse = ++uses_;
    if (kept.info.st_ino != 0 || !kept.document.bytes().empty()) {
      kept.info = {};
      kept.trusted = false;
      kept.document = ProfileDocument::parse("");
    }
    absent.document = &kept.document;
    return absent;
  }
  if (!S_ISREG(now.st_mode)) {
    forget(path);
    Current current;
    current.failure = "it is no regular file";
    return current;
  }
  Kept& kept = slotFor(path);
  kept.lastUse = ++uses_;
  if (kept.trusted && sameFile(kept.info, now)) {
    Current current;
    current.state = Current::State::Present;
    current.document = &kept.document;
    current.info = now;
    return current;
  }
  return readAfresh(kept);
}

// Reads the whole file with one read into a buffer sized from its length. The file is opened
// without waiting and its kind checked on the opened descriptor, so a named pipe or a device never
// blocks the caller and is never read.
KeptProfiles::Current KeptProfiles::readAfresh(Kept& kept) {
  timespec readStart{};
  ::clock_gettime(CLOCK_REALTIME, &readStart);
  Descriptor fd(::open(kept.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat before {};
  if (fd.get() < 0 || ::fstat(fd.get(), &before) != 0) {
    const int error = errno;
    const std::string path = kept.path;
    Current current = unreachable(path, error);
    if (current.state == Current::State::Missing) return this->current(path);  // gone meanwhile
    forget(path);
    return current;
  }
  auto fail = [&](std::string why) {
    const std::string path = kept.path;
    forget(path);
    Current current;
    current.failure = std::move(why);
    return current;
  };
  if (!S_ISREG(before.st_mode)) return fail("it is no regular file");
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(std::strerror(errno));

  // One byte more than the length: a read that fills it shows that the file grew meanwhile.
  std::string bytes(static_cast<std::size_t>(before.st_size) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  struct stat after {};
  const bool steady = ::fstat(fd.get(), &after) == 0 && sameFile(before, after) &&
                      size == static_cast<std::size_t>(before.st_size);

  // The same bytes keep their index (a file touched, or rewritten as it was); a comparison is
  // not worth it while the kept form has none.
  if (!kept.document.indexed() || kept.document.bytes() != bytes) {
    kept.document = ProfileDocument::adopt(std::move(bytes));
  }
  kept.info = before;
  struct statfs fs {};
  kept.trusted = steady && ::fstatfs(fd.get(), &fs) == 0 && timesAreLocal(fs) &&
                 !isRacilyClean(before, readStart);
  Current current;
  current.state = Current::State::Present;
  current.document = &kept.document;
  current.info = before;
  return current;
}

void KeptProfiles::replaced(const std::string& path, const struct stat& info, bool fingerprinted) {
  for (Kept& k : kept_) {
    if (k.path != path) continue;
    k.info = info;
    struct stat now {};
    struct statfs fs {};
    k.trusted = fingerprinted && ::stat(path.c_str(), &now) == 0 && sameFile(now, info) &&
                ::statfs(path.c_str(), &fs) == 0 && timesAreLocal(fs);
    return;
  }
}

}  // namespace vexlo
