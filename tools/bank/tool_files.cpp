// Finding the plugin's profile files and reading and writing whole files, for the tools.
#include "tools/bank/tool_files.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "runtime/profile_document.h"
#include "tools/bank/tool_files_platform.h"
#include "tools/chat/chat_platform.h"

namespace vexlo::tools {

namespace {

// Splits a GBK path tail such as \plugin\name.ini into its folder and file names, reading it by
// GBK characters (a second byte 0x5C is no separator).
void splitTail(std::string_view tail, std::string& folder, std::string& name) {
  // Parts start with one empty string, so a tail without any backslash gives just a name and an
  // empty folder.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < tail.size(); ++i) {
    // A lead byte takes the next byte with it unchecked, so a trail byte 0x5C stays inside the
    // name instead of splitting it.
    if (gbk::isLeadByte(tail[i]) && i + 1 < tail.size()) {
      parts.back() += tail.substr(i, 2);
      ++i;
    } else if (tail[i] == '\\') {
      // A leading or doubled backslash makes no empty part: "\plugin\name.ini" gives {"plugin",
      // "name.ini"}.
      if (!parts.back().empty()) parts.emplace_back();
    } else {
      parts.back() += tail[i];
    }
  }
  name = parts.back();
  folder = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
}

std::string fileNameOf(const std::string& path) {
  // On Windows both "/" and "\" end a folder; elsewhere a backslash is an ordinary name character.
  const auto slash = path.find_last_of(platform::pathSeparator() == '/' ? "/" : "/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(std::string folder, std::string_view name) {
  // A folder written with "/" (accepted on Windows too) goes on with "/".
  const char separator = folder.find('/') != std::string::npos ? '/' : platform::pathSeparator();
  // A separator is added only when the folder does not already end in one, and an empty folder
  // gives the name alone.
  if (!folder.empty() && folder.back() != '/' && folder.back() != platform::pathSeparator()) {
    folder += separator;
  }
  return folder + std::string(name);
}

}  // namespace

LocatedFile locateProfileFile(std::string_view argument, std::string_view gbkTail) {
  std::string folderName, gbkName;
  splitTail(gbkTail, folderName, gbkName);
  LocatedFile located;
  located.hostName = platform::fileNameSpelling(gbkName);
  // An empty argument means the current directory.
  const std::string given = argument.empty() ? std::string(".") : std::string(argument);
  if (platform::isDirectory(given)) {
    const std::string inPlugin = join(join(given, platform::fileNameSpelling(folderName)),
                                      located.hostName);
    const std::string direct = join(given, located.hostName);
    // The plugin subfolder wins unless only the direct file exists. When neither exists, the path
    // is the subfolder one, where the file would be.
    located.path = !platform::isRegularFile(inPlugin) && platform::isRegularFile(direct) ? direct
                                                                                         : inPlugin;
  } else {
    located.path = given;
    // For a file argument only, the name is compared with the host's. A directory argument keeps
    // the default true, since the host's own name was joined on.
    located.nameMatches = gbk::namesEqual(fileNameOf(given), located.hostName);
  }
  located.exists = platform::isRegularFile(located.path);
  return located;
}

std::string argumentAsUtf8(const std::string& text) { return platform::argumentAsUtf8(text); }

std::optional<std::string> readWholeFile(const std::string& path) {
  // The deleter closes the file on every return path.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  // The loop also ends on a read error, so `ferror` tells that apart from end of file.
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

bool writeWholeFile(const std::string& path, std::string_view bytes) {
  // The temporary is made beside the target, so the final replace stays within one folder.
  const std::string temporary = platform::temporaryNameBeside(path);
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(temporary.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // `release` passes the handle to this `fclose`, so the deleter does not close it a second
    // time. An error reported at close counts as a failed write.
    written = std::fclose(file.release()) == 0 && written;  // a failed close is a failed write
    if (!written) {
      // The temporary file is removed so a failed write leaves no stray file behind.
      std::remove(temporary.c_str());
      return false;
    }
  }
  // When the replace fails, the temporary is removed as well.
  if (!platform::replaceFile(temporary, path)) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

HeldRunLock holdRunLockFor(const std::string& path, std::string_view gbkTail, std::string who) {
  HeldRunLock held;
  std::string folderName, gbkName;
  splitTail(gbkTail, folderName, gbkName);
  // A name other than the host's returns an empty result: no lock object and no hold, so no lock
  // file is made.
  if (!gbk::namesEqual(fileNameOf(path), platform::fileNameSpelling(gbkName))) return held;
  std::filesystem::path folder = chat::pathFromArgument(path).parent_path();
  // A bare file name has an empty parent, so the current directory is locked.
  if (folder.empty()) folder = ".";
  // `lock` is declared before `hold` in HeldRunLock, so on destruction the hold is released before
  // the lock object goes.
  held.lock = std::make_unique<run_lock::RunDirectoryLock>(
      std::move(folder), [who = std::move(who)](std::string_view line) {
        writeError(who + std::string(line) + "\n");
      });
  held.hold.emplace(held.lock->hold());
  return held;
}

void prepareUtf8Output() { platform::prepareUtf8Output(); }

void writeOut(std::string_view utf8) {
  // Each write is flushed at once, so output and error text keep their order when both go to one
  // terminal.
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void writeError(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vexlo::tools
