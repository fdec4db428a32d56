// A score book or a bank that is there but cannot be read is no missing file: a message in which
// such a read happens writes nothing, leaves the current question as it was, replies the empty
// text and reports one line. Named pipes in place of the files never block the message.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "exam/exam_test_fixture.h"

namespace vexlo {
namespace {

TEST_F(ExamTest, NamedPipesInPlaceOfTheFilesAreUnreadableAndNeverBlock) {
  for (const std::string& pipe : {scoreBookFile(), bankFile()}) {
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << pipe;
  }
  ::alarm(60);  // a blocked open ends the test program instead of hanging it
  for (const char* message : {"出题", "答案", "提示", "0"}) {
    reports.clear();
    EXPECT_EQ(send(message), "") << message;
    ASSERT_EQ(reports.size(), 1u) << message;
    EXPECT_NE(reports[0].find("could not be read: cannot read "), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("it is no regular file"), std::string::npos) << reports[0];
  }
  ::alarm(0);
  for (const std::string& pipe : {scoreBookFile(), bankFile()}) {
    struct stat info {};
    ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << pipe;
  }
}

// A bank that cannot be read while a question is posted: the group's stored answer is not
// overwritten with the previous one, the answered question stays closed, and nothing is posted.
// Once the bank can be read again, play goes on.
TEST_F(ExamTest, AnUnreadableBankChangesNothing) {
  oneQuestionCategory("1", "q|B");
  EXPECT_EQ(send("出题"), "Sums\r\n1.q");
  EXPECT_EQ(send("B"), "[name]:回答正确！积分+1，1分， 成绩:100分");
  writeScores({{"群答案", "10001", "stored"}});
  const std::string book = fileBytes(scoreBookFile());
  const std::string bank = fileBytes(bankFile());
  const QuestionState before = state;

  // A folder in place of the bank: it is there, and no read of it can work.
  ASSERT_TRUE(std::filesystem::remove(bankFile()));
  ASSERT_TRUE(std::filesystem::create_directory(bankFile()));
  recording.log.clear();
  EXPECT_EQ(send("出题"), "");
  EXPECT_EQ(recording.log, (std::vector<std::string>{"read 用户积分 111", "read 正确题数 111",
                                                     "read 错误题数 111", "read 内容类型 类型"}))
      << "the draw stops at the failed read and nothing is written";
  EXPECT_EQ(fileBytes(scoreBookFile()), book);
  EXPECT_EQ(state.answeredMark, before.answeredMark) << "the answered question stays closed";
  EXPECT_EQ(state.currentAnswer, before.currentAnswer);
  EXPECT_EQ(state.questionText, before.questionText);
  EXPECT_EQ(send("x"), "") << "a wrong answer reads the question count, which fails as well";
  EXPECT_EQ(fileBytes(scoreBookFile()), book);
  EXPECT_EQ(reports.size(), 2u);

  std::filesystem::remove(bankFile());
  std::ofstream(bankFile(), std::ios::binary) << bank;
  EXPECT_EQ(send("出题"), "Sums\r\n1.q");
  EXPECT_EQ(send("B"), "[name]:回答正确！积分+1，2分， 成绩:100分");
  EXPECT_EQ(reports.size(), 2u);
}

// A read that fails after the message has written (a scored answer's read-back of the points):
// the score stands, the question stays closed so that it cannot be scored twice, and the reply is
// the empty text.
TEST_F(ExamTest, AFailedReadAfterAWriteKeepsWhatTheWriteRecorded) {
  oneQuestionCategory("1", "q|B");
  send("出题");
  recording.reads = 0;
  recording.failingRead = 6;  // three for the sender, the group's answer, the points, the read-back
  EXPECT_EQ(send("B"), "");
  EXPECT_EQ(recording.log.back(), "read 用户积分 111");
  EXPECT_EQ(score("用户积分", "111"), "1");
  EXPECT_EQ(state.answeredMark, "重复");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0],
            "Vexlo: a message was left unanswered, because a file could not be read: cannot read it: "
            "on purpose");
  EXPECT_EQ(send("B"), "[name]:请勿重复答题！");
}

}  // namespace
}  // namespace vexlo
