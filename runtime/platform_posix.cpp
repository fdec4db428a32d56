// The platform seam on POSIX: profile files through the portable engine on real files, the run
// directory from /proc/self/exe (or VEXLO_RUN_DIRECTORY), a monotonic millisecond clock, report
// lines on standard error, and the fatal fault as a line on standard error followed by an immediate
// end with exit code 3.
//
// File names: the plugin passes Windows-style GBK paths ("<run directory>\plugin\<name>.ini").
// Backslashes (never a GBK second byte) become "/", and the name is spelled in UTF-8 on disk; the
// contents stay GBK byte for byte. A path without backslashes is used as it is, after GBK to UTF-8.
//
// Every access looks at the file; its parsed form is kept and reused while the file is provably
// unchanged (kept_profiles_posix.h), so a lookup costs the same whatever the file's size, and an
// edit made by hand or by another process is seen at the next access. A file that is there but
// cannot be read is told as a failed read, never taken for an absent one.
//
// Writes are atomic and leave no debris (file_replacement_posix.h): the new content, made from the
// kept form in one pass, replaces the old file, which keeps its permissions. A failed write leaves
// the old file as it was and says so in one line on standard error; a missing folder is never
// created. Several values written together (the writes of one scored answer) are one replacement.
#include "runtime/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/code_page.h"
#include "runtime/descriptor_posix.h"
#include "runtime/file_replacement_posix.h"
#include "runtime/kept_profiles_posix.h"
#include "runtime/profile_document.h"
#include "runtime/profile_locator.h"

namespace vexlo {

namespace {

// The run directory in both spellings: GBK for the plugin, the native bytes for the file system.
struct RunDirectory {
  std::string gbk;
  std::string native;
};

RunDirectory findRunDirectory() {
  std::string native;
  if (const char* fromEnvironment = std::getenv("VEXLO_RUN_DIRECTORY");
      fromEnvironment != nullptr && *fromEnvironment != '\0') {
    native = fromEnvironment;
  } else {
    std::string exe(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size());
    if (length > 0 && static_cast<std::size_t>(length) < exe.size()) {
      exe.resize(static_cast<std::size_t>(length));
      const std::size_t slash = exe.rfind('/');
      if (slash != std::string::npos) native = exe.substr(0, slash);
    }
  }
  while (!native.empty() && native.back() == '/') native.pop_back();
  RunDirectory dir;
  dir.native = native;
  // A directory without a GBK spelling is passed on as its own bytes; paths that start with it are
  // recognised before any conversion (nativePath), so it still reaches the right folder.
  const auto gbk = utf8ToGbk(native);
  dir.gbk = gbk ? *gbk : native;
  return dir;
}

const RunDirectory& runDirectory() {
  static const RunDirectory dir = findRunDirectory();
  return dir;
}

// Fixes the run directory while the module loads, before any export can be called.
[[maybe_unused]] const bool runDirectoryFixedAtLoad = (runDirectory(), true);

// Returns the file-system path of a GBK path.
std::string nativePath(std::string_view path) {
  const RunDirectory& dir = runDirectory();
  std::string out;
  if (!dir.gbk.empty() && path.substr(0, dir.gbk.size()) == dir.gbk &&
      (path.size() == dir.gbk.size() || path[dir.gbk.size()] == '\\' ||
       path[dir.gbk.size()] == '/')) {
    out = dir.native;
    path.remove_prefix(dir.gbk.size());
  }
  std::string mapped;
  mapped.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (gbk::isLeadByte(path[i]) && i + 1 < path.size()) {
      mapped += path[i];
      mapped += path[++i];
    } else {
      mapped += path[i] == '\\' ? '/' : path[i];
    }
  }
  const auto utf8 = gbkToUtf8(mapped);
  out += utf8 ? *utf8 : mapped;
  return out;
}

// A GBK text (a section, a key, a value) as UTF-8 for a report line; a text that does not convert
// shows its bytes outside printable ASCII as \xNN.
std::string forReport(std::string_view text) {
  if (auto utf8 = gbkToUtf8(text)) return *utf8;
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      static const char digits[] = "0123456789ABCDEF";
      out.append("\\x").append(1, digits[b >> 4]).append(1, digits[b & 15]);
    }
  }
  return out;
}

// Tells a failed write: which values, which file, why.
void reportFailedWrite(std::span<const ProfileValueWrite> writes, const std::string& path,
                       std::string_view why) {
  std::string line = "Vexlo: could not write";
  for (std::size_t i = 0; i < writes.size(); ++i) {
    line.append(i == 0 ? " [" : ", [").append(forReport(writes[i].section)).append("] ");
    line.append(forReport(writes[i].key)).append("=").append(forReport(writes[i].value));
  }
  line.append(" to ").append(path).append(": ").append(why);
  platformReportLine(line);
}

