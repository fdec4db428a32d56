// A score book and a bank that are named pipes: a message is answered as if neither file existed,
// nothing waits for a writer at the other end, and the pipes stay what they are.
#include <sys/stat.h>
#include <unistd.h>

#include "exam/exam_test_fixture.h"

namespace vexlo {
namespace {

TEST_F(ExamTest, NamedPipesInPlaceOfTheFilesNeverBlockAndAreNeverWritten) {
  const auto utf8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
  const std::string folder = runTime.runDirectory + "/plugin/";
  const std::string pipes[] = {folder + utf8(u8"Vexlo积分.ini"), folder + utf8(u8"Vexlo设置.ini")};
  // The replies when no file can be read or written: without the plugin folder.
  removePluginFolder();
  const std::string withoutFiles[] = {send("出题"), send("答案"), send("提示")};
  state = ExamState{};
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  for (const std::string& pipe : pipes) ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << pipe;

  ::alarm(60);  // a blocked open ends the test program instead of hanging it
  EXPECT_EQ(send("出题"), withoutFiles[0]);
  EXPECT_EQ(send("答案"), withoutFiles[1]);
  EXPECT_EQ(send("提示"), withoutFiles[2]);
  ::alarm(0);
  for (const std::string& pipe : pipes) {
    struct stat info {};
    ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << pipe;
  }
}

}  // namespace
}  // namespace vexlo
