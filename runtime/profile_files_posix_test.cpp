// The POSIX platform on real files: Windows-style GBK paths, a missing folder, atomic replacement
// that keeps permissions, reads that never cache, a writer killed at random moments, and the
// fatal fault.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/code_page.h"
#include "runtime/file_replacement_posix.h"
#include "runtime/kept_profiles_posix.h"
#include "runtime/platform.h"
#include "runtime/profile_document.h"
#include "tests/common/descriptor_limit.h"

namespace vexlo {
namespace {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/vexlo-profile-XXXXXX";
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void putFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Writes `bytes` into the file in place (same inode) and puts its access and modification times
// back to those of `old`: a change that keeps the size and the times a stat shows, but for the
// change time, which no program can set.
void hiddenEdit(const std::string& path, const std::string& bytes, const struct stat& old) {
  putFile(path, bytes);
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// Sets the file's access and modification times `seconds` into the past (into the future when
// negative); its change time becomes now.
void age(const std::string& path, int seconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec -= seconds;
  const timespec times[2] = {now, now};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Lets the clock's tick of the latest change pass, so that a read now keeps the file.
void letTheTickPass() { ::usleep(30000); }

// Runs `body` in a child process with standard error going to a pipe; returns what the child wrote
// there, and its exit status in `status`.
std::string inChildWithStandardError(const std::function<int()>& body, int& status) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    ::dup2(pipe[1], STDERR_FILENO);
    ::_exit(body());
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  ::waitpid(child, &status, 0);
  return text;
}


TEST(PosixProfileFiles, WindowsPathsNameUtf8FilesWithGbkContents) {
  TempFolder dir;
  ASSERT_EQ(::mkdir((dir.path() + "/plugin").c_str(), 0755), 0);
  ProfileFiles& files = platformProfileFiles();
  // 乗 is 0x81 0x5C: its second byte is a backslash that must not split the name.
  const std::string book = dir.path() + "\\plugin\\Vexlo积分乗.ini";
  EXPECT_TRUE(files.writeValue(book, "用户积分", "10001", "5"));
  EXPECT_EQ(namesIn(dir.path() + "/plugin"), std::vector<std::string>{utf8(u8"Vexlo积分乗.ini")});
  EXPECT_EQ(fileBytes(dir.path() + "/plugin/" + utf8(u8"Vexlo积分乗.ini")),
            "[用户积分]\r\n10001=5\r\n");
  EXPECT_EQ(files.readValue(book, "用户积分", "10001", "D"), "5");
  // The same file by its POSIX path.
  EXPECT_EQ(files.readValue(dir.path() + "/plugin/Vexlo积分乗.ini", "用户积分", "10001", "D"), "5");
}

TEST(PosixProfileFiles, MissingFolderIsNeverCreated) {
  TempFolder dir;
  ProfileFiles& files = platformProfileFiles();
  const std::string book = dir.path() + "\\plugin\\book.ini";
  EXPECT_FALSE(files.writeValue(book, "s", "k", "1"));
  EXPECT_TRUE(namesIn(dir.path()).empty());
  EXPECT_EQ(files.readValue(book, "s", "k", "DEF"), "DEF");
}

// A named pipe, a device or a folder where a profile file should be: every read fails (it is there
// but cannot be read) and gives the default as it is given (quotes kept, as for a file that cannot
// be opened), every write fails, and nothing waits for a writer at the other end of the pipe.
TEST(PosixProfileFiles, FileThatIsNoRegularFileIsAFailedReadAndIsNeverWritten) {
  TempFolder dir;
  ProfileFiles& files = platformProfileFiles();
  const std::string pipe = dir.path() + "/pipe.ini";
  const std::string folder = dir.path() + "/folder.ini";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);

  for (const std::string& path : {pipe, folder}) {
    // The accesses run in a child that reports their results through a pipe. An engine that
    // blocks in open() is released by a writer opening the named pipe, so that the test fails
    // instead of hanging.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      const ProfileRead read = files.read(path, "s", "k", "\"D\"");
      const std::string result = read.value + "|" + read.failure + "|" +
                                 (files.writeValue(path, "s", "k", "1") ? "written" : "refused");
      [[maybe_unused]] const ssize_t n = ::write(report[1], result.data(), result.size());
      ::_exit(0);
    }
    ::close(report[1]);
    bool blocked = false;
    std::string result;
    for (;;) {
      pollfd ready{report[0], POLLIN, 0};
      if (::poll(&ready, 1, 10000) == 0) {
        blocked = true;
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        continue;
      }
      char buffer[256];
      const ssize_t n = ::read(report[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(blocked) << path;
    EXPECT_EQ(result, "\"D\"|cannot read " + path + ": it is no regular file|refused") << path;
  }
  struct stat info {};
  ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(files.readValue("/dev/null", "s", "k", "D"), "D");
  EXPECT_TRUE(files.read("/dev/null", "s", "k", "D").failed());
}

TEST(PosixProfileFiles, WriteReplacesTheFileAtomicallyKeepingPermissions) {
  TempFolder dir;
  ProfileFiles& files = platformProfileFiles();
  const std::string path = dir.path() + "/book.ini";
  putFile(path, "[s]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  EXPECT_TRUE(files.writeValue(path, "s", "k", "2"));
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the new content is a new file renamed into place";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(fileBytes(path), "[s]\r\nk=2\r\n");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"book.ini"}) << "no temporary file left";

  // The same value again: the file is not touched at all.
  EXPECT_TRUE(files.writeValue(path, "s", "k", "2"));
  struct stat unchanged {};
  ASSERT_EQ(::stat(path.c_str(), &unchanged), 0);
  EXPECT_EQ(unchanged.st_ino, after.st_ino);
  EXPECT_EQ(unchanged.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// The new names that appear in a folder watched by `watch` (created or renamed into it), in order.
std::vector<std::string> appearedNames(int watch) {
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      names.push_back((event->mask & IN_MOVED_TO ? "renamed " : "created ") +
                      std::string(event->len ? event->name : ""));
      p += sizeof(inotify_event) + event->len;
    }
  }
  return names;
}

// Several values written together are one replacement of the file (one temporary file, renamed
// over it once) whose bytes are those of the same writes made one after another, in every encoding
// the engine writes.
TEST(PosixProfileFiles, ValuesWrittenTogetherAreOneReplacement) {
  const ProfileValueWrite writes[] = {
      {"用户积分", "111", "2"}, {"正确题数", "111", "1"}, {"用户等级", "111", "0"},
      {"用户积分", "222", "-1"}, {"正确题数", "111", "5"},  // a later value of the same key wins
  };
  const std::string utf16Bom("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 20);
  const struct {
    const char* name;
    std::string before;  // empty: no file
  } cases[] = {
      {"no file yet", ""},
      {"GBK", "[用户积分]\r\n111=1\r\n222=0\r\n[群答案]\r\n10001=B\r\n"},
      {"without a line end", "[用户等级]\r\n111=9"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[用户积分]\r\n111=1\r\n"},
      {"UTF-16 with a byte-order mark", utf16Bom},
  };
  ProfileFiles& files = platformProfileFiles();
  for (const auto& c : cases) {
    TempFolder dir;
    const std::string one = dir.path() + "/one.ini";
    const std::string together = dir.path() + "/together.ini";
    if (!c.before.empty()) {
      putFile(one, c.before);
      putFile(together, c.before);
    }
    for (const ProfileValueWrite& w : writes) files.writeValue(one, w.section, w.key, w.value);

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    EXPECT_TRUE(files.writeValues(together, writes)) << c.name;
    const std::vector<std::string> appeared = appearedNames(watch);
    ASSERT_EQ(appeared.size(), 2u) << c.name;
    EXPECT_EQ(appeared[0].rfind("created .together.ini.tmp-", 0), 0u) << c.name;
    EXPECT_EQ(appeared[1], "renamed together.ini") << c.name;
    EXPECT_EQ(fileBytes(together), fileBytes(one)) << c.name;

    // Values already in place: the file is not touched.
    EXPECT_TRUE(files.writeValues(together, std::span(writes + 2, 3))) << c.name;
    EXPECT_TRUE(appearedNames(watch).empty()) << c.name;
    ::close(watch);
  }
}

// A write of several values that fails on its way to the disk (here: the file would exceed the
// process's file size limit) leaves the file as it was and no temporary file behind, and says so in
// one line on standard error.
TEST(PosixProfileFiles, AFailedWriteOfSeveralValuesChangesNothing) {
  TempFolder dir;
  const std::string path = dir.path() + "/book.ini";
  const std::string before = "[用户积分]\r\n111=1\r\n[正确题数]\r\n111=1\r\n";
  putFile(path, before);
  const ProfileValueWrite writes[] = {
      {"用户积分", "111", "2"}, {"正确题数", "111", "2"}, {"用户等级", "111", "0"}};

  int status = 0;
  const std::string errors = inChildWithStandardError(
      [&] {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const struct rlimit small = {static_cast<rlim_t>(before.size()), limit.rlim_max};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        return platformProfileFiles().writeValues(path, writes) ? 1 : 0;
      },
      status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail";
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"book.ini"});
  // The line is UTF-8, whatever the file holds.
  EXPECT_EQ(errors, utf8(u8"Vexlo: could not write [用户积分] 111=2, [正确题数] 111=2, [用户等级] 111=0 to ") +
                        path + ": cannot write it: File too large\n");
}

// A file with a byte-order mark cannot hold a byte that forms no GBK character: such a write is
// refused whole, and a read never gives back another text than was written.
TEST(PosixProfileFiles, MarkedFileRefusesWhatItsEncodingCannotHold) {
  TempFolder dir;
  ProfileFiles& files = platformProfileFiles();
  const std::string path = dir.path() + "/book.ini";
  const std::string before = "\xEF\xBB\xBF[s]\r\nk=1\r\n";
  putFile(path, before);
  const ProfileValueWrite writes[] = {{"s", "k", "2"}, {"s", "j", "ab\xB1"}};
  EXPECT_FALSE(files.writeValues(path, writes));
  EXPECT_FALSE(files.writeValue(path, "s", "k", "\x81\x30"));
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_TRUE(files.writeValue(path, "s", "k", "中"));
  EXPECT_EQ(files.readValue(path, "s", "k", ""), "中");
  // A GBK file keeps such bytes as they are.
  const std::string gbkPath = dir.path() + "/gbk.ini";
  EXPECT_TRUE(files.writeValue(gbkPath, "s", "k", "ab\xB1"));
  EXPECT_EQ(fileBytes(gbkPath), "[s]\r\nk=ab\xB1\r\n");
}

TEST(PosixProfileFiles, ReadOnlyFileOrFolderStaysAsItWas) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anything";
  TempFolder dir;
  ProfileFiles& files = platformProfileFiles();
  const std::string path = dir.path() + "/book.ini";
  putFile(path, "[s]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(files.writeValue(path, "s", "k", "2"));
  EXPECT_EQ(fileBytes(path), "[s]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  EXPECT_FALSE(files.writeValue(path, "s", "k", "2"));
  EXPECT_EQ(fileBytes(path), "[s]\r\nk=1\r\n");
  ::chmod(dir.path().c_str(), 0755);
}

// Every access sees the file as it is now, whatever changed it and however little a stat shows of
// the change: an edit in place of the same size with the old times put back (on a file read while
// new, and on one read when old), a file replaced by another of the same size and times (a new
// inode), a file removed and made again, an edit right after the engine's own write, a write by
// another process. A write after a hidden change keeps it.
TEST(PosixProfileFiles, EveryAccessSeesTheFileAsItIsNow) {
  TempFolder dir;
  ProfileFiles& files = platformProfileFiles();
  const std::string path = dir.path() + "/book.ini";

  putFile(path, "[s]\r\nk=1\r\n");
  EXPECT_EQ(files.readValue(path, "s", "k", "D"), "1");
  hiddenEdit(path, "[s]\r\nk=2\r\n", statOf(path));
  EXPECT_EQ(files.readValue(path, "s", "k", "D"), "2") << "an edit within the tick of the read";

  age(path, 10);
  letTheTickPass();
  EXPECT_EQ(files.readValue(path, "s", "k", "D"), "2");
  EXPECT_EQ(files.readValue(path, "s", "k", "D"), "2");
  hiddenEdit(path, "[s]\r\nk=3\r\n", statOf(path));
  EXPECT_EQ(files.readValue(path, "s", "k", "D"), "3") << "an edit of a file long unchanged";

  const std::string other = dir.path() + "/other.ini";
  putFile(other, "[s]\r\nk=4\r\n");
  const struct stat before = statOf(path);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
  EXPECT_EQ(files.readValue(path, "s", "k", "D"), "4") << "a file renamed over it";

  const struct stat replaced = statOf(path);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  hiddenEdit(path, "[s]\r\nk=5\r\n", replaced);
  EXPECT_EQ(files.readValue(path, "s", "k", "D"), "5") << "a file removed and made again";

  EXPECT_TRUE(files.writeValue(path, "s", "k", "6"));
  hiddenEdit(path, "[s]\r\nk=7\r\n", statOf(path));
  EXPECT_EQ(files.readValue(path, "s", "k", "D"), "7") << "an edit right after the engine's write";

  EXPECT_TRUE(files.writeValue(path, "s", "k", "8"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(platformProfileFiles().writeValue(path, "s", "k", "9") ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(files.readValue(path, "s", "k", "D"), "9") << "a write by another process";

  // A write after a hidden change keeps it.
  hiddenEdit(path, "[s]\r\nk=9\r\nx=external\r\n", statOf(path));
  EXPECT_TRUE(files.writeValue(path, "s", "y", "new"));
  EXPECT_EQ(fileBytes(path), "[s]\r\nk=9\r\nx=external\r\ny=new\r\n");
}

// The racily clean rule on its own: times within the clock's tick (and the file system's cut) of
// the moment a read began mean the file may change unseen, older times do not; whole seconds may be
// a file system that keeps only seconds (or two).
TEST(KeptProfiles, RacilyCleanTimes) {
  struct stat info {};
  info.st_mtim = {1000, 500000123};
  info.st_ctim = {1000, 600000123};
  auto at = [](long seconds, long nanoseconds) { return timespec{seconds, nanoseconds}; };
  EXPECT_TRUE(isRacilyClean(info, at(1000, 600000123)));
  EXPECT_TRUE(isRacilyClean(info, at(1000, 601000123))) << "a millisecond after the change time";
  EXPECT_FALSE(isRacilyClean(info, at(1001, 0)));
  info.st_ctim = {1000, 0};
  info.st_mtim = {1000, 0};
  EXPECT_TRUE(isRacilyClean(info, at(1001, 900000000))) << "whole seconds";
  EXPECT_FALSE(isRacilyClean(info, at(1003, 0)));
}

// The kept form is used without a read only once the file's times lie behind a read by more than
// a tick: a file read at once after a change is read again at its next access. The engine's own
// write is kept at once: its time is one no later change can leave in place, so the edit right
// after it is seen.
TEST(KeptProfiles, TrustedOnlyWhenNoChangeCouldHideInTheTick) {
  TempFolder dir;
  const std::string path = dir.path() + "/book.ini";
  KeptProfiles kept;
  putFile(path, "[s]\r\nk=1\r\n");
  age(path, -2);  // a modification time ahead of the clock is as close to the read as any
  ASSERT_EQ(kept.current(path).state, KeptProfiles::Current::State::Present);
  EXPECT_FALSE(kept.trusted(path)) << "read within the tick of its change";
  age(path, 10);
  letTheTickPass();
  ASSERT_EQ(kept.current(path).state, KeptProfiles::Current::State::Present);
  EXPECT_TRUE(kept.trusted(path));

  KeptProfiles::Current current = kept.current(path);
  ASSERT_TRUE(current.document->setValue("s", "k", "2"));
  std::string why;
  const auto replaced = replaceFileContent(path, current.document->bytes(), &current.info, why);
  ASSERT_TRUE(replaced) << why;
  EXPECT_TRUE(replaced->fingerprinted);
  kept.replaced(path, replaced->info, replaced->fingerprinted);
  EXPECT_TRUE(kept.trusted(path)) << "the engine's own write";
  hiddenEdit(path, "[s]\r\nk=3\r\n", statOf(path));
  EXPECT_FALSE(kept.trusted(path));
  EXPECT_EQ(kept.current(path).document->read("s", "k", "D"), "3");
}

// With no descriptor left, a file that must be read again gives a failed read (the default, and
// why), never its default as a stored value; a file kept and provably unchanged is still read,
// since a look at it takes no descriptor. A write that fails says so in one line.
TEST(PosixProfileFiles, NoDescriptorLeftIsAFailedReadNotAnAbsentFile) {
  TempFolder dir;
  const std::string kept = dir.path() + "/kept.ini";
  const std::string changed = dir.path() + "/changed.ini";
  putFile(kept, "[s]\r\nk=1\r\n");
  putFile(changed, "[s]\r\nk=2\r\n");
  age(kept, 10);
  letTheTickPass();
  int status = 0;
  const std::string errors = inChildWithStandardError(
      [&] {
        ProfileFiles& files = platformProfileFiles();
        if (files.readValue(kept, "s", "k", "D") != "1") return 10;
        useUpDescriptors();
        const ProfileRead fromKept = files.read(kept, "s", "k", "D");
        if (fromKept.value != "1" || fromKept.failed()) return 11;
        const ProfileRead fromChanged = files.read(changed, "s", "k", "D");
        if (fromChanged.value != "D" ||
            fromChanged.failure != "cannot read " + changed + ": Too many open files") {
          return 12;
        }
        if (files.readValue(dir.path() + "/absent.ini", "s", "k", "D") != "D") return 13;
        if (files.read(dir.path() + "/absent.ini", "s", "k", "D").failed()) return 14;
        return files.writeValue(kept, "s", "k", "5") ? 15 : 0;
      },
      status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(errors, "Vexlo: could not write [s] k=5 to " + kept +
                        ": cannot create its new content: Too many open files\n");
  EXPECT_EQ(fileBytes(kept), "[s]\r\nk=1\r\n");
}

// A writer killed at any moment leaves the old or the new file, never a torn one, and next to no
// debris: its new content has no name until it is complete. Whatever a kill between naming that
// content and renaming it left behind is removed by the next writer once it is a minute old.
TEST(PosixProfileFiles, KilledWriterLeavesACompleteFileAndNoDebris) {
  TempFolder dir;
  const std::string path = dir.path() + "/book.ini";
  std::string book = "[pad]\r\n";
  for (int i = 0; i < 300; ++i) book += "k" + std::to_string(i) + "=" + std::string(100, 'x') + "\r\n";
  book += "[score]\r\n111=0\r\n";
  putFile(path, book);

#ifdef __SANITIZE_ADDRESS__
  const int kills = 60;  // a fork of a sanitized process is slow
#else
  const int kills = 200;
#endif
  std::mt19937 random(20240601);
  for (int kill = 0; kill < kills; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ProfileFiles& files = platformProfileFiles();
      for (unsigned n = 1;; ++n) files.writeValue(path, "score", "111", std::to_string(n));
    }
    ::usleep(static_cast<useconds_t>(random() % 3000));  // a varying moment, not a measurement
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const auto doc = ProfileDocument::parse(fileBytes(path));
    ASSERT_EQ(doc.sections().size(), 3u) << "after kill " << kill;
    ASSERT_EQ(doc.sections()[1].entries.size(), 300u) << "after kill " << kill;
    ASSERT_EQ(doc.find("pad", "k299"), std::string(100, 'x')) << "after kill " << kill;
    const auto score = doc.find("score", "111");
    ASSERT_TRUE(score && !score->empty() &&
                score->find_first_not_of("0123456789") == std::string::npos)
        << "after kill " << kill;
  }
  std::vector<std::string> left = namesIn(dir.path());
  std::printf("%d kills left %zu temporary files\n", kills, left.size() - 1);
  for (const std::string& name : left) {
    if (name != "book.ini") age(dir.path() + "/" + name, 120);
  }
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) ::_exit(platformProfileFiles().writeValue(path, "score", "111", "0") ? 0 : 1);
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"book.ini"});
}

// The next writer in a folder removes the temporary files of processes that no longer run once they
// are a minute old, and nothing else.
TEST(PosixProfileFiles, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
  TempFolder dir;
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead);
  const std::string live = std::to_string(::getppid());
  struct Debris {
    std::string name;
    int ageSeconds;
    bool removed;
  };
  const Debris debris[] = {
      {".book.ini.tmp-" + d + "-1", 120, true},
      {".other.ini.tmp-" + d + "-7", 120, true},    // of another file in the folder
      {".book.ini.tmp-" + d + "-2", 0, false},      // young: its process may run elsewhere
      {".book.ini.tmp-" + live + "-3", 120, false},  // its process runs
      {"book.ini.tmp-" + d + "-4", 120, false},     // not a name of ours
      {".book.ini.tmp-" + d + "-4x", 120, false},
      {".book.ini.tmp-" + d, 120, false},
  };
  for (const Debris& f : debris) {
    putFile(dir.path() + "/" + f.name, "half");
    if (f.ageSeconds > 0) age(dir.path() + "/" + f.name, f.ageSeconds);
  }
  EXPECT_TRUE(platformProfileFiles().writeValue(dir.path() + "/book.ini", "s", "k", "1"));
  std::vector<std::string> expected = {"book.ini"};
  for (const Debris& f : debris) {
    if (!f.removed) expected.push_back(f.name);
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names = namesIn(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

// Without VEXLO_RUN_DIRECTORY the run directory is the executable's folder. With it (read once at
// load, UTF-8 on disk) it comes back as GBK, and a GBK path built on it reaches that folder: the
// test runs itself again with the variable set to a folder with a Chinese name.
TEST(PosixPlatform, RunDirectoryFromTheExecutableOrTheEnvironment) {
  const std::string& dir = platformRunDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  const char* fromEnvironment = std::getenv("VEXLO_RUN_DIRECTORY");
  if (fromEnvironment != nullptr && std::getenv("VEXLO_RUN_DIRECTORY_CHILD") != nullptr) {
    std::string expected = fromEnvironment;
    while (!expected.empty() && expected.back() == '/') expected.pop_back();
    EXPECT_EQ(gbkToUtf8(dir), expected);
    EXPECT_TRUE(platformProfileFiles().writeValue(dir + "\\plugin\\积分.ini", "s", "k", "1"));
    return;
  }
  if (fromEnvironment != nullptr) GTEST_SKIP() << "the run directory is set from outside";
  struct stat self {}, inDir {};
  ASSERT_EQ(::stat("/proc/self/exe", &self), 0);
  ASSERT_EQ(::stat((dir + "/runtime_tests").c_str(), &inDir), 0);
  EXPECT_EQ(self.st_ino, inDir.st_ino);

  TempFolder temp;
  const std::string runDir = temp.path() + "/" + utf8(u8"运行目录");
  ASSERT_EQ(::mkdir(runDir.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((runDir + "/plugin").c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("VEXLO_RUN_DIRECTORY", (runDir + "/").c_str(), 1);
    ::setenv("VEXLO_RUN_DIRECTORY_CHILD", "1", 1);
    ::execl("/proc/self/exe", "runtime_tests",
            "--gtest_filter=PosixPlatform.RunDirectoryFromTheExecutableOrTheEnvironment",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fileBytes(runDir + "/plugin/" + utf8(u8"积分.ini")), "[s]\r\nk=1\r\n");
}

TEST(PosixPlatformDeathTest, FatalFaultEndsTheProcessWithAMessage) {
  EXPECT_EXIT(platformFatalFault("out of memory: 4096 bytes"), ::testing::ExitedWithCode(3),
              "out of memory: 4096 bytes");
}

}  // namespace
}  // namespace vexlo
