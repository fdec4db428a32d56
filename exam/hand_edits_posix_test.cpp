// Edits of either file between two messages are seen by the next message, however little a stat
// shows of them: the score book and the bank rewritten in place with the same size and their old
// modification times put back, and a bank replaced by another file (a new inode).
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "exam/exam_test_fixture.h"

namespace vexlo {
namespace {

// Replaces `from` by `to` (of the same length) in the file, in place, and puts back its old access
// and modification times.
void editKeepingSizeAndTimes(const std::string& path, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  struct stat old {};
  ASSERT_EQ(::stat(path.c_str(), &old), 0);
  std::string bytes = fileBytes(path);
  const std::size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  bytes.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(ExamTest, EditsOfEitherFileBetweenTwoMessagesAreSeen) {
  oneQuestionCategory("1", "q|B", "Old title");
  writeScores({{"用户积分", "111", "10"}});
  EXPECT_EQ(send("列表"), send("列表"));  // read and kept
  EXPECT_EQ(send("出题"), "Old title\r\n1.q");
  EXPECT_EQ(send("x"), "[name]:回答错误！积分-1，正确答案为：B，9分， 成绩:0分");

  editKeepingSizeAndTimes(scoreBookFile(), "111=9", "111=7");
  editKeepingSizeAndTimes(bankFile(), "Old title", "New title");
  EXPECT_EQ(send("出题"), "New title\r\n1.q");
  EXPECT_EQ(send("B"), "[name]:回答正确！积分+1，8分， 成绩:50分");

  // Another file renamed over the bank, as a bank tool writes it.
  const std::string other = bankFile() + ".new";
  std::string bank = fileBytes(bankFile());
  bank.replace(bank.find("New title"), 9, "Third one");
  std::ofstream(other, std::ios::binary) << bank;
  ASSERT_EQ(std::rename(other.c_str(), bankFile().c_str()), 0);
  EXPECT_EQ(send("出题"), "Third one\r\n1.q");
}

}  // namespace
}  // namespace vexlo
