// Plugin instances in real worker processes: the vexlo program as `vexlo worker`, with the real
// plugin and with a test plugin that tells its process and dies on demand. Each test plays in a
// fresh folder holding copies of the program and the plugins (on Windows the plugin keeps its files
// beside the program that loads it).
#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "tools/chat/chat_platform.h"
#include "tools/chat/run_directory.h"
#include "tools/instances/child_process.h"
#include "tools/instances/instance_pool.h"
#include "tools/instances/worker_instance.h"
#include "tools/instances/worker_protocol.h"
#include "tools/plugin_module.h"
#include "tools/run_lock/file_lock.h"

namespace vexlo::instances {
namespace {

namespace fs = std::filesystem;

std::u8string asU8(const std::string& ascii) { return std::u8string(ascii.begin(), ascii.end()); }

// A fresh folder with the program, both plugins and a one-question bank; removed at the end (its
// name holds this process's id, so that the test programs of other trees may run meanwhile).
class RunFolder {
 public:
  RunFolder()
      : path_(fs::temp_directory_path() /
              fs::path(u8"vexlo-instances-试玩-" +
                       asU8(std::to_string(currentProcessId())))) {
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_ / "plugin");
    for (const char* name : {VEXLO_TOOL_NAME, VEXLO_PLUGIN_NAME, VEXLO_TEST_PLUGIN_NAME}) {
      fs::copy_file(executableDirectory() / name, path_ / name);
    }
    std::ofstream(path_ / chat::bankFileInRunDirectory(), std::ios::binary)
        << "[内容类型]\r\n类型=1\r\n[问题内容1]\r\n标题=T\r\n问题个数=1\r\n题目类型=1\r\n1=Q|B\r\n";
  }
  ~RunFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

  WorkerCommand worker(const char* plugin) const {
    WorkerCommand command;
    command.program = path_ / VEXLO_TOOL_NAME;
    command.plugin = path_ / plugin;
    if (chat::runDirectoryCanBeChosen()) command.runDirectory = path_;
    return command;
  }

 private:
  fs::path path_;
};

struct Pool {
  Pool(const RunFolder& folder, const char* plugin) {
    PoolSettings settings;
    settings.sweepInterval = std::chrono::milliseconds(0);
    const WorkerCommand command = folder.worker(plugin);
    pool = std::make_unique<InstancePool>(
        [command](std::string& error) { return startWorker(command, error); }, settings,
        [this](LogLevel, std::string_view line) {
          std::lock_guard guard(mutex);
          log.emplace_back(line);
        });
  }
  std::string reply(const std::string& group, const std::string& message,
                    const std::string& sender = "111") {
    const CallResult result = pool->call(PluginCall{message, "2", group, sender});
    return result.answered ? result.reply : "(none: " + result.failure + ")";
  }
  std::mutex mutex;
  std::vector<std::string> log;
  std::unique_ptr<InstancePool> pool;
};

// Each group plays its own question: a scored answer in one group leaves the other's open, which
// one plugin for both could not do.
TEST(Workers, AnswerAsThePluginDoesEachGroupWithItsOwnQuestion) {
  RunFolder folder;
  Pool p(folder, VEXLO_PLUGIN_NAME);
  struct Step {
    const char* group;
    const char* sender;
    const char* message;
    const char* reply;
  };
  const Step steps[] = {
      {"10001", "111", "出题", "T\r\n1.Q"},
      {"10002", "222", "出题", "T\r\n1.Q"},
      {"10001", "111", "B", "[name]:回答正确！积分+1，1分， 成绩:100分"},
      {"10002", "222", "B", "[name]:回答正确！积分+1，1分， 成绩:100分"},
      {"10001", "333", "B", "[name]:请勿重复答题！"},
      {"10002", "333", "A", "[name]:请勿重复答题！"},
  };
  for (const Step& s : steps) EXPECT_EQ(p.reply(s.group, s.message, s.sender), s.reply) << s.message;
  EXPECT_EQ(p.pool->instanceCount(), 2u);
}

TEST(Workers, ADeathCostsOnlyTheMessageItWasHandling) {
  RunFolder folder;
  Pool p(folder, VEXLO_TEST_PLUGIN_NAME);
  EXPECT_EQ(p.reply("1", "count"), "1");
  EXPECT_EQ(p.reply("2", "count"), "1");
  const std::string first = p.reply("1", "pid");
  EXPECT_EQ(p.reply("1", "exit"),
            "(none: worker " + first + " ended while handling the message (exit status 3))");
  EXPECT_EQ(p.reply("1", "count"), "1") << "a new worker, with nothing of the old one";
  EXPECT_NE(p.reply("1", "pid"), first);
  EXPECT_EQ(p.reply("2", "count"), "2") << "the other group's worker goes on";
  std::lock_guard guard(p.mutex);
  EXPECT_NE(std::find(p.log.begin(), p.log.end(),
                      "group 1: worker " + first + " ended while handling a message from 111 "
                      "(exit status 3); no reply, the next message starts a new one"),
            p.log.end());
}

// The worker holds the run directory's lock for the whole call of plugmain, and only then.
TEST(Workers, HoldTheRunDirectorysLockForEachCall) {
  RunFolder folder;
  Pool p(folder, VEXLO_TEST_PLUGIN_NAME);
  EXPECT_EQ(p.reply("1", "locked?"), "held");
  std::string error;
  const auto lock = run_lock::FileLock::open(folder.path() / "plugin" / "Vexlo.lock", error);
  ASSERT_NE(lock, nullptr) << error;
  EXPECT_TRUE(lock->tryLock()) << "free between calls";
  lock->unlock();
}

TEST(Workers, SayWhyTheyCouldNotStart) {
  RunFolder folder;
  std::string error;
  const fs::path missing = folder.path() / "missing-plugin";
  WorkerCommand command = folder.worker(VEXLO_PLUGIN_NAME);
  command.plugin = missing;
  EXPECT_EQ(startWorker(command, error), nullptr);
  EXPECT_EQ(error, "no plugin at " + chat::pathText(missing));
  command = folder.worker(VEXLO_PLUGIN_NAME);
  command.program = folder.path() / "missing-program";
  EXPECT_EQ(startWorker(command, error), nullptr);
  EXPECT_EQ(error.rfind("cannot start ", 0), 0u) << error;
}

// Closing the channel ends a worker in order, as the pool does with an idle one.
TEST(Workers, EndWhenTheHostClosesTheChannel) {
  RunFolder folder;
  const WorkerCommand command = folder.worker(VEXLO_TEST_PLUGIN_NAME);
  std::string error;
  const auto child = ChildProcess::start(command.program, command.arguments, error);
  ASSERT_NE(child, nullptr) << error;
  ASSERT_TRUE(sendTexts(*child, {chat::pathText(command.plugin),
                                 chat::pathText(command.runDirectory)}));
  EXPECT_EQ(receiveText(*child), "");
  ASSERT_TRUE(sendTexts(*child, {infoRequest}));
  EXPECT_EQ(receiveText(*child), "test plugin\r\n");
  EXPECT_EQ(child->ended(), std::nullopt);
  EXPECT_EQ(child->finish(), "exit status 0");
}

}  // namespace
}  // namespace vexlo::instances
