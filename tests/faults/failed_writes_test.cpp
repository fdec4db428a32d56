// Writes that fail: a full file system, a read-only plugin folder, a read-only score book. Nothing
// stored before is lost or changed, no file is left behind, and the replies are those of failed
// writes: a right answer shows the points the file still holds. Each failed write says so in one
// line on standard error (what, which file, why). Once the fault is gone, play goes on from what
// was stored.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "tests/faults/plugin_player.h"

namespace vexlo::faults {
namespace {

// Sender 111 has 5 points, 3 right and 1 wrong answer; sender 222 has nothing yet.
void storeScores(RunDirectory& dir) {
  dir.setScore("用户积分", "111", "5");
  dir.setScore("正确题数", "111", "3");
  dir.setScore("错误题数", "111", "1");
  dir.setScore("用户等级", "111", "0");
}

// What a folder holds, byte for byte.
struct Snapshot {
  std::vector<std::string> names;
  std::vector<std::string> contents;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(const std::string& folder) {
  Snapshot s;
  s.names = namesIn(folder);
  for (const std::string& name : s.names) s.contents.push_back(fileBytes(folder + "/" + name).value_or("?"));
  return s;
}

// Plays while every write fails and checks the replies and that nothing changed. The posts of a
// question cannot store the group's answer, so the answer stays the stored "B"; the points of a
// right answer are read back from the file (5, and nothing for a sender without points); those of
// a wrong answer are the ones computed. The listing's reply does not depend on its write.
void playWhileWritesFail(const RunDirectory& dir, std::optional<uid_t> player, const std::string& why,
                         std::size_t failedWrites = 4) {
  const Snapshot before = snapshotOf(dir.pluginFolder());
  std::string errors;
  const std::vector<std::string> replies =
      play(dir.path(), {{"出题"}, {"B"}, {"出题"}, {"A"}, {"出题"}, {"B", "222"}, {"列表"}}, player,
           &errors);
  ASSERT_EQ(replies.size(), 7u);
  EXPECT_EQ(replies[0], "T\r\n1.Q");
  EXPECT_EQ(replies[1], "[name]:回答正确！积分+1，5分， 成绩:80分");
  EXPECT_EQ(replies[3], "[name]:回答错误！积分-1，正确答案为：B，4分， 成绩:60分");
  EXPECT_EQ(replies[5], "[name]:回答正确！积分+1，分， 成绩:100分");
  EXPECT_EQ(snapshotOf(dir.pluginFolder()), before) << "a failed write changed the plugin folder";
  EXPECT_EQ(dir.damage(), "");
  // The three scored answers and the listing; the posts store the answer the file holds already,
  // which only a read-only file refuses (as on Windows).
  const std::vector<std::string> lines = linesStartingWith(errors, "Vexlo: could not write [");
  EXPECT_EQ(lines.size(), failedWrites) << errors;
  for (const std::string& line : lines) {
    EXPECT_NE(line.find(" to " + dir.scoreBookFile() + ": "), std::string::npos) << line;
    EXPECT_NE(line.find(why), std::string::npos) << line;
  }
}

// Once writes work again, the next right answer goes on from the stored values.
void playOnceWritesWork(const RunDirectory& dir, std::optional<uid_t> player) {
  const auto replies = play(dir.path(), {{"出题"}, {"B"}}, player);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], "[name]:回答正确！积分+1，6分， 成绩:80分");
  EXPECT_EQ(dir.scoresOf("111"), (SenderScores{6, 4, 1, 0}));
  EXPECT_EQ(dir.damage(), "");
}

// Runs the plugin as a user who may not write what `makeReadOnly` protects (as root, the
// unprivileged user, who owns the folder and the score book as the host's user would).
void playReadOnly(const std::function<void(const RunDirectory&)>& makeReadOnly,
                  const std::function<void(const RunDirectory&)>& makeWritable,
                  std::size_t failedWrites) {
  RunDirectory dir;
  storeScores(dir);
  const std::optional<uid_t> player = unprivilegedUser();
  if (player) {
    for (const std::string& path : {dir.pluginFolder(), dir.scoreBookFile()}) {
      ASSERT_EQ(::chown(path.c_str(), *player, static_cast<gid_t>(-1)), 0) << path;
    }
  }
  makeReadOnly(dir);
  playWhileWritesFail(dir, player, "Permission denied", failedWrites);
  makeWritable(dir);
  playOnceWritesWork(dir, player);
}

TEST(ReadOnly, PluginFolder) {
  playReadOnly([](const RunDirectory& dir) { ::chmod(dir.pluginFolder().c_str(), 0555); },
               [](const RunDirectory& dir) { ::chmod(dir.pluginFolder().c_str(), 0755); }, 4);
}

TEST(ReadOnly, ScoreBook) {
  playReadOnly([](const RunDirectory& dir) { ::chmod(dir.scoreBookFile().c_str(), 0444); },
               [](const RunDirectory& dir) { ::chmod(dir.scoreBookFile().c_str(), 0644); }, 7);
}

// The plugin folder on a small tmpfs mounted for the test, then filled up: first with no byte
// left, then with room for half the score book, so that a write fails part way.
TEST(FullFileSystem, WritesFailAndNothingStoredIsLost) {
  RunDirectory dir;
  storeScores(dir);
  const std::string folder = dir.pluginFolder();
  const std::string book = *fileBytes(dir.scoreBookFile());
  const std::string bank = *fileBytes(dir.bankFile());
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (it needs root): " << std::strerror(errno);
  }
  struct Unmount {
    std::string folder;
    ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
  } unmount{folder};
  std::ofstream(dir.scoreBookFile(), std::ios::binary) << book;
  std::ofstream(dir.bankFile(), std::ios::binary) << bank;

  // A filler that takes every byte left, written outside the plugin's own names.
  const std::string filler = folder + "/filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  struct stat full {};
  ASSERT_EQ(::stat(filler.c_str(), &full), 0);
  ASSERT_GT(full.st_size, 0);

  playWhileWritesFail(dir, std::nullopt, "No space left on device");
  ASSERT_EQ(::truncate(filler.c_str(), full.st_size - static_cast<off_t>(book.size() / 2)), 0);
  playWhileWritesFail(dir, std::nullopt, "No space left on device");

  ASSERT_EQ(::unlink(filler.c_str()), 0);
  playOnceWritesWork(dir, std::nullopt);
}

}  // namespace
}  // namespace vexlo::faults
