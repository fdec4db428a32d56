// The profile files the POSIX engine has read, kept parsed between accesses for as long as each is
// provably the file that was read. Every access still looks at the file: the kept form is used
// only while the file shows the same device, inode, size and modification and change times (to
// the nanosecond) as when it was read, and only when those times were far enough behind the
// moment of the read that no later change could have been stamped with the same times (a file
// changed within the clock's tick of the read is "racily clean", as Git calls it, and is read
// again at its next access). Only local file systems whose times are set by this machine's clock
// qualify; on any other, and whenever there is any doubt, every access reads the file. A file
// read again with the same bytes keeps its index. Not thread-safe: the caller serialises.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/profile_document.h"

namespace vexlo {

// True when a change of the file made after `readStart` (the moment a read of it began) could carry
// the same times as `info`: the later of its modification and change times lies within the clock's
// tick, plus what the file system may cut from a time, plus a millisecond, of that moment. The file
// system's cut is guessed from the times themselves: the largest power of ten dividing both
// nanosecond parts, or two seconds when both are whole seconds.
bool isRacilyClean(const struct stat& info, const timespec& readStart);

class KeptProfiles {
 public:
  // The file at a path, as it is at this access.
  struct Current {
    enum class State {
      Present,        // `document` holds its content
      Missing,        // no such file in an existing folder: `document` is empty (for a write)
      FolderMissing,  // its folder does not exist (or is no folder)
      Failed,         // it is there, or may be, but cannot be read: see `failure`
    } state = State::Failed;
    ProfileDocument* document = nullptr;  // Present, Missing: owned by the KeptProfiles
    struct stat info {};                  // Present: the file read
    std::string failure;                  // Failed: why ("Permission denied", ...)
  };

  // Returns the file at `path` as it is now: its kept form when it is provably unchanged, else
  // read afresh. The document stays valid until the next call for any path. A caller that changes
  // it must then call replaced() or forget().
  Current current(const std::string& path);

  // The caller replaced the file at `path` with the bytes of the document current() gave it;
  // `info` describes the new file and `fingerprinted` tells whether its modification time is one no
  // later change can keep (see ReplacedFile), which makes the kept form trusted at once.
  void replaced(const std::string& path, const struct stat& info, bool fingerprinted);

  // Forgets what is kept of `path` (a failed write may have left the document ahead of the file).
  void forget(const std::string& path);

  // True when the file at `path` is kept and would be used without a read.
  bool trusted(const std::string& path) const;

 private:
  struct Kept {
    std::string path;
    struct stat info {};        // as read (all zero for a missing file)
    bool trusted = false;       // may be used while `info` still matches the file
    ProfileDocument document;
    std::uint64_t lastUse = 0;
  };

  Kept& slotFor(const std::string& path);
  Current readAfresh(Kept& kept);

  std::vector<Kept> kept_;
  std::uint64_t uses_ = 0;
};

}  // namespace vexlo