class PosixProfileFiles final : public ProfileFiles {
 public:
  ProfileRead read(std::string_view file, std::string_view section, std::string_view key,
                   std::string_view defaultText) override {
    const std::lock_guard lock(mutex_);
    const std::string& path = pathOf(file);
    const KeptProfiles::Current current = kept_.current(path);
    switch (current.state) {
      case KeptProfiles::Current::State::Present:
      case KeptProfiles::Current::State::Missing:
        return {current.document->read(section, key, defaultText), {}};
      case KeptProfiles::Current::State::FolderMissing:
        // A file that cannot be opened gives the default as it is given.
        return {profileUnopenedResult(defaultText, ProfileDocument::kReadBufferSize), {}};
      case KeptProfiles::Current::State::Failed:
        break;
    }
    return {profileUnopenedResult(defaultText, ProfileDocument::kReadBufferSize),
            "cannot read " + path + ": " + current.failure};
  }

  bool writeValue(std::string_view file, std::string_view section, std::string_view key,
                  std::string_view value) override {
    const ProfileValueWrite write{section, key, value};
    return writeValues(file, std::span(&write, 1));
  }

  // The edits applied in order to the kept form, which goes to disk as one replacement: the
  // entries land together or not at all.
  bool writeValues(std::string_view file, std::span<const ProfileValueWrite> writes) override {
    const std::lock_guard lock(mutex_);
    std::string path = pathOf(file);
    // A link is followed: the file it names is replaced, the link stays.
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
      char* target = ::realpath(path.c_str(), nullptr);
      if (target == nullptr) {
        reportFailedWrite(writes, path, std::string("cannot follow the link: ") + std::strerror(errno));
        return false;
      }
      path = target;
      std::free(target);
    }
    const KeptProfiles::Current current = kept_.current(path);
    switch (current.state) {
      case KeptProfiles::Current::State::FolderMissing:
        reportFailedWrite(writes, path, "its folder does not exist");
        return false;
      case KeptProfiles::Current::State::Failed:
        reportFailedWrite(writes, path, "cannot read it first: " + current.failure);
        return false;
      case KeptProfiles::Current::State::Present:
      case KeptProfiles::Current::State::Missing:
        break;
    }
    const bool exists = current.state == KeptProfiles::Current::State::Present;
    // A file the process may not write stays as it is, as on Windows.
    if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      reportFailedWrite(writes, path, std::strerror(errno));
      return false;
    }
    ProfileDocument& document = *current.document;
    // A file with a byte-order mark holds only what its encoding can: a write whose names or value
    // it cannot hold exactly is refused, so that no read gives back another text than was written.
    if (document.encoding() != ProfileEncoding::Gbk) {
      for (const ProfileValueWrite& w : writes) {
        if (!markedFileHoldsExactly(w.section) || !markedFileHoldsExactly(w.key) ||
            !markedFileHoldsExactly(w.value)) {
          reportFailedWrite(writes, path,
                            "a file with a byte-order mark cannot hold a byte that forms no character");
          return false;
        }
      }
    }
    bool changed = false;
    for (const ProfileValueWrite& w : writes) changed = document.setValue(w.section, w.key, w.value) || changed;
    if (!changed) return true;  // the same values: nothing to write
    std::string why;
    const auto replaced = replaceFileContent(path, document.bytes(), exists ? &current.info : nullptr, why);
    if (!replaced) {
      kept_.forget(path);  // the kept form is ahead of the file now
      reportFailedWrite(writes, path, why);
      return false;
    }
    kept_.replaced(path, replaced->info, replaced->fingerprinted);
    return true;
  }

 private:
  // The file-system path of a GBK path, remembered for the few paths a process uses (the
  // conversion is a pure function of the path).
  const std::string& pathOf(std::string_view file) {
    for (const auto& [gbkPath, native] : paths_) {
      if (gbkPath == file) return native;
    }
    if (paths_.size() >= 8) paths_.erase(paths_.begin());
    return paths_.emplace_back(std::string(file), nativePath(file)).second;
  }

  std::mutex mutex_;  // the host calls one at a time; tools may not
  KeptProfiles kept_;
  std::vector<std::pair<std::string, std::string>> paths_;
};

}  // namespace

ProfileFiles& platformProfileFiles() {
  static PosixProfileFiles files;
  return files;
}

const std::string& platformRunDirectory() { return runDirectory().gbk; }

std::uint32_t platformMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

void platformReportLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  [[maybe_unused]] const bool written = writeAll(STDERR_FILENO, text);
}

void platformFatalFault(std::string_view message) {
  std::string line(message);
  line += '\n';
  [[maybe_unused]] const bool written = writeAll(STDERR_FILENO, line);
  ::_exit(3);
}

}  // namespace vexlo
